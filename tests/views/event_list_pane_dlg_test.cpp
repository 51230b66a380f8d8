// The event list: one dated line per alarm or event that a device's alarm table reports, at most
// about 500 lines; and the events a simulated recorder raises, on its schedule or one by one, as
// they reach the list and the event log in either language.
#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "media/corvia_device_fixture.h"
#include "media/device_fixture.h"

#include "media/devices/alarm_event_table.h"
#include "views/event_list_pane_dlg.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtGui/QHelpEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

class EventListPaneTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        LoadShippedAppearance();
        m_device = std::make_unique<CTestDevice>(MakeDeviceRecord(kDeviceDVR, "Yard DVR", 4));
        m_device->GetAlarmTable()->SetRepeatInterval(0);
        m_pane.Create();
        m_pane.resize(240, 300);
    }

    // A device-wide report with its own value, so the table passes every one.
    void Report(int value, const QString& text) {
        m_device->GetAlarmTable()->PostEvent(0, 1, value, 0, kAlarmHappened, text);
    }

    std::unique_ptr<CTestDevice> m_device;
    CEventListPaneDlg m_pane;
};

TEST_F(EventListPaneTest, EachReportBecomesADatedLineCutTo299Characters) {
    Report(1, QStringLiteral("disk full"));
    Report(2, QString(400, QLatin1Char('x')));
    ASSERT_EQ(2, m_pane.m_list.GetItemCount());
    const QString line = m_pane.m_list.GetItemText(0, 0);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, Yard DVR, disk full$"))
            .match(line)
            .hasMatch())
        << line.toStdString();
    EXPECT_EQ(CEventListPaneDlg::kMaxLineChars, m_pane.m_list.GetItemText(1, 0).size());
    // Other device messages add nothing.
    SendBusMessage(
        CDeviceMessage(nullptr, CDeviceMessage::kDeviceStateChanged, nullptr, m_device.get(), 0, 2));
    EXPECT_EQ(2, m_pane.m_list.GetItemCount());
}

TEST_F(EventListPaneTest, The502ndLineLeaves451OlderLinesAndItself) {
    for (int i = 1; i <= 501; ++i)
        Report(i, QStringLiteral("event %1").arg(i));
    ASSERT_EQ(501, m_pane.m_list.GetItemCount());
    Report(502, QStringLiteral("event 502"));
    ASSERT_EQ(452, m_pane.m_list.GetItemCount());
    EXPECT_TRUE(m_pane.m_list.GetItemText(0, 0).endsWith(QStringLiteral("event 51")));
    EXPECT_TRUE(m_pane.m_list.GetItemText(451, 0).endsWith(QStringLiteral("event 502")));
}

// The column keeps its 400 pixels; a line cut short, by the column or by a pane narrower than it,
// shows its whole text as a tool tip while the pointer rests on it. A line shown whole has none.
TEST_F(EventListPaneTest, ALineCutShortShowsItsWholeTextAsItsToolTip) {
    Report(1, QStringLiteral("disk full"));
    Report(2, QStringLiteral("Warehouse NVR, Alarm input #1, alarm input started, and held for a while"));
    CListCtrlEx& list = m_pane.m_list;
    ASSERT_EQ(2, list.GetItemCount());
    EXPECT_EQ(400, list.GetColumnWidth(0));
    const auto tipAt = [&](int line) {
        // A tip goes after a short fade: wait for it, so that an old one is not read.
        QToolTip::hideText();
        EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
        const QRect row = list.visualItemRect(list.topLevelItem(line));
        const QPoint at(std::min(row.center().x(), list.viewport()->width() / 2), row.center().y());
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    for (const int width : {460, 240}) {
        SCOPED_TRACE(width);
        m_pane.resize(width, 300);
        m_pane.show();
        QCoreApplication::processEvents();
        const QString whole = list.GetItemText(1, 0);
        ASSERT_GT(list.fontMetrics().horizontalAdvance(whole), 400) << "the line must not fit the column";
        EXPECT_EQ(whole, tipAt(1));
        if (width > 400)
            EXPECT_EQ(QString(), tipAt(0)) << "a line shown whole";
    }
    QToolTip::hideText();
}

// A recorder of the simulator, logged in as the program's device "Yard NVR" (id 1) with channels
// "Dock 1" to "Dock 4" and two alarm inputs, and the event list beside it.
class RecorderEventsTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        LoadShippedAppearance();
        m_pane.Create();
        m_pane.resize(360, 200);
        m_pane.show();
    }

    // The recorder raising the events of the simulator's keys (empty: none).
    CCorvia20Device* Recorder(const std::string& events) {
        devsim::DevSimDeviceConfig config = SimConfig(kDeviceNVR, 4);
        config.alarmInputs = 2;
        std::string error;
        EXPECT_TRUE(devsim::ParseDeviceSpec(events, config, &error)) << error;
        m_sim = StartSimDevice(config);
        if (m_sim == nullptr)
            return nullptr;
        return OnlineWithDefaultChannels(m_sim, [](DeviceRecord& record) {
            record.info.name = QStringLiteral("Yard NVR");
            for (ChannelInfoRecord& channel : record.channels)
                channel.name = QStringLiteral("Dock %1").arg(channel.channelNo + 1);
        });
    }

    // The list's lines without their date and time, which each line must begin with.
    std::vector<QString> Lines() {
        static const QRegularExpression dated(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d, "));
        std::vector<QString> lines;
        for (int i = 0; i < m_pane.m_list.GetItemCount(); ++i) {
            QString line = m_pane.m_list.GetItemText(i, 0);
            const QRegularExpressionMatch match = dated.match(line);
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
            lines.push_back(line.mid(match.capturedLength()));
        }
        return lines;
    }

    struct EventRow {
        int type, deviceId, channelNo;
        QString description;
    };
    // The event log's rows of alarms (the online and offline rows, type 1, left out), in order.
    static std::vector<EventRow> AlarmRows() {
        std::vector<EventRow> rows;
        QSqlQuery q;
        EXPECT_TRUE(dbtest::Db().Execute(QStringLiteral("SELECT Type, Device_ID, Channel_No, Description "
                                                        "FROM event_log WHERE Type <> 1 ORDER BY rowid"),
                                         q));
        while (q.next())
            rows.push_back(
                {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString()});
        return rows;
    }

    devsim::CSimDevice* m_sim = nullptr;
    CEventListPaneDlg m_pane;
};

// Each scheduled event, its beginning and its end, comes to the list as a line of the language's
// own texts, and to the event log as a row of its kind's type, device and channel.
TEST_F(RecorderEventsTest, ScheduledEventsReachTheListAndTheEventLog) {
    ASSERT_NE(Recorder("motion=1:1:0.3:0.2,alarm-input=1:1:0.3:0.4,video-loss=3:1:0.3:0.6"), nullptr);
    struct Expected {
        const char* text;
        int type;
        int channelNo;
    };
    const Expected expected[] = {
        {"Yard NVR, Dock 2, motion detected", 2, 1},
        {"Yard NVR, Dock 2, motion ended", 2, 1},
        {"Yard NVR, Alarm input #2, alarm input started", 5, -1},
        {"Yard NVR, Alarm input #2, alarm input ended", 5, -1},
        {"Yard NVR, Dock 4, video lost", 3, 3},
        {"Yard NVR, Dock 4, video restored", 3, 3},
    };
    const auto shown = [&] {
        const std::vector<QString> lines = Lines();
        const std::set<QString> seen(lines.begin(), lines.end());
        for (const Expected& e : expected)
            if (seen.count(QString::fromLatin1(e.text)) == 0)
                return false;
        return true;
    };
    // Rounds a second apart; the program shows a repeat only after 15 seconds, so the first round
    // that comes after the login is all there is to wait for.
    ASSERT_TRUE(WaitUntil(shown, 30000)) << Lines().size() << " lines";

    // The log holds a row for each line, in the same order, written as the line was.
    const std::vector<QString> lines = Lines();
    const std::vector<EventRow> rows = AlarmRows();
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_EQ(rows[i].description, lines[i]);
        EXPECT_EQ(rows[i].deviceId, 1);
        const Expected* match = nullptr;
        for (const Expected& e : expected)
            if (lines[i] == QLatin1String(e.text))
                match = &e;
        ASSERT_NE(match, nullptr);
        EXPECT_EQ(rows[i].type, match->type);
        EXPECT_EQ(rows[i].channelNo, match->channelNo);
    }
}

// The recorder's events in English and in Simplified Chinese: each line made of the language's own
// texts, every line drawn in the pane and the newest one in view. Pictures of the pane are saved
// when TESSARON_SHOT_DIR names a folder.
TEST_F(RecorderEventsTest, LinesInBothLanguages) {
    CCorvia20Device* recorder = Recorder("");
    ASSERT_NE(recorder, nullptr);
    // The same events in both languages: repeats are shown at once.
    recorder->GetAlarmTable()->SetRepeatInterval(0);
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (!folder.isEmpty())
        ASSERT_TRUE(QDir().mkpath(folder));
    const std::map<QString, std::vector<QString>> expected = {
        {QStringLiteral("en"),
         {QStringLiteral("Yard NVR, Dock 2, motion detected"),
          QStringLiteral("Yard NVR, Dock 2, motion ended"),
          QStringLiteral("Yard NVR, Alarm input #1, alarm input started"),
          QStringLiteral("Yard NVR, Alarm input #1, alarm input ended"),
          QStringLiteral("Yard NVR, Dock 3, video lost"),
          QStringLiteral("Yard NVR, Dock 3, video restored")}},
        {QStringLiteral("zh"),
         {QString::fromUtf16(u"Yard NVR, Dock 2, \u79FB\u52A8\u4FA6\u6D4B\u5F00\u59CB"),
          QString::fromUtf16(u"Yard NVR, Dock 2, \u79FB\u52A8\u4FA6\u6D4B\u7ED3\u675F"),
          QString::fromUtf16(u"Yard NVR, \u62A5\u8B66\u8F93\u51651, \u62A5\u8B66\u8F93\u5165\u5F00\u59CB"),
          QString::fromUtf16(u"Yard NVR, \u62A5\u8B66\u8F93\u51651, \u62A5\u8B66\u8F93\u5165\u7ED3\u675F"),
          QString::fromUtf16(u"Yard NVR, Dock 3, \u89C6\u9891\u4E22\u5931"),
          QString::fromUtf16(u"Yard NVR, Dock 3, \u89C6\u9891\u6062\u590D")}},
    };
    ForEachPictureLanguage([&](const QString& language) {
        m_pane.m_list.DeleteAllItems();
        // Twice, more lines than the pane shows at once.
        std::vector<QString> texts;
        for (int round = 0; round < 2; ++round) {
            for (const bool begins : {true, false})
                m_sim->RaiseAlarm(begins ? 1 : 2, 1, "");
            for (const bool begins : {true, false})
                m_sim->RaiseAlarm(begins ? 7 : 8, 0, "");
            m_sim->SetVideoLost(2, true);
            m_sim->SetVideoLost(2, false);
            texts.insert(texts.end(), expected.at(language).begin(), expected.at(language).end());
        }
        ASSERT_TRUE(WaitUntil([&] { return Lines().size() >= texts.size(); }));
        EXPECT_EQ(Lines(), texts);

        QCoreApplication::processEvents();
        const QImage picture = m_pane.grab().toImage();
        const QPoint offset = m_pane.m_list.viewport()->mapTo(&m_pane, QPoint(0, 0));
        const QRect view = m_pane.m_list.viewport()->rect();
        for (int i = 0; i < m_pane.m_list.GetItemCount(); ++i) {
            // The column is wider than the pane: a line shows when its height lies in the view.
            const QRect row = m_pane.m_list.visualItemRect(m_pane.m_list.topLevelItem(i));
            const bool shown = row.top() >= view.top() && row.bottom() <= view.bottom();
            if (i == m_pane.m_list.GetItemCount() - 1)
                EXPECT_TRUE(shown) << "the newest line is scrolled into view";
            if (!shown)
                continue;
            // Text is drawn in the row: its pixels are not all of one colour.
            std::set<QRgb> colours;
            const QRect area = row.translated(offset).intersected(picture.rect());
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    colours.insert(picture.pixel(x, y));
            EXPECT_GT(colours.size(), 2u) << "line " << i;
        }
        if (folder.isEmpty())
            return;
        EXPECT_TRUE(picture.save(QStringLiteral("%1/event_list_%2.png").arg(folder, language)));
        // The pointer resting on the longest line in view, cut by the edge of a narrower pane: the
        // screen with its tip.
        m_pane.resize(280, 200);
        QCoreApplication::processEvents();
        CListCtrlEx& list = m_pane.m_list;
        int longest = -1;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const QRect row = list.visualItemRect(list.topLevelItem(i));
            if (row.top() >= 0 && row.bottom() < list.viewport()->height() &&
                (longest < 0 || list.GetStringWidth(list.GetItemText(i, 0)) >
                                    list.GetStringWidth(list.GetItemText(longest, 0))))
                longest = i;
        }
        ASSERT_GE(longest, 0);
        const QRect line = list.visualItemRect(list.topLevelItem(longest));
        const QPoint at(list.viewport()->width() / 2, line.center().y());
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list.viewport(), &help);
        ASSERT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
        EXPECT_EQ(list.GetItemText(longest, 0), QToolTip::text());
        QCoreApplication::processEvents();
        // The pane and the tip's own window, where the screen shows them.
        QWidget* tip = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->inherits("QTipLabel") && window->isVisible())
                tip = window;
        ASSERT_NE(tip, nullptr);
        const QRect pane(m_pane.mapToGlobal(QPoint(0, 0)), m_pane.size());
        const QRect both = pane.united(tip->geometry());
        QImage screen(both.size(), QImage::Format_RGB32);
        screen.fill(Qt::darkGray);
        QPainter painter(&screen);
        painter.drawPixmap(pane.topLeft() - both.topLeft(), m_pane.grab());
        painter.drawPixmap(tip->geometry().topLeft() - both.topLeft(), tip->grab());
        painter.end();
        EXPECT_TRUE(screen.save(QStringLiteral("%1/event_list_tip_%2.png").arg(folder, language)));
        QToolTip::hideText();
        ASSERT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
        m_pane.resize(360, 200);
    });
}

} // namespace

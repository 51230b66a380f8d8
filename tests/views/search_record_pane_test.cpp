// The record search pane against a simulated recorder's catalogue: what a search opens or closes,
// where the result goes, the refusals and their texts, and a device deleted during its search.
#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "media/players/player_fixture.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "media/devices/channel.h"
#include "media/playback/media_sequence.h"
#include "platform/win/message_box.h"
#include "ui/worktable.h"
#include "views/grid_layout.h"
#include "views/multi_display_dlg.h"
#include "views/search_record_pane_dlg.h"

#include "support/file_dialog_answers.h"

#include <QtTest/QTest>

#include <cmath>
#include <utility>

namespace {

class SearchRecordPaneTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        CPlayerSkin::GetInstance().m_statusBarHeight = 0;
        m_owner.resize(800, 600);
        m_owner.show();
        m_grid = std::make_unique<CMultiDisplayDlg>(&m_worktableId);
        m_grid->SetLayouts(GetPlaybackLayoutStrings());
        m_grid->Create(&m_owner);
        m_grid->setGeometry(0, 0, 540, 400);
        m_grid->SelectLayoutByCount(0, 4, false);
        m_worktable.m_pGrid = m_grid.get();
        m_pane = std::make_unique<CSearchRecordPaneDlg>();
        m_worktable.AddWindow(m_pane.get());
        m_pane->Create(&m_owner);
        m_pane->setGeometry(540, 0, 260, 300);
        m_pane->show();
    }
    void TearDown() override {
        m_pane.reset();
        m_grid.reset();
        PlayerFixture::TearDown();
    }

    // A recorder with ten minutes of recording on 2013-05-01 from 10:00.
    CCorvia20Device* Recorder() {
        devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
        return OnlineDevice(sim);
    }
    CSearchRecordPaneClientDlg& Client() { return m_pane->GetClient(); }
    void PickDay(int year, int month, int day) {
        Client().GetDatePicker().SetTime(COleDateTime(year, month, day, 0, 0, 0));
    }
    bool WaitForEnd() {
        return WaitUntil([&] { return Client().GetSearchButton().isEnabled(); });
    }
    // The recorder's channel searched on its day, as a user does, into the focused first pane.
    void SearchTheRecordersDay() {
        CCorvia20Device* recorder = Recorder();
        ASSERT_NE(recorder, nullptr);
        Client().SelectChannel(recorder->GetChannel(0));
        PickDay(2013, 5, 1);
        m_grid->SetFocusWindow(0);
        Client().OnSearch();
        ASSERT_TRUE(WaitForEnd());
    }
    CMediaStreamSource* Shown(int index) {
        CStreamMediaPlayer* player = m_grid->GetPlayer(index);
        return player != nullptr ? player->GetSource() : nullptr;
    }

    int m_worktableId = 1008;
    QWidget m_owner;
    CWorktable m_worktable{1008};
    std::unique_ptr<CMultiDisplayDlg> m_grid;
    std::unique_ptr<CSearchRecordPaneDlg> m_pane;
};

// A pane as wide as the template or wider keeps what the user sees inside it (the channel field
// grows with it), and the channel label's text inside the label, in either language.
TEST_F(SearchRecordPaneTest, TheVisibleControlsStayInsideThePane) {
    ForEachPictureLanguage([&](const QString& language) {
        for (const int width : {252, 260, 420}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(language).arg(width).toStdString());
            m_pane->setGeometry(540, 0, width, 300);
            QCoreApplication::processEvents();
            CSearchRecordPaneClientDlg& client = Client();
            ASSERT_GT(client.width(), 0);
            const QRect inside = client.rect();
            QWidget* const shown[] = {&client.GetChannelLabel(), &client.GetChannelField(),
                                      &client.GetDatePicker(), &client.GetSearchButton()};
            for (QWidget* control : shown) {
                EXPECT_TRUE(inside.contains(control->geometry()))
                    << control->metaObject()->className() << " at " << control->geometry().x() << ","
                    << control->geometry().y() << " " << control->geometry().width() << " wide in "
                    << inside.width();
            }
            const QLabel& label = client.GetChannelLabel();
            EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.contentsRect().width())
                << label.text().toStdString();
        }
    });
}

TEST_F(SearchRecordPaneTest, ADaysRecordsOpenInThePaneFocusedWhenTheSearchEnds) {
    CCorvia20Device* recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    Client().SelectChannel(recorder->GetChannel(0));
    EXPECT_EQ(recorder->GetChannel(0)->GetDisplayName(), Client().GetChannelField().text());
    PickDay(2013, 5, 1);
    m_grid->SetFocusWindow(0);
    Client().OnSearch();
    ASSERT_TRUE(WaitForEnd());
    CMediaStreamSource* shown = Shown(0);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(kStreamDevicePlayback, shown->GetStreamType());
    ASSERT_NE(nullptr, shown->GetSequence());
    EXPECT_FALSE(shown->GetSequence()->IsEmpty());
    // The end of a search opens its result in the pane focused then, wherever the focus was at
    // the start (the simulator answers at once, so the end is replayed after the focus moved).
    m_grid->SetFocusWindow(2);
    Client().OnSearchFinished(Client().GetSearcher(), CRecordSearcherNotifyReceiver::kFinished);
    EXPECT_EQ(shown->GetSequence(), Shown(2) != nullptr ? Shown(2)->GetSequence() : nullptr);
    int year = 0, month = 0, day = 0;
    Client().GetControlBar().GetClipDate(&year, &month, &day);
    EXPECT_EQ(2013 * 10000 + 5 * 100 + 1, year * 10000 + month * 100 + day);

    // A day without records closes the focused pane.
    PickDay(2013, 5, 2);
    Client().OnSearch();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(nullptr, Shown(2));
}

TEST_F(SearchRecordPaneTest, RefusalsSayWhyAndStartNothing) {
    ScriptedMessageBoxes boxes({IDOK, IDOK, IDOK});
    Client().OnSearch();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(AppText("ID_string_sel_channel_for_search"), boxes.Boxes()[0].text);

    // A user without the remote-playback right on the channel.
    m_channelPermit = 0x01;
    CCorvia20Device* recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    Client().SelectChannel(recorder->GetChannel(0));
    PickDay(2013, 5, 1);
    Client().OnSearch();
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(AppText("ID_string_no_permit"), boxes.Boxes()[1].text);
    EXPECT_TRUE(Client().GetSearchButton().isEnabled());
    EXPECT_EQ(CRecordSearcher::kStateIdle, Client().GetSearcher()->GetState());
}

TEST_F(SearchRecordPaneTest, TheEventTypeComesBackWithAnAlarmRecordType) {
    CCorvia20Device* recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    Client().SelectChannel(recorder->GetChannel(0));
    CSpComboBox& records = Client().GetRecordTypeList();
    CSpComboBox& events = Client().GetEventTypeList();
    ASSERT_EQ(6, records.count());
    EXPECT_FALSE(events.isEnabled()) << "all record types: no event type";
    records.setCurrentIndex(records.findData(7));
    Client().OnRecordTypeChanged();
    ASSERT_TRUE(events.isEnabled());
    events.setCurrentIndex(events.findData(4)); // motion
    records.setCurrentIndex(records.findData(3));
    Client().OnRecordTypeChanged();
    EXPECT_EQ(-1, events.currentIndex());
    // A language change in between changes the texts only: the type stays normal, without event
    // type, and motion is still the one to come back.
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0);
    ASSERT_TRUE(CAppearanceManager::GetInstance().SetLanguage(chinese));
    EXPECT_EQ(AppText("ID_string_record_normal"), records.currentText());
    EXPECT_EQ(-1, events.currentIndex());
    EXPECT_FALSE(events.isEnabled());
    records.setCurrentIndex(records.findData(11));
    Client().OnRecordTypeChanged();
    EXPECT_EQ(4, events.currentData().toInt());
    EXPECT_EQ(AppText("ID_string_rec_event_motion"), events.currentText());
}

// What a search asks the device for does not depend on the language: after the texts are applied
// again in the other language the same request goes out, and the alarm recordings are found again.
TEST_F(SearchRecordPaneTest, ALanguageChangeLeavesTheSearchAsItWas) {
    devsim::DevSimRecording normal = SimRecording(600);
    devsim::DevSimRecording alarm = SimRecording(300);
    alarm.start += 1200; // 10:20 to 10:25
    alarm.end += 1200;
    alarm.recordType = 1;
    alarm.eventCode = 1;
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {normal, alarm});
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* recorder = OnlineDevice(sim);
    ASSERT_NE(recorder, nullptr);
    Client().SelectChannel(recorder->GetChannel(0));
    PickDay(2013, 5, 1);
    m_grid->SetFocusWindow(0);
    const auto alarmRecordings = [&] {
        int count = 0;
        CMediaStreamSource* shown = Shown(0);
        if (shown == nullptr || shown->GetSequence() == nullptr)
            return -1;
        shown->GetSequence()->ForEach([&count](CMediaSequence& node) {
            count += node.IsLeaf() && node.GetRecordType() == 7 ? 1 : 0;
            return true;
        });
        return count;
    };
    const int english = CAppearanceManager::GetInstance().GetCurrentLanguage();
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0);
    for (const int language : {english, chinese, english}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(CAppearanceManager::GetInstance().SetLanguage(language));
        EXPECT_EQ(AppText("ID_string_record_all"), Client().GetRecordTypeList().itemText(0));
        Client().OnSearch();
        ASSERT_TRUE(WaitForEnd());
        EXPECT_EQ(1, alarmRecordings());
    }
    const std::vector<CORVIA_RECORD_SEARCH> asked = sim->RecordSearches();
    ASSERT_EQ(3u, asked.size());
    for (const CORVIA_RECORD_SEARCH& request : asked) {
        EXPECT_EQ(2, request.recordType) << "all record types";
        EXPECT_EQ(0, request.eventType) << "any event";
        EXPECT_EQ(asked[0].start, request.start);
        EXPECT_EQ(asked[0].end, request.end);
        EXPECT_EQ(asked[0].channel, request.channel);
    }
}

// Run once under AddressSanitizer too: the searcher and channel of a deleted device must not be
// kept by the pane.
TEST_F(SearchRecordPaneTest, ADeletedDevicesChannelAndSearcherAreForgotten) {
    CCorvia20Device* recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    Client().SelectChannel(recorder->GetChannel(0));
    ASSERT_NE(nullptr, Client().GetSearcher());
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceDeleting, nullptr, recorder));
    EXPECT_EQ(nullptr, Client().GetChannel());
    EXPECT_EQ(nullptr, Client().GetSearcher());
    EXPECT_TRUE(Client().GetChannelField().text().isEmpty());
    EXPECT_TRUE(Client().GetSearchButton().isEnabled());
    // A search now asks for a channel instead of touching the device.
    ScriptedMessageBoxes boxes({IDOK});
    Client().OnSearch();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(AppText("ID_string_sel_channel_for_search"), boxes.Boxes()[0].text);
}

// A press of Search, made as a user makes it, searches once and writes one log line: the button's
// press and release reports are not searches.
TEST_F(SearchRecordPaneTest, OneClickOnSearchIsOneSearchAndOneLogLine) {
    CCorvia20Device* recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    Client().SelectChannel(recorder->GetChannel(0));
    PickDay(2013, 5, 1);
    m_grid->SetFocusWindow(0);
    const QString line = AppText("ID_string_log_search_remote_rec");
    const auto lines = [&] {
        return dbtest::QueryInt(QStringLiteral("SELECT COUNT(*) FROM operate_log WHERE Description = ?"),
                                {line});
    };
    const int before = lines();
    QTest::mouseClick(&Client().GetSearchButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(before + 1, lines());
    EXPECT_NE(nullptr, Shown(0));
    // A second search of the channel is a second line.
    QTest::mouseClick(&Client().GetSearchButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(before + 2, lines());
}

// A search's recording offers its clip from the pane's play position for a minute, so the first
// press of Save asks for a file instead of refusing an empty range.
TEST_F(SearchRecordPaneTest, TheFoundRecordingOffersAMinuteFromItsPositionForTheClip) {
    ASSERT_NO_FATAL_FAILURE(SearchTheRecordersDay());
    CPlaybackControlBar& bar = Client().GetControlBar();
    ASSERT_NE(nullptr, Shown(0));
    COleDateTime start, end;
    bar.GetClipRange(&start, &end);
    EXPECT_FALSE(start < COleDateTime(2013, 5, 1, 10, 0, 0));
    EXPECT_FALSE(COleDateTime(2013, 5, 1, 10, 0, 5) < start) << "the position at the open";
    EXPECT_EQ(60.0, std::round((end - start).GetTotalSeconds()));

    FileDialogAnswers files(QString{}); // the user cancels the file dialog
    ScriptedMessageBoxes boxes;
    QTest::mouseClick(&bar.GetButton(CPlaybackControlBar::IDC_BTN_SAVE_CLIP), Qt::LeftButton);
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_EQ(1u, files.names.size());
    EXPECT_TRUE(files.names[0].endsWith(
        QString::asprintf("_20130501%02d%02d%02d", start.GetHour(), start.GetMinute(), start.GetSecond())))
        << files.names[0].toStdString();

    SavePicturesWhenAsked(*m_pane, QStringLiteral("search_pane_clip_times"));
}

// A jump in the recording (the time line's drop seeks the focused pane) offers the clip from where
// the pane plays then, and the file name with it, until the user sets a time; the focus moving to
// a pane makes a fresh offer, which jumps move again.
TEST_F(SearchRecordPaneTest, TheOfferedClipFollowsAJumpUntilTheUserSetsATime) {
    ASSERT_NO_FATAL_FAILURE(SearchTheRecordersDay());
    CPlaybackControlBar& bar = Client().GetControlBar();
    CStreamMediaPlayer* player = m_grid->GetPlayer(0);
    ASSERT_NE(nullptr, player);
    ASSERT_NE(nullptr, player->GetSource());
    const auto range = [&] {
        COleDateTime start, end;
        bar.GetClipRange(&start, &end);
        return std::pair{start, end};
    };
    const auto at = [](int minute, int second) { return COleDateTime(2013, 5, 1, 10, minute, second); };

    ASSERT_TRUE(player->Seek(at(5, 0))) << GetLastErrorText().toStdString();
    EXPECT_EQ(range(), std::pair(at(5, 0), at(6, 0)));
    {
        FileDialogAnswers files(QString{});
        ScriptedMessageBoxes boxes;
        QTest::mouseClick(&bar.GetButton(CPlaybackControlBar::IDC_BTN_SAVE_CLIP), Qt::LeftButton);
        ASSERT_EQ(1u, files.names.size());
        EXPECT_TRUE(files.names[0].endsWith(QStringLiteral("_20130501100500"))) << files.names[0].toStdString();
    }
    // Near the end of the recording the minute ends with it.
    ASSERT_TRUE(player->Seek(at(9, 30)));
    EXPECT_EQ(range(), std::pair(at(9, 0), at(10, 0)));

    // The user moves the start a step: jumps leave both times alone now.
    CDateTimeCtrl& startPicker = bar.GetStartTime();
    startPicker.setFocus();
    startPicker.setCurrentSection(QDateTimeEdit::MinuteSection);
    QTest::keyClick(&startPicker, Qt::Key_Up);
    const auto edited = range();
    ASSERT_EQ(edited, std::pair(at(10, 0), at(10, 0)));
    ASSERT_TRUE(player->Seek(at(2, 0)));
    EXPECT_EQ(range(), edited);

    // Another pane and back: a fresh offer from the pane's position, and jumps move it again.
    m_grid->SetFocusWindow(1);
    m_grid->SetFocusWindow(0);
    EXPECT_NE(range(), edited);
    ASSERT_TRUE(player->Seek(at(3, 0)));
    EXPECT_EQ(range(), std::pair(at(3, 0), at(4, 0)));
}

} // namespace

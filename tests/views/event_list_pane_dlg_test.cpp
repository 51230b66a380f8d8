// The event list: one dated line per alarm or event that a device's alarm table reports, at most
// about 500 lines.
#include "app/appearance_test_support.h"
#include "media/device_fixture.h"

#include "media/devices/alarm_event_table.h"
#include "views/event_list_pane_dlg.h"

#include <QtCore/QRegularExpression>

#include <memory>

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

} // namespace

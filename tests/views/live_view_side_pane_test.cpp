// The live-view side pane: its sections stacked with their fold rules, the event list only in the
// main window, and the device tree's selection handed to the PTZ pane.
#include "app/appearance_test_support.h"
#include "media/device_fixture.h"

#include "media/devices/channel.h"
#include "ui/worktable.h"
#include "views/live_view_layout_list.h"
#include "views/live_view_side_pane.h"

#include <memory>

namespace {

class LiveViewSidePaneTest : public ThreadContextFixture {
protected:
    void SetUp() override { LoadShippedAppearance(); }
    void TearDown() override {
        m_pane.reset();
        CDeviceManager::GetInstance().LogoutAllAndClear();
    }

    // A side pane in a worktable record, as the worktable builds it.
    void Build(int secondary) {
        m_worktable.m_secondary = secondary;
        m_host.resize(300, 900);
        m_pane = std::make_unique<CLiveViewSidePane>(&m_layouts, &m_host);
        m_pane->SetWorktable(&m_worktable);
        m_pane->Create(&m_host);
        m_pane->setGeometry(0, 0, 264, 900);
        m_host.show();
    }

    CBaseDialog m_host{0, nullptr, BACKGROUND_OPAQUE};
    CWorktable m_worktable{1007};
    CLiveViewLayoutList m_layouts{0};
    std::unique_ptr<CLiveViewSidePane> m_pane;
};

TEST_F(LiveViewSidePaneTest, SectionsStackFromTheBottomAndTheListsAreNeverFoldedTogether) {
    Build(0);
    ASSERT_NE(nullptr, m_pane->GetEventList());
    CDeviceListPaneDlg& devices = m_pane->m_deviceList;
    CEventListPaneDlg& events = *m_pane->GetEventList();
    CPtzPaneDlg& ptz = m_pane->m_ptzPane;
    CChannelParamAdjustPaneDlg& picture = m_pane->m_imageParamPane;
    const CRect inner = m_pane->GetInnerRect();
    EXPECT_EQ(inner.bottom, ptz.geometry().bottom() + 1);
    // The picture settings start folded, between the event list and the PTZ pane.
    EXPECT_TRUE(picture.m_folded);
    EXPECT_EQ(picture.GetPaneHeight(), picture.geometry().height());
    EXPECT_EQ(ptz.geometry().top(), picture.geometry().bottom() + 1);
    EXPECT_EQ(picture.geometry().top(), events.geometry().bottom() + 1);
    EXPECT_EQ(events.geometry().top(), devices.geometry().bottom() + 1);
    EXPECT_EQ(inner.top, devices.geometry().top());
    // Below the unfolded device list, the event list shows the skin's height of lines.
    EXPECT_EQ(CAppearanceManager::GetInstance().GetLayoutInt(
                  QStringLiteral("ID_Layout_liveview_event_list_height")),
              events.m_list.height());

    auto fold = [&](CFoldingPaneDlg& pane) {
        NMHDR request{0, UINT_PTR(pane.GetTemplateId()), NM_FOLD_REQUEST};
        LRESULT result = 0;
        m_pane->OnNotify(0, reinterpret_cast<LPARAM>(&request), &result);
    };
    // Folding the device list lets the event list reach up to it.
    fold(devices);
    EXPECT_TRUE(devices.m_folded);
    EXPECT_EQ(devices.GetPaneHeight(), devices.geometry().height());
    EXPECT_EQ(devices.geometry().bottom() + 1, events.geometry().top());
    EXPECT_EQ(picture.geometry().top(), events.geometry().bottom() + 1);
    // Folding the event list unfolds the device list, and the other way round.
    fold(events);
    EXPECT_TRUE(events.m_folded);
    EXPECT_FALSE(devices.m_folded);
    fold(devices);
    EXPECT_TRUE(devices.m_folded);
    EXPECT_FALSE(events.m_folded);
    // Unfolded, the picture settings show their whole content and the event list gives way.
    const int folded = picture.geometry().height();
    const int eventsBottom = events.geometry().bottom();
    fold(picture);
    EXPECT_FALSE(picture.m_folded);
    EXPECT_GT(picture.geometry().height(), folded);
    EXPECT_EQ(picture.GetParamPane().height(), picture.GetParamPane().GetBackgroundBitmap().GetHeight());
    EXPECT_EQ(events.geometry().bottom(), eventsBottom - (picture.geometry().height() - folded));
    EXPECT_EQ(ptz.geometry().top(), picture.geometry().bottom() + 1);
    // The PTZ pane folds on its own.
    fold(ptz);
    EXPECT_TRUE(ptz.m_folded);
    EXPECT_EQ(inner.bottom - ptz.GetPaneHeight(), ptz.geometry().top());
}

TEST_F(LiveViewSidePaneTest, TheSecondaryMonitorHasNoEventListAndTheDeviceListReachesThePictureSettings) {
    Build(1);
    EXPECT_EQ(nullptr, m_pane->GetEventList());
    EXPECT_EQ(m_pane->m_imageParamPane.geometry().top(), m_pane->m_deviceList.geometry().bottom() + 1);
}

TEST_F(LiveViewSidePaneTest, TheTreeSelectionIsThePtzPanesChannel) {
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "Yard DVR", 2);
    CDevice* dvr = CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops());
    ASSERT_NE(nullptr, dvr);
    Build(0);
    CPellTreeCtrl& tree = m_pane->m_deviceList.m_deviceTree;
    ASSERT_NE(0u, tree.FindItem(dvr->GetChannel(1)));
    tree.SelectItem(tree.FindItem(dvr->GetChannel(1)));
    EXPECT_EQ(dvr->GetChannel(1), m_pane->m_ptzPane.GetChannel());
    tree.SelectItem(tree.FindItem(dvr));
    EXPECT_EQ(nullptr, m_pane->m_ptzPane.GetChannel());
    tree.SelectItem(tree.FindItem(dvr->GetChannel(0)));
    EXPECT_EQ(dvr->GetChannel(0), m_pane->m_ptzPane.GetChannel());
    // An item going away takes the channel from the PTZ pane.
    tree.DeleteItem(tree.FindItem(dvr));
    EXPECT_EQ(nullptr, m_pane->m_ptzPane.GetChannel());
}

} // namespace

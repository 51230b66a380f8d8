// The device configuration page: the sheet that follows the device list's selection (shown and
// reloaded for IP cameras, hidden for nothing, closed for other classes and when the page hides),
// with cameras logged in to simulated devices.
#include "setup/setup_devices_fixture.h"

#include "media/devices/channel.h"
#include "setup/devices/device_config_dlg.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "ui/dialog_item.h"

#include <QtTest/QTest>

namespace {

class DeviceConfigDlgTest : public setuptest::SetupDevicesFixture {
protected:
    DeviceConfigDlgTest() { StartCorvia(); }
    ~DeviceConfigDlgTest() override { m_page.reset(); }

    // An IP camera of the "IPC" model, stored and logged in to a simulated camera.
    CDevice* AddCamera(const std::string& address, const QString& name) {
        devsim::CSimDevice* sim = StartSim(address, name.toStdString());
        if (sim == nullptr)
            return nullptr;
        DeviceInfoRecord info;
        CDeviceManager::GetInstance().GetModelDefaults(QStringLiteral("IPC"), info);
        info.name = name;
        info.address = QString::fromStdString(address);
        info.messagePort = sim->MessagePort();
        info.streamPort = sim->StreamPort();
        info.account = QStringLiteral("admin");
        info.password = QStringLiteral("s3cret");
        CDevice* device = CDeviceManager::GetInstance().AddDeviceWithModelDefaults(info);
        EXPECT_NE(device, nullptr) << GetLastErrorText().toStdString();
        if (device != nullptr)
            EXPECT_TRUE(WaitUntil([device] { return device->IsOnline(); }));
        return device;
    }
    void CreatePage() {
        m_page = std::make_unique<CDeviceConfigDlg>();
        m_page->Create();
        m_page->resize(1000, 640);
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    }
    CDeviceListTreeCtrl& Tree() { return m_page->m_sidePane.m_deviceList.m_deviceTree; }
    CDeviceConfigMainPane& Main() { return m_page->m_mainPane; }
    void Select(const void* object) { Tree().SelectItem(object != nullptr ? Tree().FindItem(object) : 0); }
    bool SheetShown() { return Main().GetIpcConfig().IsWindowCreated() && Main().GetIpcConfig().isVisible(); }

    std::unique_ptr<CDeviceConfigDlg> m_page;
};

TEST_F(DeviceConfigDlgTest, TheSheetFollowsTheSelectionWhileThePageIsShown) {
    CDevice* front = AddCamera("127.0.0.6", "front");
    CDevice* back = AddCamera("127.0.0.7", "back");
    ASSERT_NE(front, nullptr);
    ASSERT_NE(back, nullptr);
    CDevice* recorder = AddTestDevice("recorder"); // configuration class 5
    ASSERT_EQ(recorder->GetInfo().modelWord, 5);
    ScriptedMessageBoxes boxes;
    CreatePage();
    EXPECT_EQ(g_deviceConfigMainPane, &Main());
    EXPECT_EQ(m_page->m_sidePane.m_deviceList.m_notifyTarget, &Main());
    EXPECT_EQ(m_page->m_sidePaneWidth, DeviceConfigSidePaneWidth());
    EXPECT_GT(m_page->m_sidePaneWidth, 0);

    // Hidden: selections change nothing; showing evaluates the selection once.
    Select(front);
    EXPECT_FALSE(Main().GetIpcConfig().IsWindowCreated());
    m_page->OnShow();
    ASSERT_TRUE(SheetShown());
    EXPECT_EQ(Main().m_shownClass, 2);
    int channel = -1;
    EXPECT_EQ(Main().GetIpcConfig().GetSheet().GetSelection(&channel), front);
    const HWND window = Main().GetIpcConfig().GetSafeHwnd();

    // Another camera: the same window, loaded for it.
    Select(back);
    EXPECT_TRUE(SheetShown());
    EXPECT_EQ(Main().GetIpcConfig().GetSafeHwnd(), window);
    // Nothing selected hides the sheet; a camera shows it again.
    Select(nullptr);
    EXPECT_EQ(Main().GetSelectedConfigClass(), 0);
    EXPECT_FALSE(SheetShown());
    EXPECT_TRUE(Main().GetIpcConfig().IsWindowCreated());
    Select(front);
    EXPECT_TRUE(SheetShown());
    // A channel of the camera's kind counts as its device... and a recorder closes the sheet.
    Select(recorder->GetChannel(1));
    EXPECT_EQ(Main().GetSelectedConfigClass(), 5);
    EXPECT_FALSE(Main().GetIpcConfig().IsWindowCreated());
    EXPECT_EQ(Main().m_shownClass, 0);
    EXPECT_EQ(Main().m_shownSheet, nullptr);
    Select(back);
    EXPECT_TRUE(SheetShown());

    // While the tree is not tracked nothing follows.
    Main().m_treeTracking = 0;
    Select(recorder);
    EXPECT_TRUE(SheetShown());
    Main().m_treeTracking = 1;

    // Hiding the page closes the sheet; showing it opens it again for the selection.
    Select(front);
    m_page->OnHide();
    EXPECT_FALSE(Main().GetIpcConfig().IsWindowCreated());
    Select(back);
    EXPECT_FALSE(Main().GetIpcConfig().IsWindowCreated());
    m_page->OnShow();
    EXPECT_TRUE(SheetShown());
}

TEST_F(DeviceConfigDlgTest, DeletingHidesTheSheetOnlyWhenNoDeviceIsLeft) {
    CDevice* front = AddCamera("127.0.0.6", "front");
    ASSERT_NE(front, nullptr);
    AddTestDevice("other");
    AddTestDevice("third");
    // The camera cannot be deleted; the others can.
    dbtest::Exec("CREATE TRIGGER inject_failure BEFORE DELETE ON device WHEN OLD.device_name = 'front' "
                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    CreatePage();
    m_page->OnShow();
    Select(front);
    ASSERT_TRUE(SheetShown());
    CDeviceListPaneDlg& list = m_page->m_sidePane.m_deviceList;
    {
        ScriptedMessageBoxes boxes({IDOK});
        SendMessage(GetWidgetHwnd(&list), WM_COMMAND, MAKEWPARAM(ID_DEVLIST_DELETE_ALL, 0), 0);
        EXPECT_EQ(boxes.Boxes().size(), 2u); // the question and the failure
    }
    ASSERT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 1u);
    EXPECT_EQ(Main().m_treeTracking, 1);
    EXPECT_TRUE(SheetShown());

    dbtest::Exec("DROP TRIGGER inject_failure");
    Select(front);
    ScriptedMessageBoxes boxes({IDOK});
    SendMessage(GetWidgetHwnd(&list), WM_COMMAND, MAKEWPARAM(ID_DEVLIST_DELETE, 0), 0);
    EXPECT_EQ(CDeviceManager::GetInstance().GetDeviceCount(), 0u);
    EXPECT_FALSE(SheetShown());
}

} // namespace

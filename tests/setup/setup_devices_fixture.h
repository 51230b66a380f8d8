#pragma once
// For tests of the device setup pages: the shipped texts and skin, a logged-in user whose system
// rights a test chooses, an empty device table in the test's own database, a device model whose
// devices never reach a network (and one whose devices cannot be created), simulated devices on
// loopback, and helpers that answer the modal dialogs the commands open.

#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "media/device_fixture.h"
#include "support/search_port.h"
#include "support/wait_until.h"

#include "app/user_manager.h"
#include "media/devices/device_manager.h"
#include "platform/corvia/corvia.h"
#include "platform/win/message_box.h"
#include "tools/devsim/devsim_server.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <functional>
#include <memory>

namespace setuptest {

// Registered once per process: "SETUPTEST" devices are test devices; "SETUPFAIL" cameras cannot be
// created.
inline void RegisterTestModels() {
    static const bool registered = [] {
        static DeviceInfoRecord testDefaults = [] {
            DeviceInfoRecord info;
            info.model = QStringLiteral("SETUPTEST");
            info.deviceType = kDeviceDVR;
            info.messagePort = 5000;
            info.streamPort = 5001;
            info.channelCount = 4;
            info.account = QStringLiteral("super");
            info.modelWord = 5;
            return info;
        }();
        static DeviceInfoRecord failDefaults = [] {
            DeviceInfoRecord info;
            info.model = QStringLiteral("SETUPFAIL");
            info.deviceType = kDeviceIPCamera;
            info.messagePort = 5000;
            info.streamPort = 5001;
            info.channelCount = 1;
            info.account = QStringLiteral("super");
            info.modelWord = 2;
            return info;
        }();
        static const DeviceModelOps failOps = {[](const DeviceRecord&) -> CDevice* { return nullptr; },
                                               &CTestDevice::Destroy, &CTestDevice::ChannelDefaults};
        CDeviceManager::GetInstance().RegisterDeviceModel(&testDefaults, CTestDevice::Ops());
        CDeviceManager::GetInstance().RegisterDeviceModel(&failDefaults, &failOps);
        return true;
    }();
    (void)registered;
}

// Answers the next modal dialog of class T once it shows: the action fills it and presses a button.
template <class T> void AnswerModal(std::function<void(T&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            AnswerModal<T>(action);
            return;
        }
        action(*dialog);
    });
}

// Search targets "a:port,b:port,..." for CORVIA_SetSearchAddresses.
inline std::string SearchTargets(std::initializer_list<const char*> addresses, uint16_t port) {
    std::string targets;
    for (const char* address : addresses)
        targets += (targets.empty() ? "" : ",") + std::string(address) + ":" + std::to_string(port);
    return targets;
}

class SetupDevicesFixture : public ThreadContextFixture {
protected:
    SetupDevicesFixture() {
        LoadShippedAppearance();
        RegisterTestModels();
        CDeviceManager::GetInstance().LogoutAllAndClear();
        dbtest::Exec(QStringLiteral("DROP TRIGGER IF EXISTS inject_failure"));
        for (const char* table : {"channel", "device", "region"})
            dbtest::Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        SetRights(-1);
        CUserManager::GetInstance().CurrentUserSlot() = &m_user;
    }
    ~SetupDevicesFixture() override {
        // Input the platform still holds (a moved cursor) must not reach the next test's application.
        QCoreApplication::processEvents();
        CDeviceManager::GetInstance().LogoutAllAndClear();
        CUserManager::GetInstance().CurrentUserSlot() = nullptr;
        if (m_corvia)
            CORVIA_Uninitialize();
        m_server.Stop();
    }

    void SetRights(int sysPermit) { m_user.m_sysPermit = sysPermit; }

    // A device of the test model (a DVR with four channels unless told otherwise), stored.
    CDevice* AddTestDevice(const QString& name, int type = kDeviceDVR, int channels = 4,
                           const QString& address = QStringLiteral("127.0.0.1")) {
        DeviceRecord record = MakeDeviceRecord(type, name, channels, QStringLiteral("SETUPTEST"));
        record.info.address = address;
        record.info.modelWord = 5; // a recorder's configuration class: no sheet of its own
        record.info.messagePort = 5000;
        record.info.streamPort = 5001;
        for (ChannelInfoRecord& channel : record.channels)
            channel.osdCmdNo = 1;
        CDevice* device = CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops());
        EXPECT_NE(device, nullptr) << GetLastErrorText().toStdString();
        return device;
    }

    int DeviceRows() { return dbtest::QueryInt(QStringLiteral("SELECT COUNT(*) FROM device")); }

    void StartCorvia() {
        ASSERT_EQ(CORVIA_Initialize(), CORVIA_OK);
        CORVIA_SetNetworkTimeout(3000);
        m_corvia = true;
    }

    // A simulated device on its own loopback address; with a search port it answers LAN searches.
    devsim::CSimDevice* StartSim(const std::string& address, const std::string& name, uint16_t searchPort = 0,
                                 int type = kDeviceIPCamera, int channels = 1) {
        devsim::DevSimDeviceConfig config;
        config.address = address;
        config.name = name;
        config.type = type;
        config.channels = channels;
        config.searchPort = searchPort;
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
        std::string error;
        devsim::CSimDevice* sim = m_server.AddDevice(config, &error);
        EXPECT_NE(sim, nullptr) << error;
        return sim;
    }

    CUserInfo m_user{UserRecord{}};
    devsim::CDevSimServer m_server;
    bool m_corvia = false;
};

} // namespace setuptest

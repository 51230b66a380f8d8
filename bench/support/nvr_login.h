#pragma once
// A simulated device (an NVR, a camera) as the program knows it: its device record, logged in over
// loopback and online.
#include "bench/support/simulator_process.h"
#include "media/devices/corvia20_device.h"
#include "platform/corvia/corvia.h"
#include "platform/vidora/vidora.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

// The device record of a device simulated on loopback with the simulator's default account.
inline DeviceRecord SimulatedDeviceRecord(uint16_t messagePort, uint16_t streamPort, int type, int channels,
                                          const QString& account = QStringLiteral("admin"),
                                          const QString& password = QStringLiteral("s3cret")) {
    DeviceRecord record;
    record.deviceId = 1;
    record.info.deviceType = type;
    record.info.name = type == kDeviceNVR ? QStringLiteral("nvr") : QStringLiteral("camera");
    record.info.addressKind = kAddressIPv4;
    record.info.address = QStringLiteral("127.0.0.1");
    record.info.messagePort = messagePort;
    record.info.streamPort = streamPort;
    record.info.account = account;
    record.info.password = password;
    record.info.channelCount = channels;
    for (int i = 0; i < channels; ++i) {
        ChannelInfoRecord channel;
        channel.channelNo = i;
        channel.name = QStringLiteral("ch%1").arg(i + 1);
        channel.streamType = 1;
        channel.operatePermit = -1;
        record.channels.push_back(channel);
    }
    return record;
}

// Null with the reason in error when the device does not come online within 20 seconds. The events of
// the calling thread (the UI thread) are processed meanwhile.
inline std::unique_ptr<CCorvia20Device> LogIn(const DeviceRecord& record, std::string* error) {
    auto device = std::make_unique<CCorvia20Device>(record);
    if (!device->Login()) {
        *error = "login failed";
        return nullptr;
    }
    QElapsedTimer wait;
    wait.start();
    while (!device->IsOnline() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!device->IsOnline()) {
        *error = "the device did not come online";
        return nullptr;
    }
    return device;
}

inline std::unique_ptr<CCorvia20Device> LogInNvr(uint16_t messagePort, uint16_t streamPort, int channels,
                                                 const QString& account, const QString& password,
                                                 std::string* error) {
    return LogIn(SimulatedDeviceRecord(messagePort, streamPort, kDeviceNVR, channels, account, password),
                 error);
}

// Starts the simulator with one NVR of channels channels (device: its --device text, with the default
// account), the Corvia and Vidora libraries, and logs the NVR in. Null with the reason in error when
// any of it fails; whatever was started is then stopped again, but for the simulator process.
inline std::unique_ptr<CCorvia20Device> StartSimulatedNvr(SimulatorProcess& simulator, const QString& device,
                                                          int channels, std::string* error) {
    if (!simulator.Start(device, error))
        return nullptr;
    CORVIA_Initialize();
    CORVIA_SetNetworkTimeout(5000);
    InitializeVidora();
    std::unique_ptr<CCorvia20Device> nvr = LogInNvr(simulator.messagePort, simulator.streamPort, channels,
                                                    QStringLiteral("admin"), QStringLiteral("s3cret"), error);
    if (!nvr) {
        UninitializeVidora();
        CORVIA_Uninitialize();
    }
    return nvr;
}

// Logs the NVR of StartSimulatedNvr out and stops the libraries.
inline void StopSimulatedNvr(std::unique_ptr<CCorvia20Device>& nvr) {
    nvr.reset();
    UninitializeVidora();
    CORVIA_Uninitialize();
}

} // namespace bench

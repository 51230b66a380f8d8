#pragma once
// One simulated IP camera (new firmware, live streams idle) on loopback, logged in as the program
// logs in to it: the device under the parameter benchmarks.
#include "bench/support/nvr_login.h"
#include "platform/corvia/corvia.h"
#include "tools/devsim/devsim_server.h"

#include <memory>
#include <string>

namespace bench {

struct SimulatedCamera {
    devsim::CDevSimServer server;
    devsim::CSimDevice* sim = nullptr;
    std::unique_ptr<CCorvia20Device> device;
    std::string error;

    SimulatedCamera() {
        CORVIA_Initialize();
        CORVIA_SetNetworkTimeout(5000);
        devsim::DevSimDeviceConfig config;
        config.type = kDeviceIPCamera;
        config.searchPort = 0;
        config.liveIdle = true;
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
        sim = server.AddDevice(config, &error);
        if (!sim)
            return;
        DeviceRecord record =
            SimulatedDeviceRecord(sim->MessagePort(), sim->StreamPort(), kDeviceIPCamera, 1);
        record.info.capabilityFlags = 2;
        record.info.modelWord = 2;
        record.info.alarmInputCount = config.alarmInputs;
        record.info.alarmOutputCount = config.alarmOutputs;
        device = LogIn(record, &error);
    }
};

} // namespace bench

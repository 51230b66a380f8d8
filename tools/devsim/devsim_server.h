// A set of simulated devices run together, in the corvia-devsim program or inside a test.
#pragma once

#include "tools/devsim/sim_device.h"

#include <memory>
#include <string>
#include <vector>

namespace devsim {

class CDevSimServer {
public:
    CDevSimServer() = default;
    ~CDevSimServer() { Stop(); }

    // Starts one more device; null (with the reason) when it cannot.
    CSimDevice* AddDevice(const DevSimDeviceConfig& config, std::string* error);
    void Stop();
    const std::vector<std::unique_ptr<CSimDevice>>& Devices() const { return m_devices; }

private:
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
};

} // namespace devsim

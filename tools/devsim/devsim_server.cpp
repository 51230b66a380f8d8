/*
 * Keeps the running devices: a device joins the list once its start has succeeded, and stopping
 * halts each before the list frees them.
 */
#include "tools/devsim/devsim_server.h"

namespace devsim {

CSimDevice* CDevSimServer::AddDevice(const DevSimDeviceConfig& config, std::string* error) {
    auto device = std::make_unique<CSimDevice>(config);
    if (!device->Start(error))
        return nullptr;
    m_devices.push_back(std::move(device));
    return m_devices.back().get();
}

void CDevSimServer::Stop() {
    for (auto& d : m_devices)
        d->Stop();
    m_devices.clear();
}

} // namespace devsim

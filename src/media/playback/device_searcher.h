#pragma once
// The LAN device search: devices that answer the SDK's probe, each new one reported as a ready-made
// device record described with its model's defaults. UI thread; blocks for the SDK's search time.

#include "app/device_record.h"

#include <cstdint>
#include <vector>

class CDeviceSearcher {
public:
    static constexpr int kSearchTimeMs = 3000;

    CDeviceSearcher();
    virtual ~CDeviceSearcher();
    CDeviceSearcher(const CDeviceSearcher&) = delete;
    CDeviceSearcher& operator=(const CDeviceSearcher&) = delete;

    // The number of devices reported, or -1 with the last-error text set.
    int Search();
    // Devices found by the last search, reported or not (those already managed count too).
    int GetFoundCount() const { return m_found; }

protected:
    // Each new device, with the number reported before it.
    virtual void OnDeviceFound(int index, DeviceRecord& record) = 0;

private:
    int m_found = 0;
    std::vector<uint8_t> m_reply; // the SDK's reply buffer
};

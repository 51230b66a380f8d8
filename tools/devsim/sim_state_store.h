// The state-command records of one simulated device: opaque byte records per command and key
// (channel, index, filter mode), with per-profile defaults and the few commands that compute a reply.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/devsim/sim_files.h"

namespace devsim {

struct DevSimDeviceConfig;

class CSimStateStore {
public:
    explicit CSimStateStore(const DevSimDeviceConfig& config);

    // Device's answer to a get: result code and the record.
    int Get(int command, std::span<const uint8_t> request, std::span<const uint8_t> preset,
            std::vector<uint8_t>& reply);
    int Set(int command, std::span<const uint8_t> data);
    // The records of the parameter calls (function numbers of the protocol).
    int GetRecord(uint16_t function, int selector, std::vector<uint8_t>& reply);
    int SetRecord(uint16_t function, std::span<const uint8_t> data);

    // Which right a command needs: true for the storage queries.
    static bool IsStorageQuery(int command);
    static bool IsKnownCommand(int command);

    // For tests: the last record stored by a set command (by its key), and every action command seen.
    std::vector<uint8_t> Stored(int getCommand, int key);
    // For tests: the device answers this record, of any length, to the get command with this key.
    void Put(int getCommand, int key, std::vector<uint8_t> record);
    std::vector<std::pair<int, std::vector<uint8_t>>> Actions();

    // Every record a client or test stored, for the configuration file; Restore replaces them all.
    SimRecords Records();
    void Restore(SimRecords records);
    // Factory settings: every stored record back to the profile's default; the firmware stays.
    void Reset();
    // The software version the device reports from now on (after an upgrade).
    void SetSoftwareVersion(const std::string& version);

private:
    bool OldFirmware() const;
    std::vector<uint8_t> Default(int getCommand, int key) const;
    void PutParameterDefaults(int command, int key, std::vector<uint8_t>& r) const;
    void PutRecordDefaults(int function, int key, std::vector<uint8_t>& r) const;
    void PutWifi(std::vector<uint8_t>& r, int mode, int security) const;
    static void PutDayNightZones(std::vector<uint8_t>& r);
    // A sample text with characters outside ASCII in the device's code page, numbered when number >= 0.
    std::string LocalText(const char* utf8, const char* gbk, const char* ascii, int number) const;

    const DevSimDeviceConfig& m_config;
    std::mutex m_mutex;
    std::map<std::pair<int, int>, std::vector<uint8_t>> m_records;
    std::vector<std::pair<int, std::vector<uint8_t>>> m_actions;
};

} // namespace devsim

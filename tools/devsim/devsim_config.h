// Configuration of simulated devices, from the command line, a file or a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// Rights a device account can hold; the device refuses the rest with -214.
enum DevSimRight : uint32_t {
    kRightLive = 1,
    kRightPlayback = 2,
    kRightTalk = 4,
    kRightPtz = 8,
    kRightConfig = 16,
    kRightStorage = 32,
    kAllRights = 0xFFFFFFFFu,
};

struct DevSimAccount {
    std::string name;
    std::string password;
    int group = 0; // 0 super, 1 admin, 2 general
    uint32_t rights = kAllRights;
};

// One recording of the device's catalogue; times are the device's wall clock counted as UTC.
struct DevSimRecording {
    int channel = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t sizeKiB = 0; // 0: the size of the stream the simulator sends for it
    int recordType = 0; // device codes: 0 normal, 1 alarm, 3 normal locked, 4 alarm locked
    int eventCode = 8;
    bool audio = true; // false: its frames carry no audio
};

// A Wi-Fi network an IP camera sees: its name as the camera sends it (bytes in the device's text
// code page; more than 32 bytes fill the record without a terminating zero), security code, quality.
struct DevSimWifiNetwork {
    std::string name;
    int security = 0;
    int quality = 0;
};

// An event the device raises on a schedule: it begins firstS seconds after the device started and
// every everyS seconds after that, and ends lengthS seconds after each beginning (lengthS < everyS).
// The index counts from 0: the channel of motion and video loss, the alarm input of an input alarm.
struct DevSimScheduledEvent {
    enum Kind { kMotion, kAlarmInput, kVideoLoss };
    Kind kind = kMotion;
    int index = 0;
    double everyS = 0;
    double lengthS = 0;
    double firstS = 0;
};

struct DevSimDeviceConfig {
    int type = 2; // 2 IPC, 3 DVS, 4 DVR, 5 NVR
    int channels = 1;
    std::string name = "Simulated camera";
    std::string model = "IPC";
    std::string firmware = "V1.0.0 Build 140301";
    std::string hardware = "HW 2.1";
    // Code page of the texts in records that carry the program's code page (names, Wi-Fi, 3G):
    // 65001 or 936 (Chinese sample names), or 1252 (English ones, plain ASCII, readable in every
    // language). Records fixed to UTF-8 stay UTF-8.
    int textCodePage = 65001;
    std::string serial = "20261214000000001";
    std::string address = "127.0.0.1";
    uint16_t messagePort = 0; // 0: any free port
    uint16_t streamPort = 0;
    uint16_t searchPort = 37020; // 0: no LAN search answers
    std::vector<DevSimAccount> accounts;
    int headerSize = 16; // 16 or 24
    int zoneIndex = -2;  // -2: the simulator host's zone
    int alarmInputs = 1;
    int alarmOutputs = 1;
    int capabilityA = 1;
    int capabilityB = 1;
    int width = 320, height = 240;       // main stream
    int subWidth = 320, subHeight = 176; // sub stream
    int fps = 25;
    int bitrateKbps = 0;    // 0: the encoder's default quality
    int keyInterval = 0;    // frames from one key frame to the next; 0: the frame rate
    bool paced = true;      // false: live frames as fast as the link takes them
    double replaySpeed = 1; // paced live streams run this many times faster than real time
    bool liveIdle = false;  // live streams open but send nothing (a test feeds the sources itself)
    // Downloads, for the client's end and failure paths: frames sent on past the requested end (ms),
    // every connection dropped after this many frames (0 never), or only the download's own one, no
    // header-only frame before the end event.
    int downloadOverrunMs = 0;
    int downloadDropAfter = 0;
    bool downloadDropStreamOnly = false;
    bool downloadWithoutEndFrame = false;
    std::vector<DevSimRecording> recordings;
    // Record state codes of channels 0 to 3 as the device reports them (signed bytes); empty: 1 (recording)
    // for the channels the device has, 4 (no storage) for the others.
    std::vector<int> recordStates;
    // Maintenance: how long a restart keeps logins away (restart 94, factory settings 130 and an
    // upgrade end with one), how long a format runs, how long the upgrade result waits after the image
    // has arrived, and the most a client may upload per second (0: no limit).
    int restartMs = 3000;
    int formatMs = 0;
    int upgradeResultDelayMs = 0;
    int uploadRateKBps = 0;
    // The log the device keeps in flash: this many entries, this many seconds apart, the last one a
    // spacing before the device's start; texts "System check N" (in code page 936 a Chinese text).
    int flashLogEntries = 144;
    int flashLogSpacingS = 600;
    // Events raised on a schedule, without a device text (keys motion, alarm-input, video-loss).
    std::vector<DevSimScheduledEvent> scheduledEvents;
    std::vector<DevSimWifiNetwork> wifiNetworks = {{"Lobby", 3, 80}, {"Yard-5G", 6, 45}, {"Guest", 0, 20}};
    bool wifiListSet = false; // a description named the networks
};

// "type=2,channels=4,address=127.0.0.2,account=admin:secret:0:all" and so on (see the usage text).
bool ParseDeviceSpec(const std::string& description, DevSimDeviceConfig& config, std::string* error);
// One device per "[device]" section, keys as in a --device description, one per line; '#' starts a comment.
bool ParseConfigFile(const std::string& path, std::vector<DevSimDeviceConfig>& devices, std::string* error);
const char* DevSimUsage();

} // namespace devsim

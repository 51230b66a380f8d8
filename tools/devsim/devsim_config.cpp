/*
 * Turns text into DevSimDeviceConfig values, either from one comma-separated description or from a
 * file with a [device] section for each device. Both routes hand a key=value pair to SetPair,
 * which cuts it and passes it to SetKey; that looks in a table of whole-number keys first and then
 * goes through the remaining keys one by one. Keys take effect in the order given: a repeated
 * single value overwrites the earlier one, while events, accounts and recordings add up. The first
 * bad pair stops the parse with a message in *error, and what was stored before it stays in the
 * config.
 */
#include "tools/devsim/devsim_config.h"

#include <cstdlib>

#include <fstream>
#include <sstream>

namespace devsim {

namespace {

// Takes the text only if the whole of it is a number from min to max, both included; on failure
// *out keeps its old value, so callers can preset a default.
bool ToInt(const std::string& text, long min, long max, long* out) {
    // Eleven characters are enough for the largest limit used here, 4294967295 (ten digits), and
    // for a sign.
    if (text.empty() || text.size() > 11)
        return false;
    size_t used = 0;
    long v;
    try {
        v = std::stol(text, &used, 10);
    } catch (...) {
        // std::stol throws when there are no digits and when the number does not fit a long; both
        // count as a bad value.
        return false;
    }
    // For "12x" std::stol stops after two of three characters, so the text is refused instead of
    // being read as 12.
    if (used != text.size() || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// A decimal number from min to max, as the whole text.
bool ToNumber(const std::string& text, double min, double max, double* out) {
    char* end = nullptr;
    // Empty text skips strtod and leaves end null, which the next test refuses.
    const double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    // The range test is written as a negation so that "nan", which strtod accepts, fails too:
    // comparisons with NaN are false.
    if (end == nullptr || *end != '\0' || !(v >= min && v <= max))
        return false;
    *out = v;
    return true;
}

// Empty parts in the middle are kept but one after a last separator is not: "a::b" gives three
// parts, "a:" gives one, and empty text gives none. The callers' checks on the number of fields
// depend on this.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep))
        parts.push_back(item);
    return parts;
}

// "live+ptz" gives the two bits joined. "all" counts only as the whole text, so "all+live" clears
// *ok, as any unknown word does; "none" adds no right.
uint32_t ParseRights(const std::string& text, bool* ok) {
    *ok = true;
    if (text == "all")
        return kAllRights;
    uint32_t rights = 0;
    for (const auto& r : Split(text, '+')) {
        if (r == "live")
            rights |= kRightLive;
        else if (r == "playback")
            rights |= kRightPlayback;
        else if (r == "talk")
            rights |= kRightTalk;
        else if (r == "ptz")
            rights |= kRightPtz;
        else if (r == "config")
            rights |= kRightConfig;
        else if (r == "storage")
            rights |= kRightStorage;
        else if (!r.empty() && r != "none")
            *ok = false;
    }
    return rights;
}

// Whole-number keys: where they go and the values they may take.
struct NumberKey {
    const char* key;
    long min, max;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It gets a
    // value already checked against min and max, so those limits must fit the type the lambda
    // casts to.
    void (*store)(DevSimDeviceConfig&, long);
};
// A new whole-number key needs only a row here, besides its line in the usage text. SetKey looks
// here first, so a row hides a branch of the same name further down.
const NumberKey kNumberKeys[] = {
    {"type", 2, 5, [](DevSimDeviceConfig& c, long v) { c.type = static_cast<int>(v); }},
    {"channels", 1, 64, [](DevSimDeviceConfig& c, long v) { c.channels = static_cast<int>(v); }},
    {"port", 0, 65535, [](DevSimDeviceConfig& c, long v) { c.messagePort = static_cast<uint16_t>(v); }},
    {"stream-port", 0, 65535, [](DevSimDeviceConfig& c, long v) { c.streamPort = static_cast<uint16_t>(v); }},
    {"search-port", 0, 65535, [](DevSimDeviceConfig& c, long v) { c.searchPort = static_cast<uint16_t>(v); }},
    {"zone", -1, 39, [](DevSimDeviceConfig& c, long v) { c.zoneIndex = static_cast<int>(v); }},
    {"alarm-inputs", 0, 64, [](DevSimDeviceConfig& c, long v) { c.alarmInputs = static_cast<int>(v); }},
    {"alarm-outputs", 0, 64, [](DevSimDeviceConfig& c, long v) { c.alarmOutputs = static_cast<int>(v); }},
    {"fps", 1, 60, [](DevSimDeviceConfig& c, long v) { c.fps = static_cast<int>(v); }},
    {"bitrate", 0, 100000, [](DevSimDeviceConfig& c, long v) { c.bitrateKbps = static_cast<int>(v); }},
    {"key-interval", 0, 600, [](DevSimDeviceConfig& c, long v) { c.keyInterval = static_cast<int>(v); }},
    {"restart-ms", 0, 600000, [](DevSimDeviceConfig& c, long v) { c.restartMs = static_cast<int>(v); }},
    {"format-ms", 0, 600000, [](DevSimDeviceConfig& c, long v) { c.formatMs = static_cast<int>(v); }},
    {"upgrade-result-delay-ms", 0, 600000,
     [](DevSimDeviceConfig& c, long v) { c.upgradeResultDelayMs = static_cast<int>(v); }},
    {"flash-log-entries", 0, 10000,
     [](DevSimDeviceConfig& c, long v) { c.flashLogEntries = static_cast<int>(v); }},
    {"flash-log-spacing", 1, 3600,
     [](DevSimDeviceConfig& c, long v) { c.flashLogSpacingS = static_cast<int>(v); }},
    {"upload-rate", 0, 1000000,
     [](DevSimDeviceConfig& c, long v) { c.uploadRateKBps = static_cast<int>(v); }},
};

// Returns false with a message in *error, which must not be null; on success *error is left alone.
bool SetKey(DevSimDeviceConfig& c, const std::string& key, const std::string& value, std::string* error) {
    for (const auto& k : kNumberKeys) {
        if (key != k.key)
            continue;
        long v = 0;
        if (!ToInt(value, k.min, k.max, &v)) {
            *error = "bad value for " + key + ": " + value;
            return false;
        }
        k.store(c, v);
        return true;
    }
    if (key == "name") {
        c.name = value;
    } else if (key == "model") {
        c.model = value;
    } else if (key == "firmware") {
        // firmware and profile write the same field, so the later of the two wins.
        c.firmware = value;
    } else if (key == "profile") {
        // Firmware generations: build dates up to 131225, up to 140219, and later.
        if (value == "old")
            c.firmware = "V1.0.0 Build 131120";
        else if (value == "mid")
            c.firmware = "V1.1.0 Build 140110";
        else if (value == "new")
            c.firmware = "V1.2.0 Build 140301";
        else {
            *error = "profile must be old, mid or new";
            return false;
        }
    } else if (key == "hardware") {
        c.hardware = value;
    } else if (key == "codepage") {
        if (value != "65001" && value != "936" && value != "1252") {
            *error = "codepage must be 65001, 936 or 1252";
            return false;
        }
        // std::stoi cannot throw here, since only three exact texts get past the test above.
        c.textCodePage = std::stoi(value);
    } else if (key == "serial") {
        c.serial = value;
    } else if (key == "address") {
        c.address = value;
    } else if (key == "header") {
        if (value != "16" && value != "24") {
            *error = "header must be 16 or 24";
            return false;
        }
        c.headerSize = value == "24" ? 24 : 16;
    } else if (key == "replay-speed") {
        if (!ToNumber(value, 0.1, 100, &c.replaySpeed)) {
            *error = "replay-speed must be a number from 0.1 to 100: " + value;
            return false;
        }
    } else if (key == "motion" || key == "alarm-input" || key == "video-loss") {
        // INDEX:EVERY:LENGTH[:FIRST], seconds; alarm inputs from 11 on are the device's tamper codes
        DevSimScheduledEvent e;
        // The kind has to be known before the fields are checked, because it sets the highest
        // index: 10 for an alarm input, 63 for a channel.
        e.kind = key == "motion"        ? DevSimScheduledEvent::kMotion
                 : key == "alarm-input" ? DevSimScheduledEvent::kAlarmInput
                                        : DevSimScheduledEvent::kVideoLoss;
        auto f = Split(value, ':');
        long index = 0;
        // The field count is tested first, so the && chain never reads a missing field.
        // "0:60:5:10" means index 0, every 60 seconds, 5 seconds long, first after 10. A length
        // below the interval makes each event end before the next begins.
        bool ok = (f.size() == 3 || f.size() == 4) &&
                  ToInt(f[0], 0, e.kind == DevSimScheduledEvent::kAlarmInput ? 10 : 63, &index) &&
                  ToNumber(f[1], 0.1, 86400, &e.everyS) && ToNumber(f[2], 0.01, 86400, &e.lengthS) &&
                  e.lengthS < e.everyS;
        // Without a fourth field the first event waits one full interval: "0:60:5" begins at 60
        // seconds. This must follow the parse of everyS.
        e.firstS = e.everyS;
        if (ok && f.size() == 4)
            ok = ToNumber(f[3], 0, 86400, &e.firstS);
        if (!ok) {
            *error = "bad " + key + " (" +
                     (e.kind == DevSimScheduledEvent::kAlarmInput ? "INPUT" : "CHANNEL") +
                     ":EVERY:LENGTH[:FIRST], seconds, LENGTH below EVERY): " + value;
            return false;
        }
        e.index = static_cast<int>(index);
        c.scheduledEvents.push_back(e);
    } else if (key == "paced") {
        // Any text other than "0" and "no" switches it on.
        c.paced = value != "0" && value != "no";
    } else if (key == "live-idle") {
        c.liveIdle = value != "0" && value != "no";
    } else if (key == "size" || key == "sub-size") {
        auto wh = Split(value, 'x');
        long w, h;
        // w and h have no value until ToInt succeeds, so the tests for even numbers must stay
        // last. "640x360" passes, "641x360" does not.
        if (wh.size() != 2 || !ToInt(wh[0], 16, 1920, &w) || !ToInt(wh[1], 16, 1200, &h) || w % 2 || h % 2) {
            *error = "bad picture size: " + value;
            return false;
        }
        (key == "size" ? c.width : c.subWidth) = static_cast<int>(w);
        (key == "size" ? c.height : c.subHeight) = static_cast<int>(h);
    } else if (key == "account") {
        // name:password:group:rights
        auto f = Split(value, ':');
        long group = 0;
        bool ok = f.size() >= 2 && f.size() <= 4 && !f[0].empty() && f[0].size() <= 63 && f[1].size() <= 63;
        if (ok && f.size() >= 3)
            ok = ToInt(f[2], 0, 2, &group);
        // With only a name and a password the account gets group 0 and all rights. The checks on
        // ok keep f from being indexed when it has too few fields.
        DevSimAccount a{ok ? f[0] : "", ok ? f[1] : "", static_cast<int>(group), kAllRights};
        if (ok && f.size() == 4)
            a.rights = ParseRights(f[3], &ok);
        // The message quotes only the first field, so the password does not end up in it.
        if (!ok) {
            *error = "bad account (name:password[:group[:rights]]): " + (f.empty() ? std::string() : f[0]);
            return false;
        }
        c.accounts.push_back(a);
    } else if (key == "record-states") {
        // up to four codes separated by '/', each a signed byte
        auto f = Split(value, '/');
        // A later record-states key replaces the whole list instead of adding to it.
        c.recordStates.clear();
        for (const std::string& code : f) {
            long v = 0;
            // The upper limit of 255 lets a byte be written unsigned as well: 255 and -1 are the
            // same byte, but the number is stored as written.
            if (f.size() > 4 || !ToInt(code, -128, 255, &v)) {
                *error = "bad record-states (up to four codes from -128 to 255, '/' between): " + value;
                return false;
            }
            c.recordStates.push_back(static_cast<int>(v));
        }
    } else if (key == "recording") {
        // channel:start:end:sizeKiB:recordType:eventCode, times on the device's wall clock as UTC seconds
        auto f = Split(value, ':');
        // Fields left out keep these values: "1:1000:1300" is channel 1 from 1000 to 1300 with
        // size 0, type 0 and event 8.
        long n[6] = {0, 0, 0, 0, 0, 8};
        bool ok = f.size() >= 3 && f.size() <= 6;
        const long max[6] = {63, 0xFFFFFFFFL, 0xFFFFFFFFL, 0xFFFFFFFFL, 5, 8};
        for (size_t i = 0; ok && i < f.size(); ++i)
            ok = ToInt(f[i], 0, max[i], &n[i]);
        // An entry may start and end in the same second: devices report such entries.
        if (!ok || n[2] < n[1]) {
            *error = "bad recording (channel:start:end[:sizeKiB[:type[:event]]]): " + value;
            return false;
        }
        // The limits in max keep the times and the size within 32 bits, so the casts lose nothing.
        c.recordings.push_back({static_cast<int>(n[0]), static_cast<uint32_t>(n[1]),
                                static_cast<uint32_t>(n[2]), static_cast<uint32_t>(n[3]),
                                static_cast<int>(n[4]), static_cast<int>(n[5])});
    } else if (key == "wifi") {
        // name:security:quality; "none" empties the list the camera sees, the first entry replaces
        // the default networks.
        if (value == "none") {
            c.wifiNetworks.clear();
            // Marks the list as set, so a later wifi entry adds to the emptied list.
            c.wifiListSet = true;
            return true;
        }
        auto f = Split(value, ':');
        long security = 0, quality = 0;
        if (f.size() != 3 || f[0].empty() || !ToInt(f[1], 0, 255, &security) ||
            !ToInt(f[2], 0, 100, &quality)) {
            *error = "bad wifi network (name:security:quality): " + value;
            return false;
        }
        // Only the first entry clears the defaults; a second finds wifiListSet true and is added,
        // giving a list of two.
        if (!c.wifiListSet)
            c.wifiNetworks.clear();
        c.wifiListSet = true;
        c.wifiNetworks.push_back({f[0], static_cast<int>(security), static_cast<int>(quality)});
    } else {
        *error = "unknown key: " + key;
        return false;
    }
    return true;
}

// Cuts at the first '=', so a value may contain more of them: "name=A=B" sets the name to "A=B".
// Blanks around the '=' are not removed, and "port =80" fails as an unknown key.
bool SetPair(DevSimDeviceConfig& c, const std::string& pair, std::string* error) {
    auto eq = pair.find('=');
    if (eq == std::string::npos) {
        *error = "expected key=value: " + pair;
        return false;
    }
    return SetKey(c, pair.substr(0, eq), pair.substr(eq + 1), error);
}

} // namespace

// Changes only the keys named and keeps the rest of config as the caller set it. Empty pairs are
// skipped, and a value cannot contain a comma here, though it can in a config file.
bool ParseDeviceSpec(const std::string& description, DevSimDeviceConfig& config, std::string* error) {
    for (const auto& pair : Split(description, ','))
        if (!pair.empty() && !SetPair(config, pair, error))
            return false;
    return true;
}

// Adds to devices without clearing it, and on failure leaves the sections read so far, the last
// one perhaps half filled.
bool ParseConfigFile(const std::string& path, std::vector<DevSimDeviceConfig>& devices, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the file.
        ++number;
        // A '#' starts a comment even inside a value: "name=Cam #2" sets the name to "Cam".
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        // This also removes the '\r' of Windows line ends. The cast is needed because isspace is
        // undefined for negative char values, which bytes above 127 can be.
        while (!line.empty() && isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line.erase(0, start);
        if (line == "[device]") {
            // Starts from the default config; the keys that follow go to devices.back() until the
            // next section.
            devices.emplace_back();
            continue;
        }
        if (devices.empty()) {
            *error = path + ":" + std::to_string(number) + ": key outside a [device] section";
            return false;
        }
        // SetPair fills *error first; the path and line number are then put in front of its
        // message.
        if (!SetPair(devices.back(), line, error)) {
            *error = path + ":" + std::to_string(number) + ": " + *error;
            return false;
        }
    }
    return true;
}

// The ranges and key names are repeated here by hand, so a change in kNumberKeys or SetKey has to
// be made here too. The string literals join into one constant, which the caller must not free.
const char* DevSimUsage() {
    return "usage: corvia-devsim [--config FILE] [--device DESCRIPTION]...\n"
           "Serves simulated Corvia devices on loopback addresses until interrupted.\n"
           "DESCRIPTION is a comma-separated list of key=value:\n"
           "  type=2|3|4|5 (IP camera, DVS, DVR, NVR)  channels=N  name=TEXT  model=TEXT\n"
           "  firmware=TEXT  profile=old|mid|new  hardware=TEXT  codepage=65001|936|1252  serial=TEXT  "
           "address=127.0.0.x  port=N  stream-port=N  search-port=N\n"
           "  header=16|24  zone=-1..39  alarm-inputs=N  alarm-outputs=N  size=WxH  sub-size=WxH\n"
           "  fps=N  bitrate=KBPS  key-interval=FRAMES  paced=1|0  replay-speed=0.1..100  live-idle=0|1\n"
           "  account=NAME:PASSWORD[:GROUP[:RIGHTS]]   rights: all or live+playback+talk+ptz+config+storage\n"
           "  recording=CHANNEL:START:END[:SIZEKIB[:TYPE[:EVENT]]]  (device wall-clock seconds; SIZEKIB 0\n"
           "    or absent: the size of the stream sent for it)\n"
           "  record-states=CODE[/CODE...]  (record state codes of channels 0 to 3)\n"
           "  wifi=NAME:SECURITY:QUALITY (repeatable; the networks an IP camera sees) or wifi=none\n"
           "  restart-ms=MS  format-ms=MS  upgrade-result-delay-ms=MS  upload-rate=KIB_PER_S (0: no limit)\n"
           "  flash-log-entries=N  flash-log-spacing=SECONDS  (the device's flash log)\n"
           "Events the device raises on a schedule (repeatable; seconds, decimals allowed; CHANNEL and\n"
           "INPUT count from 0, INPUT up to 10): the first begins FIRST seconds after the start (default\n"
           "EVERY), the next ones EVERY seconds apart; each ends LENGTH seconds after it began (LENGTH\n"
           "below EVERY):\n"
           "  motion=CHANNEL:EVERY:LENGTH[:FIRST]       motion detected, then motion ended\n"
           "  alarm-input=INPUT:EVERY:LENGTH[:FIRST]    an alarm input (without a text), then its end\n"
           "  video-loss=CHANNEL:EVERY:LENGTH[:FIRST]   video lost on the channel, then back\n"
           "Firmware images and configuration files are the small formats of tools/devsim/sim_files.h.\n"
           "A config file has one [device] section per device with one key=value per line.\n";
}

} // namespace devsim

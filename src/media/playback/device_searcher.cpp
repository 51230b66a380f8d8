/*
 * Probes the local network through the SDK and builds a device record for each device that is not
 * yet managed. Search reads the replies one by one, drops repeated addresses, and starts each
 * record from the model's defaults before laying the reply's own values over them. Finished
 * records go to OnDeviceFound, which a derived class implements. The reply buffer and the found
 * count are members, and each search starts the count again.
 */
#include "media/playback/device_searcher.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/device_manager.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "ui/appearance_manager.h"

#include <arpa/inet.h>

#include <cstring>
#include <cwctype>
#include <set>

namespace {

// Longer model names are cut to this many characters after upper-casing.
constexpr int kModelMax = 255;
// Alarm port counts a device record holds (two digits).
constexpr int kAlarmPortMax = 99;
// Tested in the feature mask of the device info, as an alternative to the reply's capabilityB.
constexpr uint32_t kFeatureChannelCaps = 0x4;

// Copies the bytes out because the reply is a plain byte buffer. The offset is not checked, so it
// has to come from the SDK's structure, whose size the buffer has.
template <typename T> T ReadField(const uint8_t* reply, size_t offset) {
    T value;
    std::memcpy(&value, reply + offset, sizeof value);
    return value;
}

// A text field of the reply, up to its NUL inside the field, in the language's code page.
QString ReadText(const uint8_t* reply, size_t offset, size_t size) {
    // A text that fills its whole field has no NUL; strnlen then stops at the field's end instead
    // of running into the next one.
    const char* text = reinterpret_cast<const char*>(reply + offset);
    return CodePageToUnicode(g_codePage, std::string_view(text, strnlen(text, size)));
}

// Upper-cased as the C run-time does it under the program's locale.
QString UpperCased(const QString& text) {
    std::wstring wide = text.toStdWString();
    for (wchar_t& c : wide)
        c = wchar_t(std::towupper(wint_t(c)));
    return QString::fromStdWString(wide);
}

} // namespace

CDeviceSearcher::CDeviceSearcher() : m_reply(sizeof(CORVIA_DEVICE_INFO)) {}

CDeviceSearcher::~CDeviceSearcher() = default;

// Blocks for the search time and calls OnDeviceFound from inside the loop, so every device has
// been handed over before it returns.
int CDeviceSearcher::Search() {
    m_found = 0;
    const int count = CORVIA_SearchDevice(kSearchTimeMs);
    if (count < 0) {
        const CFormatArg args[] = {CFormatArg(count)};
        GetLastErrorText() = FormatSlotText(
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_search_dev_failed")), args);
        return -1;
    }
    CDeviceManager& manager = CDeviceManager::GetInstance();
    // Addresses already met in this search; a device that answers twice is handled once.
    std::set<uint32_t> seen;
    int reported = 0;
    for (int i = 0; i < count; ++i) {
        // Clears the previous device's reply, so that no old bytes remain where the next one
        // leaves a field unfilled.
        std::fill(m_reply.begin(), m_reply.end(), 0);
        // A reply that cannot be read holds nothing of this device: it is not reported.
        if (CORVIA_GetDeviceInfo(i, m_reply.data()) != 0)
            continue;
        const uint8_t* reply = m_reply.data();
        const uint32_t ipv4 = ReadField<uint32_t>(reply, offsetof(CORVIA_DEVICE_INFO, ipv4));
        if (!seen.insert(ipv4).second)
            continue;
        // Counted before the checks below, so managed devices and replies with impossible counts
        // are included. Five replies with one repeated address and one managed device give 4 found
        // and, if the rest pass, 3 reported.
        ++m_found;
        in_addr address{};
        // Goes in without a byte swap, as the reply holds the address in the network order that
        // inet_ntop expects.
        address.s_addr = ipv4;
        char dotted[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, dotted, sizeof dotted);
        const QString addressText = QString::fromLatin1(dotted);
        if (manager.FindDeviceByAddress(kAddressIPv4, addressText))
            continue;

        const QString model = UpperCased(ReadText(reply, offsetof(CORVIA_DEVICE_INFO, model),
                                                  sizeof(CORVIA_DEVICE_INFO::model)))
                                  .left(kModelMax);
        DeviceInfoRecord info;
        // The defaults have to come first, since the fields assigned below would otherwise be
        // overwritten by them. The model is looked up in its upper-cased form.
        manager.GetModelDefaults(model, info);
        info.model = model;
        info.deviceType = ReadField<uint16_t>(reply, offsetof(CORVIA_DEVICE_INFO, type));
        info.name = ReadText(reply, offsetof(CORVIA_DEVICE_INFO, name), sizeof(CORVIA_DEVICE_INFO::name));
        info.description = ReadText(reply, offsetof(CORVIA_DEVICE_INFO, description),
                                    sizeof(CORVIA_DEVICE_INFO::description));
        info.addressKind = kAddressIPv4;
        info.address = addressText;
        info.messagePort = ReadField<uint16_t>(reply, offsetof(CORVIA_DEVICE_INFO, messagePort));
        info.streamPort = ReadField<uint16_t>(reply, offsetof(CORVIA_DEVICE_INFO, streamPort));
        info.alarmInputCount = ReadField<int32_t>(reply, offsetof(CORVIA_DEVICE_INFO, alarmInputs));
        info.alarmOutputCount = ReadField<int32_t>(reply, offsetof(CORVIA_DEVICE_INFO, alarmOutputs));
        info.channelCount = ReadField<int32_t>(reply, offsetof(CORVIA_DEVICE_INFO, channels));
        // Replies are unauthenticated: counts outside what a device can have make no record.
        if (info.channelCount < 0 || info.channelCount > CORVIA_MAX_CHANNELS || info.alarmInputCount < 0 ||
            info.alarmInputCount > kAlarmPortMax || info.alarmOutputCount < 0 ||
            info.alarmOutputCount > kAlarmPortMax)
            continue;

        // The record is built from the info, so the counts must have passed the range check by
        // now.
        DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
        manager.ApplyChannelDefaults(record, nullptr);
        const bool capabilityA = ReadField<int32_t>(reply, offsetof(CORVIA_DEVICE_INFO, capabilityA)) != 0;
        const bool capabilityB = ReadField<int32_t>(reply, offsetof(CORVIA_DEVICE_INFO, capabilityB)) != 0;
        // Runs after the channel defaults, so the two lowest caps bits follow the reply and the
        // feature mask whatever the defaults set. Caps of 4 with capabilityA set, capabilityB
        // clear and no feature bit become 6; other bits are kept.
        for (ChannelInfoRecord& channel : record.channels) {
            channel.caps = capabilityA ? (channel.caps | 2) : (channel.caps & ~2);
            channel.caps = (capabilityB || (info.featureMask & kFeatureChannelCaps)) ? (channel.caps | 1)
                                                                                     : (channel.caps & ~1);
        }
        // The record lives for this pass of the loop only, so an implementation that wants to keep
        // it has to copy it or move it out.
        OnDeviceFound(reported, record);
        ++reported;
    }
    return reported;
}

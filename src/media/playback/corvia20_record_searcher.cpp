/*
 * Searches a device for recordings and translates between the program's type codes and the
 * device's. StartSearch turns the query into an SDK request and blocks in the call, during which
 * the SDK delivers batches to OnRecordsFound. AddEntries decodes each batch and adds the usable
 * entries to the base class's results. By the time StartSearch returns, the results are therefore
 * complete.
 */
#include "media/playback/corvia20_record_searcher.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/streams/stream_time.h"
#include "platform/corvia/corvia.h"

#include <cstring>
#include <ctime>

namespace {

// The smallest entry accepted. A device may send longer ones, so the reported record size, not
// this constant, is the step from entry to entry.
constexpr int kEntrySize = 24;

// The device's seconds broken down as UTC are the recording's local date and time. An impossible
// result stays invalid and meets no range.
COleDateTime FromDeviceSeconds(uint32_t seconds) {
    // tm counts years from 1900 and months from 0, hence the additions below: 86400 seconds gives
    // year 70, month 0, day 2, which becomes 2 January 1970.
    const std::time_t value = std::time_t(seconds);
    std::tm fields{};
    COleDateTime time;
    if (!gmtime_r(&value, &fields) ||
        time.SetDateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                         fields.tm_min, fields.tm_sec) != 0)
        time.SetStatus(COleDateTime::invalid);
    return time;
}

// Copies the bytes because an entry's fields need not be aligned for a direct 32-bit read.
int32_t ReadI32(const uint8_t* p) {
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

// Types without a device code become 0, which the reverse function reads as 3. So 10 comes back as
// 10 by way of 3, but an unlisted 5 comes back as 3.
int Corvia20RecordTypeToDevice(int type) {
    switch (type) {
    case 7:
        return 1;
    case 10:
        return 3;
    case 11:
        return 4;
    case 12:
        return 5;
    case -1:
        return 2;
    default:
        return 0;
    }
}

// A code the table does not know gives 0, which is different from the device's own code 0,
// returned as 3.
int Corvia20RecordTypeFromDevice(int type) {
    switch (type) {
    case 0:
        return 3;
    case 1:
        return 7;
    case 2:
        return -1;
    case 3:
        return 10;
    case 4:
        return 11;
    case 5:
        return 12;
    default:
        return 0;
    }
}

// Type 4 has no case of its own because the default already gives its code, 0. Other unlisted
// types share that code and would come back as 4.
int Corvia20EventTypeToDevice(int type) {
    switch (type) {
    case 2:
        return 8;
    case 3:
        return 4;
    case 5:
        return 1;
    case 7:
        return 2;
    case 8:
        return 3;
    default:
        return 0;
    }
}

int Corvia20EventTypeFromDevice(int code) {
    switch (code) {
    case 0:
        return 4;
    case 1:
        return 5;
    case 2:
        return 7;
    case 3:
        return 8;
    case 4:
        return 3;
    case 8:
        return 2;
    default:
        return 0;
    }
}

CCorvia20RecordSearcher::CCorvia20RecordSearcher(CChannel* channel, const int* recordTypes,
                                                 const int* eventTypes)
    : CRecordSearcher(channel, recordTypes, eventTypes, 1, kStreamDevicePlayback) {}

int CCorvia20RecordSearcher::StartSearch(int) {
    CChannel* channel = GetChannel();
    CDevice* device = channel ? channel->GetDevice() : nullptr;
    const int* sessionSlot = device ? device->GetSessionSlot() : nullptr;
    const int session = sessionSlot ? *sessionSlot : 0;
    // Without a channel, a device or an open session the search fails here and leaves the
    // last-error text untouched.
    if (session == 0)
        return kStateFailed;
    CORVIA_RECORD_SEARCH request{};
    request.channel = channel->GetChannelNo();
    request.start = uint32_t(OleDateTimeToTime64NoDst(GetQueryStart()));
    request.end = uint32_t(OleDateTimeToTime64NoDst(GetQueryEnd()));
    request.recordType = device->ToDeviceRecordType(GetRecordType());
    request.eventType = device->ToDeviceEventType(GetEventType());
    // Only the lowest bit is passed on: a flag of 3 is sent as 1.
    request.flag = GetFlag() & 1;
    // Passing this is sound because the callbacks come before the call returns, while the searcher
    // is still in use.
    const int result =
        CORVIA_SearchRecordFile(session, &request, &CCorvia20RecordSearcher::OnRecordsFound, this);
    if (result != 0) {
        GetLastErrorText() = QString::asprintf("CORVIA_SearchRecordFile return code %d", result);
        return kStateFailed;
    }
    return kStateFinishedAtOnce;
}

void CCorvia20RecordSearcher::OnRecordsFound(int, const void* records, int count, int recordSize,
                                             void* user) {
    auto* searcher = static_cast<CCorvia20RecordSearcher*>(user);
    if (searcher && records && count > 0 && recordSize >= kEntrySize)
        searcher->AddEntries(static_cast<const uint8_t*>(records), count, recordSize);
}

void CCorvia20RecordSearcher::AddEntries(const uint8_t* records, int count, int recordSize) {
    // Channel and device are not checked again: StartSearch needed both to get the session this
    // callback belongs to.
    CDevice* device = GetChannel()->GetDevice();
    for (int i = 0; i < count; ++i) {
        // With 32-byte entries, entry 2 starts at offset 64. The product is taken in size_t so
        // that a large batch does not overflow int.
        const uint8_t* entry = records + size_t(i) * size_t(recordSize);
        const uint32_t start = uint32_t(ReadI32(entry));
        const uint32_t end = uint32_t(ReadI32(entry + 4));
        // An entry that starts and ends in the same second holds no time and is left out.
        if (start == end)
            continue;
        RecordFileEntry hit;
        hit.start = FromDeviceSeconds(start);
        hit.end = FromDeviceSeconds(end);
        if (hit.start.GetStatus() != COleDateTime::valid || hit.end.GetStatus() != COleDateTime::valid)
            continue;
        // The size field counts units of 1024 bytes. It is read as unsigned so that a high top bit
        // does not turn negative, and widened before multiplying: 4194304 units make 4294967296
        // bytes, one more than 32 bits can hold.
        hit.size = uint64_t(uint32_t(ReadI32(entry + 8))) * 1024;
        hit.recordType = device->FromDeviceRecordType(ReadI32(entry + 12));
        hit.eventType = Corvia20EventTypeFromDevice(ReadI32(entry + 16));
        AddResult(nullptr, hit, kFrameFormatDevice, nullptr);
    }
}

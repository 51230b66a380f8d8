/*
 * Sends one logged request to the library again, choosing the call by message type. State requests
 * go to the general state functions; record requests go through a table of get and set pairs
 * indexed by function number. The table gives typed library functions one untyped signature, so
 * nothing checks the record's size: the caller's buffer must be large enough for the record or
 * reply. The library's result code is returned unchanged.
 */
#pragma once
// A device-library call that the simulator logged (its parameter-request log), made again directly
// into a local buffer: the baseline of the parameter benchmarks.
#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "tools/devsim/sim_device.h"

#include <cstdint>
#include <cstring>

namespace bench {

// The device library's record calls by function, as a caller makes them.
struct RecordCalls {
    // Functions made with PLAIN_PAIR ignore the selector; record receives the result.
    int (*get)(int session, int selector, void* record);
    // Takes no selector, even for functions whose get has one.
    int (*set)(int session, const void* record);
};
// Pastes the name into both calls: PLAIN_PAIR(OSD) gives CORVIA_GetOSD and CORVIA_SetOSD. The
// lambdas capture nothing, which is what lets them convert to plain function pointers.
#define PLAIN_PAIR(Name)                                                                                     \
    RecordCalls {                                                                                            \
        [](int s, int, void* r) { return CORVIA_Get##Name(s, r); },                                          \
            [](int s, const void* r) { return CORVIA_Set##Name(s, r); }                                      \
    }
// As PLAIN_PAIR, but the get call passes the selector on.
#define SELECTED_PAIR(Name)                                                                                  \
    RecordCalls {                                                                                            \
        [](int s, int selector, void* r) { return CORVIA_Get##Name(s, selector, r); },                       \
            [](int s, const void* r) { return CORVIA_Set##Name(s, r); }                                      \
    }
// In the order of corvia::RecordFunction, from ImageQuality (1).
inline const RecordCalls kRecordCalls[] = {
    SELECTED_PAIR(ImageQuality),
    SELECTED_PAIR(EncodeType),
    SELECTED_PAIR(StreamControl),
    PLAIN_PAIR(DevRecConfig),
    SELECTED_PAIR(RecPolicy),
    PLAIN_PAIR(OSD),
    PLAIN_PAIR(NetworkParam),
    PLAIN_PAIR(DayNightMode),
    SELECTED_PAIR(MotionDetect),
    SELECTED_PAIR(VMDAlarm),
    PLAIN_PAIR(DDNS),
    PLAIN_PAIR(VideoOut),
    PLAIN_PAIR(WIFIParam),
    PLAIN_PAIR(DeNoise),
    PLAIN_PAIR(Flip),
    PLAIN_PAIR(ExposureControl),
    PLAIN_PAIR(AWB),
    SELECTED_PAIR(IFrameInterval),
    SELECTED_PAIR(InputAlarm),
    SELECTED_PAIR(AlarmOutput),
    PLAIN_PAIR(ServicePort),
    SELECTED_PAIR(AudioSwitch),
    {[](int s, int, void* r) { return CORVIA_GetWDR(s, static_cast<uint32_t*>(r)); },
     [](int s, const void* r) { return CORVIA_SetWDR(s, *static_cast<const uint32_t*>(r)); }},
    {[](int s, int, void* r) { return CORVIA_GetHttpPort(s, static_cast<uint16_t*>(r)); },
     [](int s, const void* r) { return CORVIA_SetHttpPort(s, *static_cast<const uint16_t*>(r)); }},
    {[](int s, int, void* r) { return CORVIA_GetDeviceID(s, static_cast<char*>(r)); },
     [](int s, const void* r) { return CORVIA_SetDeviceID(s, static_cast<const char*>(r)); }},
};
#undef PLAIN_PAIR
#undef SELECTED_PAIR

// One captured call made again into a local buffer; the preset reply of a state read is copied in
// first, as the caller presets it.
inline int ReplayCall(int session, const devsim::DevSimParamRequest& call, uint8_t* buffer) {
    switch (call.type) {
    case corvia::MsgType::GetState: {
        // Passed by address with the size of the logged reply; its value after the call is not
        // used.
        int length = int(call.record.size());
        memcpy(buffer, call.record.data(), call.record.size());
        return CORVIA_GetStateInfo(session, call.command,
                                   call.input.empty() ? nullptr : const_cast<uint8_t*>(call.input.data()),
                                   int(call.input.size()), buffer, &length);
    }
    case corvia::MsgType::SetState:
        // Sent straight from the log entry; buffer is not touched.
        return CORVIA_SetStateInfo(session, call.command, const_cast<uint8_t*>(call.record.data()),
                                   int(call.record.size()));
    case corvia::MsgType::Record: {
        // Function numbers start at 1 and the table at 0, so command 9 picks entry 8,
        // MotionDetect. The command must lie between 1 and 25, and a new entry must keep the
        // enumeration's order, or calls would reach the wrong function.
        const RecordCalls& calls = kRecordCalls[call.command - int(corvia::RecordFunction::ImageQuality)];
        if (!call.set)
            return calls.get(session, call.selector, buffer);
        // A write goes out from the caller's buffer, so a record read there earlier is
        // overwritten.
        memcpy(buffer, call.record.data(), call.record.size());
        return calls.set(session, buffer);
    }
    default:
        // Other message types are not sent at all.
        return CORVIA_ERR_INVALID_ARGUMENT;
    }
}

} // namespace bench

/*
 * Turns the bytes of one protocol message into a CDecodedMessage and builds the outgoing bytes of
 * replies and events. DecodeMessage reads type and id, then the type decides which fields follow
 * and what ranges they must keep. BeginMessage writes the same header, and the encoders append a
 * body in the order the decoder reads it. A decoded message holds spans, not copies, so the input
 * bytes must outlive it.
 */
#include "platform/corvia/messages.h"

#include "platform/corvia/secure_channel.h"

namespace corvia {

namespace {
// Fixed-size bodies.
bool Fixed(CWireReader& r, CDecodedMessage& out, size_t n) {
    // The end test makes the size exact: with n = 8, a ninth byte left unread fails the message.
    out.data = r.Raw(n);
    return r.AtEnd();
}
} // namespace

const RecordFunctionSpec* FindRecordFunction(uint16_t id) {
    using F = RecordFunction;
    // Static storage keeps the returned pointer valid after the call. The search is linear and the
    // first match wins, so row order does not matter.
    static constexpr RecordFunctionSpec kSpecs[] = {
        {F::ImageQuality, 8, true},      {F::EncodeType, 12, true},    {F::StreamControl, 8, true},
        {F::DevRecConfig, 4, false},     {F::RecPolicy, 132, true},    {F::OSD, 24, false},
        {F::NetworkParam, 148, false},   {F::DayNightMode, 12, false}, {F::MotionDetect, 20, false},
        {F::VMDAlarm, 184, true},        {F::DDNS, 100, false},        {F::VideoOut, 8, false},
        {F::WIFIParam, 220, false},      {F::DeNoise, 4, false},       {F::Flip, 4, false},
        {F::ExposureControl, 12, false}, {F::AWB, 4, false},           {F::IFrameInterval, 4, true},
        {F::InputAlarm, 184, true},      {F::AlarmOutput, 4, true},    {F::ServicePort, 12, false},
        {F::AudioSwitch, 4, true},       {F::WDR, 4, false},           {F::HttpPort, 2, false},
        {F::DeviceID, 16, false},
    };
    for (const auto& s : kSpecs)
        if (static_cast<uint16_t>(s.id) == id)
            return &s;
    return nullptr;
}

bool IsDeviceToClient(MsgType type) {
    auto t = static_cast<uint16_t>(type);
    // Reply to Welcome, then Frame and StreamEnd. A new device message outside these numbers must
    // be added here; unknown types give false.
    return (t >= 0x0201 && t <= 0x0204) || t == 0x0401 || t == 0x0402;
}

bool DecodeMessage(std::span<const uint8_t> bytes, CDecodedMessage& out) {
    // Clears what an earlier message left in a reused out. After a false return out may be partly
    // filled and must not be used.
    out = CDecodedMessage{};
    CWireReader r(bytes);
    out.type = static_cast<MsgType>(r.U16());
    out.id = r.U32();
    if (!r.Ok())
        return false;
    switch (out.type) {
    case MsgType::GetState:
        out.a = r.I32();
        out.data = r.Blob(kMaxRequestBytes);
        out.data2 = r.Blob(kMaxRecordBytes);
        return r.AtEnd();
    case MsgType::SetState:
        out.a = r.I32();
        out.data = r.Blob(kMaxRecordBytes);
        return r.AtEnd();
    case MsgType::Ptz:
        return Fixed(r, out, 8);
    case MsgType::ForceIFrame:
        out.a = r.I32();
        return r.AtEnd();
    case MsgType::SetTime:
        return Fixed(r, out, 12);
    case MsgType::UserChange:
        out.flag = r.U8();
        out.data = r.Raw(32);
        return r.AtEnd() && out.flag <= 2;
    case MsgType::FormatDisk:
    case MsgType::List:
        out.a = r.I32();
        return r.AtEnd();
    case MsgType::TransferStart:
        out.flag = r.U8();
        out.a = static_cast<int32_t>(r.U32());
        // A total of 0x80000000 or more turns negative in the cast, so the sign test caps it at
        // 2^31 - 1.
        return r.AtEnd() && out.flag <= 1 && out.a >= 0;
    case MsgType::TransferChunk:
        out.flag = r.U8();
        out.b = r.U8();
        out.data = r.Blob(kTransferChunk);
        return r.AtEnd() && out.flag <= 1 && out.b <= 1;
    case MsgType::TransferCancel:
        out.flag = r.U8();
        return r.AtEnd() && out.flag <= 1;
    case MsgType::FlashLog:
        out.data = r.Raw(16);
        out.flag = r.U8();
        return r.AtEnd() && out.flag <= 1;
    case MsgType::GetTime:
    case MsgType::ConfigDownload:
    case MsgType::UserList:
    case MsgType::RecStatus:
    case MsgType::OpenDuplex:
    case MsgType::StreamEnd:
        return r.AtEnd();
    case MsgType::SearchRecord:
        return Fixed(r, out, 24);
    case MsgType::Record:
        // The function number is not checked here; FindRecordFunction returns null for one it does
        // not list.
        out.b = r.U16();
        out.flag = r.U8();
        out.a = r.I32();
        out.data = r.Blob(kMaxRecordBytes);
        return r.AtEnd() && out.flag <= 1;
    case MsgType::Reply:
        out.a = r.I32();
        out.data = r.Blob(kMaxRecordBytes);
        return r.AtEnd();
    case MsgType::Batch: {
        out.recordSize = r.U32();
        out.count = r.U32();
        // The zero test must come before the division, and dividing bounds the product by
        // kMaxMessage without overflow. Record size 32 with count 3 needs exactly 96 more bytes;
        // count 0 needs none.
        if (!r.Ok() || out.recordSize == 0 || out.recordSize > kMaxBatchRecordSize ||
            out.count > kMaxMessage / out.recordSize)
            return false;
        return Fixed(r, out, size_t{out.recordSize} * out.count);
    }
    case MsgType::Event:
        out.a = r.I32();
        out.b = r.I32();
        out.data = r.Blob(kMaxEventPayload);
        return r.AtEnd();
    case MsgType::Welcome:
        out.a = r.I32();
        out.b = r.I32();
        out.c = r.I32();
        return r.AtEnd() && out.c >= 0 && out.c <= 256;
    case MsgType::OpenLive:
        return Fixed(r, out, 16);
    case MsgType::OpenPlayFile:
        out.data = r.Raw(20);
        out.flag = r.U8();
        return r.AtEnd() && out.flag <= 1;
    case MsgType::PlayControl:
        out.data = r.Raw(12);
        out.flag = r.U8();
        out.data2 = r.Raw(12);
        return r.AtEnd() && out.flag <= 1;
    case MsgType::Audio:
        out.data = r.Blob(kMaxAudioBytes);
        // An empty audio blob is refused, while an empty frame passes.
        return r.AtEnd() && !out.data.empty();
    case MsgType::Frame:
        out.data = r.Blob(kMaxMessage);
        return r.AtEnd();
    }
    // A type number outside the enum matches no case and ends here.
    return false;
}

CWireWriter BeginMessage(MsgType type, uint32_t id) {
    CWireWriter w;
    w.U16(static_cast<uint16_t>(type));
    w.U32(id);
    return w;
}

// Keep data within kMaxRecordBytes, the limit the decoder reads it with.
std::vector<uint8_t> EncodeReply(uint32_t id, int32_t result, std::span<const uint8_t> data) {
    auto w = BeginMessage(MsgType::Reply, id);
    w.I32(result);
    w.Blob(data);
    return std::move(w.Data());
}

std::vector<uint8_t> EncodeEvent(int32_t event, int32_t value, std::span<const uint8_t> payload) {
    // An event answers no request, so its id is 0.
    auto w = BeginMessage(MsgType::Event, 0);
    w.I32(event);
    w.I32(value);
    w.Blob(payload);
    return std::move(w.Data());
}

} // namespace corvia

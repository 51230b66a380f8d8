/*
 * Packs the description of a dragged object into a fixed 32-byte block and unpacks it on the drop
 * side. The Make functions fill a record for one kind of object, DoDragDropRecord sends it through
 * a Qt drag, and ReadDragDropRecord hands it to the receiver after checking source, format, size
 * and tag.
 */
#include "media/devices/drag_drop_record.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/region.h"

#include <QDrag>
#include <QMimeData>

#include <cstring>

const char kDragDropRecordMimeType[] = "application/x-tessaron-drag-record";

namespace {

// Shifting makes the byte order independent of the machine: 0x01020304 is written as 04 03 02 01,
// and -1 as four FF bytes.
void PutInt(char* at, int value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reverses PutInt. Without the cast to unsigned char, a byte FF would widen to FFFFFFFF where char
// is signed, and spoil the higher bits.
int GetInt(const char* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<int>(v);
}

constexpr std::array<char, 4> kTag = {'D', 'D', 'T', 'S'};

} // namespace

QByteArray DragDropRecord::ToBytes() const {
    QByteArray bytes(kSize, '\0');
    char* p = bytes.data();
    std::memcpy(p, tag.data(), 4);
    // This order is the format: field i sits at 4 + 4 * i, so noDrop is at 4 and windowIndex, with
    // i = 6, at 28. FromBytes repeats these offsets and must change along with it.
    const int fields[] = {noDrop, kind, sourceId, region, device, channel, windowIndex};
    for (int i = 0; i < 7; ++i)
        PutInt(p + 4 + 4 * i, fields[i]);
    return bytes;
}

std::optional<DragDropRecord> DragDropRecord::FromBytes(const QByteArray& bytes) {
    // The size is tested first, so the tag comparison cannot read past a short array.
    if (bytes.size() != kSize || std::memcmp(bytes.constData(), kTag.data(), 4) != 0)
        return std::nullopt;
    const char* p = bytes.constData();
    DragDropRecord record;
    record.noDrop = GetInt(p + 4);
    record.kind = GetInt(p + 8);
    record.sourceId = GetInt(p + 12);
    record.region = GetInt(p + 16);
    record.device = GetInt(p + 20);
    record.channel = GetInt(p + 24);
    record.windowIndex = GetInt(p + 28);
    return record;
}

DragDropRecord MakeChannelDragRecord(const CChannel& channel) {
    DragDropRecord record;
    record.kind = kDragKindChannel;
    record.device = channel.GetDevice()->GetDeviceId();
    record.channel = channel.GetChannelNo();
    return record;
}

DragDropRecord MakeDeviceDragRecord(const CDevice& device) {
    DragDropRecord record;
    record.kind = kDragKindDevice;
    record.device = device.GetDeviceId();
    return record;
}

DragDropRecord MakeRegionDragRecord(const CRegion& region) {
    DragDropRecord record;
    record.kind = kDragKindRegion;
    record.region = region.GetRegionId();
    return record;
}

std::optional<DragDropRecord> ReadDragDropRecord(const QMimeData* data, const QObject* dragSource) {
    // Only a drag started in this process has a source object; the data of another program's drag
    // is never read.
    if (data == nullptr || dragSource == nullptr || !data->hasFormat(kDragDropRecordMimeType))
        return std::nullopt;
    return DragDropRecord::FromBytes(data->data(kDragDropRecordMimeType));
}

DROPEFFECT DoDragDropRecord(QObject* source, const DragDropRecord* record) {
    if (source == nullptr || record == nullptr)
        return DROPEFFECT_NONE;
    auto* data = new QMimeData;
    data->setData(kDragDropRecordMimeType, record->ToBytes());
    auto* drag = new QDrag(source); // Qt deletes it after the drag
    drag->setMimeData(data);
    // exec returns once the drag has ended, so its result is the final action.
    return ToDropEffect(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction));
}

DROPEFFECT ToDropEffect(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return DROPEFFECT_COPY;
    case Qt::MoveAction:
        return DROPEFFECT_MOVE;
    case Qt::LinkAction:
        return DROPEFFECT_LINK;
    // Covers Qt::IgnoreAction, which exec returns for a cancelled drag.
    default:
        return DROPEFFECT_NONE;
    }
}

#pragma once
// The record dragged between the program's windows: 32 bytes, little-endian, under a private MIME
// type. It names the dragged object by in-process ids (device id, channel number, region id, drop
// target id), never by address: the receiver looks the objects up when the drop happens.

#include "platform/win/types.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

class CChannel;
class CDevice;
class CRegion;
class QMimeData;
class QObject;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;

// Mouse and key state flags of a drag (the keyState argument of the drop target slots).
constexpr DWORD MK_LBUTTON = 0x0001;
constexpr DWORD MK_RBUTTON = 0x0002;
constexpr DWORD MK_SHIFT = 0x0004;
constexpr DWORD MK_CONTROL = 0x0008;
constexpr DWORD MK_MBUTTON = 0x0010;

// Kinds: one bit each.
constexpr int kDragKindVideoWindow = 1;
constexpr int kDragKindChannel = 2;
constexpr int kDragKindDevice = 4;
constexpr int kDragKindRegion = 8;

// The MIME type the record travels under.
extern const char kDragDropRecordMimeType[];

struct DragDropRecord {
    std::array<char, 4> tag = {'D', 'D', 'T', 'S'};
    int noDrop = 0;
    int kind = 0;
    // Id of the sending drop target; 0 when the sender is none.
    int sourceId = 0;
    // Kind 8: the region id.
    int region = 0;
    // Kinds 2 and 4: the device id (for a channel, the id of its device).
    int device = 0;
    // Kind 2: the channel number within the device.
    int channel = 0;
    // Kind 1: the pane's index in its grid; -1 otherwise.
    int windowIndex = -1;

    static constexpr int kSize = 32;

    // The 32 bytes as they travel.
    QByteArray ToBytes() const;
    // The record in exactly 32 bytes with the tag; nothing otherwise.
    static std::optional<DragDropRecord> FromBytes(const QByteArray& bytes);
};

// Records naming an object of the model. The senders fill sourceId, noDrop and, for a pane,
// windowIndex themselves.
DragDropRecord MakeChannelDragRecord(const CChannel& channel);
DragDropRecord MakeDeviceDragRecord(const CDevice& device);
DragDropRecord MakeRegionDragRecord(const CRegion& region);

// The record of a drag, or nothing when the data did not come from a drag of this process
// (dragSource is QDropEvent::source(), null for drags of other programs) or is not a whole record.
std::optional<DragDropRecord> ReadDragDropRecord(const QMimeData* data, const QObject* dragSource);

// Runs a drag of the record from the source widget (copy, move and link allowed) and returns the
// effect the target chose, DROPEFFECT_NONE when the drag was refused or cancelled.
DROPEFFECT DoDragDropRecord(QObject* source, const DragDropRecord* record);

// The effect that stands for a Qt drop action (none for anything but copy, move and link).
DROPEFFECT ToDropEffect(Qt::DropAction action);

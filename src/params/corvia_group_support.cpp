/*
 * Helpers that move values between a request's parameter items and the raw byte records exchanged
 * with the device. Items are found by numeric id, and the Store functions fill them from a record
 * while the Of and Put functions take values back out. On top of these, the alarm functions read
 * and write a whole alarm record at fixed offsets, with its flags, channel and output lists and
 * weekly schedule. A missing item is skipped or read as zero, whereas a value that does not fit a
 * text field or a list slot sets the last error text and returns false. GetState and SetState
 * carry the records through the SDK.
 */
#include "params/corvia_group_support.h"

#include "app/last_error.h"
#include "media/devices/corvia20_device.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "ui/appearance_manager.h"
#include "ui/text_format.h"

#include <cstring>
#include <string>

namespace corvia_params {

// Records are little-endian and are assembled byte by byte, so neither the host's byte order nor
// alignment matters: 0x34, 0x12 gives 0x1234.
uint16_t LoadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t LoadU32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24
    // as a plain int would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

int SessionOf(CCorvia20Device* device) {
    return device->GetSession();
}

// Walks from the request's directory towards the root and takes the nearest channel directory.
// Without one the result is 0, which a caller cannot tell from a channel whose index is 0.
int ChannelOf(const ParamRequest* request) {
    for (const CParamDir* dir = request->dir; dir; dir = dir->GetParent())
        if (dir->GetKind() == kParamDirChannel)
            return dir->GetIndex();
    return 0;
}

// Directory index 1 gives stream 0, 2 gives 1 and any other index gives 2; a request without a
// directory counts as index 1.
int StreamNumberOf(const ParamRequest* request) {
    const int index = request->dir ? request->dir->GetIndex() : 1;
    return index == 1 ? 0 : index == 2 ? 1 : 2;
}

namespace {

// The item's kind picks the setter, and width matters only for range items, where it selects the
// integer size. Text, list and other kinds are left untouched, as is a missing item.
void StoreNumber(ParamRequest* request, int id, uint32_t value, int width) {
    CParamItem* item = FindGroupItem(id, request);
    if (!item)
        return;
    switch (item->GetKind()) {
    case kParamRange:
        if (width == 1)
            item->SetUInt8Value(uint8_t(value));
        else if (width == 2)
            item->SetUInt16Value(uint16_t(value));
        else
            item->SetUInt32Value(value);
        break;
    case kParamEnum:
        item->SetEnumValue(value);
        break;
    case kParamPlain:
        item->SetPlainValue(int(value));
        break;
    default:
        break;
    }
}

// Counterpart of StoreNumber. A missing or invalid item yields 0, so a caller that must tell this
// from a real 0 has to look the item up itself, as WriteAlarmTail does for 193.
uint32_t NumberOf(ParamRequest* request, int id, int width) {
    CParamItem* item = FindValidGroupItem(id, request);
    if (!item)
        return 0;
    if (item->GetKind() == kParamRange) {
        if (width == 1) {
            uint8_t v = 0;
            item->GetUInt8Value(&v);
            return v;
        }
        if (width == 2) {
            uint16_t v = 0;
            item->GetUInt16Value(&v);
            return v;
        }
        uint32_t v = 0;
        item->GetUInt32Value(&v);
        return v;
    }
    return item->GetKind() == kParamPlain ? uint32_t(item->GetIntValue()) : item->GetUIntValue();
}

} // namespace

void StoreByte(ParamRequest* request, int id, uint8_t value) {
    StoreNumber(request, id, value, 1);
}

void StoreWord(ParamRequest* request, int id, uint16_t value) {
    StoreNumber(request, id, value, 2);
}

void StoreDword(ParamRequest* request, int id, uint32_t value) {
    StoreNumber(request, id, value, 4);
}

void StoreFlag(ParamRequest* request, int id, uint8_t value) {
    // A flag is a 1 or a 0 stored by the item's kind (the bit-rate type is an enum of two entries).
    StoreNumber(request, id, value ? 1 : 0, 1);
}

void StoreText(ParamRequest* request, int id, const uint8_t* field, size_t width, UINT codePage) {
    CParamItem* item = FindGroupItem(id, request);
    if (!item || item->GetKind() != kParamText)
        return;
    const char* text = reinterpret_cast<const char*>(field);
    // A field filled to its full width may have no terminator, so the length is bounded by strnlen
    // instead of being left to a plain C-string scan.
    item->StoreText(CodePageToUnicode(codePage, std::string_view(text, strnlen(text, width))));
}

uint8_t ByteOf(ParamRequest* request, int id) {
    return uint8_t(NumberOf(request, id, 1));
}

uint16_t WordOf(ParamRequest* request, int id) {
    return uint16_t(NumberOf(request, id, 2));
}

uint32_t DwordOf(ParamRequest* request, int id) {
    return NumberOf(request, id, 4);
}

uint8_t FlagOf(ParamRequest* request, int id) {
    // Asks for the full 32 bits so that no set bit is cut off before the test: 256 gives 1 here,
    // while ByteOf would give 0.
    return NumberOf(request, id, 4) != 0 ? 1 : 0;
}

// Returns false only when the text is too long; a missing or invalid item returns true and leaves
// the field as it was.
bool PutText(ParamRequest* request, int id, uint8_t* field, size_t width, UINT codePage) {
    CParamItem* item = FindValidGroupItem(id, request);
    if (!item)
        return true;
    const std::string bytes = UnicodeToCodePage(codePage, item->GetText());
    // The limit is checked after conversion because it counts bytes, not characters, and one byte
    // of the field stays free: a 32-byte field takes at most 31 bytes, which may be fewer
    // characters in a multi-byte code page.
    if (bytes.size() > width - 1) {
        CAppearanceManager& appearance = CAppearanceManager::GetInstance();
        GetLastErrorText() = FormatTextV(
            QStringLiteral("The text of parameter <%s> is too long for the device: at most %d bytes."),
            appearance.LookupName(appearance.ParamNames, UINT(id)), int(width - 1));
        return false;
    }
    memcpy(field, bytes.data(), bytes.size());
    return true;
}

// Reads two tables of 8 rows with 4 periods each, one 16-bit time per period, so a table takes 64
// bytes. With the alarm offsets 40 and 104, row 2 period 1 starts at byte 40 + 16 + 2 = 58 and
// ends at byte 122. Nothing is stored unless both schedule items exist.
void ReadSchedule(ParamRequest* request, const uint8_t* record, size_t start, size_t end) {
    CParamItem* extra = FindGroupItem(195, request);
    CParamItem* week = FindGroupItem(196, request);
    if (!extra || !week)
        return;
    ScheduleRows starts, ends;
    for (size_t day = 0; day < 8; ++day)
        for (size_t p = 0; p < 4; ++p) {
            starts[day][p] = LoadU16(record + start + 8 * day + 2 * p);
            ends[day][p] = LoadU16(record + end + 8 * day + 2 * p);
        }
    HhmmToSchedule(starts, *week, ends, *extra);
}

void WriteSchedule(ParamRequest* request, uint8_t* record, size_t start, size_t end) {
    CParamItem* extra = FindValidGroupItem(195, request);
    CParamItem* week = FindValidGroupItem(196, request);
    if (!extra || !week)
        return;
    // Zeroed first so that a period the conversion leaves unset goes into the record as 0, not as
    // stack garbage.
    ScheduleRows starts{}, ends{};
    ScheduleToHhmm(starts, *week, ends, *extra);
    for (size_t day = 0; day < 8; ++day)
        for (size_t p = 0; p < 4; ++p) {
            StoreU16(record + start + 8 * day + 2 * p, starts[day][p]);
            StoreU16(record + end + 8 * day + 2 * p, ends[day][p]);
        }
}

void SetEnabled(ParamRequest* request, std::initializer_list<int> ids, bool enabled) {
    for (int id : ids)
        if (CParamItem* item = FindGroupItem(id, request))
            item->SetEnabled(enabled);
}

// Clears each item by its kind and then disables it; a kind other than these four is only
// disabled, and an id without an item is passed over.
void StoreDisabled(ParamRequest* request, std::initializer_list<int> ids) {
    for (int id : ids) {
        CParamItem* item = FindGroupItem(id, request);
        if (!item)
            continue;
        if (item->GetKind() == kParamText)
            item->StoreText(QString());
        else if (item->GetKind() == kParamRange)
            item->SetUInt32Value(0);
        else if (item->GetKind() == kParamEnum)
            item->SetEnumValue(0);
        else if (item->GetKind() == kParamPlain)
            item->SetPlainValue(0);
        item->SetEnabled(false);
    }
}

void ReadAlarmTail(ParamRequest* request, const uint8_t* r) {
    StoreFlag(request, 187, r[174]);
    StoreFlag(request, 185, r[175]);
    StoreFlag(request, 184, r[177]);
    StoreFlag(request, 186, r[178]);
    StoreFlag(request, 191, r[179]);
    StoreFlag(request, 192, r[180]);
    // Values above 2 are ignored, so item 193 keeps what it held before.
    if (r[3] <= 2)
        StoreByte(request, 193, r[3]);
    ReadSchedule(request, r, 40, 104);
}

void WriteAlarmTail(ParamRequest* request, uint8_t* r) {
    r[174] = FlagOf(request, 187);
    r[175] = FlagOf(request, 185);
    r[177] = FlagOf(request, 184);
    r[178] = FlagOf(request, 186);
    r[179] = FlagOf(request, 191);
    r[180] = FlagOf(request, 192);
    // Looked up directly instead of through ByteOf, whose 0 for a missing item would overwrite the
    // mode; without a valid value of 0 to 2 the record's byte stays.
    if (CParamItem* mode = FindValidGroupItem(193, request); mode && mode->GetUIntValue() <= 2)
        r[3] = uint8_t(mode->GetUIntValue());
    WriteSchedule(request, r, 40, 104);
}

void ReadAlarmRecord(ParamRequest* request, int code, const uint8_t* r) {
    // A failed read leaves every item as it was, the interval included: an unread interval must not
    // turn into a valid 0.
    if (code < 0)
        return;
    // Only the low six bits belong to this item: 0xC5 is stored as 5. WriteAlarmRecord keeps the
    // upper two.
    StoreByte(request, 194, r[2] & 0x3F);
    StoreFlag(request, 177, r[1]);
    CParamItem* channels = FindGroupItem(178, request);
    if (channels) {
        channels->BeginList();
        StoreWord(request, 179, LoadU16(r + 4));
        StoreWord(request, 180, LoadU16(r + 6));
    }
    CParamItem* outputs = FindGroupItem(183, request);
    if (outputs)
        outputs->BeginList();
    // The list holds zero-based slot numbers, not the flag bytes: a non-zero r[170] appends 2.
    for (int i = 0; i < kAlarmRecordChannels; ++i)
        if (r[168 + i] && channels)
            channels->AppendListValue(VARIANT(int64_t(i), VT_INT));
    for (int i = 0; i < kAlarmRecordOutputs; ++i)
        if (r[172 + i] && outputs)
            outputs->AppendListValue(VARIANT(int64_t(i), VT_INT));
    ReadAlarmTail(request, r);
}

namespace {

// Sets one byte per list entry; an entry without a slot refuses the write.
bool PutListFlags(ParamRequest* request, int id, uint8_t* slots, int count) {
    CParamItem* list = FindValidGroupItem(id, request);
    if (!list)
        return true;
    for (size_t i = 0; i < list->GetList().size(); ++i) {
        // Starts at -1 so that an entry GetListInt leaves unwritten fails the range check below.
        int v = -1;
        list->GetListInt(int(i), &v);
        if (v < 0 || v >= count) {
            // One byte per slot makes the entry limit and the value limit the same number.
            RefuseListEntry(id, v, count, count);
            return false;
        }
        slots[v] = 1;
    }
    return true;
}

} // namespace

// Replaces the last error text. The values argument is a count, so the message shows values - 1 as
// the highest allowed: 4 reads as 0 to 3.
void RefuseListEntry(int id, int value, int entries, int values) {
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    GetLastErrorText() = FormatTextV(
        QStringLiteral("Parameter <%s> holds %d, which the device record cannot take (at most %d entries, "
                       "values 0 to %d)."),
        appearance.LookupName(appearance.ParamNames, UINT(id)), value, entries, values - 1);
}

// Changes the record in place. On false it may already be partly changed, with the error text set,
// and the flags and schedule of the tail have not been written.
bool WriteAlarmRecord(ParamRequest* request, uint8_t* r) {
    // Merges into the existing byte, so the record must hold meaningful data beforehand: 0xC5 with
    // a new value of 10 becomes 0xCA.
    r[2] = uint8_t((r[2] & 0xC0) | (ByteOf(request, 194) & 0x3F));
    r[1] = FlagOf(request, 177);
    // The words at 4 and 6 go with the channel list; without a valid item 178 they and the channel
    // flags keep their contents.
    if (FindValidGroupItem(178, request)) {
        if (!PutListFlags(request, 178, r + 168, kAlarmRecordChannels))
            return false;
        StoreU16(r + 4, WordOf(request, 179));
        StoreU16(r + 6, WordOf(request, 180));
    }
    if (!PutListFlags(request, 183, r + 172, kAlarmRecordOutputs))
        return false;
    WriteAlarmTail(request, r);
    return true;
}

int GetState(CCorvia20Device* device, int command, const void* in, int inLength, void* record, int size) {
    // The SDK takes the length by address, so it gets a local copy; whatever it writes back is
    // dropped, and callers see only the return code.
    int length = size;
    return CORVIA_GetStateInfo(SessionOf(device), command, const_cast<void*>(in), inLength, record, &length);
}

int SetState(CCorvia20Device* device, int command, const void* record, int size) {
    return CORVIA_SetStateInfo(SessionOf(device), command, const_cast<void*>(record), size);
}

} // namespace corvia_params

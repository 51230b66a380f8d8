#pragma once

#include "platform/win/rect.h"
#include "platform/win/variant.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CParamDir;
class CParamItem;

// Result codes of the parameter model: 0 unchanged, 1 first value stored, 2 changed or sent; the
// negative codes are failures.
enum : int {
    kParamUnchanged = 0,
    kParamFirstStore = 1,
    kParamChanged = 2,
    kParamFailed = static_cast<int>(0x80000000u),
    kParamUnsupported = static_cast<int>(0x80000001u),
    kParamOutOfRange = static_cast<int>(0x80000002u),
    kParamWrongKind = static_cast<int>(0x80000003u),
    kParamTimeout = static_cast<int>(0x80000004u),
};

inline bool ParamFailed(int result) {
    return result < 0;
}

// Value kinds of an item.
enum : int {
    kParamText = 0,
    kParamRange = 1,
    kParamEnum = 2,
    kParamPlain = 3,
    kParamList = 4,
    kParamRect = 5,
    kParamTable = 6,
    kParamDateTime = 7,
    kParamTimeOfDay = 8,
};

// The rectangle item always has this id.
constexpr int kParamRectId = 198;

// One choice of an enum item. Text kinds: 0 the text, 1 the text as a format of the value, 2 the
// translated key, 3 the translated key as a format of the value, 4 the text as a format of extra,
// 5 the translated key as a format of extra, 6 the name of the device's channel numbered by the value.
// Texts are UTF-8; tables are static data of the directory builders.
struct ParamEnumEntry {
    uint32_t value;
    int textKind;
    const char* text;
    int extra;
};

// A link from a dependent item to one of its sources; relation 0 enabled while the source is non-zero,
// 1 while it is zero, 2 a value link read by the id rules.
struct ParamDependency {
    int order = 0;
    int relation = 0;
    CParamItem* source = nullptr;
};

// Something that shows an item and must forget it when the item is deleted (a control binder).
class CParamItemLink {
public:
    virtual void UnlinkItem(CParamItem* item) = 0;

protected:
    ~CParamItemLink() = default;
};

// Limits and choices by value kind; only the fields of the item's kind are used.
struct ParamKindData {
    // Text items: maximum length in characters and the text keys offered as choices.
    int maxLength = 0;
    const char* const* keys = nullptr;
    int keyCount = 0;
    // Range and date-time items: current and base range.
    VARIANT curMin, curMax, baseMin, baseMax;
    // Enum items.
    const ParamEnumEntry* table = nullptr;
    int entryCount = 0;
    int index = -1;
    // Rectangle items: the bounding rectangle.
    RECT bounds{};
    // Table items.
    int rows = 0;
    int columns = 0;
    // List items: the values 0 to listValues - 1 are the ones the device's record can hold (0: any).
    int listValues = 0;
};

// One device parameter: its id, value kind, value, limits and state flags. Every write follows the
// store rule: the first store into an item that is not valid gives 1 and leaves it clean, a changing
// store into a valid item gives 2 and makes it dirty, an equal one gives 0.
class CParamItem {
public:
    enum Flags : uint32_t {
        kReadOnly = 0x01,
        kValid = 0x02,
        kSupported = 0x04,
        kEnabled = 0x08,
        kAlias = 0x10,
        kDirty = 0x20,
        kVolatile = 0x40,
    };

    CParamItem(int id, int kind);
    ~CParamItem();
    CParamItem(const CParamItem&) = delete;
    CParamItem& operator=(const CParamItem&) = delete;

    // Creation by kind.
    static std::unique_ptr<CParamItem> CreatePlain(int id);
    static std::unique_ptr<CParamItem> CreateEnum(int id, const ParamEnumEntry* table, int count);
    static std::unique_ptr<CParamItem> CreateText(int id, int maxLength, const char* const* keys,
                                                  int keyCount);
    static std::unique_ptr<CParamItem> CreateRange(int id, int minimum, int maximum);
    static std::unique_ptr<CParamItem> CreateUShortRange(int id);
    static std::unique_ptr<CParamItem> CreateDateTime(int id, double minimum, double maximum);
    // kind 4 (list) or 8 (time of day).
    static std::unique_ptr<CParamItem> CreateList(int id, int kind);
    static std::unique_ptr<CParamItem> CreateRect(const RECT& bounds);
    static std::unique_ptr<CParamItem> CreateTable(int id, int rows, int columns);
    static std::unique_ptr<CParamItem> CreateMirror(CParamItem* upstream);
    static std::unique_ptr<CParamItem> CreateAlias(int id, CParamItem* target);

    int GetId() const { return m_id; }
    int GetKind() const { return m_kind; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsReadOnly() const { return m_flags & kReadOnly; }
    bool IsValid() const { return m_flags & kValid; }
    bool IsSupported() const { return m_flags & kSupported; }
    bool IsEnabled() const { return m_flags & kEnabled; }
    bool IsAlias() const { return m_flags & kAlias; }
    bool IsDirty() const { return m_flags & kDirty; }
    bool IsVolatile() const { return m_flags & kVolatile; }
    void SetFlags(uint32_t set, uint32_t clear) { m_flags = (m_flags & ~clear) | set; }
    void SetEnabled(bool enabled) { SetFlags(enabled ? kEnabled : 0, enabled ? 0 : kEnabled); }

    CParamDir* GetDir() const { return m_dir; }
    void SetDir(CParamDir* dir) { m_dir = dir; }
    CParamItem* GetUpstream() const { return m_upstream; }
    void SetUpstream(CParamItem* upstream) { m_upstream = upstream; }
    CParamItem* GetAliasTarget() const { return m_aliasTarget; }

    int GetGetGroup() const { return m_getGroup; }
    int GetSetGroup() const { return m_setGroup; }
    void SetGroups(int getGroup, int setGroup) {
        m_getGroup = static_cast<int16_t>(getGroup);
        m_setGroup = static_cast<int16_t>(setGroup);
    }

    const VARIANT& GetValue() const { return m_value; }
    const RECT& GetRect() const { return m_rect; }
    const QString& GetText() const { return m_text; }
    const std::vector<VARIANT>& GetList() const { return m_list; }
    const std::vector<VARIANT>& GetSavedList() const { return m_savedList; }
    const ParamKindData& GetKindData() const { return m_data; }
    int GetEnumIndex() const { return m_data.index; }

    // Reads (the item is expected loaded); a value that does not convert reads as 0.
    int GetIntValue() const;
    unsigned GetUIntValue() const;
    int GetLongValue() const;
    bool GetUInt16Value(uint16_t* out) const;
    bool GetUInt8Value(uint8_t* out) const;
    bool GetInt8Value(int8_t* out) const;
    bool GetUInt32Value(uint32_t* out) const;
    bool CopyIntValue(int* out) const;
    void GetIntRange(int* minimum, int* maximum) const;
    // The current range as texts of at most 99 characters.
    void GetRangeText(QString* minimum, QString* maximum) const;
    // Characters of the current maximum written as text: the edit limit of a range item.
    int GetMaxTextLength() const;
    QString GetTextValue() const { return m_text; }
    const QString& ValueToText();
    void GetListInt(int index, int* out) const;

    // The store rule.
    int StoreIntValue(int value) { return StoreVariantValue(VARIANT(static_cast<int64_t>(value), VT_INT)); }
    int StoreUIntValue(unsigned value) {
        return StoreVariantValue(VARIANT(static_cast<int64_t>(value), VT_UINT));
    }
    int StoreLongValue(int value) { return StoreVariantValue(VARIANT(static_cast<int64_t>(value), VT_I4)); }
    int StoreRealValue(double value) { return StoreVariantValue(VARIANT(value)); }
    int StoreVariantValue(const VARIANT& value);
    int StoreRectValue(const RECT& rect);
    int StoreText(const QString& text);

    // Kind-checked setters: 0x80000003 for another kind. The range setters give 0x80000002 for a value
    // outside the current range and store it only while the item is not valid yet, so a device value
    // outside the declared range survives the first load.
    int SetPlainValue(int value);
    int SetEnumValue(unsigned value);
    int SetIntValue(int value);
    int SetUInt32Value(uint32_t value);
    int SetUInt16Value(uint16_t value);
    int SetUInt8Value(uint8_t value);
    int SetInt8Value(int8_t value);
    int SetInt64Value(int64_t value);
    int SetRealValue(double value);
    // A text that is not a number changes nothing and gives 0x80000002, as an out-of-range value does.
    int SetValueFromText(const QString& text);
    // Never stores a date outside the range.
    int SetDateTimeValue(double date);

    void UpdateEnumIndex(unsigned value);
    void SetEnumTable(int count, const ParamEnumEntry* table);
    void SetListValueCount(int count) { m_data.listValues = count; }
    void NarrowRange(int minimum, int maximum);

    void BeginList();
    int AppendListValue(const VARIANT& value);
    // After a save: the list sent is the list the device holds.
    void CommitList() { m_savedList = m_list; }
    int SetCellInt(int row, int column, int value);
    int StoreCellUInt(int index, unsigned value);

    // Forgets the value read from the device so the next load reads it again.
    void Invalidate() { m_flags = (m_flags & ~(kValid | kDirty)) | kSupported; }
    void CopyFrom(const CParamItem& source, bool withValue);
    bool ItemsEqual(const CParamItem& other) const;
    bool IsChanged() const;

    // Dependencies (made by the cache's LinkParams).
    const std::map<int, ParamDependency>& GetDependencies() const { return m_dependencies; }
    const ParamDependency* FindDependency(int sourceId) const;
    void AddDependency(CParamItem* source, int relation);
    void ClearDependencies() { m_dependencies.clear(); }

    // Control binders showing the item.
    void LinkBinder(CParamItemLink* binder);
    void UnlinkBinder(CParamItemLink* binder);
    const std::vector<CParamItemLink*>& GetBinders() const { return m_binders; }

private:
    int StoreRanged(const VARIANT& value, VARTYPE type);
    int StoreCell(size_t index, const VARIANT& value);

    CParamDir* m_dir = nullptr;
    CParamItem* m_upstream = nullptr;
    CParamItem* m_aliasTarget = nullptr;
    uint32_t m_flags = kSupported | kEnabled;
    int m_id;
    int m_kind;
    VARIANT m_value;
    RECT m_rect{};
    QString m_text;
    std::vector<VARIANT> m_list;
    std::vector<VARIANT> m_savedList;
    ParamKindData m_data;
    int16_t m_getGroup = -1;
    int16_t m_setGroup = -1;
    std::map<int, ParamDependency> m_dependencies;
    std::vector<CParamItemLink*> m_binders;
};

// Same tag: exact comparison. Else, when either is a text or a 4-byte real, their texts; else both
// as 64-bit integers. A value that does not convert is unequal.
bool VariantValuesEqual(const VARIANT& a, const VARIANT& b);
bool ListsEqual(const std::vector<VARIANT>& a, const std::vector<VARIANT>& b);
signed char VariantToInt8(const VARIANT& value);

// A device record's schedule: eight rows of four periods, each time as hour * 100 + minute. The model
// keeps it as a 7 x 8 week table (row 0 Monday .. row 6 Sunday; start and end cells per period) and a
// 1 x 8 table for the eighth record row. Record row 0 is Sunday.
using ScheduleRows = uint16_t[8][4];
int ScheduleToHhmm(ScheduleRows& starts, const CParamItem& week, ScheduleRows& ends, const CParamItem& extra);
void HhmmToSchedule(const ScheduleRows& starts, CParamItem& week, const ScheduleRows& ends,
                    CParamItem& extra);

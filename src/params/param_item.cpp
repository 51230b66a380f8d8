/*
 * Holds one device parameter in memory: its value, limits, state flags, dependencies and the
 * binders that show it. Setters check kind and range, then pass the value to a store function that
 * compares it with the one held, updates the valid and dirty flags and returns a result code.
 * Getters convert the stored variant to the type asked for. Lists work differently: they are
 * refilled whole, and a saved copy tells later whether they changed. The last functions convert
 * schedules between hour-minute numbers and the packed cells of two table items.
 */
#include "params/param_item.h"

#include <algorithm>
#include <optional>

namespace {

// The conversion writes to a separate variant, so the source keeps its tag and value. Callers turn
// the empty result into 0, false, an empty text or a missing limit.
std::optional<VARIANT> Converted(const VARIANT& value, VARTYPE type) {
    VARIANT out;
    if (VariantChangeType(&out, &value, 0, type) < 0)
        return std::nullopt;
    return out;
}

bool IsRealTag(VARTYPE type) {
    return type == VT_R4 || type == VT_R8 || type == VT_DATE;
}

// Orders two values of the same tag: -1, 0 or 1.
int CompareSameTag(const VARIANT& a, const VARIANT& b) {
    // Reals are compared as doubles, because going through VT_I8 would drop the fraction and make
    // 1.2 and 1.4 equal.
    if (IsRealTag(a.vt)) {
        const double x = a.vt == VT_R4 ? a.fltVal : a.dblVal;
        const double y = b.vt == VT_R4 ? b.fltVal : b.dblVal;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // 64 bits hold both signed and unsigned 32-bit values, so a VT_UI4 of 4000000000 still orders
    // above 0. A value that does not convert counts as 0.
    auto cx = Converted(a, VT_I8);
    auto cy = Converted(b, VT_I8);
    const int64_t x = cx ? cx->llVal : 0;
    const int64_t y = cy ? cy->llVal : 0;
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

CParamItem::CParamItem(int id, int kind) : m_id(id), m_kind(kind) {}

CParamItem::~CParamItem() {
    // Binders resolve their item again before use; they must not keep a pointer to a dead one.
    const std::vector<CParamItemLink*> binders = std::move(m_binders);
    // The list was moved out of the member first, so a binder that calls UnlinkBinder from here
    // cannot disturb this loop.
    for (CParamItemLink* binder : binders)
        binder->UnlinkItem(this);
}

std::unique_ptr<CParamItem> CParamItem::CreatePlain(int id) {
    return std::make_unique<CParamItem>(id, kParamPlain);
}

std::unique_ptr<CParamItem> CParamItem::CreateEnum(int id, const ParamEnumEntry* table, int count) {
    auto item = std::make_unique<CParamItem>(id, kParamEnum);
    item->m_data.table = table;
    item->m_data.entryCount = count;
    // -1 means no table entry is selected; it stays so until a stored value matches one.
    item->m_data.index = -1;
    return item;
}

std::unique_ptr<CParamItem> CParamItem::CreateText(int id, int maxLength, const char* const* keys,
                                                   int keyCount) {
    auto item = std::make_unique<CParamItem>(id, kParamText);
    item->m_data.maxLength = maxLength;
    item->m_data.keys = keys;
    item->m_data.keyCount = keyCount;
    return item;
}

std::unique_ptr<CParamItem> CParamItem::CreateRange(int id, int minimum, int maximum) {
    auto item = std::make_unique<CParamItem>(id, kParamRange);
    // The base limits keep the declared range while the current ones may be narrowed, so
    // NarrowRange can later widen the range again.
    item->m_data.curMin = item->m_data.baseMin = VARIANT(static_cast<int64_t>(minimum), VT_I4);
    item->m_data.curMax = item->m_data.baseMax = VARIANT(static_cast<int64_t>(maximum), VT_I4);
    return item;
}

std::unique_ptr<CParamItem> CParamItem::CreateUShortRange(int id) {
    auto item = std::make_unique<CParamItem>(id, kParamRange);
    item->m_data.curMin = item->m_data.baseMin = VARIANT(int64_t{0}, VT_UI2);
    item->m_data.curMax = item->m_data.baseMax = VARIANT(int64_t{65535}, VT_UI2);
    return item;
}

std::unique_ptr<CParamItem> CParamItem::CreateDateTime(int id, double minimum, double maximum) {
    auto item = std::make_unique<CParamItem>(id, kParamDateTime);
    item->m_data.curMin = item->m_data.baseMin = VARIANT(minimum);
    item->m_data.curMax = item->m_data.baseMax = VARIANT(maximum);
    return item;
}

std::unique_ptr<CParamItem> CParamItem::CreateList(int id, int kind) {
    return std::make_unique<CParamItem>(id, kind);
}

std::unique_ptr<CParamItem> CParamItem::CreateRect(const RECT& bounds) {
    auto item = std::make_unique<CParamItem>(kParamRectId, kParamRect);
    item->m_data.bounds = bounds;
    return item;
}

std::unique_ptr<CParamItem> CParamItem::CreateTable(int id, int rows, int columns) {
    auto item = std::make_unique<CParamItem>(id, kParamTable);
    // A negative count gives a table without cells, and StoreCell then refuses every index.
    item->m_data.rows = std::max(rows, 0);
    item->m_data.columns = std::max(columns, 0);
    item->m_list.resize(static_cast<size_t>(item->m_data.rows) * static_cast<size_t>(item->m_data.columns));
    return item;
}

// Copies the limits, groups and some flags but not the value. kValid and kDirty are left out, so
// the first store into the mirror counts as a first load. A mirrored table gets the same number of
// cells, all empty. The upstream is held by plain pointer and not owned.
std::unique_ptr<CParamItem> CParamItem::CreateMirror(CParamItem* upstream) {
    auto item = std::make_unique<CParamItem>(upstream->m_id, upstream->m_kind);
    item->m_data = upstream->m_data;
    item->m_getGroup = upstream->m_getGroup;
    item->m_setGroup = upstream->m_setGroup;
    item->m_flags = upstream->m_flags & (kReadOnly | kSupported | kEnabled | kVolatile);
    if (upstream->m_kind == kParamTable)
        item->m_list.resize(upstream->m_list.size());
    item->m_upstream = upstream;
    return item;
}

// The alias takes its kind from the target, or is plain when there is none. The target is not
// owned.
std::unique_ptr<CParamItem> CParamItem::CreateAlias(int id, CParamItem* target) {
    auto item = std::make_unique<CParamItem>(id, target ? target->m_kind : kParamPlain);
    item->m_flags = kSupported | kEnabled | kAlias;
    item->m_aliasTarget = target;
    return item;
}

int CParamItem::GetIntValue() const {
    int v = 0;
    CopyIntValue(&v);
    return v;
}

unsigned CParamItem::GetUIntValue() const {
    uint32_t v = 0;
    GetUInt32Value(&v);
    return v;
}

int CParamItem::GetLongValue() const {
    auto v = Converted(m_value, VT_I4);
    return v ? v->lVal : 0;
}

// The output is written only when the conversion succeeds, so the caller's preset survives a
// failure. A null output makes the call a mere test. The four getters below follow the same rule.
bool CParamItem::GetUInt16Value(uint16_t* out) const {
    auto v = Converted(m_value, VT_UI2);
    if (v && out)
        *out = v->uiVal;
    return v.has_value();
}

bool CParamItem::GetUInt8Value(uint8_t* out) const {
    auto v = Converted(m_value, VT_UI1);
    if (v && out)
        *out = v->bVal;
    return v.has_value();
}

bool CParamItem::GetInt8Value(int8_t* out) const {
    auto v = Converted(m_value, VT_I1);
    if (v && out)
        *out = v->cVal;
    return v.has_value();
}

bool CParamItem::GetUInt32Value(uint32_t* out) const {
    auto v = Converted(m_value, VT_UINT);
    if (v && out)
        *out = v->uintVal;
    return v.has_value();
}

bool CParamItem::CopyIntValue(int* out) const {
    auto v = Converted(m_value, VT_INT);
    if (v && out)
        *out = v->intVal;
    return v.has_value();
}

void CParamItem::GetIntRange(int* minimum, int* maximum) const {
    auto lo = Converted(m_data.curMin, VT_INT);
    auto hi = Converted(m_data.curMax, VT_INT);
    if (minimum)
        *minimum = lo ? lo->intVal : 0;
    if (maximum)
        *maximum = hi ? hi->intVal : 0;
}

void CParamItem::GetRangeText(QString* minimum, QString* maximum) const {
    auto text = [](const VARIANT& v) {
        auto t = Converted(v, VT_BSTR);
        return t ? t->bstrVal.left(99) : QString();
    };
    if (minimum)
        *minimum = text(m_data.curMin);
    if (maximum)
        *maximum = text(m_data.curMax);
}

// Follows the current range, not the base one: a maximum of 255 gives 3, and after narrowing to 50
// it gives 2.
int CParamItem::GetMaxTextLength() const {
    QString maximum;
    GetRangeText(nullptr, &maximum);
    return static_cast<int>(maximum.size());
}

// A text item already keeps its value in m_text. For the other kinds m_text is a buffer rewritten
// on each call, so the returned reference shows the newest conversion and lives only as long as
// the item.
const QString& CParamItem::ValueToText() {
    if (m_kind != kParamText) {
        auto t = Converted(m_value, VT_BSTR);
        m_text = t ? t->bstrVal : QString();
    }
    return m_text;
}

// A bad index or a value that does not convert leaves the output untouched, so the caller should
// preset it.
void CParamItem::GetListInt(int index, int* out) const {
    if (index < 0 || static_cast<size_t>(index) >= m_list.size())
        return;
    if (auto v = Converted(m_list[static_cast<size_t>(index)], VT_INT); v && out)
        *out = v->intVal;
}

// The first store is taken as the device's value and later ones as edits. Storing 5, 5, 7 and 5
// into an unread item gives 1, 0, 2 and 2. The item ends dirty, because each store is compared
// with the value held just before it.
int CParamItem::StoreVariantValue(const VARIANT& value) {
    if (IsValid()) {
        // An equal value under another tag is not stored, so the item keeps the tag it has.
        if (VariantValuesEqual(m_value, value))
            return kParamUnchanged;
        m_value = value;
        m_flags |= kDirty;
        return kParamChanged;
    }
    m_value = value;
    m_flags = (m_flags | kValid) & ~kDirty;
    return kParamFirstStore;
}

int CParamItem::StoreRectValue(const RECT& rect) {
    if (IsValid()) {
        if (CRect(m_rect).EqualRect(rect))
            return kParamUnchanged;
        m_rect = rect;
        m_flags |= kDirty;
        return kParamChanged;
    }
    m_rect = rect;
    m_flags = (m_flags | kValid) & ~kDirty;
    return kParamFirstStore;
}

int CParamItem::StoreText(const QString& text) {
    if (IsValid()) {
        if (m_text == text)
            return kParamUnchanged;
        m_text = text;
        m_flags |= kDirty;
        return kParamChanged;
    }
    m_text = text;
    m_flags = (m_flags | kValid) & ~kDirty;
    return kParamFirstStore;
}

int CParamItem::SetPlainValue(int value) {
    return m_kind == kParamPlain ? StoreIntValue(value) : kParamWrongKind;
}

int CParamItem::SetEnumValue(unsigned value) {
    if (m_kind != kParamEnum)
        return kParamWrongKind;
    const int r = StoreUIntValue(value);
    // An unchanged value keeps its index, so the table is searched only after a store. A value
    // missing from the table is stored all the same, with index -1.
    if (r == kParamFirstStore || r == kParamChanged)
        UpdateEnumIndex(value);
    return r;
}

// The value must already carry the tag given as type, because CompareSameTag reads both sides by
// the first one's tag. With a range of 0 to 300, a VT_UI1 setter has no upper limit, as 300 does
// not fit a byte, and no byte could exceed it.
int CParamItem::StoreRanged(const VARIANT& value, VARTYPE type) {
    if (m_kind != kParamRange)
        return kParamWrongKind;
    // A bound that does not convert to the setter's type does not limit it.
    auto lo = Converted(m_data.curMin, type);
    auto hi = Converted(m_data.curMax, type);
    if ((lo && CompareSameTag(value, *lo) < 0) || (hi && CompareSameTag(value, *hi) > 0)) {
        // The result is the same whether or not the value was kept; only IsValid before the call
        // tells the two cases apart.
        if (!IsValid())
            StoreVariantValue(value);
        return kParamOutOfRange;
    }
    return StoreVariantValue(value);
}

int CParamItem::SetIntValue(int value) {
    return StoreRanged(VARIANT(static_cast<int64_t>(value), VT_I4), VT_I4);
}

int CParamItem::SetUInt32Value(uint32_t value) {
    return StoreRanged(VARIANT(static_cast<int64_t>(value), VT_UI4), VT_UI4);
}

int CParamItem::SetUInt16Value(uint16_t value) {
    return StoreRanged(VARIANT(static_cast<int64_t>(value), VT_UI2), VT_UI2);
}

int CParamItem::SetUInt8Value(uint8_t value) {
    return StoreRanged(VARIANT(static_cast<int64_t>(value), VT_UI1), VT_UI1);
}

int CParamItem::SetInt8Value(int8_t value) {
    return StoreRanged(VARIANT(static_cast<int64_t>(value), VT_I1), VT_I1);
}

int CParamItem::SetInt64Value(int64_t value) {
    return StoreRanged(VARIANT(value, VT_I8), VT_I8);
}

int CParamItem::SetRealValue(double value) {
    return StoreRanged(VARIANT(value), VT_R8);
}

int CParamItem::SetValueFromText(const QString& text) {
    if (m_kind != kParamRange)
        return kParamWrongKind;
    // The minimum's tag decides how the text is parsed. Whole numbers are read as 64-bit, so 70000
    // typed for a range of 0 to 65535 reaches the range check intact and is refused there.
    const bool real = m_data.curMin.vt == VT_R4 || m_data.curMin.vt == VT_R8;
    auto number = Converted(VARIANT(text), real ? VT_R8 : VT_I8);
    if (!number)
        return kParamOutOfRange;
    return real ? SetRealValue(number->dblVal) : SetInt64Value(number->llVal);
}

int CParamItem::SetDateTimeValue(double date) {
    if (m_kind != kParamDateTime)
        return kParamWrongKind;
    const VARIANT value(date);
    auto lo = Converted(m_data.curMin, VT_R8);
    auto hi = Converted(m_data.curMax, VT_R8);
    // There is no first-load exception as in StoreRanged: an unread item that gets a date outside
    // the range stays unread.
    if ((lo && date < lo->dblVal) || (hi && date > hi->dblVal))
        return kParamOutOfRange;
    return StoreVariantValue(value);
}

// With duplicate values the first entry wins. A null table or a value without an entry leaves -1.
void CParamItem::UpdateEnumIndex(unsigned value) {
    m_data.index = -1;
    for (int i = 0; m_data.table && i < m_data.entryCount; ++i) {
        if (m_data.table[i].value == value) {
            m_data.index = i;
            return;
        }
    }
}

void CParamItem::SetEnumTable(int count, const ParamEnumEntry* table) {
    if (m_kind != kParamEnum)
        return;
    m_data.table = table;
    m_data.entryCount = table ? count : 0;
    if (!IsValid()) {
        m_data.index = -1;
        return;
    }
    UpdateEnumIndex(GetUIntValue());
    // Only a value read from the device is moved onto the new table: an item not read yet must stay
    // unread, or its next load would take the made-up value for the device's.
    if (m_data.index < 0 && m_data.entryCount > 0)
        SetEnumValue(table[0].value);
}

// The new limits are cut to the base range, not to the previous narrowing. With a base of 0 to
// 100, a call with 20 and 200 gives 20 to 100, and a held value of 10 moves to 20 and makes the
// item dirty. A later call with 0 and 100 restores the full range but not the old value.
void CParamItem::NarrowRange(int minimum, int maximum) {
    auto baseLo = Converted(m_data.baseMin, VT_I4);
    auto baseHi = Converted(m_data.baseMax, VT_I4);
    const int lo = std::max(baseLo ? baseLo->lVal : minimum, minimum);
    const int hi = std::min(baseHi ? baseHi->lVal : maximum, maximum);
    m_data.curMin = VARIANT(static_cast<int64_t>(lo), VT_I4);
    m_data.curMax = VARIANT(static_cast<int64_t>(hi), VT_I4);
    if (!IsValid())
        return;
    auto current = Converted(m_value, VT_I8);
    if (!current)
        return;
    // std::clamp needs its lower bound not above its upper one. A base of 0 to 10 with a minimum
    // of 20 gives lo 20 and hi 10, so the upper bound is raised to 20.
    const int64_t clamped = std::clamp<int64_t>(current->llVal, lo, std::max(lo, hi));
    if (clamped == current->llVal)
        return;
    VARIANT value(clamped, VT_I4);
    // The clamped number goes back to the tag the value had, so narrowing does not change the
    // stored type.
    if (m_value.vt != VT_EMPTY)
        value.ChangeType(m_value.vt);
    StoreVariantValue(value);
}

// Call this before refilling a list: the old contents become the baseline for IsChanged. The item
// is marked valid already here, so the appends that follow return kParamUnchanged although each
// adds a value.
void CParamItem::BeginList() {
    if (IsValid()) {
        m_savedList = m_list;
    } else {
        m_savedList.clear();
        m_flags |= kValid;
    }
    m_list.clear();
}

int CParamItem::AppendListValue(const VARIANT& value) {
    m_list.push_back(value);
    if (IsValid())
        return kParamUnchanged;
    m_flags |= kValid;
    return kParamFirstStore;
}

// kValid belongs to the whole table, not to a cell. Only the first cell stored into an unread
// table takes the first-store path; the cells after it are compared and can make the item dirty.
int CParamItem::StoreCell(size_t index, const VARIANT& value) {
    if (index >= m_list.size())
        return kParamOutOfRange;
    VARIANT& cell = m_list[index];
    if (IsValid()) {
        if (VariantValuesEqual(cell, value))
            return kParamUnchanged;
        cell = value;
        m_flags |= kDirty;
        return kParamChanged;
    }
    const int64_t v = value.vt == VT_UI4 ? static_cast<int64_t>(value.ulVal) : value.lVal;
    // A cell that already has one of these tags keeps it on the first store, so 5 put into a
    // VT_BOOL cell becomes true. Other cells, empty ones included, take the value with its own
    // tag.
    if (cell.vt == VT_BOOL)
        cell = VARIANT(v != 0);
    else if (cell.vt == VT_I4 || cell.vt == VT_ERROR)
        cell = VARIANT(v, cell.vt);
    else
        cell = value;
    m_flags = (m_flags | kValid) & ~kDirty;
    return kParamFirstStore;
}

int CParamItem::SetCellInt(int row, int column, int value) {
    // The column is checked here because a column past the end would give a valid index in the
    // next row. A row past the end is caught by StoreCell.
    if (row < 0 || column < 0 || column >= m_data.columns)
        return kParamOutOfRange;
    // Cells lie row by row: with 8 columns, row 2 and column 3 give index 19.
    const size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(m_data.columns) + static_cast<size_t>(column);
    return StoreCell(index, VARIANT(static_cast<int64_t>(value), VT_I4));
}

int CParamItem::StoreCellUInt(int index, unsigned value) {
    if (index < 0)
        return kParamOutOfRange;
    return StoreCell(static_cast<size_t>(index), VARIANT(static_cast<int64_t>(value), VT_UI4));
}

// Binders, dependencies, the directory, the upstream and the saved list stay this item's own, as
// do the kDirty and kAlias flags.
void CParamItem::CopyFrom(const CParamItem& source, bool withValue) {
    if (&source == this)
        return;
    m_id = source.m_id;
    m_kind = source.m_kind;
    m_data = source.m_data;
    m_getGroup = source.m_getGroup;
    m_setGroup = source.m_setGroup;
    uint32_t taken = kReadOnly | kSupported | kEnabled | kVolatile;
    if (withValue) {
        m_value = source.m_value;
        m_rect = source.m_rect;
        m_text = source.m_text;
        m_list = source.m_list;
        taken |= kValid;
    }
    // The taken flags are replaced, not merged: copying with the value from an unread source
    // clears kValid here too.
    m_flags = (m_flags & ~taken) | (source.m_flags & taken);
}

bool CParamItem::ItemsEqual(const CParamItem& other) const {
    if (m_id != other.m_id || m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case kParamText:
        return m_text == other.m_text;
    case kParamList:
    case kParamTable:
        return ListsEqual(m_list, other.m_list);
    case kParamRect:
        return CRect(m_rect).EqualRect(other.m_rect);
    default:
        return VariantValuesEqual(m_value, other.m_value);
    }
}

// Refilling a list does not set kDirty, so a list is compared with its baseline instead. One
// refilled with the same values in the same order counts as unchanged.
bool CParamItem::IsChanged() const {
    if (m_kind == kParamList)
        return !ListsEqual(m_list, m_savedList);
    return IsDirty();
}

const ParamDependency* CParamItem::FindDependency(int sourceId) const {
    auto it = m_dependencies.find(sourceId);
    return it == m_dependencies.end() ? nullptr : &it->second;
}

void CParamItem::AddDependency(CParamItem* source, int relation) {
    // The order is taken before the insertion, giving 0, 1, 2 for successive new sources, since
    // the map itself sorts by source id. Adding a source again replaces its entry.
    const int order = static_cast<int>(m_dependencies.size());
    m_dependencies[source->GetId()] = ParamDependency{order, relation, source};
}

// A binder is held at most once, so one UnlinkBinder removes it and the destructor notifies it
// once.
void CParamItem::LinkBinder(CParamItemLink* binder) {
    if (binder && std::find(m_binders.begin(), m_binders.end(), binder) == m_binders.end())
        m_binders.push_back(binder);
}

void CParamItem::UnlinkBinder(CParamItemLink* binder) {
    m_binders.erase(std::remove(m_binders.begin(), m_binders.end(), binder), m_binders.end());
}

bool VariantValuesEqual(const VARIANT& a, const VARIANT& b) {
    if (a.vt == b.vt)
        return a == b;
    // The texts are compared because a 4-byte 0.1 widened to a double no longer equals 0.1, while
    // both are written as 0.1.
    if (a.vt == VT_BSTR || b.vt == VT_BSTR || a.vt == VT_R4 || b.vt == VT_R4) {
        auto x = Converted(a, VT_BSTR);
        auto y = Converted(b, VT_BSTR);
        return x && y && x->bstrVal == y->bstrVal;
    }
    // Integers of different widths meet here: a VT_I4 of 5 equals a VT_UI2 of 5, so setting the
    // same number through another setter is no change.
    auto x = Converted(a, VT_I8);
    auto y = Converted(b, VT_I8);
    return x && y && x->llVal == y->llVal;
}

bool ListsEqual(const std::vector<VARIANT>& a, const std::vector<VARIANT>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!VariantValuesEqual(a[i], b[i]))
            return false;
    }
    return true;
}

signed char VariantToInt8(const VARIANT& value) {
    auto v = Converted(value, VT_I1);
    return v ? v->cVal : 0;
}

namespace {

// Record row 0 is Sunday, the week table's last row; rows 1 to 6 are the week table's rows 0 to 5;
// row 7 is the extra table's only row.
int ScheduleRow(int recordRow) {
    return recordRow == 7 ? 0 : (recordRow == 0 ? 6 : recordRow - 1);
}

// A missing or unreadable cell reads as 0, which becomes the time 00:00.
int CellAt(const CParamItem& table, int row, int column) {
    int v = 0;
    table.GetListInt(row * table.GetKindData().columns + column, &v);
    return v;
}

// A cell holds the hour in bits 16 to 23 and the minute in bits 8 to 15; the low byte is ignored.
// 0x081E00 is hour 8 and minute 30, which gives 830.
uint16_t CellToHhmm(int cell) {
    return static_cast<uint16_t>(((cell >> 16) & 0xFF) * 100 + ((cell >> 8) & 0xFF));
}

// The reverse packing: 1745 splits into 17 and 45 and gives 0x112D00, with the low byte 0.
int HhmmToCell(uint16_t v) {
    return (v / 100) << 16 | (v % 100) << 8;
}

} // namespace

int ScheduleToHhmm(ScheduleRows& starts, const CParamItem& week, ScheduleRows& ends,
                   const CParamItem& extra) {
    for (int i = 0; i < 8; ++i) {
        const CParamItem& table = i == 7 ? extra : week;
        const int row = ScheduleRow(i);
        for (int j = 0; j < 4; ++j) {
            // Each period takes two neighbouring columns, start then end. For i = 0 and j = 1 the
            // times come from row 6 of the week table, columns 2 and 3.
            starts[i][j] = CellToHhmm(CellAt(table, row, 2 * j));
            ends[i][j] = CellToHhmm(CellAt(table, row, 2 * j + 1));
        }
    }
    return 8;
}

// The inverse of ScheduleToHhmm: starts[2][1] goes to row 1, column 2 of the week table. The
// writes follow the store rule, so a valid table becomes dirty only when a cell differs. The
// result codes are not looked at, and a cell outside a smaller table is skipped.
void HhmmToSchedule(const ScheduleRows& starts, CParamItem& week, const ScheduleRows& ends,
                    CParamItem& extra) {
    for (int i = 0; i < 8; ++i) {
        CParamItem& table = i == 7 ? extra : week;
        const int row = ScheduleRow(i);
        for (int j = 0; j < 4; ++j) {
            table.SetCellInt(row, 2 * j, HhmmToCell(starts[i][j]));
            table.SetCellInt(row, 2 * j + 1, HhmmToCell(ends[i][j]));
        }
    }
}

/*
 * Checks how a CParamItem accepts, refuses and reports values, along with the variant, list, table
 * and schedule helpers around it. A store answers with a result code: the first value makes the
 * item valid but not dirty, a different later value makes it dirty, and an equal one changes
 * nothing. Kind-specific setters put a kind, range or table rule in front of that store. The tests
 * share only two constant enum tables, so their order does not matter.
 */
#include "params/param_item.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr ParamEnumEntry kStandards[] = {{0, 2, "ID_string_pal", 0}, {1, 2, "ID_string_ntsc", 0}};
constexpr ParamEnumEntry kRates[] = {{25, 1, "%u fps", 0}, {30, 1, "%u fps", 0}, {50, 1, "%u fps", 0}};

TEST(ParamItem, StoreRuleFirstStoreThenChangesAndInvalidate) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CParamItem>()> make;
        std::function<int(CParamItem&, int)> store; // stores variant n of a value
    };
    const Case cases[] = {
        {"int", [] { return CParamItem::CreatePlain(1); },
         [](CParamItem& i, int n) { return i.StoreIntValue(n); }},
        {"text", [] { return CParamItem::CreateText(2, 16, nullptr, 0); },
         [](CParamItem& i, int n) { return i.StoreText(QString::number(n)); }},
        {"rect",
         [] {
             return CParamItem::CreateRect(RECT{0, 0, 100, 100});
         },
         [](CParamItem& i, int n) {
             return i.StoreRectValue(RECT{n, 0, 10, 10});
         }},
        {"real", [] { return CParamItem::CreatePlain(3); },
         [](CParamItem& i, int n) { return i.StoreRealValue(n + 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = c.make();
        EXPECT_EQ(item->GetFlags(), CParamItem::kSupported | CParamItem::kEnabled);
        EXPECT_EQ(c.store(*item, 5), kParamFirstStore);
        EXPECT_TRUE(item->IsValid());
        EXPECT_FALSE(item->IsDirty());
        EXPECT_EQ(c.store(*item, 5), kParamUnchanged);
        EXPECT_FALSE(item->IsDirty());
        EXPECT_EQ(c.store(*item, 6), kParamChanged);
        EXPECT_TRUE(item->IsDirty());
        EXPECT_TRUE(item->IsChanged());
        // The supported flag is cleared by hand so that the check below proves Invalidate sets it
        // again; the first argument of SetFlags sets bits and the second clears them.
        item->SetFlags(0, CParamItem::kSupported);
        item->Invalidate();
        EXPECT_FALSE(item->IsValid());
        EXPECT_FALSE(item->IsDirty());
        EXPECT_TRUE(item->IsSupported());
        // 6 equals the value held before Invalidate, yet it counts as a first store: an invalid
        // item is not compared with its old value.
        EXPECT_EQ(c.store(*item, 6), kParamFirstStore);
    }
}

TEST(ParamItem, RangeSettersKeepADeviceValueOnFirstLoadOnly) {
    struct Case {
        const char* name;
        std::function<int(CParamItem&, int)> set;
    };
    const Case cases[] = {
        {"int", [](CParamItem& i, int v) { return i.SetIntValue(v); }},
        {"uint32", [](CParamItem& i, int v) { return i.SetUInt32Value(uint32_t(v)); }},
        {"uint16", [](CParamItem& i, int v) { return i.SetUInt16Value(uint16_t(v)); }},
        {"uint8", [](CParamItem& i, int v) { return i.SetUInt8Value(uint8_t(v)); }},
        {"int8", [](CParamItem& i, int v) { return i.SetInt8Value(int8_t(v)); }},
        {"int64", [](CParamItem& i, int v) { return i.SetInt64Value(v); }},
        {"real", [](CParamItem& i, int v) { return i.SetRealValue(v); }},
        {"text", [](CParamItem& i, int v) { return i.SetValueFromText(QString::number(v)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = CParamItem::CreateRange(1, 10, 100);
        // The return code alone does not tell whether the value was stored: 120 gives
        // kParamOutOfRange and is kept because the item was not yet valid, while 101 gives the
        // same code and leaves 120 in place.
        EXPECT_EQ(c.set(*item, 120), kParamOutOfRange);
        EXPECT_TRUE(item->IsValid()) << "a device value outside the range is kept on the first load";
        EXPECT_EQ(item->GetIntValue(), 120);
        EXPECT_EQ(c.set(*item, 101), kParamOutOfRange);
        EXPECT_EQ(item->GetIntValue(), 120) << "never stored once valid";
        EXPECT_EQ(c.set(*item, 9), kParamOutOfRange);
        EXPECT_EQ(c.set(*item, 100), kParamChanged);
        EXPECT_EQ(c.set(*item, 10), kParamChanged);
        EXPECT_EQ(c.set(*item, 10), kParamUnchanged);
        EXPECT_EQ(item->GetIntValue(), 10);
    }
}

// -20 held in eight bits would read as 236 if taken as unsigned and fall outside -20 to 20, so the
// comparison has to keep the sign.
TEST(ParamItem, SignedEightBitAndRealRangesCompareInTheirOwnType) {
    auto item = CParamItem::CreateRange(1, -20, 20);
    EXPECT_EQ(item->SetInt8Value(-20), kParamFirstStore);
    EXPECT_EQ(item->SetInt8Value(-21), kParamOutOfRange);
    int8_t v = 0;
    ASSERT_TRUE(item->GetInt8Value(&v));
    EXPECT_EQ(v, -20);

    auto real = CParamItem::CreateRange(2, 0, 1);
    EXPECT_EQ(real->SetRealValue(0.5), kParamFirstStore);
    // Cut to an integer, 1.25 would become 1 and pass the range 0 to 1, so the comparison must use
    // the real value.
    EXPECT_EQ(real->SetRealValue(1.25), kParamOutOfRange);
    EXPECT_EQ(real->GetValue().dblVal, 0.5);
}

TEST(ParamItem, TextThatIsNotANumberChangesNothing) {
    for (const char* text : {"", "abc", "12abc", "1e999999"}) {
        SCOPED_TRACE(text);
        auto item = CParamItem::CreateRange(1, 0, 100);
        // Text that does not parse gets the same code as a number outside the range, but the
        // first-load exception does not apply: there is no number to keep, so the item stays
        // invalid.
        EXPECT_EQ(item->SetValueFromText(text), kParamOutOfRange);
        EXPECT_FALSE(item->IsValid());
        item->SetIntValue(7);
        EXPECT_EQ(item->SetValueFromText(text), kParamOutOfRange);
        EXPECT_EQ(item->GetIntValue(), 7);
        EXPECT_FALSE(item->IsDirty());
    }
}

TEST(ParamItem, SettersRefuseOtherKinds) {
    auto plain = CParamItem::CreatePlain(1);
    auto range = CParamItem::CreateRange(2, 0, 9);
    auto enumItem = CParamItem::CreateEnum(3, kStandards, 2);
    auto date = CParamItem::CreateDateTime(4, 0, 10);
    EXPECT_EQ(plain->SetIntValue(1), kParamWrongKind);
    EXPECT_EQ(plain->SetEnumValue(1), kParamWrongKind);
    EXPECT_EQ(plain->SetDateTimeValue(1), kParamWrongKind);
    EXPECT_EQ(plain->SetValueFromText("1"), kParamWrongKind);
    EXPECT_EQ(range->SetPlainValue(1), kParamWrongKind);
    EXPECT_EQ(enumItem->SetRealValue(1), kParamWrongKind);
    EXPECT_EQ(date->SetIntValue(1), kParamWrongKind);
    for (auto* item : {plain.get(), range.get(), enumItem.get(), date.get()})
        EXPECT_FALSE(item->IsValid());
}

// Unlike a range item, a date item makes no exception for the first load: 25568.0, one below the
// minimum, is refused and nothing is stored.
TEST(ParamItem, DateTimeNeverStoresOutOfRange) {
    auto item = CParamItem::CreateDateTime(9, 25569.0, 50424.134803);
    EXPECT_EQ(item->SetDateTimeValue(25568.0), kParamOutOfRange);
    EXPECT_FALSE(item->IsValid());
    EXPECT_EQ(item->SetDateTimeValue(40000.5), kParamFirstStore);
    EXPECT_EQ(item->SetDateTimeValue(60000.0), kParamOutOfRange);
    EXPECT_EQ(item->GetValue().vt, VT_R8);
    EXPECT_EQ(item->GetValue().dblVal, 40000.5);
}

TEST(ParamItem, EnumIndexAndTableReplacement) {
    auto item = CParamItem::CreateEnum(147, kRates, 3);
    EXPECT_EQ(item->GetEnumIndex(), -1);
    EXPECT_EQ(item->SetEnumValue(30), kParamFirstStore);
    EXPECT_EQ(item->GetEnumIndex(), 1);
    // The table does not filter values: 12 is stored although no entry has it, and only the index
    // -1 shows this.
    EXPECT_EQ(item->SetEnumValue(12), kParamChanged);
    EXPECT_EQ(item->GetEnumIndex(), -1) << "a value outside the table";
    EXPECT_EQ(item->GetValue().vt, VT_UINT);

    // A table that lacks the value moves a read value onto its first entry...
    item->SetEnumTable(2, kStandards);
    // 12 is neither 0 nor 1, so the item takes 0, the first entry of kStandards. Going back to
    // kRates then moves 0 to 25 in the same way.
    EXPECT_EQ(item->GetUIntValue(), 0u);
    EXPECT_EQ(item->GetEnumIndex(), 0);
    EXPECT_TRUE(item->IsDirty());
    item->SetEnumTable(3, kRates);
    EXPECT_EQ(item->GetUIntValue(), 25u);

    // ...but never makes up a value for an item not read yet.
    auto unread = CParamItem::CreateEnum(147, kRates, 3);
    unread->SetEnumTable(2, kStandards);
    EXPECT_FALSE(unread->IsValid());
    EXPECT_EQ(unread->GetEnumIndex(), -1);
}

TEST(ParamItem, NarrowRangeClampsAValidValue) {
    auto item = CParamItem::CreateRange(147, 1, 60);
    item->SetIntValue(30);
    // The limits become the tighter of base and request: max(1, 0) = 1 and min(60, 25) = 25. The
    // stored 30 is pulled down to 25, which counts as a change.
    item->NarrowRange(0, 25);
    int lo = 0, hi = 0;
    item->GetIntRange(&lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 25);
    EXPECT_EQ(item->GetIntValue(), 25);
    EXPECT_TRUE(item->IsDirty());
    // Narrowing starts from the base range 1 to 60, not from the current one, so the upper limit
    // can rise from 25 to 30. The earlier clamp of the value is not undone.
    item->NarrowRange(0, 30);
    item->GetIntRange(&lo, &hi);
    EXPECT_EQ(hi, 30);
    EXPECT_EQ(item->GetIntValue(), 25);
    item->NarrowRange(0, 99);
    item->GetIntRange(nullptr, &hi);
    EXPECT_EQ(hi, 60) << "never wider than the base range";
    EXPECT_EQ(item->GetMaxTextLength(), 2);

    auto unread = CParamItem::CreateRange(147, 1, 60);
    unread->NarrowRange(0, 25);
    EXPECT_FALSE(unread->IsValid());
}

TEST(ParamItem, VariantValuesEqualAcrossTags) {
    struct Case {
        VARIANT a, b;
        bool equal;
    };
    // Against text the comparison is textual, so "5" matches 5 but "05" does not. Integers compare
    // by value, not by bits: -1 and 0xFFFFFFFF share a 32-bit pattern yet differ. true equals -1
    // because a VARIANT represents it that way.
    const Case cases[] = {
        {VARIANT(int64_t{5}, VT_I4), VARIANT(int64_t{5}, VT_UI2), true},
        {VARIANT("5"), VARIANT(int64_t{5}, VT_I4), true},
        {VARIANT("05"), VARIANT(int64_t{5}, VT_I4), false},
        {VARIANT(2.5f), VARIANT(2.5), true},
        {VARIANT(int64_t{-1}, VT_I4), VARIANT(int64_t{0xFFFFFFFF}, VT_UINT), false},
        {VARIANT(true), VARIANT(int64_t{-1}, VT_I4), true},
        {VARIANT(int64_t{7}, VT_INT), VARIANT(int64_t{7}, VT_INT), true},
        {VARIANT(int64_t{7}, VT_INT), VARIANT(int64_t{8}, VT_INT), false},
        {VARIANT(), VARIANT(int64_t{0}, VT_I4), true}, // an empty value converts to 0
        {VARIANT(), VARIANT(int64_t{1}, VT_I4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VariantValuesEqual(c.a, c.b), c.equal) << c.a.vt << " vs " << c.b.vt;
        EXPECT_EQ(VariantValuesEqual(c.b, c.a), c.equal) << c.b.vt << " vs " << c.a.vt;
    }
}

TEST(ParamItem, ListReloadIsChangedOnlyWhenTheEntriesDiffer) {
    auto item = CParamItem::CreateList(178, kParamList);
    // BeginList makes the item valid before an entry arrives, so an empty list counts as a loaded
    // one.
    item->BeginList();
    EXPECT_TRUE(item->IsValid());
    item->AppendListValue(VARIANT(int64_t{1}, VT_I4));
    item->AppendListValue(VARIANT(int64_t{3}, VT_I4));
    item->BeginList();
    item->AppendListValue(VARIANT(int64_t{1}, VT_UI1));
    item->AppendListValue(VARIANT(int64_t{3}, VT_I4));
    EXPECT_FALSE(item->IsChanged());
    item->BeginList();
    for (int v : {1, 3, 4})
        item->AppendListValue(VARIANT(int64_t{v}, VT_I4));
    EXPECT_TRUE(item->IsChanged());
    EXPECT_FALSE(item->IsDirty());
    int v = -9;
    item->GetListInt(3, &v);
    EXPECT_EQ(v, -9);
    item->GetListInt(2, &v);
    EXPECT_EQ(v, 4);
}

TEST(ParamItem, TableCellsFollowTheStoreRule) {
    auto table = CParamItem::CreateTable(10, 2, 3);
    EXPECT_EQ(table->GetList().size(), 6u);
    EXPECT_EQ(table->SetCellInt(1, 2, 9), kParamFirstStore);
    EXPECT_EQ(table->GetList()[5].vt, VT_I4);
    EXPECT_EQ(table->SetCellInt(1, 2, 9), kParamUnchanged);
    EXPECT_EQ(table->StoreCellUInt(5, 9), kParamUnchanged);
    // Validity belongs to the whole table, so cell 0 reports a change although it was not written
    // before.
    EXPECT_EQ(table->StoreCellUInt(0, 4), kParamChanged);
    EXPECT_EQ(table->GetList()[0].vt, VT_UI4);
    EXPECT_TRUE(table->IsDirty());
    EXPECT_EQ(table->SetCellInt(2, 0, 1), kParamOutOfRange);
    // Cells run row by row, so row 0, column 3 would be flat index 3, a real cell of the next row.
    // The column therefore needs a check of its own.
    EXPECT_EQ(table->SetCellInt(0, 3, 1), kParamOutOfRange);
    EXPECT_EQ(table->StoreCellUInt(6, 1), kParamOutOfRange);
}

TEST(ParamItem, SchedulesConvertBetweenTablesAndRecordRows) {
    auto week = CParamItem::CreateTable(20, 7, 8);
    auto extra = CParamItem::CreateTable(21, 1, 8);
    // A cell packs a time as hour << 16 | minute << 8: 0x00081E00 holds 0x08 = 8 and 0x1E = 30,
    // which becomes 830. Even columns hold starts, and the odd column after each holds its end.
    week->SetCellInt(0, 0, 0x00081E00);
    week->SetCellInt(0, 1, 0x000C0000);
    week->SetCellInt(6, 2, 0x00170000);
    week->SetCellInt(6, 3, 0x00173B00);
    extra->SetCellInt(0, 6, 0x00010200);
    ScheduleRows starts{}, ends{};
    EXPECT_EQ(ScheduleToHhmm(starts, *week, ends, *extra), 8);
    EXPECT_EQ(starts[1][0], 830);
    EXPECT_EQ(ends[1][0], 1200);
    EXPECT_EQ(starts[0][1], 2300) << "record row 0 is the week table's last row";
    EXPECT_EQ(ends[0][1], 2359);
    // The extra table fills record row 7, and its column 6 belongs to pair 6 / 2 = 3.
    EXPECT_EQ(starts[7][3], 102);

    ScheduleRows in{}, out{};
    in[0][0] = 2359;
    out[7][3] = 1745;
    auto week2 = CParamItem::CreateTable(20, 7, 8);
    auto extra2 = CParamItem::CreateTable(21, 1, 8);
    HhmmToSchedule(in, *week2, out, *extra2);
    int cell = 0;
    // Record row 0 goes back to row 6 of the week table, and 2359 splits into 2359 / 100 = 23 and
    // 2359 % 100 = 59.
    week2->GetListInt(6 * 8 + 0, &cell);
    EXPECT_EQ(cell, 23 << 16 | 59 << 8);
    extra2->GetListInt(7, &cell);
    EXPECT_EQ(cell, 17 << 16 | 45 << 8);
    ScheduleRows back{}, backEnds{};
    ScheduleToHhmm(back, *week2, backEnds, *extra2);
    EXPECT_EQ(back[0][0], 2359);
    EXPECT_EQ(backEnds[7][3], 1745);
}

TEST(ParamItem, CopyAndCompare) {
    auto source = CParamItem::CreateRange(5, 0, 10);
    source->SetGroups(3, 4);
    source->SetFlags(CParamItem::kReadOnly | CParamItem::kVolatile, CParamItem::kEnabled);
    source->SetIntValue(7);
    // A mirror takes the groups and flags of its source but not the value, so kValid is absent
    // from its flags although the source holds 7.
    auto mirror = CParamItem::CreateMirror(source.get());
    EXPECT_EQ(mirror->GetUpstream(), source.get());
    EXPECT_EQ(mirror->GetGetGroup(), 3);
    EXPECT_EQ(mirror->GetSetGroup(), 4);
    EXPECT_EQ(mirror->GetFlags(), CParamItem::kReadOnly | CParamItem::kVolatile | CParamItem::kSupported);
    EXPECT_FALSE(mirror->IsValid());

    // The source is not dirty, so a copy that took over this flag would clear it here. ItemsEqual
    // ignores the difference too.
    mirror->SetFlags(CParamItem::kDirty, 0);
    mirror->CopyFrom(*source, true);
    EXPECT_TRUE(mirror->IsValid());
    EXPECT_TRUE(mirror->IsDirty()) << "dirty is the copy's own";
    EXPECT_TRUE(mirror->ItemsEqual(*source));
    mirror->SetFlags(0, CParamItem::kValid);
    mirror->CopyFrom(*source, false);
    EXPECT_FALSE(mirror->IsValid());

    auto other = CParamItem::CreatePlain(5);
    other->StoreIntValue(7);
    EXPECT_FALSE(other->ItemsEqual(*source)) << "another kind";

    auto alias = CParamItem::CreateAlias(6, source.get());
    // An alias does not inherit flags: it is enabled and not read-only, although its target is the
    // reverse. Its kind does come from the target.
    EXPECT_EQ(alias->GetFlags(), CParamItem::kSupported | CParamItem::kEnabled | CParamItem::kAlias);
    EXPECT_EQ(alias->GetKind(), kParamRange);
    EXPECT_EQ(alias->GetAliasTarget(), source.get());
}

TEST(ParamItem, DeletingAnItemUnlinksItsBinders) {
    struct Link : CParamItemLink {
        CParamItem* item = nullptr;
        void UnlinkItem(CParamItem* i) override {
            if (item == i)
                item = nullptr;
        }
    } a, b;
    auto item = CParamItem::CreatePlain(1);
    a.item = b.item = item.get();
    item->LinkBinder(&a);
    item->LinkBinder(&b);
    item->LinkBinder(&a);
    EXPECT_EQ(item->GetBinders().size(), 2u);
    // UnlinkBinder drops b from the item's list without calling b back. Deletion then notifies
    // only a, so a binder that leaves early has to clear its own pointer.
    item->UnlinkBinder(&b);
    item.reset();
    EXPECT_EQ(a.item, nullptr);
    EXPECT_NE(b.item, nullptr);
}

} // namespace

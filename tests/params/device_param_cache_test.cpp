/*
 * GoogleTest cases that drive a parameter cache from both ends: a device-side cache whose group
 * reads and writes are lambdas, and view caches attached upstream to it. A load in a view goes
 * down to the device cache, which runs a group's read function when its own items hold no value; a
 * save goes the same way and runs the write function. Rule tests link items and check which of
 * them end up enabled or limited in range. Tests build their own caches, so what carries over from
 * one call to the next is the last error text, which is cleared where a stale text could satisfy
 * the next check.
 */
#include "params/device_param_cache.h"
#include "params/lambda_param_cache.h"

#include "app/last_error.h"
#include "media/device_fixture.h"
#include "platform/win/ole_datetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// A three-item group 1 {10, 11, 12} in channel (3, 0), read from and written to a "device" map.
struct ThreeItemGroup {
    // Both functions capture this, so the object has to stay where it was built: a copy's
    // functions would still use the first object's maps. The tests keep it as a local and reach
    // the parts by name.
    ThreeItemGroup() {
        channel = cache.GetRoot()->AddChild(kParamDirChannel, 0, "ch");
        // The first SetGroups argument is the group used for reading, the second the one used for
        // writing. These items use 1 for both, matching getGroups[1] and setGroups[1] below.
        for (int id : {10, 11, 12})
            channel->AddRangeItem(id, 0, 100)->SetGroups(1, 1);
        cache.getGroups[1] = [this](ParamRequest* r) {
            for (int id : {10, 11, 12}) {
                // The lookup may give null, so an item that is not found is passed over and the
                // rest of the group is still filled.
                if (CParamItem* item = FindGroupItem(id, r))
                    item->SetIntValue(device[id]);
            }
            return 0;
        };
        cache.setGroups[1] = [this](ParamRequest* r) {
            // Cleared on each call, so sent shows just the last write and a value left from an
            // earlier one cannot satisfy a check.
            sent.clear();
            for (int id : {10, 11, 12}) {
                // An item for which this lookup gives null stays out of sent, and its entry in
                // device keeps the old value.
                if (CParamItem* item = FindValidGroupItem(id, r))
                    sent[id] = item->GetIntValue();
            }
            for (auto [id, v] : sent)
                device[id] = v;
            return 0;
        };
    }

    CLambdaParamCache cache;
    // Borrowed from the cache's tree, so it is usable only as long as that directory exists.
    CParamDir* channel = nullptr;
    // Starting values differ from item to item, so a load that mixed up two ids would show.
    std::map<int, int> device{{10, 1}, {11, 2}, {12, 3}};
    std::map<int, int> sent;
};

TEST(DeviceParamCache, BaseGroupFunctionsFailWithTheProgramErrorText) {
    CDeviceParamCache cache;
    CParamItem* item = cache.GetRoot()->AddPlainItem(1);
    EXPECT_EQ(cache.LoadParam(item), kParamFailed);
    EXPECT_EQ(GetLastErrorText(), "Program error! the function GetParamFromDevice() not defined!");
    item->StoreIntValue(1);
    // A second, different value follows the first, so the item holds a changed value when the save
    // is tried.
    item->StoreIntValue(2);
    // The save is expected to leave the same text as the load. Without this clear the text from
    // the load would make the check pass even if the save reported nothing.
    GetLastErrorText().clear();
    EXPECT_EQ(cache.SaveParam(item), kParamFailed);
    EXPECT_EQ(GetLastErrorText(), "Program error! the function GetParamFromDevice() not defined!");
}

TEST(DeviceParamCache, NullItemsAndReadOnlyWrites) {
    CDeviceParamCache cache;
    // Loads, saves, typed writes and typed reads have to refuse a null item in the same way, so
    // they run through one loop as callables.
    const std::function<int()> calls[] = {
        [&] { return cache.LoadParam(nullptr); },
        [&] { return cache.SaveParam(nullptr); },
        [&] { return cache.SetParamInt(1, nullptr); },
        [&] { return cache.SetParamString("x", nullptr); },
        [&] {
            int v;
            return cache.GetParamInt(nullptr, &v);
        },
    };
    for (const auto& call : calls) {
        GetLastErrorText().clear();
        EXPECT_EQ(call(), kParamFailed);
        EXPECT_EQ(GetLastErrorText(), "Invalid param handle!");
    }
    CParamItem* item = cache.GetRoot()->AddPlainItem(260);
    // SetFlags takes the flags to add first and the flags to remove second; here read-only is
    // added and nothing is removed.
    item->SetFlags(CParamItem::kReadOnly, 0);
    EXPECT_EQ(cache.SetParamInt(1, item), kParamFailed);
    EXPECT_EQ(GetLastErrorText(), "Param is read only!");

    CParamItem* unread = cache.GetRoot()->AddPlainItem(999999);
    EXPECT_EQ(cache.SaveParam(unread), kParamFailed);
    EXPECT_EQ(GetLastErrorText(), "The value data of parameter <??? (999999)> is invalid!");
}

TEST(DeviceParamCache, VolatileItemsAreReadOnEveryLoad) {
    CLambdaParamCache cache;
    CParamItem* clock = cache.GetRoot()->AddPlainItem(9);
    // Group 2 serves reads; the write group is -1, as no write is made in this test. Giving clock
    // and name separate groups lets the gets list tell their reads apart.
    clock->SetGroups(2, -1);
    CParamItem* name = cache.GetRoot()->AddPlainItem(8);
    name->SetGroups(3, -1);
    clock->SetFlags(CParamItem::kVolatile, 0);
    int now = 100;
    cache.getGroups[2] = [&](ParamRequest* r) {
        // Each read hands out the next number, so the final value tells how many times the group
        // was read.
        FindGroupItem(9, r)->StoreIntValue(now++);
        return 0;
    };
    cache.getGroups[3] = [&](ParamRequest* r) {
        FindGroupItem(8, r)->StoreIntValue(1);
        return 0;
    };
    int v = 0;
    // Round one reads groups 2 and 3. Rounds two and three read group 2 again, while name is
    // answered from its stored value. That gives the reads 2, 3, 2, 2 and clock values 100, 101,
    // 102.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.GetParamInt(clock, &v), 0);
        EXPECT_EQ(cache.GetParamInt(name, &v), 0);
    }
    EXPECT_EQ(clock->GetIntValue(), 102);
    EXPECT_EQ(cache.gets, (std::vector<int>{2, 3, 2, 2}));
}

TEST(DeviceParamCache, ViewLoadsCopyWithoutDeviceAccessAndSaveOnlyWhatDiffers) {
    ThreeItemGroup g;
    CDeviceParamCache view;
    view.AttachUpstream(&g.cache);
    // A null parent stands for the root, so this finds the root's channel child with index 0. The
    // result is the view's own directory, joined to the device cache's one through GetUpstream().
    CParamDir* vdir = view.FindSubDir(kParamDirChannel, nullptr, 0);
    ASSERT_NE(vdir, nullptr);
    EXPECT_EQ(vdir->GetUpstream(), g.channel);

    CParamItem* v10 = view.FindParam(vdir, 10);
    ASSERT_NE(v10, nullptr);
    // The view item points at the very item object in the device cache, not at another one with
    // the same id.
    EXPECT_EQ(v10->GetUpstream(), g.channel->GetItems().at(10).get());
    EXPECT_EQ(view.LoadParam(v10), 0);
    // The view has no read functions of its own: its load made the device cache read group 1 once.
    EXPECT_EQ(g.cache.gets.size(), 1u);
    CParamItem* v11 = view.FindParam(vdir, 11);
    CParamItem* v12 = view.FindParam(vdir, 12);
    EXPECT_EQ(view.LoadParam(v11), 0);
    EXPECT_EQ(view.LoadParam(v12), 0);
    EXPECT_EQ(g.cache.gets.size(), 1u) << "the group's other items were read with the first";
    EXPECT_EQ(v12->GetIntValue(), 3);

    // An edit back to the device's value sends nothing although the view item is dirty.
    EXPECT_EQ(view.SetParamFromText(v10, "50"), kParamChanged);
    // Each edit is compared with the view's current value, not with the device's. Going from 1 to
    // 50 and from 50 back to 1 are therefore both changes, and the item stays dirty although it
    // matches the device again.
    EXPECT_EQ(view.SetParamFromText(v10, "1"), kParamChanged);
    EXPECT_TRUE(v10->IsDirty());
    // The result 0 means that nothing had to be sent; a save that sends something gives
    // kParamChanged, as below.
    EXPECT_EQ(view.SaveParamDir(view.GetRoot()), 0);
    EXPECT_TRUE(g.cache.sets.empty());

    // One edited item of the three: all three values are sent, the edit is committed upstream.
    EXPECT_EQ(view.SetParamFromText(v11, "42"), kParamChanged);
    EXPECT_EQ(view.SaveParamDir(view.GetRoot()), kParamChanged);
    EXPECT_EQ(g.cache.sets, std::vector<int>{1});
    EXPECT_EQ(g.sent, (std::map<int, int>{{10, 1}, {11, 42}, {12, 3}}));
    // The device cache's own item, looked up to show that the save updated that level as well as
    // the view.
    CParamItem* d11 = g.channel->GetItems().at(11).get();
    EXPECT_EQ(d11->GetIntValue(), 42);
    EXPECT_FALSE(d11->IsDirty());
    EXPECT_FALSE(v11->IsDirty());
    EXPECT_FALSE(v10->IsDirty());
    // With the dirty marks gone at both levels a repeated save finds no work, so the count of
    // writes stays at one.
    EXPECT_EQ(view.SaveParamDir(view.GetRoot()), 0);
    EXPECT_EQ(g.cache.sets.size(), 1u);
}

TEST(DeviceParamCache, SaveParamDirSkipsUnsupportedItemsAndStopsAtTheFirstError) {
    ThreeItemGroup g;
    CParamItem* a = g.channel->GetItems().at(10).get();
    CParamItem* b = g.channel->GetItems().at(11).get();
    // Loading one item fills the whole group, so b also has a value from the device before it is
    // edited.
    ASSERT_EQ(g.cache.LoadParam(a), 0);
    a->SetIntValue(70);
    b->SetIntValue(71);
    // Support is removed after the edit, so b holds a changed value that the directory save has to
    // pass over.
    b->SetFlags(0, CParamItem::kSupported);
    // Null means the whole tree here: the edited items sit in the channel directory, not directly
    // under the root.
    EXPECT_EQ(g.cache.SaveParamDir(nullptr), kParamChanged);
    EXPECT_EQ(g.sent.at(10), 70);
    EXPECT_EQ(g.cache.sets.size(), 1u);

    a->SetIntValue(80);
    // Replaces the write function with one that fails. Its result comes back unchanged from
    // SaveParamDir.
    g.cache.setGroups[1] = [](ParamRequest*) {
        GetLastErrorText() = "refused";
        return kParamFailed;
    };
    EXPECT_EQ(g.cache.SaveParamDir(nullptr), kParamFailed);
    // Keeping the dirty mark leaves the value 80 pending, so a later save can still send it.
    EXPECT_TRUE(a->IsDirty()) << "a failed save keeps the edit";
}

TEST(DeviceParamCache, UnsupportedAnswersAndGroupsThatLeaveTheItemUnread) {
    // result is what the read function returns, fillAsked says whether it stores a value in the
    // requested item, and expected is what LoadParam has to make of the two.
    struct Case {
        const char* name;
        int result;
        bool fillAsked;
        int expected;
    };
    // A result of 0 is not enough by itself: if the requested item is still without a value, the
    // load turns 0 into kParamUnsupported. A time-out is passed on as it is and leaves the item
    // supported, so it says nothing lasting about the item.
    const Case cases[] = {
        {"device says unsupported", kParamUnsupported, false, kParamUnsupported},
        {"group reads nothing into the item", 0, false, kParamUnsupported},
        {"group fills the item", 0, true, 0},
        {"time-out", kParamTimeout, false, kParamTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, since an unsupported mark from one case would stop the read
        // in the next.
        CLambdaParamCache cache;
        CParamItem* asked = cache.GetRoot()->AddPlainItem(1);
        CParamItem* other = cache.GetRoot()->AddPlainItem(2);
        asked->SetGroups(5, 5);
        cache.getGroups[5] = [&](ParamRequest* r) {
            CParamItem* a = FindGroupItem(1, r);
            FindGroupItem(2, r)->StoreIntValue(4);
            if (c.fillAsked)
                a->StoreIntValue(3);
            return c.result;
        };
        EXPECT_EQ(cache.LoadParam(asked), c.expected);
        EXPECT_EQ(asked->IsSupported(), c.expected != kParamUnsupported);
        // The two ways of being unsupported differ in reach. When the device answers
        // kParamUnsupported, the other item loses support too, even though a value was stored in
        // it; when the asked item is merely left unread, only that item does.
        EXPECT_EQ(other->IsSupported(), c.result != kParamUnsupported)
            << "the device's answer covers the group";
        if (c.expected == kParamUnsupported) {
            EXPECT_EQ(cache.LoadParam(asked), kParamUnsupported);
            EXPECT_EQ(cache.gets.size(), 1u) << "not asked again until invalidated";
            // Invalidating the root gives the item its support back, which is what allows a later
            // load to ask the device again.
            cache.GetRoot()->InvalidateParams(false);
            EXPECT_TRUE(asked->IsSupported());
        }
    }
}

// A group that leaves a dependency source of its own items unread: the source is read once and then
// counts as unsupported, instead of being read again from inside its own read without end.
TEST(DeviceParamCache, ASourceItsGroupLeavesUnreadIsNotReadAgainFromWithin) {
    CLambdaParamCache cache;
    CParamItem* source = cache.GetRoot()->AddPlainItem(144);
    CParamItem* dependent = cache.GetRoot()->AddRangeItem(145, 0, 100);
    source->SetGroups(1, 1);
    dependent->SetGroups(1, 1);
    cache.LinkParams(source, dependent, 2);
    cache.getGroups[1] = [](ParamRequest* r) {
        // Setting the dependent touches its link to 144, which is still being read at this moment.
        // This is the step that could start the nested read.
        FindGroupItem(145, r)->SetIntValue(7);
        // The lookup result is dropped on purpose: the source is found but gets no value.
        FindGroupItem(144, r);
        return 0;
    };
    EXPECT_EQ(cache.LoadParam(source), kParamUnsupported);
    EXPECT_EQ(cache.gets.size(), 1u);
    // The value stored for the dependent survives, although its source ended up unsupported.
    EXPECT_EQ(dependent->GetIntValue(), 7);
}

TEST(DeviceParamCache, UnsupportedInTheDeviceCacheReachesTheViewItem) {
    CLambdaParamCache device;
    device.GetRoot()->AddPlainItem(7)->SetGroups(1, 1);
    // The function touches no item, so the answer rests on its return value alone.
    device.getGroups[1] = [](ParamRequest*) { return kParamUnsupported; };
    CDeviceParamCache view;
    view.AttachUpstream(&device);
    CParamItem* item = view.FindParam(view.GetRoot(), 7);
    EXPECT_EQ(view.LoadParam(item), kParamUnsupported);
    EXPECT_FALSE(item->IsSupported());
    // An unsupported item is no error for a directory save: it is skipped, the result is 0 and no
    // write function runs.
    EXPECT_EQ(view.SaveParamDir(nullptr), 0);
    EXPECT_TRUE(device.sets.empty());
}

TEST(DeviceParamCache, AliasesAndMirrorsAreCreatedOnLookup) {
    CLambdaParamCache device;
    CParamDir* stream =
        device.GetRoot()->AddChild(kParamDirChannel, 0, "ch")->AddChild(kParamDirStream, 1, "main");
    CParamItem* target = stream->AddPlainItem(142);
    // The alias has id 500 at the root, while its target has id 142 two directories down. A lookup
    // of 500 returns the target itself, not a separate alias item.
    device.GetRoot()->AddAliasItem(500, target);
    EXPECT_EQ(device.FindParam(device.GetRoot(), 500), target);

    CDeviceParamCache view;
    view.AttachUpstream(&device);
    CParamItem* viaAlias = view.FindParam(view.GetRoot(), 500);
    ASSERT_NE(viaAlias, nullptr);
    EXPECT_EQ(viaAlias->GetUpstream(), target);
    // Each pair is a directory type and an index: channel 0, then stream 1 inside it. The lookup
    // of the alias has to create this path in the view, because the mirrored target belongs there
    // and not at the root.
    CParamDir* vstream = view.GetRoot()->ResolvePath({{3, 0}, {4, 1}});
    EXPECT_EQ(viaAlias->GetDir(), vstream);
    // One upstream item has one mirror. Asking by the target's place or by the alias gives the
    // same pointer, so an edit made through one is seen through the other.
    EXPECT_EQ(view.FindParam(vstream, 142), viaAlias);
    EXPECT_EQ(view.FindParam(view.GetRoot(), 500), viaAlias) << "the alias now exists in the view";
    EXPECT_EQ(view.FindParam(view.GetRoot(), 501), nullptr);

    // Detaching removes the mirrored tree, so pointers taken from the view before this are not
    // used again.
    view.DetachUpstream();
    EXPECT_TRUE(view.GetRoot()->GetChildren().empty());
    EXPECT_EQ(view.GetUpstreamCache(), nullptr);
}

TEST(DeviceParamCache, DestroyingTheDeviceCacheDetachesItsViews) {
    // Declared outside the block so that it outlives the device cache, whose destructor has to cut
    // the link; otherwise the view would keep a dangling pointer.
    CDeviceParamCache view;
    {
        CLambdaParamCache device;
        device.GetRoot()->AddChild(kParamDirChannel, 0, "ch")->AddPlainItem(1);
        view.AttachUpstream(&device);
        // The lookup makes sure the view has a mirrored child. Without one, the check for an empty
        // root after the block would prove nothing.
        ASSERT_NE(view.FindParam(view.FindSubDir(3, nullptr, 0), 1), nullptr);
    }
    EXPECT_EQ(view.GetUpstreamCache(), nullptr);
    EXPECT_TRUE(view.GetRoot()->GetChildren().empty());
}

TEST(DeviceParamCache, TypedWritesCheckTheKindAndNotifyOnlyChanges) {
    CLambdaParamCache cache;
    CParamDir* root = cache.GetRoot();
    // The entries put different fields into their texts: the second shows its value 5 through "%u
    // s", the third shows its last field 80, not its value 9, through "%d%%". The tables are
    // static, so they stay in place for as long as an item may refer to them.
    static constexpr ParamEnumEntry table[] = {{0, 0, "off", 0}, {5, 1, "%u s", 0}, {9, 4, "%d%%", 80}};
    static const char* const keys[] = {"ID_string_a", nullptr};
    CParamItem* enumItem = root->AddEnumItem(1, table, 3);
    CParamItem* text = root->AddTextItem(2, 16, keys, 2);
    CParamItem* time = root->AddListItem(3, kParamTimeOfDay);
    CParamItem* plain = root->AddPlainItem(4);
    CParamItem* dependent = root->AddPlainItem(5);
    cache.LinkParams(plain, dependent, 0);
    // This cache has no read functions, so the items are marked valid by hand to give the writes a
    // current value to work from.
    for (CParamItem* item : {enumItem, text, time, plain, dependent})
        item->SetFlags(CParamItem::kValid, 0);
    std::vector<int> changed;
    // The pointer given last comes back as user in each call, which is how a lambda without
    // captures reaches the vector.
    cache.SetChangeFunction(
        [](CParamItem* item, void* user) { static_cast<std::vector<int>*>(user)->push_back(item->GetId()); },
        &changed);

    EXPECT_EQ(cache.SetParamInt(1, text), kParamWrongKind);
    EXPECT_EQ(cache.SetParamString("x", plain), kParamWrongKind);
    EXPECT_EQ(cache.SetParamTime(1, plain), kParamWrongKind);
    EXPECT_EQ(cache.SetParamEnumIndex(plain, 0), kParamWrongKind);
    // One write takes a table position, the other a value: index 2 selects the value 9, and the
    // value 5 below selects index 1.
    EXPECT_EQ(cache.SetParamEnumIndex(enumItem, 2), kParamChanged);
    EXPECT_EQ(enumItem->GetUIntValue(), 9u);
    EXPECT_EQ(enumItem->GetEnumIndex(), 2);
    EXPECT_EQ(cache.SetParamEnum(enumItem, 5), kParamChanged);
    EXPECT_EQ(enumItem->GetEnumIndex(), 1);
    EXPECT_EQ(cache.SetParamTime(0x0A1E00, time), kParamChanged);
    // The time is kept as a 32-bit integer variant, not as a date variant.
    EXPECT_EQ(time->GetValue().vt, VT_I4);
    // The enum and time writes changed their items, yet nothing was reported: the callback is not
    // called for the written item itself.
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(cache.SetParamInt(1, plain), kParamChanged);
    EXPECT_EQ(cache.SetParamInt(1, plain), kParamUnchanged);
    // The callback received the dependent 5, not the written item 4, and writing the same 1 again
    // added no second entry.
    EXPECT_EQ(changed, std::vector<int>{5});
    EXPECT_TRUE(dependent->IsEnabled());
    // With relation 0 the dependent is enabled while its source is non-zero, so going from 1 to 0
    // disables it.
    EXPECT_EQ(cache.SetParamInt(0, plain), kParamChanged);
    EXPECT_FALSE(dependent->IsEnabled());

    unsigned value = 0;
    QString shown;
    EXPECT_EQ(cache.GetEnumEntryText(enumItem, 1, &value, &shown), 1);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(shown, "5 s");
    EXPECT_EQ(cache.GetEnumEntryText(enumItem, 2, &value, &shown), 1);
    EXPECT_EQ(shown, "80%");
    // The table has indexes 0 to 2, so 3 and -1 lie just outside it at either end and give 0.
    EXPECT_EQ(cache.GetEnumEntryText(enumItem, 3, &value, &shown), 0);
    EXPECT_EQ(cache.GetEnumEntryText(enumItem, -1, &value, &shown), 0);
    EXPECT_EQ(cache.GetTextChoice(text, 0, &shown), 1);
    EXPECT_EQ(shown, "ID_string_a");
    // Index 1 is within the count but its key is null; index 2 is past the end. Both count as no
    // choice.
    EXPECT_EQ(cache.GetTextChoice(text, 1, &shown), 0);
    EXPECT_EQ(cache.GetTextChoice(text, 2, &shown), 0);
}

TEST(DeviceParamCache, DateTimesReadWithTheirStatus) {
    CLambdaParamCache cache;
    CParamItem* item = cache.GetRoot()->AddDateTimeItem(9, 25569.0, 50424.0);
    // The test value lies between the two limits. Its fraction .25 is a quarter of a day, so the
    // comparison covers the time as well as the date, and it is exact in a double.
    item->SetDateTimeValue(40000.25);
    COleDateTime date;
    EXPECT_EQ(cache.GetParamDateTime(item, &date), 0);
    EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(date.m_dt, 40000.25);
    CParamItem* text = cache.GetRoot()->AddTextItem(10, 8);
    text->StoreText("none");
    text->StoreVariantValue(VARIANT("no date"));
    // The read succeeds even though the text is no date. Callers have to look at the status of the
    // result before they use it.
    EXPECT_EQ(cache.GetParamDateTime(text, &date), 0);
    EXPECT_NE(date.GetStatus(), COleDateTime::valid);
}

class DeviceParamCacheChannels : public ThreadContextFixture {};

TEST_F(DeviceParamCacheChannels, ActiveStreamFollowsTheChannelsCodeStream) {
    DeviceRecord record = MakeDeviceRecord(kDeviceIPCamera, "cam", 2);
    // Both channels get streams 1 and 2 below. Type 2 on channel 1 therefore has a match, while
    // type 3 on channel 0 has none and gives null.
    record.channels[0].streamType = 3;
    record.channels[1].streamType = 2;
    record.info.alarmInputCount = 2;
    CTestDevice device(record);
    CLambdaParamCache cache;
    // The device is declared before the cache, so it is destroyed after it and the pointer stays
    // valid.
    cache.SetDevice(&device);
    for (int c : {0, 1}) {
        CParamDir* channel = cache.GetRoot()->AddChild(kParamDirChannel, c, "");
        channel->AddChild(kParamDirStream, 1, "ID_string_main");
        channel->AddChild(kParamDirStream, 2, "ID_string_dual");
    }
    CParamDir* ch1 = cache.FindSubDir(kParamDirChannel, nullptr, 1);
    EXPECT_EQ(cache.GetActiveChild(kParamDirStream, ch1), ch1->FindChild(4, 2));
    EXPECT_EQ(cache.GetActiveChild(kParamDirStream, cache.FindSubDir(3, nullptr, 0)), nullptr)
        << "no stream of the configured type";

    // Network interfaces: the first available one, its availability read from its switch.
    CParamDir* eth = cache.GetRoot()->AddChild(kParamDirNetwork, 0, "ID_string_ethernet");
    CParamDir* wifi = cache.GetRoot()->AddChild(kParamDirNetwork, 1, "ID_string_wifi");
    CParamItem* ethOn = cache.GetRoot()->AddPlainItem(26);
    CParamItem* wifiOn = cache.GetRoot()->AddPlainItem(27);
    ethOn->SetGroups(1, -1);
    wifiOn->SetGroups(1, -1);
    eth->SetAvailabilityItem(ethOn);
    wifi->SetAvailabilityItem(wifiOn);
    // Interface 0 reads as off and interface 1 as on. No load is called directly: finding the
    // active interface has to fetch the switches itself.
    cache.getGroups[1] = [](ParamRequest* r) {
        if (CParamItem* i = FindGroupItem(26, r))
            i->StoreIntValue(0);
        if (CParamItem* i = FindGroupItem(27, r))
            i->StoreIntValue(1);
        return 0;
    };

    CDeviceParamCache view;
    view.AttachUpstream(&cache);
    // The result is the view's own directory, although the availability comes from switches in the
    // device cache.
    EXPECT_EQ(view.GetActiveChild(kParamDirNetwork, nullptr), view.FindSubDir(15, nullptr, 1));
    std::vector<std::pair<int, QString>> listed;
    view.EnumSubDirs(
        nullptr, kParamDirNetwork,
        [](int position, CParamDir*, int, int index, const QString& name, void* user) {
            static_cast<std::vector<std::pair<int, QString>>*>(user)->push_back(
                {position * 10 + index, name});
        },
        &listed);
    ASSERT_EQ(listed.size(), 1u);
    // The callback stores position * 10 + index, here 0 * 10 + 1. Position counts only the listed
    // directories, so the unavailable interface 0 takes up no place.
    EXPECT_EQ(listed[0].first, 1) << "position 0, index 1";
    EXPECT_EQ(listed[0].second, "ID_string_wifi");

    // Display names of mirrored directories.
    CParamDir* in0 = cache.GetRoot()->AddChild(kParamDirAlarmInput, 0, "");
    cache.GetRoot()->AddChild(kParamDirAlarmOutput, 1, "");
    // A second view is attached after the alarm directories were added, so its mirrors are built
    // from the complete tree.
    CDeviceParamCache view2;
    view2.AttachUpstream(&cache);
    EXPECT_EQ(view2.FindSubDir(3, nullptr, 1)->GetDisplayName(), "cam");
    EXPECT_TRUE(view2.FindSubDir(11, nullptr, 0)->GetDisplayName().endsWith("1"));
    // The upstream names are empty, so the mirrors make up their own. Port numbers start at one:
    // input index 0 becomes port1 and output index 1 becomes port2.
    EXPECT_EQ(view2.FindSubDir(11, nullptr, 0)->GetDisplayName(), "ID_string_input_port1");
    EXPECT_EQ(view2.FindSubDir(12, nullptr, 1)->GetDisplayName(), "ID_string_output_port2");
    // The made-up name belongs to the mirror; the directory in the device cache keeps its empty
    // one.
    EXPECT_EQ(in0->GetDisplayName(), "");
}

TEST(DeviceParamCacheRules, DefaultRuleTakesTheEnabledSourceOfLowestOrder) {
    CDeviceParamCache cache;
    CParamDir* root = cache.GetRoot();
    CParamItem* first = root->AddPlainItem(1);
    CParamItem* second = root->AddPlainItem(2);
    CParamItem* dependent = root->AddPlainItem(3);
    cache.LinkParams(first, dependent, 0);
    cache.LinkParams(second, dependent, 1);
    // A null source adds no link, so it takes no place in the order and second still has order 1.
    cache.LinkParams(nullptr, dependent, 0);
    EXPECT_EQ(dependent->FindDependency(2)->order, 1);
    first->StoreIntValue(1);
    second->StoreIntValue(0);
    dependent->StoreIntValue(0);

    struct Case {
        bool firstEnabled, secondEnabled;
        int firstValue, secondValue;
        bool before, after;
    };
    const Case cases[] = {
        {true, true, 0, 5, true, false},    // the first decides: relation 0 on zero
        {false, true, 0, 0, false, true},   // only the second: relation 1 on zero
        {false, true, 0, 5, true, false},   // only the second: relation 1 on non-zero
        {false, false, 0, 0, false, false}, // no enabled source keeps the flag
        {false, false, 0, 0, true, true},
    };
    // The sources are set before the dependent's flag, so the flag holds the starting value when
    // the rule runs.
    for (const Case& c : cases) {
        first->SetEnabled(c.firstEnabled);
        second->SetEnabled(c.secondEnabled);
        first->StoreIntValue(c.firstValue);
        second->StoreIntValue(c.secondValue);
        dependent->SetEnabled(c.before);
        cache.ApplyParamRules(dependent);
        EXPECT_EQ(dependent->IsEnabled(), c.after);
    }
    // The last case left first at zero. Once it is enabled, relation 0 would disable the
    // dependent, so the flag can only stay true if the rule is skipped for an item without a
    // value.
    dependent->Invalidate();
    dependent->SetEnabled(true);
    first->SetEnabled(true);
    cache.ApplyParamRules(dependent);
    EXPECT_TRUE(dependent->IsEnabled()) << "an item not read yet is left alone";
}

TEST(DeviceParamCacheRules, IdRules) {
    struct Case {
        const char* name;
        int dependent;
        std::vector<std::pair<int, int>> sources; // id, value
        bool enabledAfter;
    };
    // Relation 2 picks the rule by the dependent's id. For 44, either 49 at 1 or 48 at 3 is enough
    // to disable it. For 227 and 241, 223 has to be on and 240 then chooses between them: 0
    // enables 227, 1 enables 241. For 251 and 252, the value of 250 has to reach 1 and 2.
    const Case cases[] = {
        {"pwd open wep", 44, {{49, 1}, {48, 0}}, false},
        {"pwd wpa", 44, {{49, 2}, {48, 0}}, true},
        {"pwd adhoc 3", 44, {{49, 2}, {48, 3}}, false},
        {"46 mode 3", 46, {{48, 3}}, false},
        {"49 mode 1", 49, {{48, 1}}, true},
        {"auth", 50, {{49, 2}, {48, 1}}, true},
        {"auth not 2", 50, {{49, 1}, {48, 1}}, false},
        {"quality vbr", 146, {{144, 1}}, true},
        {"quality cbr", 146, {{144, 0}}, false},
        {"227 master off", 227, {{223, 0}, {240, 0}}, false},
        {"227 mode 0", 227, {{223, 1}, {240, 0}}, true},
        {"241 mode 0", 241, {{223, 1}, {240, 0}}, false},
        {"241 mode 1", 241, {{223, 1}, {240, 1}}, true},
        {"227 mode 2", 227, {{223, 1}, {240, 2}}, false},
        {"230 auth", 230, {{223, 1}, {226, 1}}, true},
        {"231 no auth", 231, {{223, 1}, {226, 0}}, false},
        {"246 anonymous", 246, {{242, 1}, {249, 1}}, false},
        {"247 named", 247, {{242, 1}, {249, 0}}, true},
        {"245 master off", 245, {{242, 0}, {249, 0}}, false},
        {"248 mode 0", 248, {{242, 1}, {253, 0}}, true},
        {"254 mode 0", 254, {{242, 1}, {253, 0}}, false},
        {"254 mode 1", 254, {{242, 1}, {253, 1}}, true},
        {"251 dirs 0", 251, {{242, 1}, {250, 0}}, false},
        {"251 dirs 1", 251, {{242, 1}, {250, 1}}, true},
        {"252 dirs 1", 252, {{242, 1}, {250, 1}}, false},
        {"252 dirs 2", 252, {{242, 1}, {250, 2}}, true},
        {"252 master off", 252, {{242, 0}, {250, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceParamCache cache;
        CParamItem* dependent = cache.GetRoot()->AddPlainItem(c.dependent);
        // The dependent needs a value, since rules pass over an item that has not been read.
        dependent->StoreIntValue(1);
        // Starts from the opposite of the expected state, so a rule that did nothing would fail
        // the case.
        dependent->SetEnabled(!c.enabledAfter);
        for (auto [id, value] : c.sources) {
            CParamItem* source = cache.GetRoot()->AddPlainItem(id);
            source->StoreIntValue(value);
            cache.LinkParams(source, dependent, 2);
        }
        cache.ApplyParamRules(dependent);
        EXPECT_EQ(dependent->IsEnabled(), c.enabledAfter);
    }
}

TEST(DeviceParamCacheRules, UnknownModesAndMissingLinksChangeNothing) {
    // Both starting states are tried, because a rule that forced one fixed result would still pass
    // with the other.
    for (bool before : {true, false}) {
        CDeviceParamCache cache;
        CParamItem* item = cache.GetRoot()->AddPlainItem(227);
        item->StoreIntValue(0);
        item->SetEnabled(before);
        CParamItem* master = cache.GetRoot()->AddPlainItem(223);
        master->StoreIntValue(1);
        cache.LinkParams(master, item, 2);
        cache.ApplyParamRules(item);
        EXPECT_EQ(item->IsEnabled(), before) << "240 is not linked";
        CParamItem* mode = cache.GetRoot()->AddPlainItem(240);
        // Both links now exist, but 7 is a value for which the rule has no outcome, so the flag
        // has to stay as it was.
        mode->StoreIntValue(7);
        cache.LinkParams(mode, item, 2);
        cache.ApplyParamRules(item);
        EXPECT_EQ(item->IsEnabled(), before);
    }
}

TEST(DeviceParamCacheRules, FrameRateFollowsTheVideoStandardAndWifiModeDisablesItsItems) {
    CDeviceParamCache cache;
    CParamDir* root = cache.GetRoot();
    static constexpr ParamEnumEntry standards[] = {{0, 0, "PAL", 0}, {1, 0, "NTSC", 0}};
    CParamItem* standard = root->AddEnumItem(2, standards, 2);
    CParamItem* rate = root->AddRangeItem(147, 1, 60);
    cache.LinkParams(standard, rate, 2);
    // Starts at the first standard, so that selecting 1 below is a real change and runs the rules
    // of the linked items.
    standard->SetEnumValue(0);
    rate->SetIntValue(30);
    EXPECT_EQ(cache.SetParamEnum(standard, 1), kParamChanged);
    int lo = 0, hi = 0;
    rate->GetIntRange(&lo, &hi);
    // The item was created with an upper limit of 60. The rule narrows it to 30 for standard 1 and
    // to 25 for standard 0.
    EXPECT_EQ(hi, 30);
    EXPECT_EQ(cache.SetParamEnum(standard, 0), kParamChanged);
    rate->GetIntRange(&lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 25);
    // Lowering the limit from 30 to 25 also pulls the stored value 30 down, so it does not stay
    // out of range.
    EXPECT_EQ(rate->GetIntValue(), 25);

    static constexpr ParamEnumEntry modes[] = {{0, 0, "infra", 0}, {3, 0, "off", 0}};
    CParamItem* mode = root->AddEnumItem(48, modes, 2);
    // The table for 48 is used again, as this item only needs a valid enum value here.
    CParamItem* encrypt = root->AddEnumItem(49, modes, 2);
    mode->SetEnumValue(0);
    encrypt->SetEnumValue(0);
    std::vector<CParamItem*> items{encrypt};
    for (int id : {44, 46, 50})
        items.push_back(root->AddPlainItem(id));
    for (CParamItem* item : items) {
        if (item != encrypt)
            item->StoreIntValue(0);
        cache.LinkParams(mode, item, 2);
        // 44 and 50 depend on 49 as well as on 48, so they get a second link.
        if (item->GetId() == 44 || item->GetId() == 50)
            cache.LinkParams(encrypt, item, 2);
    }
    // One write has to reach all four linked items; ApplyParamRules is not called by hand.
    EXPECT_EQ(cache.SetParamEnum(mode, 3), kParamChanged);
    for (CParamItem* item : items)
        EXPECT_FALSE(item->IsEnabled()) << item->GetId();
}

TEST(DeviceParamCacheRules, ARuleFunctionTakesPrecedenceAndReachesViews) {
    CDeviceParamCache cache;
    // Returning 1 means the item is dealt with and the built-in rule is skipped; 0 leaves the item
    // to the built-in rule.
    cache.SetRuleFunction([](CDeviceParamCache*, CParamItem* item) {
        if (item->GetId() != 146)
            return 0;
        item->SetEnabled(true);
        return 1;
    });
    CParamItem* source = cache.GetRoot()->AddPlainItem(144);
    CParamItem* quality = cache.GetRoot()->AddPlainItem(146);
    cache.LinkParams(source, quality, 2);
    // With 144 at zero the built-in rule would disable 146, so an enabled item afterwards shows
    // that the function came first.
    source->StoreIntValue(0);
    quality->StoreIntValue(5);
    quality->SetEnabled(false);
    cache.ApplyParamRules(quality);
    EXPECT_TRUE(quality->IsEnabled());

    CDeviceParamCache view;
    view.AttachUpstream(&cache);
    // Attaching hands the rule function to the view, so both levels decide by the same rules.
    EXPECT_EQ(view.GetRuleFunction(), cache.GetRuleFunction());
    CParamItem* vq = view.FindParam(view.GetRoot(), 146);
    ASSERT_NE(vq, nullptr);
    const ParamDependency* link = vq->FindDependency(144);
    ASSERT_NE(link, nullptr);
    // The source is the view's own item 144, not the upstream one. Edits that are still only in
    // the view can therefore drive the rules there.
    EXPECT_EQ(link->source, view.FindParam(view.GetRoot(), 144)) << "links are mirrored with the item";
    EXPECT_EQ(link->relation, 2);
}

} // namespace

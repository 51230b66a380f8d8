/*
 * Checks the directory tree behind the parameter caches, without any page or device. The tests
 * mostly build two caches: one plays the device, and a second mirrors its directories with
 * MirrorChildren, which links each copy to its original as upstream. Items are not copied by that;
 * tests add local ones and link them by hand. Lookups, scratch buffers, invalidation and paths are
 * then checked across this link.
 */
#include "params/corvia20_param_cache.h"
#include "params/device_param_cache.h"
#include "params/param_dir.h"
#include "params/param_item.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Children are added as 15/1, 3/0, 15/0 and must come back as 3/0, 15/0, 15/1. FindSubDir starts
// at the root when the parent is null and gives null for a missing child.
TEST(ParamDir, ChildrenIterateByKindThenIndex) {
    CDeviceParamCache cache;
    CParamDir* root = cache.GetRoot();
    EXPECT_EQ(root->GetKind(), kParamDirRoot);
    root->AddChild(15, 1, "b");
    root->AddChild(3, 0, "c");
    root->AddChild(15, 0, "a");
    std::vector<CParamDir::Key> keys;
    for (auto& [key, child] : root->GetChildren()) {
        keys.push_back(key);
        EXPECT_EQ(child->GetParent(), root);
        EXPECT_EQ(child->GetOwnerCache(), &cache);
    }
    EXPECT_EQ(keys, (std::vector<CParamDir::Key>{{3, 0}, {15, 0}, {15, 1}}));
    EXPECT_EQ(cache.FindSubDir(15, nullptr, 1)->GetName(), "b");
    EXPECT_EQ(cache.FindSubDir(15, nullptr, 2), nullptr);
    EXPECT_EQ(cache.FindSubDir(4, root->FindChild(3, 0), 1), nullptr);
}

// Item 10 exists upstream only, item 11 in both trees. A local hit is entered in the request's
// items; an upstream hit is returned without being entered.
TEST(ParamDir, GroupLookupsFallBackUpstreamWithoutAppending) {
    CDeviceParamCache device;
    CParamDir* channel = device.GetRoot()->AddChild(3, 0, "ch");
    CParamItem* upstreamA = channel->AddPlainItem(10);
    CParamItem* upstreamB = channel->AddPlainItem(11);

    CDeviceParamCache view;
    view.GetRoot()->MirrorChildren(device.GetRoot());
    CParamDir* mirrored = view.FindSubDir(3, nullptr, 0);
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->GetUpstream(), channel);
    CParamItem* localB = mirrored->AddPlainItem(11);
    localB->SetUpstream(upstreamB);

    ParamRequest request{mirrored, localB, {}};
    EXPECT_EQ(FindGroupItem(10, &request), upstreamA);
    EXPECT_TRUE(request.items.empty());
    EXPECT_EQ(FindGroupItem(11, &request), localB);
    EXPECT_EQ(request.items, std::vector<CParamItem*>{localB});
    EXPECT_EQ(FindGroupItem(12, &request), nullptr);

    // The valid lookup skips an invalid local item and takes a valid upstream one.
    ParamRequest valid{mirrored, nullptr, {}};
    // Neither copy of item 11 is valid yet, so there is nothing to return.
    EXPECT_EQ(FindValidGroupItem(11, &valid), nullptr);
    upstreamB->SetFlags(CParamItem::kValid, 0);
    EXPECT_EQ(FindValidGroupItem(11, &valid), upstreamB);
    EXPECT_TRUE(valid.items.empty());
    // Once both are valid, the local item wins and is entered.
    localB->SetFlags(CParamItem::kValid, 0);
    EXPECT_EQ(FindValidGroupItem(11, &valid), localB);
    EXPECT_EQ(valid.items.size(), 1u);
}

// A buffer requested through the view is stored in the device's directory. Asking for the same
// size again returns the same memory with its content.
TEST(ParamDir, ScratchBuffersLiveInTheTopmostUpstreamDirectory) {
    CDeviceParamCache device;
    CParamDir* channel = device.GetRoot()->AddChild(3, 0, "ch");
    CDeviceParamCache view;
    view.GetRoot()->MirrorChildren(device.GetRoot());
    CParamDir* mirrored = view.FindSubDir(3, nullptr, 0);

    auto* first = static_cast<char*>(mirrored->GetScratchBuffer(1, 32));
    ASSERT_NE(first, nullptr);
    std::strcpy(first, "kept");
    EXPECT_EQ(channel->FindScratchBuffer(1), first);
    EXPECT_EQ(mirrored->GetScratchBuffer(1, 32), first);
    EXPECT_STREQ(first, "kept");
    // Growing may replace the buffer, so first is not used after this call.
    void* bigger = mirrored->GetScratchBuffer(1, 64);
    EXPECT_NE(bigger, nullptr);
    EXPECT_EQ(channel->FindScratchBuffer(1), bigger);
    EXPECT_EQ(channel->FindScratchBuffer(2), nullptr);
}

// The item lies two levels down, which shows that the call descends. With false it stops at the
// view's own items; with true it also clears the linked upstream item.
TEST(ParamDir, InvalidateReachesChildrenAndOptionallyUpstream) {
    CDeviceParamCache device;
    CParamDir* channel = device.GetRoot()->AddChild(3, 0, "ch");
    CParamItem* deep = channel->AddChild(4, 1, "s")->AddPlainItem(5);
    CParamItem* top = device.GetRoot()->AddPlainItem(1);
    for (CParamItem* i : {deep, top})
        i->SetFlags(CParamItem::kValid | CParamItem::kDirty, CParamItem::kSupported);

    CDeviceParamCache view;
    view.GetRoot()->MirrorChildren(device.GetRoot());
    CParamItem* mirror = view.FindSubDir(3, nullptr, 0)->FindChild(4, 1)->AddPlainItem(5);
    mirror->SetUpstream(deep);
    mirror->SetFlags(CParamItem::kValid, 0);

    view.GetRoot()->InvalidateParams(false);
    EXPECT_FALSE(mirror->IsValid());
    EXPECT_TRUE(deep->IsValid());
    view.GetRoot()->InvalidateParams(true);
    EXPECT_FALSE(deep->IsValid());
    EXPECT_FALSE(deep->IsDirty());
    // Invalidating drops the valid and dirty states but leaves the item supported.
    EXPECT_TRUE(deep->IsSupported());

    device.GetRoot()->InvalidateParams(false);
    EXPECT_FALSE(top->IsValid());
    EXPECT_TRUE(top->IsSupported());
}

// A path is the list of (kind, index) steps below the given root, so it holds no pointers and fits
// any tree of the same shape. One missing step, here 4/1, makes the result null.
TEST(ParamDir, PathsResolveInAnotherTree) {
    CDeviceParamCache device;
    CParamDir* stream = device.GetRoot()->AddChild(3, 2, "ch")->AddChild(4, 2, "s");
    CDeviceParamCache view;
    view.GetRoot()->MirrorChildren(device.GetRoot());
    const CParamDir::Path path = stream->BuildPath(device.GetRoot());
    EXPECT_EQ(path, (CParamDir::Path{{3, 2}, {4, 2}}));
    CParamDir* found = view.GetRoot()->ResolvePath(path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetUpstream(), stream);
    EXPECT_EQ(view.GetRoot()->ResolvePath({{3, 2}, {4, 1}}), nullptr);
}

TEST(ParamDir, DeviceCachesStartEmpty) {
    CCorvia20ParamCache cache;
    EXPECT_EQ(cache.GetRoot()->GetKind(), kParamDirRoot);
    EXPECT_TRUE(cache.GetRoot()->GetChildren().empty());
    EXPECT_EQ(cache.GetDevice(), nullptr);
}

} // namespace

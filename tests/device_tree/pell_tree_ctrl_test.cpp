// The device tree control: state icons, order, item records, tips and the notifications its parent
// gets from mouse input, on a real tree widget under the offscreen platform.
#include "app/appearance_test_support.h"
#include "media/device_fixture.h"

#include "app/utilities.h"
#include "device_tree/pell_tree_ctrl.h"
#include "media/devices/channel.h"
#include "media/devices/region.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <memory>

namespace {

// A device whose state word a test sets directly.
class CStateDevice : public CTestDevice {
public:
    explicit CStateDevice(const DeviceRecord& record) : CTestDevice(record) {}
    using CDevice::SetStateWord;
};

// The state defaults to 1, which the tips show as "Not connected"; 0x3 shows as "Normal". The
// caller keeps ownership, and the tests compare the raw address from get() with the object in the
// tree's records.
std::unique_ptr<CStateDevice> MakeDevice(int type, const QString& name, int channels, uint32_t state = 1) {
    auto device = std::make_unique<CStateDevice>(MakeDeviceRecord(type, name, channels));
    device->SetStateWord(state);
    return device;
}

// What the parent received: the notification codes in order, with the item and record of each.
struct Notification {
    // The code decides how much of the rest is filled in: item, oldItem and record stay zero or
    // empty unless the code is TVN_SELCHANGED, TVN_BEGINDRAG or TVN_DELETEITEM.
    UINT code;
    HTREEITEM item;
    HTREEITEM oldItem;
    // Held by value, because the notification only carries a pointer to the record, and after a
    // deletion the tree no longer has a record for that item. Tests can thus look at record.object
    // once DeleteItem has returned.
    TreeItemInfo record;
};

class CTreeParent : public QWidget, public MessageTarget {
public:
    // The handle is attached here and detached first thing in destruction. QWidget's own
    // destructor deletes child widgets later, when the received list is already gone.
    CTreeParent() { AttachHandle(); }
    ~CTreeParent() override { DetachHandle(); }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
        if (message != WM_NOTIFY)
            return 0;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Starts with empty handles and an empty record, so a click notification is stored with
        // its code alone.
        Notification n{header->code, 0, 0, {}};
        // Only these three codes are read as NMTREEVIEW. The cast below would be wrong for a
        // notification that carries no more than the plain header, so a new code belongs in this
        // test only if its sender fills the larger structure.
        if (header->code == TVN_SELCHANGED || header->code == TVN_BEGINDRAG ||
            header->code == TVN_DELETEITEM) {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            // A deletion describes its item in itemOld, the other two in itemNew. For a deletion
            // item and oldItem therefore end up as the same handle.
            const TVITEM& item = header->code == TVN_DELETEITEM ? info->itemOld : info->itemNew;
            n.item = item.hItem;
            n.oldItem = info->itemOld.hItem;
            // Dereferenced without a check: the tree has to put a valid record pointer in lParam
            // for each of these codes.
            n.record = *reinterpret_cast<const TreeItemInfo*>(item.lParam);
        }
        received.push_back(n);
        return 0;
    }
    // For comparing the whole sequence, where an extra or misplaced notification must fail the
    // test.
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const Notification& n : received)
            codes.push_back(n.code);
        return codes;
    }
    // For tests that care how often one code arrives while others, such as selection changes, may
    // come in between.
    int Count(UINT code) const {
        int count = 0;
        for (const Notification& n : received)
            count += n.code == code ? 1 : 0;
        return count;
    }
    // Grows from the first notification on, including those caused by a test's own setup, so tests
    // clear it just before the action they examine.
    std::vector<Notification> received;
};

class PellTreeTest : public ThreadContextFixture {
protected:
    // The appearance is loaded before LoadSkinIcons cuts the icons out of it. The window is then
    // shown and waited for, because the mouse tests need items that are really laid out on a
    // visible viewport.
    void SetUp() override {
        LoadShippedAppearance();
        m_parent.resize(320, 400);
        m_tree = new CPellTreeCtrl(&m_parent, 1009);
        m_tree->setGeometry(0, 0, 320, 400);
        m_tree->LoadSkinIcons();
        m_parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
    }

    // A point on the item's text: the icon's width plus 8 pixels right of the item's left edge,
    // halfway down the row. With 16 pixel icons that is 24 pixels in. The item must be visible,
    // since Qt gives an empty rectangle for one under a collapsed parent; expand the parent first.
    QPoint LabelPoint(HTREEITEM item) {
        const QRect rect = m_tree->visualItemRect(m_tree->GetTreeItem(item));
        return QPoint(rect.left() + m_tree->iconSize().width() + 8, rect.center().y());
    }

    CTreeParent m_parent;
    // Created with m_parent as its parent widget, which deletes it; the fixture must not.
    CPellTreeCtrl* m_tree = nullptr;
};

TEST(PellTreeImages, DevicesByTypeAndState) {
    struct Case {
        int type;
        uint32_t state;
        int image;
    };
    // The expected image is a base per type plus an offset from the state. The base is 2 for DVS,
    // NVR and the unknown type 42, 6 for DVR and 14 for IP cameras. Bit 0 clear gives offset 2
    // whatever else is set; otherwise bit 1 gives 1, then bit 2 gives 3, and bit 0 alone gives 0.
    // So a camera in state 0x7 is 14 + 1 = 15, and in 0x6 it is 14 + 2 = 16.
    const Case cases[] = {
        {kDeviceDVS, 0x1, 2},
        {kDeviceDVS, 0x3, 3},
        {kDeviceDVS, 0x0, 4},
        {kDeviceDVS, 0x5, 5},
        {kDeviceNVR, 0x5, 5},
        {kDeviceDVR, 0x1, 6},
        {kDeviceDVR, 0x3, 7},
        {kDeviceDVR, 0x2, 8},
        {kDeviceDVR, 0x5, 9},
        {kDeviceIPCamera, 0x1, 14},
        {kDeviceIPCamera, 0x7, 15},
        {kDeviceIPCamera, 0x6, 16},
        {kDeviceIPCamera, 0x5, 17},
        {42, 0x5, 5},
        {42, 0x3, 3},
    };
    for (const Case& c : cases) {
        auto device = MakeDevice(c.type, "d", 1, c.state);
        EXPECT_EQ(CPellTreeCtrl::GetDeviceImage(device.get()), c.image)
            << "type " << c.type << " state " << c.state;
    }
}

TEST(PellTreeImages, ChannelsByPermitAndState) {
    struct Case {
        int permit;
        uint32_t channelBits;
        uint32_t deviceState;
        int image;
        const char* what;
    };
    // The rows fix the order of precedence. A permit of 0 wins over everything and gives 16, then
    // present video gives 15, then an error of the device (bit 2 of its state) or of the channel
    // (bit 28) gives 17, and what is left gives 14. A permit of -1 does not restrict the channel.
    const Case cases[] = {
        {-1, 0, 0x1, 14, "not linked"},
        {-1, kChannelVideoPresent, 0x3, 15, "video present"},
        {-1, kChannelVideoPresent, 0x5, 15, "video beats the device's error"},
        {-1, 0, 0x5, 17, "device error"},
        {-1, 0x10000000u, 0x1, 17, "channel error bit 28"},
        {0, kChannelVideoPresent, 0x3, 16, "no permit, whatever the state"},
        {0, 0, 0x5, 16, "no permit in error"},
    };
    for (const Case& c : cases) {
        DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "d", 1);
        // Set in the record before the device is built from it.
        record.channels[0].operatePermit = c.permit;
        CStateDevice device(record);
        device.SetStateWord(c.deviceState);
        device.GetChannel(0)->SetStateBits(0, c.channelBits);
        EXPECT_EQ(CPellTreeCtrl::GetChannelImage(device.GetChannel(0)), c.image) << c.what;
    }
}

TEST(PellTreeOrder, RegionsBeforeChannelsEachByStoredOrder) {
    // The last field is the stored order: region a has 2, region b has 5.
    CRegion regionA({1, "a", 0, 2});
    CRegion regionB({2, "b", 0, 5});
    DeviceRecord dvrRecord = MakeDeviceRecord(kDeviceDVR, "dvr", 2);
    dvrRecord.channels[0].orderInRegion = 3;
    dvrRecord.channels[1].orderInRegion = 1;
    CStateDevice dvr(dvrRecord);
    DeviceRecord cameraRecord = MakeDeviceRecord(kDeviceIPCamera, "cam", 1);
    cameraRecord.channels[0].orderInRegion = 2;
    CStateDevice camera(cameraRecord);
    // An IP camera sorts by the order of its channel, so one without channels has no order to
    // compare.
    CStateDevice emptyCamera(MakeDeviceRecord(kDeviceIPCamera, "none", 0));

    const TreeItemInfo a{TreeItemInfo::kRegion, &regionA}, b{TreeItemInfo::kRegion, &regionB};
    const TreeItemInfo ch3{TreeItemInfo::kChannel, dvr.GetChannel(0)},
        ch1{TreeItemInfo::kChannel, dvr.GetChannel(1)};
    const TreeItemInfo cam2{TreeItemInfo::kIpCamera, &camera}, dev{TreeItemInfo::kDevice, &dvr};
    const TreeItemInfo none{}, camNone{TreeItemInfo::kIpCamera, &emptyCamera};
    // The cases hold references, so the records above have to outlive the table.
    struct Case {
        const TreeItemInfo& left;
        const TreeItemInfo& right;
        int sign;
    };
    // Kind is compared before order: ch1 with order 1 still comes after region a with order 2.
    // Channels and IP cameras share one sequence, here ch1, cam2, ch3 with 1, 2, 3. A pair in
    // which one side is a plain device, an empty record or a camera without channels compares as
    // equal.
    const Case cases[] = {
        {a, b, -1},    {b, a, 1},   {ch3, ch1, 1}, {ch1, cam2, -1}, {cam2, ch3, -1},   {ch1, a, 1},
        {a, cam2, -1}, {dev, a, 0}, {dev, ch1, 0}, {none, a, 0},    {camNone, ch1, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int result = CPellTreeCtrl::CompareItems(cases[i].left, cases[i].right);
        // Only the sign is part of the contract, so the result is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ((result > 0) - (result < 0), cases[i].sign) << "case " << i;
    }
}

TEST_F(PellTreeTest, SortChildrenPutsRegionsFirstEachByOrderAndKeepsTheSelection) {
    CRegion regionA({1, "a", 0, 2});
    CRegion regionB({2, "b", 0, 1});
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "dvr", 3);
    // Orders run against the insertion order: c0 gets 3, c1 gets 2 and c2 gets 1. The regions go
    // in last and also reversed, so nothing is in its final place before the sort.
    for (int i = 0; i < 3; ++i)
        record.channels[static_cast<size_t>(i)].orderInRegion = 3 - i;
    CStateDevice dvr(record);
    const HTREEITEM parent = m_tree->InsertItem("parent", 1, 1);
    for (int i = 0; i < 3; ++i)
        m_tree->InsertChannelItem(dvr.GetChannel(i), parent);
    m_tree->InsertRegionItem(&regionA, parent);
    m_tree->InsertRegionItem(&regionB, parent);
    // Selects c1, which has other items on both sides after sorting, to show that the selection
    // follows the item and not a row.
    m_tree->SelectItem(m_tree->FindItem(dvr.GetChannel(1)));

    m_tree->SortChildren(parent);

    std::vector<QString> order;
    for (HTREEITEM item = m_tree->GetChildItem(parent); item != 0; item = m_tree->GetNextSiblingItem(item))
        order.push_back(m_tree->GetItemText(item));
    // Region b has order 1 and a has 2, then the channels follow with 1, 2 and 3.
    EXPECT_EQ(order, (std::vector<QString>{"b", "a", "c2", "c1", "c0"}));
    EXPECT_EQ(m_tree->GetSelectedItem(), m_tree->FindItem(dvr.GetChannel(1)));
}

TEST_F(PellTreeTest, RecordsOfMissingItemsAreTheSharedEmptyRecord) {
    CRegion region({1, "r", 0, 0});
    // An item made with plain InsertItem has no object behind it, so the tree keeps no record for
    // it.
    const HTREEITEM unmapped = m_tree->InsertItem("plain", 1, 1);
    const HTREEITEM mapped = m_tree->InsertRegionItem(&region, TVI_ROOT);
    // Handle 0, an item without a record and a deleted item all give this same pointer, never
    // null. Callers can read kind and object without a check and see kind 0 and a null object.
    const TreeItemInfo* shared = m_tree->GetItemInfo(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->kind, 0);
    EXPECT_EQ(shared->object, nullptr);
    EXPECT_EQ(m_tree->GetItemInfo(unmapped), shared);
    EXPECT_EQ(m_tree->GetItemInfo(mapped)->kind, TreeItemInfo::kRegion);

    ASSERT_TRUE(m_tree->DeleteItem(mapped));
    EXPECT_EQ(m_tree->GetItemInfo(mapped), shared);
    EXPECT_EQ(m_tree->FindItem(&region), 0u);
    // A handle that is already deleted is refused with false, and looking up its widget item gives
    // null.
    EXPECT_FALSE(m_tree->DeleteItem(mapped));
    EXPECT_EQ(m_tree->GetTreeItem(mapped), nullptr);
}

TEST_F(PellTreeTest, DeletingADeviceForgetsItsChannelsAndReportsEachItemOnce) {
    auto dvr = MakeDevice(kDeviceDVR, "dvr", 3);
    auto camera = MakeDevice(kDeviceIPCamera, "cam", 1);
    const HTREEITEM dvrItem = m_tree->InsertDeviceItem(dvr.get(), TVI_ROOT);
    const HTREEITEM cameraItem = m_tree->InsertDeviceItem(camera.get(), TVI_ROOT);
    EXPECT_EQ(m_tree->GetItemInfo(cameraItem)->kind, TreeItemInfo::kIpCamera);
    EXPECT_EQ(m_tree->GetChildItem(cameraItem), 0u); // the camera's channel is the camera's item
    EXPECT_EQ(m_tree->GetItemInfo(m_tree->FindItem(dvr->GetChannel(2)))->kind, TreeItemInfo::kChannel);
    // A camera's item stands for both the camera and its only channel, so the channel is reached
    // through the camera's record. A DVR's item stands for the device alone and gives null.
    EXPECT_EQ(GetTreeItemChannel(*m_tree->GetItemInfo(cameraItem)), camera->GetChannel(0));
    EXPECT_EQ(GetTreeItemChannel(*m_tree->GetItemInfo(dvrItem)), nullptr);
    m_parent.received.clear();

    ASSERT_TRUE(m_tree->DeleteItem(dvrItem));

    // The device and its three channels: 1 + 3 = 4.
    EXPECT_EQ(m_parent.Count(TVN_DELETEITEM), 4);
    std::vector<void*> reported;
    for (const Notification& n : m_parent.received)
        if (n.code == TVN_DELETEITEM)
            reported.push_back(n.record.object);
    // Counts are compared, not positions, so the order in which parent and children are reported
    // stays open.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), dvr.get()), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::count(reported.begin(), reported.end(), dvr->GetChannel(i)), 1);
        EXPECT_EQ(m_tree->FindItem(dvr->GetChannel(i)), 0u);
    }
    EXPECT_EQ(m_tree->FindItem(dvr.get()), 0u);
    EXPECT_EQ(m_tree->FindItem(camera.get()), cameraItem);
    // What remains is the camera itself; its channel has no entry of its own.
    EXPECT_EQ(m_tree->GetMappedObjectCount(), 1u);
}

TEST_F(PellTreeTest, ItemsRemovedThroughTheBaseClassTakeTheirRecordsAlong) {
    auto dvr = MakeDevice(kDeviceDVR, "dvr", 2);
    auto camera = MakeDevice(kDeviceIPCamera, "cam", 1);
    const HTREEITEM cameraItem = m_tree->InsertDeviceItem(camera.get(), TVI_ROOT);
    m_tree->InsertDeviceItem(dvr.get(), TVI_ROOT);

    // The camera was inserted first and is item 0. Taking an item hands it to the caller, hence
    // the delete, and none of this goes through the control's own DeleteItem. The records must be
    // dropped all the same.
    delete m_tree->takeTopLevelItem(0);
    EXPECT_EQ(m_tree->FindItem(camera.get()), 0u);
    EXPECT_EQ(m_tree->GetItemInfo(cameraItem)->kind, 0);
    // The DVR and its two channels are left.
    EXPECT_EQ(m_tree->GetMappedObjectCount(), 3u);

    m_parent.received.clear();
    m_tree->clear();
    EXPECT_EQ(m_tree->GetMappedObjectCount(), 0u);
    EXPECT_EQ(m_tree->FindItem(dvr->GetChannel(1)), 0u);
    EXPECT_EQ(m_parent.Count(TVN_DELETEITEM), 3);
}

TEST_F(PellTreeTest, TipsNameModelOwnerAddressAndState) {
    CRegion region({1, "r", 0, 0});
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "Gate", 2, "DVR-8");
    // Channel 1 gets no permit, so its tip ends in "No access" while channel 0 shows the state of
    // the device.
    record.channels[1].operatePermit = 0;
    CStateDevice dvr(record);
    dvr.SetDisplayAddress("127.0.0.9");
    auto camera = MakeDevice(kDeviceIPCamera, "Door", 1, 0x3);
    camera->SetDisplayAddress("127.0.0.5");
    const HTREEITEM regionItem = m_tree->InsertRegionItem(&region, TVI_ROOT);
    const HTREEITEM dvrItem = m_tree->InsertDeviceItem(&dvr, regionItem);
    const HTREEITEM cameraItem = m_tree->InsertDeviceItem(camera.get(), regionItem);

    // Regions have no tip.
    EXPECT_EQ(m_tree->GetTipText(regionItem), QString());
    // A channel names its device in an extra line. The camera's tip further down has no such line.
    EXPECT_EQ(m_tree->GetTipText(m_tree->FindItem(dvr.GetChannel(0))),
              "Model: DVR-8\r\nDevice: Gate\r\nAddress: 127.0.0.9\r\nState: Not connected");
    EXPECT_EQ(m_tree->GetTipText(m_tree->FindItem(dvr.GetChannel(1))).split("\r\n").last(),
              "State: No access");
    EXPECT_EQ(m_tree->GetTipText(cameraItem), "Model: IPC\r\nAddress: 127.0.0.5\r\nState: Normal");

    struct Case {
        int code;
        QString text;
    };
    // Code 2 has a text of its own; 9 has none and falls back to question marks with the number in
    // brackets.
    const Case failures[] = {{2, "User name or password is wrong"}, {9, "??? (9)"}};
    for (const Case& c : failures) {
        dvr.SetStatusCode(c.code);
        EXPECT_EQ(m_tree->GetTipText(dvrItem).split("\r\n").last(), "State: " + c.text);
        // Channel 0 repeats the failure of its device. Channel 1 would not do here, as its missing
        // permit decides its state line.
        EXPECT_EQ(m_tree->GetTipText(m_tree->FindItem(dvr.GetChannel(0))).split("\r\n").last(),
                  "State: " + c.text);
    }
}

TEST_F(PellTreeTest, LongTipsAreCutOnACharacterBoundaryAndWrappedForShowing) {
    // A name of characters outside the basic plane: each is two UTF-16 units.
    QString name;
    // 300 characters make 600 units, meant to be well past the limit.
    for (int i = 0; i < 300; ++i)
        name += QString::fromUcs4(U"\U0001F4F7");
    CStateDevice camera(MakeDeviceRecord(kDeviceIPCamera, "cam", 1, name));
    const HTREEITEM item = m_tree->InsertDeviceItem(&camera, TVI_ROOT);
    CStateDevice dvr(MakeDeviceRecord(kDeviceDVR, "dvr", 1, name));
    m_tree->InsertDeviceItem(&dvr, TVI_ROOT);

    for (HTREEITEM tipItem : {item, m_tree->FindItem(dvr.GetChannel(0))}) {
        const QString tip = m_tree->GetTipText(tipItem);
        EXPECT_LE(tip.size(), CPellTreeCtrl::kTipTextMax);
        // The cut may fall one unit short of the limit, when the limit would split a pair. "Model:
        // " takes 7 units, so whole characters end at odd lengths: a limit of 80 would leave 79.
        EXPECT_GE(tip.size(), CPellTreeCtrl::kTipTextMax - 1);
        EXPECT_FALSE(tip.back().isHighSurrogate());
    }
    // The run of 80 letters has no space, so wrapping has to break inside a word. The line ends
    // also change from \r\n to \n, which is why the first line must compare equal without a
    // trailing \r.
    const QString wrapped = CPellTreeCtrl::WrapTipText("Model: IPC\r\nAddress: " + QString(80, 'x'));
    const QStringList lines = wrapped.split('\n');
    EXPECT_GT(lines.size(), 2);
    EXPECT_EQ(lines.first(), "Model: IPC");
    // Measured in the tooltip font, because the width limit applies to the text as shown.
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), CPellTreeCtrl::kTipWidth) << line.toStdString();
    // Breaking the run must neither lose nor repeat a letter.
    EXPECT_EQ(wrapped.count('x'), 80);
}

TEST_F(PellTreeTest, MouseInputReachesTheParentAsNotifications) {
    auto dvr = MakeDevice(kDeviceDVR, "dvr", 2);
    const HTREEITEM dvrItem = m_tree->InsertDeviceItem(dvr.get(), TVI_ROOT);
    // The channels must be expanded to have a place on screen for LabelPoint.
    m_tree->Expand(dvrItem, TVE_EXPAND);
    const HTREEITEM channelItem = m_tree->FindItem(dvr->GetChannel(1));
    QWidget* viewport = m_tree->viewport();
    m_parent.received.clear();

    // Right button on a label selects the item first; the release is the right click.
    QTest::mousePress(viewport, Qt::RightButton, {}, LabelPoint(channelItem));
    EXPECT_EQ(m_tree->GetSelectedItem(), channelItem);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, LabelPoint(channelItem));
    ASSERT_EQ(m_parent.Codes(), (std::vector<UINT>{TVN_SELCHANGED, NM_RCLICK}));
    EXPECT_EQ(m_parent.received[0].item, channelItem);
    // Nothing was selected before, so the old item is 0.
    EXPECT_EQ(m_parent.received[0].oldItem, 0u);
    EXPECT_EQ(m_parent.received[0].record.object, dvr->GetChannel(1));

    // Right button below the items: a right click, the selection stays.
    m_parent.received.clear();
    // Three rows fill only the top of the 400 pixel high tree, so 5 pixels above the bottom edge
    // no item is hit.
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(10, viewport->height() - 5));
    EXPECT_EQ(m_parent.Codes(), (std::vector<UINT>{NM_RCLICK}));
    EXPECT_EQ(m_tree->GetSelectedItem(), channelItem);

    // A double click (the first click selects) on the device reports and leaves it expanded.
    m_parent.received.clear();
    QTest::mousePress(viewport, Qt::LeftButton, {}, LabelPoint(dvrItem));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, LabelPoint(dvrItem));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, LabelPoint(dvrItem));
    EXPECT_EQ(m_parent.Count(NM_DBLCLK), 1);
    // Qt's tree would by default toggle an expandable item on a double click; here the parent is
    // told and the branch stays open.
    EXPECT_TRUE(m_tree->IsExpanded(dvrItem));
    EXPECT_EQ(m_tree->GetSelectedItem(), dvrItem);

    // A drag from the other channel selects it and asks the parent to drag it.
    const HTREEITEM dragged = m_tree->FindItem(dvr->GetChannel(0));
    m_parent.received.clear();
    const QPoint from = LabelPoint(dragged);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        // The pointer moves right by one to four times the start distance, so the later moves are
        // clearly beyond the threshold.
        const QPoint at = from + QPoint(step * QApplication::startDragDistance(), 0);
        // A move has no button of its own but reports the left one as held, which is what marks it
        // as part of a drag.
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from);
    // One request for the whole gesture, although several moves pass the threshold. The assertion
    // also guarantees that the search below finds an entry to dereference.
    ASSERT_EQ(m_parent.Count(TVN_BEGINDRAG), 1);
    const auto drag = std::find_if(m_parent.received.begin(), m_parent.received.end(),
                                   [](const Notification& n) { return n.code == TVN_BEGINDRAG; });
    EXPECT_EQ(drag->item, dragged);
    EXPECT_EQ(drag->record.object, dvr->GetChannel(0));
    EXPECT_EQ(m_tree->GetSelectedItem(), dragged);
}

TEST_F(PellTreeTest, DeletingTheSelectedItemReportsTheDeletionThenTheNewSelection) {
    auto dvr = MakeDevice(kDeviceDVR, "dvr", 1);
    auto camera = MakeDevice(kDeviceIPCamera, "cam", 1);
    const HTREEITEM cameraItem = m_tree->InsertDeviceItem(camera.get(), TVI_ROOT);
    // A second item stays behind, so the selection has somewhere to go.
    m_tree->InsertDeviceItem(dvr.get(), TVI_ROOT);
    m_tree->SelectItem(cameraItem);
    m_parent.received.clear();

    m_tree->DeleteItem(cameraItem);

    // Stops the test before the first entry is read from an empty list.
    ASSERT_GE(m_parent.received.size(), 1u);
    EXPECT_EQ(m_parent.received[0].code, TVN_DELETEITEM);
    EXPECT_EQ(m_parent.received[0].record.object, camera.get());
    for (const Notification& n : m_parent.received) {
        // Any selection change that arrives must name the deleted item as the old one and
        // something else as the new one.
        if (n.code == TVN_SELCHANGED) {
            EXPECT_EQ(n.oldItem, cameraItem);
            EXPECT_NE(n.item, cameraItem);
        }
    }
}

TEST_F(PellTreeTest, SkinIconsAreCutIntoNineteenCells) {
    ASSERT_EQ(m_tree->GetImageCount(), 19);
    const QPixmap region = m_tree->GetImage(1);
    EXPECT_EQ(region.size(), m_tree->iconSize());
    // Magenta is transparent: the corner of a cell shows nothing.
    EXPECT_EQ(region.toImage().pixelColor(0, 0).alpha(), 0);
    // Valid indexes are 0 to 18. The first index past the end and a negative one give a null
    // pixmap.
    EXPECT_TRUE(m_tree->GetImage(19).isNull());
    EXPECT_TRUE(m_tree->GetImage(-1).isNull());
}

} // namespace

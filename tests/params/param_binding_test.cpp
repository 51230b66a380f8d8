/*
 * Runs whole configuration pages against a simulated device and checks what their controls show,
 * store and send. CTestDeviceCache plays the device: a read goes through a group function that
 * copies scripted values into parameter items, and a write is logged in sent. The page's binders
 * work on a view of that cache, so an edit lands in the page's own item first and reaches the
 * device's item on Save. The fixtures create and show the page before any load; tests then drive
 * it through LoadFor, widget calls and clicks. The last part does the same for a tab sheet whose
 * tabs show one network directory each.
 */
#include "media/device_fixture.h"
#include "params/lambda_param_cache.h"
#include "params/param_config_page.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir_page.h"
#include "params/param_func_button.h"
#include "platform/corvia/corvia.h"
#include "platform/win/message_box.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/controls/quad_grid_ctrl.h"
#include "ui/controls/spin_button_ctrl.h"
#include "ui/dialog_item.h"

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

namespace {

// Parameter ids of the test tree and the control ids of the test page.
enum : int {
    kRate = 10,     // range 0..100, group 1
    kMode = 20,     // enum, group 1
    kSwitch = 30,   // plain, group 2
    kServer = 40,   // text (address), group 2
    kClock = 50,    // date-time, group 3
    kOutputs = 183, // list, group 2
    kCells = 78,    // 1 x 4 table, group 2
    kName = 60,     // text, group 2
    kStart = 61,    // time of day, group 3
};
enum : int {
    kEditRate = 1001,
    kSpinRate,
    kComboMode,
    kCheckSwitch,
    kIpServer,
    kPickClock,
    kListOutputs,
    kGridCells,
    kEditName,
    kPickStart,
    kLabelRate = 2001,
    kLabelMode,
    kSave = 3001,
    kChannelLabel = 4001,
    kChannelCombo,
    kChannelRate,
};

// The widget must be a QAbstractButton, as the cast is unchecked. click() emits clicked() as a
// user's click would, which setChecked() does not, and it does nothing on a disabled button.
void Click(QWidget* w) {
    static_cast<QAbstractButton*>(w)->click();
}

// The third entry has value 4 at position 2, so a mix-up of combo index and enum value shows up in
// the tests.
constexpr ParamEnumEntry kModes[] = {{0, 0, "auto", 0}, {1, 0, "manual", 0}, {4, 0, "night", 0}};

// What the simulated device holds, by (channel, id); channel -1 for the root.
using DeviceValues = std::map<std::pair<int, int>, QVariant>;

// A device cache with a root of every value kind and two channels with a rate each.
class CTestDeviceCache : public CLambdaParamCache {
public:
    // Builds the tree, then the scripted values, then the group functions. SetGroups gives the
    // read and the write group, and the two are equal throughout. The id kRate occurs in the root
    // (group 1) and in both channels (group 4); only the directory of a request tells them apart.
    CTestDeviceCache() {
        CParamDir* root = GetRoot();
        root->AddRangeItem(kRate, 0, 100)->SetGroups(1, 1);
        root->AddEnumItem(kMode, kModes, 3)->SetGroups(1, 1);
        root->AddPlainItem(kSwitch)->SetGroups(2, 2);
        root->AddTextItem(kServer, 15)->SetGroups(2, 2);
        root->AddDateTimeItem(kClock, 25569.0, 50424.0)->SetGroups(3, 3);
        root->AddListItem(kOutputs, kParamList)->SetGroups(2, 2);
        root->AddTableItem(kCells, 1, 4)->SetGroups(2, 2);
        root->AddTextItem(kName, 8)->SetGroups(2, 2);
        root->AddListItem(kStart, kParamTimeOfDay)->SetGroups(3, 3);
        for (int c : {0, 1})
            root->AddChild(kParamDirChannel, c, QString())->AddRangeItem(kRate, 0, 100)->SetGroups(4, 4);
        // kOutputs and kCells have no entry here because the function of group 2 fills them
        // itself. The start time is packed one byte per part: 0x08, 0x1E, 0x05 is 8:30:05. The
        // three rates differ (40, 7, 8), so a control bound to the wrong directory is noticed.
        values = {{{-1, kRate}, 40},           {{-1, kMode}, 4},        {{-1, kSwitch}, 1},
                  {{-1, kServer}, "10.0.0.2"}, {{-1, kClock}, 40000.5}, {{-1, kName}, "cam"},
                  {{-1, kStart}, 0x081E05},    {{0, kRate}, 7},         {{1, kRate}, 8}};
        getGroups[1] = [this](ParamRequest* r) { return Read(r, {kRate, kMode}); };
        getGroups[2] = [this](ParamRequest* r) {
            // Leaves before anything is stored, so one non-zero fail2 fails the switch, address,
            // name, list and table together.
            if (fail2)
                return fail2;
            Read(r, {kSwitch, kServer, kName});
            // The lookup gives null when the request's directory has no such item, here or
            // upstream. The single list value 1 is a zero-based entry number: it checks the second
            // output and leaves the first unchecked.
            if (CParamItem* list = FindGroupItem(kOutputs, r)) {
                list->BeginList();
                list->AppendListValue(VARIANT(int64_t{1}, VT_I4));
            }
            if (CParamItem* table = FindGroupItem(kCells, r)) {
                // Cells 0 to 3 receive 3, 2, 1, 0, so no cell but a swapped one could show
                // another's number.
                for (int i = 0; i < 4; ++i)
                    table->StoreCellUInt(i, unsigned(3 - i));
            }
            return 0;
        };
        getGroups[3] = [this](ParamRequest* r) { return Read(r, {kClock, kStart}); };
        getGroups[4] = [this](ParamRequest* r) { return Read(r, {kRate}); };
        // One recording function serves all four write groups.
        for (int g : {1, 2, 3, 4})
            setGroups[g] = [this](ParamRequest* r) {
                CParamItem* item = r->item;
                // Called for its side effect: a valid item of the request's own directory is
                // entered in the request's items, the list of what this write covers. The returned
                // pointer is not needed.
                FindValidGroupItem(item->GetId(), r);
                // Root parameters are logged under channel -1, the same key that the scripted
                // values use.
                sent.push_back(
                    {r->dir->GetKind() == kParamDirChannel ? r->dir->GetIndex() : -1, item->GetId()});
                return 0;
            };
    }

    // Copies the scripted values of the given ids into the items of the request. The directory
    // picks the row: kRate read for channel 1 looks up {1, 10} and stores 8, while the root looks
    // up {-1, 10} and stores 40. The result is 0 even if an id was skipped, so a gap in the script
    // is not a read failure.
    int Read(ParamRequest* r, std::initializer_list<int> ids) {
        const int channel = r->dir->GetKind() == kParamDirChannel ? r->dir->GetIndex() : -1;
        for (int id : ids) {
            CParamItem* item = FindGroupItem(id, r);
            auto it = values.find({channel, id});
            // The item lookup comes first, so an item without a scripted value is still entered in
            // the request; it just gets nothing stored.
            if (!item || it == values.end())
                continue;
            const QVariant& v = it->second;
            // Each kind has its own setter, and plain items such as kSwitch take the default
            // branch. An enum is set by value, so 4 selects "night", not a fifth entry.
            switch (item->GetKind()) {
            case kParamRange:
                item->SetIntValue(v.toInt());
                break;
            case kParamEnum:
                item->SetEnumValue(v.toUInt());
                break;
            case kParamText:
                item->StoreText(v.toString());
                break;
            case kParamDateTime:
                item->SetDateTimeValue(v.toDouble());
                break;
            case kParamTimeOfDay:
                item->StoreLongValue(v.toInt());
                break;
            default:
                item->StoreIntValue(v.toInt());
            }
        }
        return 0;
    }

    DeviceValues values;
    // Writes in the order they were made, as (channel, id), so tests can check order as well as
    // content.
    std::vector<std::pair<int, int>> sent;
    // Any non-zero value becomes the result of reading group 2; zero lets the read go ahead.
    int fail2 = 0;
};

// A page with one control of each kind bound to the root, and a channel selector with a rate edit.
class CTestPage : public CParamConfigBaseDlg {
public:
    CTestPage() : CParamConfigBaseDlg(900) {}

    // Only creates the controls and gives them their ids; the binders find them by id later, in
    // OnInitDialog. The Qt parent passed to each constructor owns the control, so nothing is
    // deleted here.
    void InitControls() override {
        auto add = [](QWidget* w, int id) {
            SetDlgCtrlID(w, id);
            return w;
        };
        add(new QLabel(this), kLabelRate);
        add(new QLabel(this), kLabelMode);
        add(new QLineEdit(this), kEditRate);
        auto* spin = new CSpinButtonCtrl(this, kSpinRate);
        add(new QComboBox(this), kComboMode);
        add(new QCheckBox(this), kCheckSwitch);
        new CIPAddressCtrl(this, kIpServer);
        new CDateTimeCtrl(this, kPickClock);
        new CCheckListBox(this, kListOutputs);
        new CQuadGridCtrl(this, kGridCells);
        add(new QLineEdit(this), kEditName);
        new CDateTimeCtrl(this, kPickStart, true);
        add(new QPushButton(this), kSave);
        add(new QLabel(this), kChannelLabel);
        add(new QComboBox(this), kChannelCombo);
        add(new QLineEdit(this), kChannelRate);
        // Comes last because the buddy is looked up by id and the rate edit must already exist.
        spin->SetBuddy(static_cast<QLineEdit*>(GetDlgItem(this, kEditRate)));
    }

    // The base class runs first, before the root binder is used. The edit and the spin button are
    // two binders on the same kRate. Controls without a label pass 0 as the label id.
    BOOL OnInitDialog() override {
        CParamConfigBaseDlg::OnInitDialog();
        CParamDirBinder* root = GetRootBinder();
        rate.Bind(kRate, root, kLabelRate, CParamCtrlBinder::kEdit, kEditRate);
        spin.Bind(kRate, root, 0, CParamCtrlBinder::kSpin, kSpinRate);
        mode.Bind(kMode, root, kLabelMode, CParamCtrlBinder::kCombo, kComboMode, "ID_string_mode_key");
        onOff.Bind(kSwitch, root, 0, CParamCtrlBinder::kCheckBox, kCheckSwitch);
        server.Bind(kServer, root, 0, CParamCtrlBinder::kIpAddress, kIpServer);
        clock.Bind(kClock, root, 0, CParamCtrlBinder::kDateTime, kPickClock);
        outputs.Bind(kOutputs, root, 0, CParamCtrlBinder::kCheckList, kListOutputs);
        cells.Bind(kCells, root, 0, CParamCtrlBinder::kQuadGrid, kGridCells);
        name.Bind(kName, root, 0, CParamCtrlBinder::kEdit, kEditName);
        start.Bind(kStart, root, 0, CParamCtrlBinder::kDateTime, kPickStart);
        save.Init({kSave, ParamFuncButton::kSave, 0}, root);
        // channels stands for whichever channel the combo selects.
        channels.InitForKind(root, kParamDirChannel);
        channels.BindSelectorCombo(kChannelLabel, kChannelCombo);
        // Bound to channels and not to root, so the same id kRate means the selected channel's
        // rate: 7 for channel 0, 8 for channel 1.
        channelRate.Bind(kRate, &channels, 0, CParamCtrlBinder::kEdit, kChannelRate);
        return TRUE;
    }

    // The cast is unchecked: T must be the class created under that id in InitControls, or a base
    // of it.
    template <typename T> T* Control(int id) { return static_cast<T*>(GetDlgItem(this, id)); }

    CParamCtrlBinder rate, spin, mode, onOff, server, clock, outputs, cells, name, start, channelRate;
    CParamDirBinder channels;
    ParamFuncButton save;
};

// Holds the device, its cache and a page that is already shown but not loaded. The order of the
// members matters: the device keeps a pointer to the cache, so the cache is declared before it and
// destroyed after it.
class ParamBindingTest : public ThreadContextFixture {
protected:
    ParamBindingTest() {
        DeviceRecord record = MakeDeviceRecord(kDeviceNVR, "nvr", 2);
        // Two alarm outputs give the check list its two entries.
        record.info.alarmOutputCount = 2;
        device = std::make_unique<CTestDevice>(record, &cache);
        page.Create();
        page.Show();
        // Mode 1 makes a failed load visible as a message box; the test of failed loads also runs
        // with 0.
        SetSendMode(1);
    }
    // Also runs after a test that has destroyed the window itself, so DestroyWindow must bear a
    // second call.
    ~ParamBindingTest() override { page.DestroyWindow(); }

    // Channel 0 is the selection that later LoadFor calls in the tests are compared with.
    void Load() { page.LoadFor(device.get(), 0, 0); }

    CTestDeviceCache cache;
    std::unique_ptr<CTestDevice> device;
    CTestPage page;
    ScriptedMessageBoxes boxes;
};

TEST_F(ParamBindingTest, LoadShowsEveryKindEditable) {
    Load();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(page.Control<QLineEdit>(kEditRate)->text(), "40");
    // Three characters are enough for the upper bound 100.
    EXPECT_EQ(page.Control<QLineEdit>(kEditRate)->maxLength(), 3);
    int lo = -1, hi = -1;
    page.Control<CSpinButtonCtrl>(kSpinRate)->GetRange32(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    auto* combo = page.Control<QComboBox>(kComboMode);
    EXPECT_EQ(combo->count(), 3);
    // The device value 4 is found at index 2 of kModes.
    EXPECT_EQ(combo->currentText(), "night");
    EXPECT_EQ(page.Control<QLabel>(kLabelMode)->text(), "ID_string_mode_key");
    EXPECT_TRUE(page.Control<QCheckBox>(kCheckSwitch)->isChecked());
    EXPECT_EQ(page.Control<QLineEdit>(kIpServer)->text(), "10.0.0.2");
    EXPECT_EQ(page.Control<CDateTimeCtrl>(kPickClock)->GetTime().m_dt, 40000.5);
    const COleDateTime startTime = page.Control<CDateTimeCtrl>(kPickStart)->GetTime();
    // The parameter carries a time only, yet the control returns a full date whose year is
    // expected to be 2009.
    EXPECT_EQ(startTime.GetYear(), 2009);
    EXPECT_EQ(startTime.GetHour(), 8);
    EXPECT_EQ(startTime.GetMinute(), 30);
    EXPECT_EQ(startTime.GetSecond(), 5);
    auto* list = page.Control<CCheckListBox>(kListOutputs);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->item(0)->text(), "ID_string_output_port1");
    EXPECT_EQ(list->item(1)->text(), "ID_string_output_port2");
    EXPECT_EQ(list->GetCheck(0), 0);
    EXPECT_EQ(list->GetCheck(1), 1);
    auto* grid = page.Control<CQuadGridCtrl>(kGridCells);
    // Group 2 stored 3 - i in cell i, so cell 0 holds 3 and cell 2 holds 1.
    EXPECT_EQ(grid->m_values[0].value, 3);
    EXPECT_EQ(grid->m_values[2].value, 1);
    EXPECT_EQ(grid->m_values[2].caption, "c1") << "parameter 78 names the channels";
    for (CParamCtrlBinder* b : {&page.rate, &page.spin, &page.mode, &page.onOff, &page.server, &page.clock,
                                &page.outputs, &page.cells, &page.name, &page.start}) {
        EXPECT_EQ(b->GetDisplayState(), CParamCtrlBinder::kStateEditable) << b->GetParamId();
        EXPECT_TRUE(b->GetControl()->isEnabled()) << b->GetParamId();
    }
    // The fixture set mode 1; a completed load leaves it at 2.
    EXPECT_EQ(GetSendMode(), 2);
    // The channel selector lists both channels and shows channel 0.
    auto* channels = page.Control<QComboBox>(kChannelCombo);
    EXPECT_EQ(channels->count(), 2);
    EXPECT_EQ(page.Control<QLineEdit>(kChannelRate)->text(), "7");
}

// A check list offers no more entries than the item's record can hold, whatever the device reports.
TEST_F(ParamBindingTest, CheckListsOfferOnlyWhatTheRecordHolds) {
    // Set before Load, because the limit has to be in place when the list is filled. The device
    // reports two outputs and the record holds one, so one entry remains.
    cache.GetRoot()->GetItems().at(kOutputs)->SetListValueCount(1);
    Load();
    auto* list = page.Control<CCheckListBox>(kListOutputs);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->item(0)->text(), "ID_string_output_port1");
}

// Runs one text, one combo and one check box through three states. Each case prepares a cache of
// its own, loads the page from it and compares the same set of properties.
TEST_F(ParamBindingTest, ReadOnlyDisabledAndUnsupportedLooks) {
    auto items = [](CTestDeviceCache& c) {
        return std::vector<CParamItem*>{c.GetRoot()->GetItems().at(kName).get(),
                                        c.GetRoot()->GetItems().at(kMode).get(),
                                        c.GetRoot()->GetItems().at(kSwitch).get()};
    };
    struct Case {
        const char* name;
        std::function<void(CTestDeviceCache&)> prepare;
        int state;
        bool editEnabled, editReadOnly, valueShown;
    };
    const Case cases[] = {
        {"read-only",
         [&](CTestDeviceCache& c) {
             for (CParamItem* i : items(c))
                 i->SetFlags(CParamItem::kReadOnly, 0);
         },
         CParamCtrlBinder::kStateReadOnly, true, true, true},
        {"disabled by a rule after the read",
         [&](CTestDeviceCache& c) {
             for (CParamItem* i : items(c)) {
                 // The read comes before the disabling, so the cache holds real values. That the
                 // controls stay empty is then due to the state and not to a missing value.
                 c.LoadParam(i);
                 i->SetEnabled(false);
             }
         },
         CParamCtrlBinder::kStateDisabled, false, false, false},
        {"unsupported",
         [](CTestDeviceCache& c) {
             // Groups 1 and 2 cover the three controls under test; groups 3 and 4 go on answering
             // as usual.
             c.getGroups[1] = c.getGroups[2] = [](ParamRequest*) { return kParamUnsupported; };
         },
         CParamCtrlBinder::kStateUnsupported, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache per case keeps the flags and group functions of one case out of the next.
        CTestDeviceCache fresh;
        c.prepare(fresh);
        CTestDevice other(MakeDeviceRecord(kDeviceNVR, "other", 1), &fresh);
        page.LoadFor(&other, 0, 0);
        EXPECT_TRUE(boxes.Boxes().empty()) << "unsupported groups are not load failures";
        auto* edit = page.Control<QLineEdit>(kEditName);
        auto* combo = page.Control<QComboBox>(kComboMode);
        auto* box = page.Control<QCheckBox>(kCheckSwitch);
        EXPECT_EQ(page.name.GetDisplayState(), c.state);
        EXPECT_EQ(page.mode.GetDisplayState(), c.state);
        EXPECT_EQ(page.onOff.GetDisplayState(), c.state);
        EXPECT_EQ(edit->isEnabled(), c.editEnabled);
        // Counts as read-only only while enabled, so the read-only property of a disabled edit
        // does not matter.
        EXPECT_EQ(edit->isReadOnly() && edit->isEnabled(), c.editReadOnly);
        EXPECT_FALSE(combo->isEnabled()) << "only an editable combo is enabled";
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(edit->text() == "cam", c.valueShown);
        // Index 2 is "night", the entry for the scripted value 4.
        EXPECT_EQ(combo->currentIndex() == 2, c.valueShown);
        EXPECT_EQ(box->isChecked(), c.valueShown);
        // Typing into a control that is not editable stores nothing.
        edit->setText("typed");
        // valueShown is true in the read-only case alone. There StoreValue still returns kStored;
        // the disabled and unsupported cases return kStoreNotEditable.
        EXPECT_EQ(page.name.StoreValue(),
                  c.valueShown ? CParamCtrlBinder::kStored : CParamCtrlBinder::kStoreNotEditable);
        // Detaches the page before fresh and other go out of scope at the end of the pass;
        // otherwise it would keep pointing to a destroyed device and cache.
        page.LoadFor(nullptr, 0, 0);
    }
}

// The first click saves without edits, the second with two. sets counts calls to write groups,
// while sent names the parameters written.
TEST_F(ParamBindingTest, SaveSendsOnlyChangesAndReportsOnce) {
    Load();
    Click(page.Control<QPushButton>(kSave));
    EXPECT_TRUE(cache.sets.empty()) << "nothing changed: no device access";
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "ID_string_set_para_success");

    page.Control<QLineEdit>(kEditRate)->setText("55");
    page.Control<QLineEdit>(kEditName)->setText("gate");
    Click(page.Control<QPushButton>(kSave));
    // Two parameters go out, but the count of boxes rises from one to two, so success is reported
    // per save and not per parameter.
    EXPECT_EQ(cache.sent, (std::vector<std::pair<int, int>>{{-1, kRate}, {-1, kName}}));
    EXPECT_EQ(cache.GetRoot()->GetItems().at(kRate)->GetIntValue(), 55);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// 150 lies above the range 0..100, "abc" is no number and the empty text has no value; each has to
// stop the save with exactly one box.
TEST_F(ParamBindingTest, OutOfRangeOrNonNumericInputIsRefusedWithTheRangeAndFocus) {
    Load();
    page.activateWindow();
    for (const char* text : {"150", "abc", ""}) {
        SCOPED_TRACE(text);
        const size_t before = boxes.Boxes().size();
        // A valid edit beside the bad one: it must not be sent either, so the check covers the
        // whole page before the first write.
        page.Control<QLineEdit>(kEditName)->setText("new");
        page.Control<QLineEdit>(kEditRate)->setText(text);
        Click(page.Control<QPushButton>(kSave));
        ASSERT_EQ(boxes.Boxes().size(), before + 1);
        EXPECT_EQ(boxes.Boxes().back().text, "ID_string_limit_numeric") << "the key's text is the format";
        EXPECT_TRUE(cache.sent.empty()) << "nothing is saved";
        EXPECT_EQ(cache.GetRoot()->GetItems().at(kRate)->GetIntValue(), 40);
    }
}

// Relies on Qt's signals: setChecked() and setCurrentIndex() do not emit clicked() or activated(),
// which stand for the user's action. The switch starts at 1, is unchecked by the program, and the
// first click therefore checks it again and stores 1; the second stores 0.
TEST_F(ParamBindingTest, UserClicksStoreAndShowingAValueDoesNot) {
    Load();
    CParamItem* item = page.onOff.GetItem();
    ASSERT_NE(item, nullptr);
    page.Control<QCheckBox>(kCheckSwitch)->setChecked(false);
    EXPECT_TRUE(item->GetIntValue() != 0) << "a value set by the program is not an edit";
    Click(page.Control<QCheckBox>(kCheckSwitch));
    EXPECT_EQ(item->GetIntValue(), 1) << "the click checked it again";
    Click(page.Control<QCheckBox>(kCheckSwitch));
    EXPECT_EQ(item->GetIntValue(), 0);
    EXPECT_TRUE(item->IsDirty());

    auto* combo = page.Control<QComboBox>(kComboMode);
    combo->setCurrentIndex(1);
    EXPECT_EQ(page.mode.GetItem()->GetUIntValue(), 4u);
    // setCurrentIndex alone left the item at 4. Emitting activated stands in for the user's
    // choice, and index 1 stores the value 1.
    Q_EMIT combo->activated(1);
    EXPECT_EQ(page.mode.GetItem()->GetUIntValue(), 1u);
}

// Edits channel 0, moves the selector, edits channel 1 and saves once. The switch has to store the
// 70 before the edit is refilled with 8, or the first edit would be lost.
TEST_F(ParamBindingTest, SelectorChangeKeepsTheEditOfTheFirstChannelForOneSave) {
    Load();
    page.Control<QLineEdit>(kChannelRate)->setText("70");
    auto* channels = page.Control<QComboBox>(kChannelCombo);
    channels->setCurrentIndex(1);
    // Both calls are needed: the first moves the combo, the second reports it as a user's choice.
    Q_EMIT channels->activated(1);
    EXPECT_EQ(page.Control<QLineEdit>(kChannelRate)->text(), "8");
    page.Control<QLineEdit>(kChannelRate)->setText("80");
    Click(page.Control<QPushButton>(kSave));
    EXPECT_EQ(cache.sent, (std::vector<std::pair<int, int>>{{0, kRate}, {1, kRate}}));
    // Read from the device's cache and not from the page, so it proves that the edit made before
    // the switch was saved.
    EXPECT_EQ(cache.FindSubDir(3, nullptr, 0)->GetItems().at(kRate)->GetIntValue(), 70);

    // Another channel of the same device only moves the selector, and reads nothing again.
    const size_t reads = cache.gets.size();
    // The last load also asked for channel 0, so this request changes nothing, even though the
    // user has since moved the selector to channel 1.
    page.LoadFor(device.get(), 0, 1);
    EXPECT_EQ(channels->currentIndex(), 1) << "the same selection: nothing to do";
    page.LoadFor(device.get(), 1, 1);
    EXPECT_EQ(channels->currentIndex(), 1);
    EXPECT_EQ(page.Control<QLineEdit>(kChannelRate)->text(), "80");
    // Channel 1 was requested just before, so this is a new selection: the combo moves back and
    // the saved 70 appears.
    page.LoadFor(device.get(), 0, 1);
    EXPECT_EQ(channels->currentIndex(), 0);
    EXPECT_EQ(page.Control<QLineEdit>(kChannelRate)->text(), "70");
    EXPECT_EQ(cache.gets.size(), reads);
}

// Fails group 2 in both send modes. Reset and Show come before each load, so both passes start
// from a page without a selection.
TEST_F(ParamBindingTest, AFailedLoadClearsTheDialogOnlyWithANonZeroSendMode) {
    for (int sendMode : {1, 0}) {
        SCOPED_TRACE(sendMode);
        cache.fail2 = kParamFailed;
        SetSendMode(sendMode);
        const size_t before = boxes.Boxes().size();
        page.Reset();
        page.Show();
        Load();
        if (sendMode != 0) {
            ASSERT_EQ(boxes.Boxes().size(), before + 1);
            // Only the start is compared, as more text follows the line break.
            EXPECT_TRUE(boxes.Boxes().back().text.startsWith("ID_string_get_para_failed\r\n"));
            // The rate belongs to group 1, which did not fail; one failed group blanks the
            // controls of the others too.
            EXPECT_EQ(page.rate.GetDisplayState(), CParamCtrlBinder::kStateBlank);
            EXPECT_TRUE(page.Control<QLineEdit>(kEditRate)->text().isEmpty());
            EXPECT_TRUE(page.Control<QComboBox>(kChannelCombo)->isEnabled()) << "the selectors stay usable";
        } else {
            EXPECT_EQ(boxes.Boxes().size(), before);
            EXPECT_EQ(page.Control<QLineEdit>(kEditRate)->text(), "40");
            // The channel rate comes from group 4, so it shows 7 only if loading continued past
            // the failed group.
            EXPECT_EQ(page.Control<QLineEdit>(kChannelRate)->text(), "7") << "the traversal went on";
        }
        // Drops the device, so the next pass loads it anew.
        page.LoadFor(nullptr, 0, 0);
    }
}

TEST_F(ParamBindingTest, ARuleChangeRefreshesTheBoundControls) {
    CParamItem* master = cache.GetRoot()->GetItems().at(kSwitch).get();
    CParamItem* server = cache.GetRoot()->GetItems().at(kServer).get();
    // With 0 as the last argument the address is disabled while the switch is 0. The switch starts
    // at 1, so the address starts editable, the first click disables it and the second enables it
    // again.
    cache.LinkParams(master, server, 0);
    Load();
    EXPECT_EQ(page.server.GetDisplayState(), CParamCtrlBinder::kStateEditable);
    Click(page.Control<QCheckBox>(kCheckSwitch));
    EXPECT_EQ(page.server.GetDisplayState(), CParamCtrlBinder::kStateDisabled);
    EXPECT_FALSE(page.Control<QLineEdit>(kIpServer)->isEnabled());
    Click(page.Control<QCheckBox>(kCheckSwitch));
    EXPECT_EQ(page.server.GetDisplayState(), CParamCtrlBinder::kStateEditable);
    // The address is shown again after the control was disabled, so the refresh refills it from
    // the item.
    EXPECT_EQ(page.Control<QLineEdit>(kIpServer)->text(), "10.0.0.2");
}

TEST_F(ParamBindingTest, PageSwitchDropsUnsavedEdits) {
    Load();
    page.Control<QLineEdit>(kEditRate)->setText("66");
    // Stores the edit in the page's item without saving it; the device's item keeps 40.
    page.StoreControlValues(page.GetRootBinder(), false);
    EXPECT_EQ(page.rate.GetItem()->GetIntValue(), 66);
    page.Hide();
    page.Reset();
    page.Show();
    // Counted before the second load, so any further group read would change the number.
    const size_t reads = cache.gets.size();
    Load();
    EXPECT_EQ(page.Control<QLineEdit>(kEditRate)->text(), "40");
    EXPECT_EQ(cache.gets.size(), reads) << "reloaded from the device cache";
}

TEST_F(ParamBindingTest, DestroyingTheDialogRemovesItsContainer) {
    Load();
    // Kept because the test needs the handle of a window that no longer exists: a late message for
    // it must be answered with 0.
    const HWND hwnd = page.GetSafeHwnd();
    ASSERT_NE(hwnd, 0u);
    page.DestroyWindow();
    EXPECT_EQ(page.GetDialogWindow(), nullptr);
    EXPECT_EQ(BinderContainerWndProc(hwnd, WM_COMMAND, 0, 0), 0);
    // The page's view must also let go of the device's cache, which may be destroyed before the
    // page.
    EXPECT_EQ(page.GetViewCache()->GetUpstreamCache(), nullptr);
}

} // namespace

namespace {

// Shares the unnamed namespace above, so these names must differ from those of the first page.
// Both tabs use kEditHost; there is no clash because each tab looks the id up among its own
// controls.
enum : int { kHost = 70, kWifiOn = 27, kEditHost = 5001, kSheetId = 5002, kSaveAll = 5003 };

// A tab page showing one network interface's host name.
class CNetworkTab : public CParamDirPage {
public:
    // The index selects the network directory: tab 0 shows host0 and tab 1 shows host1.
    explicit CNetworkTab(int index) : CParamDirPage(901) { SetPageIndex(index); }
    void InitControls() override { SetDlgCtrlID(new QLineEdit(this), kEditHost); }
    BOOL OnInitDialog() override {
        CParamDirPage::OnInitDialog();
        // Bound to the tab's own binder, so the sheet can link or unlink this tab without touching
        // the other.
        host.Bind(kHost, GetOwnBinder(), 0, CParamCtrlBinder::kEdit, kEditHost);
        return TRUE;
    }
    QLineEdit* Edit() { return static_cast<QLineEdit*>(GetDlgItem(this, kEditHost)); }
    CParamCtrlBinder host;
};

// A page whose only content is a sheet with two tabs and a save button for all of it.
class CSheetPage : public CParamConfigBaseDlg {
public:
    CSheetPage() : CParamConfigBaseDlg(902) {}
    void InitControls() override {
        sheet = new CParamDirSheet(this);
        SetDlgCtrlID(sheet, kSheetId);
        sheet->resize(300, 200);
        SetDlgCtrlID(new QPushButton(this), kSaveAll);
    }
    BOOL OnInitDialog() override {
        CParamConfigBaseDlg::OnInitDialog();
        // The sheet exists by now because InitControls created it. It gets its binder before the
        // tabs are added, and the tabs start hidden until a load decides which one to show.
        sheet->InitBinder(GetRootBinder(), kParamDirNetwork);
        for (CNetworkTab* tab : {&ethernet, &wifi}) {
            tab->CreateInSheet(sheet);
            sheet->AddPage(tab);
            tab->HidePage();
        }
        // Save works on the root binder, so it reaches a tab only while that tab's binder is
        // linked.
        save.Init({kSaveAll, ParamFuncButton::kSave, 0}, GetRootBinder());
        return TRUE;
    }
    // Null until InitControls runs; after that the sheet belongs to the page as a Qt child.
    CParamDirSheet* sheet = nullptr;
    CNetworkTab ethernet{0};
    CNetworkTab wifi{1};
    ParamFuncButton save;
};

// A device with an Ethernet and a Wi-Fi directory, where the second depends on a switch in the
// root.
class ParamSheetTest : public ThreadContextFixture {
protected:
    ParamSheetTest() {
        CParamDir* root = cache.GetRoot();
        root->AddPlainItem(kWifiOn)->SetGroups(1, 1);
        for (int i : {0, 1}) {
            CParamDir* net =
                root->AddChild(kParamDirNetwork, i, i == 0 ? "ID_string_ethernet" : "ID_string_wifi");
            net->AddTextItem(kHost, 32)->SetGroups(2, 2);
        }
        // Has to follow the creation of both the directory and the switch item, since it connects
        // the two.
        root->FindChild(kParamDirNetwork, 1)->SetAvailabilityItem(root->GetItems().at(kWifiOn).get());
        cache.getGroups[1] = [this](ParamRequest* r) {
            // Reads wifiOn at each call, so a test can change the device's answer; the new value
            // is seen once the cached one has been invalidated.
            FindGroupItem(kWifiOn, r)->StoreIntValue(wifiOn);
            return 0;
        };
        cache.getGroups[2] = [](ParamRequest* r) {
            FindGroupItem(kHost, r)->StoreText(QString("host%1").arg(r->dir->GetIndex()));
            return 0;
        };
        cache.setGroups[2] = [this](ParamRequest* r) {
            // Logs the directory index, which tells the two host names apart as they share one id.
            sent.push_back(r->dir->GetIndex());
            FindValidGroupItem(kHost, r);
            return 0;
        };
        device = std::make_unique<CTestDevice>(MakeDeviceRecord(kDeviceIPCamera, "cam", 1), &cache);
        page.Create();
        page.Show();
        SetSendMode(1);
    }
    ~ParamSheetTest() override { page.DestroyWindow(); }

    int wifiOn = 1;
    std::vector<int> sent;
    CLambdaParamCache cache;
    std::unique_ptr<CTestDevice> device;
    CSheetPage page;
    ScriptedMessageBoxes boxes;
};

// Follows one page through its first load, a tab change, a save and a reload without Wi-Fi.
TEST_F(ParamSheetTest, TabsFollowAvailabilityAndOnlyTheShownPageIsLinked) {
    page.LoadFor(device.get(), 0, 0);
    QTabBar* tabs = page.sheet->GetTabBar();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "ID_string_wifi");
    EXPECT_EQ(page.sheet->GetActivePage(), &page.ethernet);
    EXPECT_EQ(page.ethernet.Edit()->text(), "host0");
    EXPECT_TRUE(page.ethernet.GetOwnBinder()->IsLinked());
    EXPECT_FALSE(page.wifi.GetOwnBinder()->IsLinked());

    // The user picks the Wi-Fi tab: that page is loaded and becomes the linked one.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(page.sheet->GetActivePage(), &page.wifi);
    EXPECT_EQ(page.wifi.Edit()->text(), "host1");
    EXPECT_FALSE(page.ethernet.GetOwnBinder()->IsLinked());

    // An edit on the hidden Ethernet page is not stored by Save; the shown page's is.
    page.ethernet.Edit()->setText("edited0");
    page.wifi.Edit()->setText("edited1");
    // Both edits were changed, but only the index of the shown Wi-Fi tab is logged.
    Click(page.save.button);
    EXPECT_EQ(sent, std::vector<int>{1});

    // Wi-Fi switched off: no tab for it after the next load.
    page.Hide();
    page.Reset();
    // Without this the cached switch value 1 would still be valid, the device would not be asked
    // again and the Wi-Fi tab would stay.
    cache.GetRoot()->InvalidateParams(false);
    wifiOn = 0;
    page.Show();
    page.LoadFor(device.get(), 0, 0);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "ID_string_ethernet");
    // Wi-Fi was the active tab before, so the sheet has to move to one that is left.
    EXPECT_EQ(page.sheet->GetActivePage(), &page.ethernet);
}

} // namespace

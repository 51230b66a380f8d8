// The alarm and snapshot pages against a simulated camera.
#include "setup/ipc/ipc_page_fixture.h"

#include "params/param_func_button.h"
#include "platform/corvia/corvia.h"
#include "setup/ipc/ipc_alarm_para_dlg.h"
#include "setup/ipc/snap_config_dlg.h"
#include "ui/controls/spin_button_ctrl.h"

#include <QtGui/QFontMetrics>

#include <tuple>
#include <utility>
#include <vector>

namespace {

using IpcAlarmPageTest = IpcPageTest<CIPCAlarmParaDlg>;
using IpcSnapPageTest = IpcPageTest<CSnapConfigDlg>;

// Rebinding is proved by identity: item and directory pointers are taken before a selector moves
// and compared with those the bindings hold afterwards, so two sources with equal values cannot
// pass for one another.
TEST_F(IpcAlarmPageTest, SelectorsRebindTheirControlsAndButtonsFollowTheSource) {
    ASSERT_TRUE(Load(Camera("new", 2, 2)));
    auto* inputs = Control<QComboBox>(page.get(), CIPCAlarmParaDlg::IDC_COMBO_INPUT);
    // Fatal on purpose: entries 0 and 1 are the alarm inputs and entry 2 is motion detection, and
    // the test later selects index 2 to reach the motion source.
    ASSERT_EQ(inputs->count(), 3) << "two inputs and motion detection";
    QWidget* schedule = Control(page.get(), CIPCAlarmParaDlg::IDC_BTN_SCHEDULE);
    QWidget* linkage = Control(page.get(), CIPCAlarmParaDlg::IDC_BTN_LINKAGE);
    QWidget* region = Control(page.get(), CIPCAlarmParaDlg::IDC_BTN_REGION);
    auto* mode = Control<QComboBox>(page.get(), 1496);

    // An alarm input: no region; the schedule only in schedule mode 2.
    SetChecked(1159, true);
    EXPECT_TRUE(linkage->isEnabled());
    EXPECT_FALSE(region->isEnabled());
    // Walks every mode the combo offers. The expectation uses the item's value after the choice,
    // not the index, so it holds even where a mode's row and its value differ.
    for (int index = 0; index < mode->count(); ++index) {
        Choose(page.get(), 1496, index);
        EXPECT_EQ(schedule->isEnabled(), page->FindBinding(1496)->GetItem()->GetUIntValue() == 2) << index;
    }
    // Whichever mode the loop ended on, switching the input off must disable both buttons.
    SetChecked(1159, false);
    EXPECT_FALSE(schedule->isEnabled());
    EXPECT_FALSE(linkage->isEnabled());

    // The motion source: the sensitivity and the region are its own.
    CParamDir* input = page->FindBinding(1572)->GetItem()->GetDir();
    // The input's directory has to be read before this choice, because control 1572 has no item
    // once the motion source is selected and there would be nothing to ask for a directory.
    Choose(page.get(), CIPCAlarmParaDlg::IDC_COMBO_INPUT, 2);
    EXPECT_NE(page->FindBinding(1159)->GetItem()->GetDir(), input);
    EXPECT_EQ(page->FindBinding(1572)->GetItem(), nullptr) << "a motion source has no remark";
    SetChecked(1159, true);
    // Fatal because the next line only makes sense if the sensitivity control is bound: an unbound
    // 1297 would show nothing about the motion source.
    ASSERT_NE(page->FindBinding(1297)->GetItem(), nullptr);
    EXPECT_TRUE(Control(page.get(), 1297)->isEnabled());
    EXPECT_TRUE(region->isEnabled()) << "the motion source has the region";

    // The output selector moves only the three output controls.
    CParamItem* outputOn = page->FindBinding(1182)->GetItem();
    // Read while the motion source is selected, so it is the motion switch's item. If it is still
    // bound after the output changes, the output selector has left the source side alone.
    CParamItem* motionOn = page->FindBinding(1159)->GetItem();
    Choose(page.get(), CIPCAlarmParaDlg::IDC_COMBO_OUTPUT, 1);
    EXPECT_NE(page->FindBinding(1182)->GetItem(), outputOn);
    EXPECT_EQ(page->FindBinding(1159)->GetItem(), motionOn);

    // The PTZ address: edit and spin on one item.
    EXPECT_EQ(page->FindBinding(1682)->GetItem(), page->FindBinding(2150)->GetItem());
    // Covers the whole test: none of the selections and switches above may raise a message box.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Changes a value for the source, the output and the port, saves once and then looks at what the
// simulated camera stored for each of the three.
TEST_F(IpcAlarmPageTest, SaveSendsTheSourceOutputAndPortRecords) {
    ASSERT_TRUE(Load(Camera()));
    SetChecked(1159, true);
    SetChecked(1182, true);
    auto* outputTime = Control<QComboBox>(page.get(), 1494);
    // Picks an entry that is not the current one, so the choice is a real change: from 1 it goes
    // to 2, from anything else to 1.
    Choose(page.get(), 1494, outputTime->currentIndex() == 1 ? 2 : 1);
    Control<QLineEdit>(page.get(), 1573)->setText("9");  // filter time of input 0
    Control<QLineEdit>(page.get(), 1682)->setText("32"); // PTZ address
    Click(page.get(), CIPCAlarmParaDlg::IDC_BTN_SAVE);
    // One box for the whole save, not one per record. The assertion is fatal so that Boxes()[0]
    // below exists.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_set_para_success"));
    const std::vector<uint8_t> ptz = Stored(CMD_GET_PTZ_CONFIG);
    ASSERT_GE(ptz.size(), 32u);
    // The address typed as the text "32" has to arrive as the single byte 32 at offset 28, not as
    // the characters '3' and '2'.
    EXPECT_EQ(ptz[28], 32);
    // For the input and output records the check is that something was stored; their bytes are not
    // compared here.
    EXPECT_FALSE(Stored(SimRecord(corvia::RecordFunction::InputAlarm)).empty());
    EXPECT_FALSE(Stored(SimRecord(corvia::RecordFunction::AlarmOutput)).empty());
}

// A successful clear is silent, so the first click is checked through the simulator's action list
// and only the second, forced to fail, through a message box.
TEST_F(IpcAlarmPageTest, ClearAlarmReportsOnlyAFailure) {
    ASSERT_TRUE(Load(Camera()));
    QWidget* clear = Control(page.get(), CIPCAlarmParaDlg::IDC_BTN_CLEAR_ALARM);
    EXPECT_EQ(GetWindowText(clear), AppText("ID_string_clear_alarm"));
    EXPECT_TRUE(clear->isEnabled());
    Click(page.get(), CIPCAlarmParaDlg::IDC_BTN_CLEAR_ALARM);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    bool cleared = false;
    // Searches the whole list rather than its last entry, so other actions recorded before or
    // after the clear do not matter.
    for (const auto& [command, data] : m_sim->Store().Actions())
        cleared = cleared || command == CMD_CLEAR_ALARM;
    EXPECT_TRUE(cleared);
    // Injected only after the successful click. From here the command returns -7, and that number
    // has to appear in the message text.
    m_sim->InjectResult(corvia::MsgType::SetState, CMD_CLEAR_ALARM, -7);
    Click(page.get(), CIPCAlarmParaDlg::IDC_BTN_CLEAR_ALARM);
    // Exactly one box after two clicks: the failed one added it, the successful one added none.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_operate_failed") +
                                           "\r\n CORVIA_SetStateInfo(CMD_CLEAR_ALARM) return code: -7");
}

TEST_F(IpcSnapPageTest, TriggersEnableTheirFieldsAndRangesAreCheckedOnSave) {
    ASSERT_TRUE(Load(Camera()));
    // Control ids of one trigger: its switch and the two edits that the switch governs.
    struct Trigger {
        int on, interval, count;
    };
    const Trigger triggers[] = {
        {2472, 2478, 2482}, {2485, 2484, 2487}, {2473, 2471, 2480}, {2474, 2476, 2475}, {2488, 2490, 2489}};
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.on);
        // Off and on are both set explicitly, so the result does not depend on which triggers the
        // camera reports as active.
        SetChecked(t.on, false);
        EXPECT_FALSE(Control(page.get(), t.interval)->isEnabled());
        EXPECT_TRUE(Control<QLineEdit>(page.get(), t.interval)->text().isEmpty()) << "cleared";
        EXPECT_FALSE(Control(page.get(), t.count)->isEnabled());
        SetChecked(t.on, true);
        EXPECT_TRUE(Control(page.get(), t.interval)->isEnabled());
        auto* count = Control<QLineEdit>(page.get(), t.count);
        // The fixed-time count is read-only: shown, not editable.
        EXPECT_EQ(count->isReadOnly(), t.count == 2482);
        EXPECT_TRUE(count->isEnabled());
    }
    struct Case {
        int control;
        const char* text;
    };
    // Each text lies just outside a limit: the interval refuses 0 and 65536, one more than 16 bits
    // can hold, and the count refuses 256, one more than a byte can hold.
    const Case refused[] = {{2478, "0"}, {2478, "65536"}, {2487, "256"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        // Boxes pile up over the loop, so each case counts from its own starting point and demands
        // exactly one more.
        const size_t before = m_boxes.Boxes().size();
        Control<QLineEdit>(page.get(), c.control)->setText(c.text);
        Click(page.get(), CSnapConfigDlg::IDC_BTN_SAVE);
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1);
        // Only the first 12 characters are compared, which leaves the rest of the message free to
        // differ from the plain string.
        EXPECT_EQ(m_boxes.Boxes().back().text.left(12), AppText("ID_string_limit_numeric").left(12));
        // A refused save must send nothing. This can be checked by emptiness only while no save
        // has succeeded yet, so the accepted save has to stay after the loop.
        EXPECT_TRUE(Stored(NET_MSG_GET_SNAP_CONFIG_REQ).empty());
        // Puts a valid value back. Otherwise the "65536" left in 2478 would still be refused in
        // the 2487 case, and that case would pass without its own limit being tested.
        Control<QLineEdit>(page.get(), c.control)->setText("10");
    }
    Control<QLineEdit>(page.get(), 2478)->setText("65535");
    Click(page.get(), CSnapConfigDlg::IDC_BTN_SAVE);
    EXPECT_EQ(m_boxes.Boxes().back().text, AppText("ID_string_set_para_success"));
    const std::vector<uint8_t> record = Stored(NET_MSG_GET_SNAP_CONFIG_REQ);
    ASSERT_GE(record.size(), 8u);
    // The interval is stored low byte first at offsets 4 and 5: 255 | 255 << 8 = 255 + 65280 =
    // 65535.
    EXPECT_EQ(record[4] | record[5] << 8, 65535);
}

// Every text of the page follows each switch of the language, both ways, whichever language the page
// was made in: the group titles, the switches and labels its bindings name, and the buttons.
TEST_F(IpcSnapPageTest, ItsTextsFollowEveryLanguageSwitch) {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const int english = manager.GetCurrentLanguage();
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0);
    ASSERT_TRUE(Load(Camera()));
    std::vector<std::pair<int, QString>> keyed = {
        {2491, "ID_string_fixed_time"},  {2494, "ID_string_manual"},
        {2492, "ID_string_io_trigger"},  {1290, "ID_string_motion_trigger"},
        {2493, "ID_string_io_motion_trigger"},
        {2477, "ID_string_snap_interval"}, {2481, "ID_string_snappic_num"},
        {2284, "ID_string_refresh"}};
    for (const int on : {2472, 2485, 2473, 2474, 2488})
        keyed.emplace_back(on, "ID_string_enable");
    // Control -> the text it should show now.
    const auto expected = [&] {
        // Built anew on every call from the language in force at that moment, so calling it before
        // and after SetLanguage gives two different lists in the same order.
        std::vector<std::pair<int, QString>> texts;
        for (const auto& [id, key] : keyed)
            texts.emplace_back(id, manager.GetString(key));
        // The Save button's text comes from the function button name table, not from a string key,
        // so it cannot be an entry of keyed.
        texts.emplace_back(CSnapConfigDlg::IDC_BTN_SAVE,
                           manager.LookupName(manager.FunctionButtonNames, ParamFuncButton::kSave));
        return texts;
    };
    const auto expectCurrentLanguage = [&](QWidget* shown) {
        for (const auto& [id, text] : expected())
            EXPECT_EQ(GetWindowText(Control(shown, id)).toStdString(), text.toStdString()) << id;
    };
    const auto englishTexts = expected();
    ASSERT_TRUE(manager.SetLanguage(chinese));
    const auto chineseTexts = expected();
    // Both lists have the same order, so index i is the same control in each. A text equal in both
    // languages could not reveal a missed switch.
    for (size_t i = 0; i < englishTexts.size(); ++i)
        ASSERT_NE(englishTexts[i].second, chineseTexts[i].second)
            << englishTexts[i].first << ": the two languages must differ for the check to mean anything";
    ASSERT_TRUE(manager.SetLanguage(english));

    // Made in English and loaded from the camera; then one made in Chinese.
    CSnapConfigDlg madeInChinese;
    // Each tuple holds a page, the language it is made in and the other one. The fixture's page
    // already exists; the second gets its window inside the loop.
    for (const auto& [made, first, second] : {std::tuple{static_cast<QWidget*>(page.get()), english, chinese},
                                              std::tuple{static_cast<QWidget*>(&madeInChinese), chinese, english}}) {
        SCOPED_TRACE(first == english ? "made in English" : "made in Chinese");
        ASSERT_TRUE(manager.SetLanguage(first));
        // Create() has to follow SetLanguage(first), since the object itself was constructed while
        // English was in force.
        if (made == &madeInChinese)
            madeInChinese.Create();
        expectCurrentLanguage(made);
        // Away, back and away again, so a page that follows only its first switch, or only one
        // direction, fails.
        for (const int language : {second, first, second}) {
            ASSERT_TRUE(manager.SetLanguage(language));
            expectCurrentLanguage(made);
        }
    }
    madeInChinese.DestroyWindow();
    // The language belongs to the shared manager, not to the page, so it would otherwise stay
    // Chinese for whatever runs next.
    manager.SetLanguage(english);
}

// Each trigger's group box holds its row (switch, labels, fields and unit) below its title, in both
// languages and whatever size the sheet gives the page.
TEST_F(IpcSnapPageTest, GroupBoxesHoldTheirRowsAtEverySize) {
    ASSERT_TRUE(Load(Camera()));
    struct Group {
        int caption;
        std::vector<int> rows;
    };
    const Group groups[] = {{2491, {2472, 2477, 2478, 2495, 2481, 2482}},
                            {2494, {2485, 2483, 2484, 2496, 2486, 2487}},
                            {2492, {2473, 2426, 2471, 2497, 2479, 2480}},
                            {1290, {2474, 2429, 2476, 2498, 2428, 2475}},
                            {2493, {2488, 2431, 2490, 2499, 2430, 2489}}};
    ForEachPictureLanguage([&](const QString& language) {
        // Five groups of six controls are checked at four sizes, which makes 120 checks per
        // language.
        for (QSize size : {QSize(610, 370), QSize(800, 600), QSize(1300, 900), QSize(1900, 1000)}) {
            page->resize(size);
            for (const Group& g : groups) {
                QWidget* caption = Control(page.get(), g.caption);
                // The frame starts below the title line.
                QRect frame = caption->geometry();
                // setTop moves only the upper edge and keeps the bottom. With a 14 pixel font a
                // box from 100 to 179 becomes a frame from 116 to 179, so a control overlapping
                // the title fails.
                frame.setTop(frame.top() + QFontMetrics(caption->font()).height() + 2);
                for (int id : g.rows)
                    EXPECT_TRUE(frame.contains(Control(page.get(), id)->geometry()))
                        << language.toStdString() << " " << g.caption << " " << id << " at " << size.width()
                        << "x" << size.height();
            }
        }
    });
    // The loop ends at 1900x1000, so the size is set again for the picture.
    page->resize(1300, 900);
    SavePicturesWhenAsked(*page, QStringLiteral("ipc_snap_page"));
}

} // namespace

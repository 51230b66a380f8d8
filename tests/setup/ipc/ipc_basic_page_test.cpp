// The basic page of the IP camera sheet against a simulated camera: what a Save sends, the OSD
// keystroke limit, the NTP and manual time switch, the clock sync and the day/night readout.
#include "setup/ipc/ipc_page_fixture.h"

#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "setup/ipc/ipc_basic_para_dlg.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace {

using corvia::RecordFunction;

// Fixes the page type and adds two helpers: one finds the combo row of an enum value, the other
// types into an edit through real key events, because setText would not pass through the page's
// keystroke limit.
class IpcBasicPageTest : public IpcPageTest<CIPCBasicParaDlg> {
protected:
    // Hides the base class's Load, so the call inside has to be qualified to reach it.
    bool Load(const char* profile = "new") { return IpcPageTest::Load(Camera(profile)); }
    // The combo index of an enum value of the control's item.
    int IndexOf(int control, unsigned wanted) {
        // Walks the entries until the view cache has no more and returns the position of the
        // match, or -1 if the value is not offered. It relies on the combo listing its entries in
        // the same order, and the control must have an item.
        CParamItem* item = page->FindBinding(control)->GetItem();
        unsigned value = 0;
        QString text;
        for (int i = 0; page->GetViewCache()->GetEnumEntryText(item, i, &value, &text); ++i)
            if (value == wanted)
                return i;
        return -1;
    }
    void Type(int control, const QString& text) {
        QWidget* edit = Control(page.get(), control);
        for (QChar c : text) {
            // A '\b' in the text becomes a Backspace key press; any other character travels as the
            // event's text with an unknown key code. sendEvent delivers at once, so the edit is up
            // to date after each character. A disabled edit ignores the keys.
            QKeyEvent press(QEvent::KeyPress, c == QChar('\b') ? Qt::Key_Backspace : Qt::Key_unknown,
                            Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
};

// One control per parameter group changed as a user would, one Save: each group's record on the
// camera holds the new value where its layout puts it.
TEST_F(IpcBasicPageTest, SaveSendsEveryChangedGroup) {
    ASSERT_TRUE(Load());
    // A box left over from loading would upset the count and the Boxes()[0] check after the save.
    // The streamed message is evaluated only on failure, so an empty list is never indexed.
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes()[0].text.toStdString();
    // The NTP controls are enabled with NTP on, the overlay text's with the overlay shown.
    for (int id : {1159, int(CIPCBasicParaDlg::IDC_RADIO_NTP)})
        if (!Control<QAbstractButton>(page.get(), id)->isChecked())
            Click(page.get(), id);
    struct Case {
        int control;
        const char* text; // an edit's text, or null for a combo's enum value or a check box
        unsigned value;
        int command;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // The bytes are written out by hand so they do not depend on the code that packs them. Numbers
    // go low byte first, as with "200" stored as {200, 0}; "Door" includes its closing zero, while
    // "Gate cam" is checked by its first five characters.
    const Case cases[] = {
        {1080, "Gate cam", 0, SimRecord(RecordFunction::DeviceID), 0, {'G', 'a', 't', 'e', ' '}},
        {2453, "30", 0, CMD_GET_IPC_NTP_CONFIG, 4, {30, 0, 0, 0}},
        {1121, "Door", 0, SimRecord(RecordFunction::OSD), 8, {'D', 'o', 'o', 'r', 0}},
        {2503, "20", 0, NET_MSG_GET_OVERLAYOSD_CONFIG_REQ, 16, {20, 0}},
        {2411, "10", 0, SimRecord(RecordFunction::DayNightMode), 10, {10, 0}},
        {2210, "30", 0, SimRecord(RecordFunction::DeNoise), 2, {30, 0}},
        {2211, "200", 0, NET_MSG_GET_EXPOSURE_LEVEL_REQ, 0, {200, 0}},
        {1588, "15", 0, SimRecord(RecordFunction::StreamControl), 3, {15}},
        {1589, "30", 0, SimRecord(RecordFunction::IFrameInterval), 1, {30}},
        {1799, nullptr, 4, SimRecord(RecordFunction::AWB), 0, {4}},
        {1798, nullptr, 2, NET_MSG_GET_METER_MODE_REQ, 0, {2}},
        {1668, nullptr, 1, SimRecord(RecordFunction::WDR), 0, {1, 0, 0, 0}},
        {1212, nullptr, 1, NET_MSG_GET_BACKLIGHT_COMP_REQ, 0, {1}},
    };
    // All 13 controls are changed before the single save. Each must be enabled and hold something
    // else beforehand, or finding the expected bytes later would prove nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QWidget* control = Control(page.get(), c.control);
        ASSERT_TRUE(control->isEnabled());
        // The table decides the kind of control: a text means an edit, otherwise the cast tells a
        // check box from a combo, for which it yields null. A text given for a control that is not
        // a line edit would make the static_cast invalid.
        if (c.text) {
            auto* edit = static_cast<QLineEdit*>(control);
            ASSERT_NE(edit->text(), c.text) << "the camera already holds the value";
            edit->setText(c.text);
        } else if (auto* box = qobject_cast<QAbstractButton*>(control)) {
            ASSERT_NE(box->isChecked(), c.value != 0);
            box->click();
        } else {
            // The table holds enum values, not rows, so the value is translated first; -1 means
            // the combo does not offer it.
            const int index = IndexOf(c.control, c.value);
            ASSERT_GE(index, 0);
            ASSERT_NE(static_cast<QComboBox*>(control)->currentIndex(), index);
            Choose(page.get(), c.control, index);
        }
    }
    Click(page.get(), CIPCBasicParaDlg::IDC_BTN_SAVE);
    // One save reports once, however many groups it sent.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_set_para_success"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const std::vector<uint8_t> record = Stored(c.command);
        // Keeps the slice below inside the record: the case for 2411, for example, needs 10 + 2 =
        // 12 bytes.
        ASSERT_GE(record.size(), c.offset + c.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + long(c.offset),
                                       record.begin() + long(c.offset + c.bytes.size())),
                  c.bytes);
    }
}

// A plain letter weighs 1 and a CJK character 3. The name takes a weight of 15 and the text 115; a
// key that would exceed the limit is dropped whole and the text stays as it was.
TEST_F(IpcBasicPageTest, OsdTextsTakeKeysUpToTheirWeight) {
    ASSERT_TRUE(Load());
    // The OSD text takes input while it is shown; the NTP server while NTP is on.
    for (int id : {1159, int(CIPCBasicParaDlg::IDC_RADIO_NTP)})
        if (!Control<QAbstractButton>(page.get(), id)->isChecked())
            Click(page.get(), id);
    struct Case {
        const char* name;
        int control;
        QString typed;
        QString kept;
    };
    // Each character is a single QChar, so left(4) drops exactly one of them. All five weigh 15;
    // Backspace brings that to 12, and the "b" typed next makes 13.
    const QString cjk = QString::fromUtf16(u"\u5927\u95E8\u524D\u9662\u540E");
    // At the name's limit, 14 letters and a CJK character would make 17, so the last is refused.
    // For the text, 37 * 3 + 4 = 115 just fits, whereas 38 * 3 = 114 leaves room for the "a" only.
    const Case cases[] = {
        {"15 letters, the 16th dropped", CIPCBasicParaDlg::IDC_EDIT_OSD_NAME, QString(16, QChar('a')),
         QString(15, QChar('a'))},
        {"five CJK characters weigh 15", CIPCBasicParaDlg::IDC_EDIT_OSD_NAME, cjk + QStringLiteral("x"), cjk},
        {"Backspace at the limit", CIPCBasicParaDlg::IDC_EDIT_OSD_NAME, cjk + QStringLiteral("\bb"),
         cjk.left(4) + QStringLiteral("b")},
        {"14 letters then a CJK character", CIPCBasicParaDlg::IDC_EDIT_OSD_NAME,
         QString(14, QChar('a')) + cjk.left(1), QString(14, QChar('a'))},
        {"the OSD text: weight 115", CIPCBasicParaDlg::IDC_EDIT_OSD_TEXT,
         QString(37, cjk[0]) + QStringLiteral("abcd"), QString(37, cjk[0]) + QStringLiteral("abcd")},
        {"the OSD text: nothing past 115", CIPCBasicParaDlg::IDC_EDIT_OSD_TEXT,
         QString(38, cjk[0]) + QStringLiteral("abcd"), QString(38, cjk[0]) + QStringLiteral("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* edit = Control<QLineEdit>(page.get(), c.control);
        // Several cases share an edit, and what the previous one left would count towards the
        // weight.
        edit->clear();
        Type(c.control, c.typed);
        EXPECT_EQ(edit->text(), c.kept);
    }
    // Another edit is not weighed.
    auto* server = Control<QLineEdit>(page.get(), 1551);
    server->clear();
    // Twenty letters are more than the name edit would take, so a limit applied to this edit by
    // mistake would show.
    Type(1551, QString(20, QChar('n')));
    EXPECT_EQ(server->text().size(), 20);
}

TEST_F(IpcBasicPageTest, NtpAndManualTimeExcludeEachOtherAndReachTheCamera) {
    ASSERT_TRUE(Load());
    const int ntpControls[] = {1857, 1551, 2452, 2453};
    const int manualControls[] = {2250, 2248, 1619};
    CParamDir* root = page->GetViewCache()->GetRoot();
    // The third pass returns to NTP, so both directions of the switch are exercised whichever
    // state the camera loaded.
    for (bool ntp : {true, false, true}) {
        SCOPED_TRACE(ntp);
        Click(page.get(), ntp ? CIPCBasicParaDlg::IDC_RADIO_NTP : CIPCBasicParaDlg::IDC_RADIO_MANUAL);
        // In the view cache exactly one of items 12 and 15 may be 1. Both are checked at every
        // step, because the radio buttons alone could look right while the items disagree.
        EXPECT_EQ(page->GetViewCache()->FindParam(root, 12)->GetIntValue(), ntp ? 1 : 0);
        EXPECT_EQ(page->GetViewCache()->FindParam(root, 15)->GetIntValue(), ntp ? 0 : 1);
        EXPECT_EQ(Control<QAbstractButton>(page.get(), CIPCBasicParaDlg::IDC_RADIO_NTP)->isChecked(), ntp);
        EXPECT_EQ(Control<QAbstractButton>(page.get(), CIPCBasicParaDlg::IDC_RADIO_MANUAL)->isChecked(),
                  !ntp);
        for (int id : ntpControls)
            EXPECT_EQ(Control(page.get(), id)->isEnabled(), ntp) << id;
        for (int id : manualControls)
            EXPECT_EQ(Control(page.get(), id)->isEnabled(), !ntp) << id;
    }
    // Clicking the chosen one again keeps it chosen.
    Click(page.get(), CIPCBasicParaDlg::IDC_RADIO_NTP);
    EXPECT_TRUE(Control<QAbstractButton>(page.get(), CIPCBasicParaDlg::IDC_RADIO_NTP)->isChecked());
    EXPECT_EQ(page->GetViewCache()->FindParam(root, 12)->GetIntValue(), 1);

    Click(page.get(), CIPCBasicParaDlg::IDC_BTN_SAVE);
    // Both items are invalidated before they are loaded again, so the values compared below are
    // read back and not those the cache already held.
    for (int id : {12, 15})
        DeviceItem({}, id)->Invalidate();
    CDeviceParamCache* cache = camera->GetParamCache();
    ASSERT_EQ(cache->LoadParam(DeviceItem({}, 12)), 0);
    ASSERT_EQ(cache->LoadParam(DeviceItem({}, 15)), 0);
    EXPECT_EQ(DeviceItem({}, 12)->GetIntValue(), 1);
    EXPECT_EQ(DeviceItem({}, 15)->GetIntValue(), 0);

    // Loaded again with manual time off: the sync button stays disabled.
    page->Hide();
    // The page is reset and loaded afresh from what was saved, so the button's disabled state has
    // to come from loading and not from an earlier click.
    page->Reset();
    page->Show();
    page->LoadFor(camera, 0, 0);
    EXPECT_FALSE(Control(page.get(), CIPCBasicParaDlg::IDC_BTN_SYNC_LOCAL)->isEnabled());
    Click(page.get(), CIPCBasicParaDlg::IDC_RADIO_MANUAL);
    EXPECT_TRUE(Control(page.get(), CIPCBasicParaDlg::IDC_BTN_SYNC_LOCAL)->isEnabled());
}

TEST_F(IpcBasicPageTest, SyncWithThePcClockReportsOnlyAFailure) {
    ASSERT_TRUE(Load());
    // The sync button is enabled only with manual time, so this click has to come first.
    Click(page.get(), CIPCBasicParaDlg::IDC_RADIO_MANUAL);
    Click(page.get(), CIPCBasicParaDlg::IDC_BTN_SYNC_LOCAL);
    EXPECT_TRUE(m_boxes.Boxes().empty());
    // Injected after the first click, which had to succeed silently. The one box counted below
    // therefore belongs to the second click.
    m_sim->InjectResult(corvia::MsgType::SetTime, -1, -7);
    Click(page.get(), CIPCBasicParaDlg::IDC_BTN_SYNC_LOCAL);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              AppText("ID_string_set_para_failed") + "\r\nCORVIA_SetDeviceTime return code: -7\n");
}

TEST_F(IpcBasicPageTest, DayNightReadoutFillsTheEditsOnly) {
    ASSERT_TRUE(Load());
    // Builds a 12-byte record: four 16-bit times, low byte first, at offsets 0 to 7, the mode at 8
    // and the switch time at 10. For example, 1800 = 7 * 256 + 8 puts 8 at offset 2 and 7 at
    // offset 3.
    auto zones = [](int mode, int day0, int day1, int night0, int night1, int switchTime) {
        std::vector<uint8_t> r(12, 0);
        const int values[] = {day0, day1, night0, night1};
        for (int i = 0; i < 4; ++i) {
            r[size_t(2 * i)] = uint8_t(values[i]);
            r[size_t(2 * i + 1)] = uint8_t(values[i] >> 8);
        }
        r[8] = uint8_t(mode);
        r[10] = uint8_t(switchTime);
        return r;
    };
    m_sim->Store().Put(NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, 0, zones(0, 700, 1800, 1900, 600, 5));
    m_sim->Store().Put(NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, 3, zones(3, 20, 30, 2, 8, 9));
    m_sim->Store().Put(NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, 1, zones(1, 11, 12, 13, 14, 3));
    // Read low byte first, 0x34 and 0x12 give 0x1234 = 4660, the sensor text expected in mode 0.
    // The 0x10 at offset 2 of the next record gives the 16 expected in mode 3.
    m_sim->Store().Put(NET_MSG_GET_ADC_VALUE_REQ, 0, {0x34, 0x12, 0, 0});
    m_sim->Store().Put(NET_MSG_GET_LUMINANCE_REQ, 0, {0, 0, 0x10, 0});
    auto text = [&](int id) { return Control<QLineEdit>(page.get(), id)->text(); };
    CParamItem* sensor = page->FindBinding(2410)->GetItem();
    // The sensor control may have no item. An invalid QVariant stands for that, and the comparison
    // after the loop is then skipped.
    const QVariant before = sensor ? QVariant(sensor->GetIntValue()) : QVariant();
    struct Case {
        int mode;
        QString sensor, switchTime, day0, day1, night0, night1;
    };
    // The order matters: mode 1 reads no sensor value, so its expected "16" is what mode 3 left in
    // the edit just before.
    const Case cases[] = {
        {0, "4660", "5", "700", "1800", "1900", "600"},
        {3, "16", "9", "20", "30", "2", "8"},
        {1, "16", "3", "11", "12", "13", "14"}, // other modes leave the sensor value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Choose(page.get(), CIPCBasicParaDlg::IDC_COMBO_FILTER_MODE, c.mode);
        EXPECT_EQ(Control<QComboBox>(page.get(), CIPCBasicParaDlg::IDC_COMBO_FILTER_MODE)->currentIndex(),
                  c.mode);
        EXPECT_EQ(text(2410), c.sensor);
        EXPECT_EQ(text(2411), c.switchTime);
        EXPECT_EQ(text(2407), c.day0);
        EXPECT_EQ(text(2173), c.day1);
        EXPECT_EQ(text(2408), c.night0);
        EXPECT_EQ(text(2153), c.night1);
    }
    if (sensor)
        EXPECT_EQ(QVariant(sensor->GetIntValue()), before) << "the items change only on Save";

    // A failed reading leaves the sensor edit as it was; a failed readout leaves every edit.
    m_sim->InjectResult(corvia::MsgType::GetState, NET_MSG_GET_ADC_VALUE_REQ, -7);
    Choose(page.get(), CIPCBasicParaDlg::IDC_COMBO_FILTER_MODE, 0);
    EXPECT_EQ(text(2410), "16");
    EXPECT_EQ(text(2407), "700");
    // Now the readout itself fails: the first day edit keeps 700 from mode 0 instead of taking the
    // 20 stored for mode 3.
    m_sim->InjectResult(corvia::MsgType::GetState, NET_MSG_GET_DAYNIGHT_SWITCH_CONFIG_REQ, -7);
    Choose(page.get(), CIPCBasicParaDlg::IDC_COMBO_FILTER_MODE, 3);
    EXPECT_EQ(text(2407), "700");
    // Neither failed reading is reported to the user.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(IpcBasicPageTest, StreamSelectorRebindsTheEncodingControls) {
    ASSERT_TRUE(Load());
    auto* streams = Control<QComboBox>(page.get(), CIPCBasicParaDlg::IDC_COMBO_STREAM);
    ASSERT_GE(streams->count(), 2);
    // Taken while the first stream is selected. The comparison after the choice is by directory,
    // so it holds even if both streams have the same rate.
    CParamDir* main = page->FindBinding(1588)->GetItem()->GetDir();
    Choose(page.get(), CIPCBasicParaDlg::IDC_COMBO_STREAM, 1);
    CParamItem* rate = page->FindBinding(1588)->GetItem();
    ASSERT_NE(rate, nullptr);
    EXPECT_NE(rate->GetDir(), main);
    // The edit has to show the value of the newly bound item, so the expected text is read from
    // that item and not fixed here.
    EXPECT_EQ(Control<QLineEdit>(page.get(), 1588)->text(), QString::number(rate->GetIntValue()));
    // The audio controls stay hidden whatever the stream.
    for (int id : {1277, 1278, 1279, 1280, 2127, 1379})
        EXPECT_TRUE(Control(page.get(), id)->isHidden()) << id;
}

} // namespace

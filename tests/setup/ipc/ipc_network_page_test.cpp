// The network page, its sub-pages and the Wi-Fi network list against a simulated camera.
#include "setup/ipc/ipc_page_fixture.h"

#include "params/param_dir_page.h"
#include "platform/corvia/corvia.h"
#include "platform/corvia/messages.h"
#include "platform/win/codepage.h"
#include "setup/ipc/ipc_network_para_dlg.h"
#include "setup/ipc/wifi_param_dlg.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/spin_button_ctrl.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabBar>

namespace {

using corvia::RecordFunction;

// Fixture for the network page tests: each one loads the page against a simulated camera, works
// its widgets by control id, and then looks at enabled states, at the boxes kept in m_boxes or at
// the records that reached the simulator through Stored. Load has to succeed first, since Tabs,
// Sub and Save all go through page. Tab positions and sub-page indexes are different numbers: FTP
// is tab 2 but sub-page 3, e-mail tab 3 but sub-page 4. WifiListTest further down extends this
// fixture with the network list dialog.
class IpcNetworkPageTest : public IpcPageTest<CIPCNetworkParaDlg> {
protected:
    // The page loaded for a camera whose Wi-Fi interface is there (or not).
    bool Load(devsim::DevSimDeviceConfig config, bool wifi = true) {
        // The callback puts the network-type record into the simulator's store. Its first byte is
        // the Wi-Fi flag, 1 or 0, and it decides whether the page has a Wi-Fi tab.
        return IpcPageTest::Load(config, [&] {
            m_sim->Store().Put(CMD_GET_CURRENT_NET_TYPE, 0, {uint8_t(wifi ? 1 : 0), 1, 0, 0});
        });
    }
    QTabBar* Tabs() { return page->GetSheet()->GetTabBar(); }
    void ShowTab(int index) { Tabs()->setCurrentIndex(index); }
    // Control ids repeat between the pages (1551 is an edit on sub-pages 0, 3 and 4), so a control
    // is looked up inside its own sub-page and not across the whole window.
    QWidget* Sub(int index, int control) { return Control(page->GetSubPage(index), control); }
    void Save() { Click(page.get(), CIPCNetworkParaDlg::IDC_BTN_SAVE); }
};

TEST_F(IpcNetworkPageTest, TabsAreTheCamerasNetworkDirectories) {
    for (bool wifi : {true, false}) {
        SCOPED_TRACE(wifi);
        ASSERT_TRUE(Load(Camera(), wifi));
        std::vector<QString> names;
        for (int i = 0; i < Tabs()->count(); ++i)
            names.push_back(Tabs()->tabText(i));
        std::vector<QString> expected = {AppText("ID_string_ethernet"), AppText("ID_string_wifi"), "FTP",
                                         "Email"};
        // Wi-Fi is the second expected name, so dropping index 1 leaves Ethernet, FTP and Email in
        // their order.
        if (!wifi)
            expected.erase(expected.begin() + 1);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(page->GetSheet()->GetActivePage(), page->GetSubPage(0));
        EXPECT_TRUE(m_boxes.Boxes().empty());
        // The next round loads a new page, so the old window is destroyed and its pointer cleared
        // first.
        page->DestroyWindow();
        page.reset();
    }
}

// Two saves with the same bad FTP port: with the Ethernet tab in front it goes unnoticed and the
// save succeeds; with the FTP tab in front it stops at the range check.
TEST_F(IpcNetworkPageTest, SaveSendsThePageAndTheShownSubPage) {
    ASSERT_TRUE(Load(Camera()));
    // FTP on, so that its port edit takes input.
    ShowTab(2);
    // A click toggles the switch, so it is given only when FTP is off; otherwise it would turn FTP
    // off.
    if (!Control<QAbstractButton>(page->GetSubPage(3), 207)->isChecked())
        Click(page->GetSubPage(3), 207);
    // Back to Ethernet, so that sub-page 0, with the multicast port edited below, is the one saved
    // along with the page.
    ShowTab(0);
    struct Case {
        QWidget* edit;
        const char* text;
        int command;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Takes whichever of the first two entries is not current, so the ONVIF choice differs from
    // the loaded one and there is a change to send.
    Choose(page.get(), 1595, Control<QComboBox>(page.get(), 1595)->currentIndex() == 1 ? 0 : 1);
    // The expected bytes are the ports in little-endian order: 8081 is 0x1f91, stored as 91 1f;
    // 7000 is 0x1b58, stored as 58 1b; 6000 is 0x1770, stored as 70 17. The offset is where the
    // port starts in that command's record.
    const Case cases[] = {
        {Control(page.get(), 2188), "8081", SimRecord(RecordFunction::HttpPort), 0, {0x91, 0x1f}},
        {Control(page.get(), 2110), "7000", SimRecord(RecordFunction::ServicePort), 4, {0x58, 0x1b}},
        {Sub(0, 1551), "6000", NET_MSG_GET_MULTICAST_CONFIG_REQ, 16, {0x70, 0x17}},
    };
    for (const Case& c : cases)
        static_cast<QLineEdit*>(c.edit)->setText(c.text);
    // An FTP port out of range on the hidden FTP page is not checked and not sent.
    static_cast<QLineEdit*>(Sub(3, 1551))->setText("99999");
    Save();
    // Exactly one box, the success message: a range complaint about the hidden FTP port would show
    // up here.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_set_para_success"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint8_t> record = Stored(c.command);
        // Checked before the slice below, whose iterators would run past the end of a shorter
        // record.
        ASSERT_GE(record.size(), c.offset + c.bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + long(c.offset),
                                       record.begin() + long(c.offset + c.bytes.size())),
                  c.bytes);
    }
    EXPECT_FALSE(Stored(NET_MSG_GET_ONVIF_AUTH_MODE_REQ).empty()) << "the ONVIF choice went too";
    // The bad text stayed in the edit; the item bound to it did not take the value.
    EXPECT_NE(page->GetSubPage(3)->FindBinding(1551)->GetItem()->GetIntValue(), 99999);

    // The FTP tab shown: its controls come from the cache again.
    ShowTab(2);
    EXPECT_EQ(page->GetSheet()->GetActivePage(), page->GetSubPage(3));
    // Showing the tab refills its edits from the cache, which discards the text typed while it was
    // hidden. That is why 99999 is typed again before the second save.
    EXPECT_NE(static_cast<QLineEdit*>(Sub(3, 1551))->text(), "99999");
    static_cast<QLineEdit*>(Sub(3, 1551))->setText("99999");
    Save();
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    // Just the first 12 characters are compared with the language's text, so the test does not
    // depend on how the rest of the message is filled in.
    EXPECT_EQ(m_boxes.Boxes()[1].text.left(12), AppText("ID_string_limit_numeric").left(12))
        << m_boxes.Boxes()[1].text.toStdString();
}

TEST_F(IpcNetworkPageTest, SwitchesEnableTheirControls) {
    ASSERT_TRUE(Load(Camera()));
    // One row per switch, with the sub-page that holds it and the tab that brings that sub-page to
    // the front.
    struct Case {
        const char* name;
        int subPage; // -1 the page itself
        int tab;
        int checkBox;
        std::vector<int> followers; // enabled while the box is checked
        std::vector<int> opposite;  // enabled while it is not
    };
    // DHCP is the reversed case: its four controls are open while the box is off. The other
    // switches open their controls when checked.
    const Case cases[] = {
        {"DDNS", -1, 0, 2361, {2032, 2195, 1925, 1927, 1931}, {}},
        {"DHCP", 0, 0, 2095, {}, {2160, 2167, 2173, 2178}},
        {"PPPoE", 0, 0, 1141, {2304, 2306}, {}},
        {"FTP", 3, 2, 207, {2442, 1551, 1595}, {}},
        {"e-mail", 4, 3, 185, {1553, 1554, 1551, 1552}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowTab(c.tab);
        // The cast gives both branches a common pointer type, so the page itself and a sub-page
        // can be handled alike.
        QWidget* host = c.subPage < 0 ? static_cast<QWidget*>(page.get()) : page->GetSubPage(c.subPage);
        auto* box = Control<QAbstractButton>(host, c.checkBox);
        // Two clicks pass through both states from any starting state and leave the switch as it
        // was found. The expected state is read from the box after each click, so the camera's
        // initial setting does not matter.
        for (int round = 0; round < 2; ++round) {
            box->click();
            const bool on = box->isChecked();
            for (int id : c.followers)
                EXPECT_EQ(Control(host, id)->isEnabled(), on) << id;
            for (int id : c.opposite)
                EXPECT_EQ(Control(host, id)->isEnabled(), !on) << id;
        }
    }
    // The multicast address and port never follow DHCP.
    ShowTab(0);
    EXPECT_TRUE(Sub(0, 2174)->isEnabled());
    EXPECT_TRUE(Sub(0, 1551)->isEnabled());
}

// A bound control's label stands left of it with the parameter's name, hidden with it; the sections
// keep their rows inside them when the page grows.
TEST_F(IpcNetworkPageTest, LabelsAndSectionsStayWithTheirControls) {
    ASSERT_TRUE(Load(Camera()));
    ShowTab(3);
    // The param number is the key into the appearance manager's ParamNames, from which the
    // expected label text is looked up in the current language.
    struct Label {
        QWidget* host;
        int control, label, param;
    };
    const Label labels[] = {{page.get(), 2188, 1454, 63},
                            {page.get(), 1595, 2441, 74},
                            {page->GetSubPage(0), 2178, 1445, 40},
                            {page->GetSubPage(4), 1553, 2429, 228},
                            {page->GetSubPage(4), 2442, 2447, 227}};
    for (const Label& l : labels) {
        SCOPED_TRACE(l.label);
        QWidget* control = Control(l.host, l.control);
        QWidget* label = Control(l.host, l.label);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(GetWindowText(label), CAppearanceManager::GetInstance().LookupName(
                                            CAppearanceManager::GetInstance().ParamNames, UINT(l.param)));
        // The label has to end before the control begins, and the vertical centres may differ by
        // less than 4 pixels, which leaves room for labels and controls of unequal height.
        EXPECT_LT(label->geometry().right(), control->x());
        EXPECT_LT(std::abs(label->geometry().center().y() - control->geometry().center().y()), 4);
        // isVisibleTo asks whether the widget would show if its host did. This matters because the
        // e-mail tab is in front and the Ethernet sub-page in the table is therefore hidden.
        EXPECT_EQ(label->isVisibleTo(l.host), control->isVisibleTo(l.host));
    }
    // Makes sure the table includes a hidden row; without one, the comparison of visibility above
    // would only have covered shown pairs.
    EXPECT_FALSE(Control(page->GetSubPage(4), 2447)->isVisibleTo(page->GetSubPage(4))) << "a hidden row";

    // Each entry pairs a section's caption id with the ids of the controls that must lie wholly
    // inside that section's rectangle.
    const std::pair<int, std::vector<int>> sections[] = {
        {1432, {2188, 1084, 1087, 2300, 2110}}, {1916, {2361, 2032, 2195, 1925, 1927, 1931}}, {1917, {1595}}};
    // Tried at a small size and at a much larger one, so that sections and rows which move or
    // stretch differently on a resize are caught.
    for (QSize size : {QSize(610, 550), QSize(1300, 900)}) {
        page->resize(size);
        for (const auto& [caption, rows] : sections)
            for (int id : rows)
                EXPECT_TRUE(
                    Control(page.get(), caption)->geometry().contains(Control(page.get(), id)->geometry()))
                    << caption << " " << id << " at " << size.width() << "x" << size.height();
    }
}

TEST_F(IpcNetworkPageTest, DdnsIntervalRangeAndMaskedPasswords) {
    ASSERT_TRUE(Load(Camera()));
    // DDNS is switched on because its interval edit is enabled only while the box is checked.
    if (!Control<QAbstractButton>(page.get(), 2361)->isChecked())
        Click(page.get(), 2361);
    int low = 0, high = 0;
    Control<CSpinButtonCtrl>(page.get(), 2363)->GetRange32(low, high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 1440);
    // 5 is below the lower limit of 10, so the save has to end in the range message.
    Control<QLineEdit>(page.get(), 2195)->setText("5");
    Save();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text.left(12), AppText("ID_string_limit_numeric").left(12));
    // The range check comes before sending: no DDNS record may have reached the camera, not even
    // one with the other fields.
    EXPECT_TRUE(Stored(SimRecord(RecordFunction::DDNS)).empty());

    // Sub-page and control id of each password edit, with -1 for the page itself. The echo mode
    // can be read without bringing the tab to the front.
    const std::pair<int, int> passwords[] = {{-1, 1931}, {0, 2306}, {1, 1097},
                                             {3, 2132},  {3, 2133}, {4, 2124}};
    for (auto [sub, id] : passwords) {
        QWidget* host = sub < 0 ? static_cast<QWidget*>(page.get()) : page->GetSubPage(sub);
        EXPECT_EQ(Control<QLineEdit>(host, id)->echoMode(), QLineEdit::Password) << id;
    }
}

class WifiListTest : public IpcNetworkPageTest {
protected:
    // An unchecked cast: it relies on sub-page 1 being the Wi-Fi page.
    CWifiParamDlg* Wifi() { return static_cast<CWifiParamDlg*>(page->GetSubPage(1)); }
    // The list dialog shown and filled.
    std::unique_ptr<CWifiNetworkDlg> OpenList() {
        // The dialog gets the sub-page's own cache and directory, so what a choice writes can be
        // read back through Wifi()->GetCache().
        auto list = std::make_unique<CWifiNetworkDlg>(Wifi()->GetCache(), Wifi()->GetOwnBinder()->GetDir());
        list->Create();
        list->show();
        // The rows arrive after the dialog is shown, so the wait runs until there is at least one.
        // A camera configured with no networks would fail here.
        EXPECT_TRUE(WaitUntil([&] { return list->GetList()->GetItemCount() > 0; }));
        return list;
    }
    // Leaves the given row as the sole selection, then calls the selection handler directly so
    // that the dialog's buttons are up to date when this returns.
    int Select(CWifiNetworkDlg& list, int row) {
        list.GetList()->clearSelection();
        list.GetList()->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        list.OnListSelChanged();
        return row;
    }
};

// The list's headings follow each switch of the language, both ways; the name's heading is the fixed
// "SSID" in every language.
TEST_F(WifiListTest, HeadingsFollowEveryLanguageSwitch) {
    // Column 1 is left out because its heading has no language key; it is checked against the
    // fixed text in the reader below.
    const std::pair<int, const char*> headings[] = {{0, "ID_string_no"},
                                                    {2, "ID_string_wifi_mode"},
                                                    {3, "ID_string_encrypt_type"},
                                                    {4, "ID_string_signal_quality"}};
    ExpectTextsFollowEveryLanguageSwitch(
        [] {
            // Headings need no camera data, so the dialog is made without cache or directory and
            // the test does without Load.
            auto list = std::make_unique<CWifiNetworkDlg>(nullptr, nullptr);
            list->Create();
            return list;
        },
        [&](CWifiNetworkDlg& list) {
            EXPECT_EQ(list.GetList()->GetColumnCount(), 5);
            EXPECT_EQ(list.GetList()->GetColumnHeading(1), "SSID");
            KeyedTexts shown;
            for (const auto& [column, key] : headings)
                shown.emplace_back(key, list.GetList()->GetColumnHeading(column));
            return shown;
        });
}

// The listed networks' mode, and a security the list has no name for, follow each switch of the
// language, both ways; the names and the security names stay as the camera's words.
TEST_F(WifiListTest, ModeAndSecurityCellsFollowEveryLanguageSwitch) {
    devsim::DevSimDeviceConfig config = Camera();
    // Each network is a name, a security number and a signal quality. Security 0 has no name in
    // the list and shows the translated "unknown"; 5 shows as WPA2-TKIP in any language.
    config.wifiNetworks = {{"Yard", 0, 20}, {"Gate", 5, 60}};
    ASSERT_TRUE(Load(config));
    ShowTab(1);
    ExpectTextsFollowEveryLanguageSwitch([this] { return OpenList(); },
                                         [](CWifiNetworkDlg& list) {
                                             CListCtrlEx& rows = *list.GetList();
                                             EXPECT_EQ(rows.GetItemCount(), 2);
                                             EXPECT_EQ(rows.GetItemText(0, 1), "Yard");
                                             EXPECT_EQ(rows.GetItemText(1, 1), "Gate");
                                             EXPECT_EQ(rows.GetItemText(1, 3), "WPA2-TKIP");
                                             // Each shown cell is paired with the language key it
                                             // should match, so the helper can compare them again
                                             // after a switch. Texts that must not change are
                                             // checked above instead.
                                             return KeyedTexts{
                                                 {"ID_string_wifi_master", rows.GetItemText(0, 2)},
                                                 {"ID_string_unknown", rows.GetItemText(0, 3)},
                                                 {"ID_string_wifi_master", rows.GetItemText(1, 2)},
                                             };
                                         });
}

TEST_F(WifiListTest, TheButtonFollowsTheWifiSwitch) {
    ASSERT_TRUE(Load(Camera()));
    ShowTab(1);
    auto* enable = Control<QAbstractButton>(Wifi(), 2098);
    QWidget* view = Control(Wifi(), CWifiParamDlg::IDC_BTN_VIEW_NETWORKS);
    EXPECT_EQ(GetWindowText(view), AppText("ID_string_view_wifi_networks"));
    // Two clicks cover both directions, so the starting state of the Wi-Fi switch does not matter.
    for (int round = 0; round < 2; ++round) {
        enable->click();
        EXPECT_EQ(view->isEnabled(), enable->isChecked());
    }
}

TEST_F(WifiListTest, TheListShowsWhatTheCameraSees) {
    devsim::DevSimDeviceConfig config = Camera();
    // The edge cases of a scan: a name that fills the whole 32-byte field, security numbers
    // without a name (0 and 11), a name outside ASCII, and qualities on both sides of a change of
    // icon (20 and 21).
    config.wifiNetworks = {
        {std::string(32, 'L'), 1, 0}, {"Yard", 0, 20}, {"\xe5\xa4\xa7\xe9\x97\xa8", 2, 21}, {"Odd", 11, 100}};
    ASSERT_TRUE(Load(config));
    // Set before the list opens, because the names are turned into text with this code page; under
    // another one the third name would come out garbled.
    g_codePage = CP_UTF8; // the camera's names are UTF-8, as the language's texts
    ShowTab(1);
    auto list = OpenList();
    CListCtrlEx* rows = list->GetList();
    ASSERT_EQ(rows->GetItemCount(), 4);
    struct Row {
        QString name, security, quality;
    };
    // The library ends a name inside its 32-byte field.
    const Row expected[] = {{QString(31, QChar('L')), "None", "0"},
                            {"Yard", AppText("ID_string_unknown"), "20"},
                            {QString::fromUtf8("\xe5\xa4\xa7\xe9\x97\xa8"), "WEP", "21"},
                            {"Odd", AppText("ID_string_unknown"), "100"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The first column counts from 1, while rows are addressed from 0.
        EXPECT_EQ(rows->GetItemText(i, 0), QString::number(i + 1));
        EXPECT_EQ(rows->GetItemText(i, 1), expected[i].name) << rows->GetItemText(i, 1).toStdString();
        EXPECT_EQ(rows->GetItemText(i, 2), AppText("ID_string_wifi_master"));
        EXPECT_EQ(rows->GetItemText(i, 3), expected[i].security);
        EXPECT_EQ(rows->GetItemText(i, 4), expected[i].quality);
        EXPECT_FALSE(rows->topLevelItem(i)->icon(0).isNull());
    }
    // The four pairs fit one icon step per started 20 points: 20 still gives icon 1, 21 already
    // gives 2, and 100 gives 5. Zero has an icon of its own.
    const std::pair<int, int> icons[] = {{0, 0}, {20, 1}, {21, 2}, {100, 5}};
    for (auto [quality, icon] : icons)
        EXPECT_EQ(CWifiNetworkDlg::SignalIcon(quality), icon) << quality;
    // Control 1 is IDOK, the button that accepts the choice; it stays disabled until a row is
    // selected.
    EXPECT_FALSE(GetDlgItem(list.get(), 1)->isEnabled()) << "nothing selected";
    Select(*list, 1);
    EXPECT_TRUE(GetDlgItem(list.get(), 1)->isEnabled());
    list->DestroyWindow();
}

TEST_F(WifiListTest, ChoosingANetworkSavesItAtOnceAndAsksForAPassPhraseOnlyWhenSecured) {
    devsim::DevSimDeviceConfig config = Camera();
    // Two networks that need no pass phrase (security 1 and 0) and two that do (5 and 12).
    config.wifiNetworks = {{"Open", 1, 50}, {"Plain", 0, 50}, {"Safe", 5, 50}, {"Odd", 12, 50}};
    ASSERT_TRUE(Load(config));
    ShowTab(1);
    // The sub-page's cache and directory are shared by the list dialogs opened below, so these
    // pointers show what each choice wrote.
    CDeviceParamCache* view = Wifi()->GetCache();
    CParamDir* dir = Wifi()->GetOwnBinder()->GetDir();
    // security is the value expected in parameter 49 after the choice, which is not always the
    // scanned number: 5 is saved as 7 and 12 as 0, while 1 and 0 stay as they are.
    struct Case {
        int row;
        bool prompt;
        const char* passphrase;
        unsigned security;
    };
    // The third pass phrase has 31 characters, the most the prompt accepts, so a limit one too
    // short would cut it and fail the comparison.
    const Case cases[] = {{0, false, "", 1},
                          {1, false, "", 0},
                          {2, true, "0123456789012345678901234567890", 7},
                          {3, true, "k", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // A saved choice closes the dialog, so each case opens a new one.
        auto list = OpenList();
        bool prompted = false;
        // The answer is arranged before OnSelect, which runs the prompt as a modal dialog and
        // comes back only after it has closed.
        if (c.prompt)
            AnswerModal<CWifiPasswordDlg>([&](CWifiPasswordDlg* prompt) {
                prompted = true;
                auto* edit = Control<QLineEdit>(prompt, CWifiPasswordDlg::IDC_EDIT);
                EXPECT_EQ(edit->maxLength(), 31);
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
                edit->setText(c.passphrase);
                prompt->OnOK();
            });
        Select(*list, c.row);
        list->OnSelect();
        EXPECT_EQ(prompted, c.prompt);
        EXPECT_EQ(list->result(), IDOK) << "a saved choice closes the list";
        const QString name = list->GetNetworks()[size_t(c.row)].Name();
        // A choice writes four parameters: 46 the name, 44 the pass phrase, 48 always 2 here, and
        // 49 the security. For an unsecured network the pass phrase must be empty, so none is left
        // over from an earlier choice.
        EXPECT_EQ(view->FindParam(dir, 46)->GetText(), name);
        EXPECT_EQ(view->FindParam(dir, 44)->GetText(), c.passphrase);
        EXPECT_EQ(view->FindParam(dir, 48)->GetUIntValue(), 2u);
        EXPECT_EQ(view->FindParam(dir, 49)->GetUIntValue(), c.security);
        const std::vector<uint8_t> record = Stored(SimRecord(RecordFunction::WIFIParam));
        // The name starts 8 bytes into the record and ends with a zero, so the record must hold at
        // least 8 bytes, the name and one more. The conversion below reads up to that zero.
        ASSERT_GE(record.size(), 8u + name.size() + 1);
        EXPECT_EQ(QString::fromLatin1(reinterpret_cast<const char*>(record.data() + 8)), name);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // A prompt cancelled writes nothing; a failed save forgets the four items and keeps the list open.
    auto list = OpenList();
    AnswerModal<CWifiPasswordDlg>([](CWifiPasswordDlg* prompt) { prompt->OnCancel(); });
    Select(*list, 2);
    list->OnSelect();
    EXPECT_TRUE(list->isVisible());
    // "Odd" is left from the last case above; if the cancelled prompt had written anything, the
    // name would now be "Safe".
    EXPECT_EQ(view->FindParam(dir, 46)->GetText(), "Odd");

    // Makes the simulator answer the Wi-Fi record with -7. Row 0 is unsecured, so the save is
    // reached without a prompt.
    m_sim->InjectResult(corvia::MsgType::Record, int(RecordFunction::WIFIParam), -7);
    Select(*list, 0);
    list->OnSelect();
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    // The failure text is followed by a line break and a reason; only the part up to the break is
    // compared.
    EXPECT_TRUE(m_boxes.Boxes()[0].text.startsWith(AppText("ID_string_set_para_failed") + "\r\n"));
    // The cache had taken the new values before the save failed. Marking them invalid keeps it
    // from presenting a choice the camera refused as the camera's own setting.
    for (int id : {46, 44, 48, 49})
        EXPECT_FALSE(view->FindParam(dir, id)->IsValid()) << id;
    list->DestroyWindow();
}

} // namespace

/*
 * Lays out the network page and its tabbed sub-pages from constant tables: one table lists the
 * controls, a second ties them to parameters, and the control id joins the two. CNetworkSubPage
 * turns such a pair into a working tab page, so the Ethernet, FTP and e-mail pages do little more
 * than pass their tables and page index. CIPCNetworkParaDlg owns the sub-pages, hosts them in
 * m_sheet and binds its own rows to the root binder. The sub-pages are built in the constructor
 * but enter the sheet in OnInitDialog, once it has its directory.
 */
#include "setup/ipc/ipc_network_para_dlg.h"

#include "params/param_ctrl_binder.h"
#include "params/param_dir.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "setup/ipc/wifi_param_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

namespace {

using C = PageCtrl;
using B = CParamCtrlBinder;

// Control columns of the pages; the labels of bound controls are made from the bindings, left of
// their controls.
constexpr int kNetLabelW = 110;
// Rows are 26 apart and controls 22 high, which leaves 4 between them: row 0 is at 14, row 5 at
// 144.
constexpr int NetY(int row) {
    return 14 + row * 26;
}
// x is the left of the whole column, not of the control: 110 for the label and a gap of 4 come
// first. The row for 2160 has x 10 and row 1, so its control lands at 124, 40.
constexpr PageCtrl NetCtl(int id, int type, int x, int row, int flags = 0, int w = 150) {
    return {id, type, nullptr, x + 114, NetY(row), w, 22, flags};
}
// A check box carries its own text and starts where the labels do; 264 is 114 + 150, so it ends
// level with the controls of default width.
constexpr PageCtrl NetBox(int id, int x, int row, int flags = 0) {
    return {id, C::kCheck, nullptr, x, NetY(row), 264, 22, flags};
}

constexpr int kNetLeft = 10, kNetRight = 290;

constexpr PageCtrl kEthernetControls[] = {
    NetBox(2095, kNetLeft, 0),
    NetCtl(2160, C::kIpAddress, kNetLeft, 1),
    NetCtl(2167, C::kIpAddress, kNetLeft, 2),
    NetCtl(2173, C::kIpAddress, kNetLeft, 3),
    NetCtl(2178, C::kIpAddress, kNetLeft, 4),
    NetCtl(2174, C::kIpAddress, kNetRight, 0),
    NetCtl(1551, C::kEdit, kNetRight, 1),
    NetBox(1141, kNetRight, 2),
    NetCtl(2304, C::kEdit, kNetRight, 3),
    NetCtl(2306, C::kPassword, kNetRight, 4),
};
// A row holds control id, control type, parameter and label id; 0 means no separate label, as a
// check box has its own text. The order is free, since rows are matched to controls by id.
// Password fields are bound as plain edits.
constexpr PageBinding kEthernetBindings[] = {
    {2095, B::kCheckBox, 34, 0},     {2160, B::kIpAddress, 35, 1441}, {2167, B::kIpAddress, 36, 1443},
    {2173, B::kIpAddress, 37, 1444}, {2174, B::kIpAddress, 38, 1446}, {1551, B::kEdit, 39, 1447},
    {2178, B::kIpAddress, 40, 1445}, {1141, B::kCheckBox, 51, 0},     {2304, B::kEdit, 52, 2303},
    {2306, B::kEdit, 53, 2305},
};

// Ids are unique within one page, not between pages: 1551 is parameter 232 here, 39 on the
// Ethernet page and 244 on the FTP page, so look controls up through their own page. The unit
// label 2443 starts at 218, 4 beyond the end of its 100 wide edit (114 + 100).
constexpr PageCtrl kEmailControls[] = {
    NetBox(185, kNetLeft, 0),
    NetBox(1174, kNetLeft, 1),
    NetBox(186, kNetLeft, 2),
    NetBox(187, kNetLeft, 3),
    NetCtl(1553, C::kEdit, kNetLeft, 4),
    NetCtl(1554, C::kEdit, kNetLeft, 5),
    NetCtl(2120, C::kEdit, kNetLeft, 6),
    NetCtl(2124, C::kPassword, kNetLeft, 7),
    NetCtl(1551, C::kEdit, kNetRight, 0),
    NetCtl(1552, C::kEdit, kNetRight, 1),
    NetCtl(2439, C::kEdit, kNetRight, 2),
    NetCtl(1579, C::kEdit, kNetRight, 3),
    NetCtl(2440, C::kEdit, kNetRight, 4),
    NetCtl(1580, C::kEdit, kNetRight, 5),
    NetCtl(2441, C::kEdit, kNetRight, 6),
    NetCtl(1581, C::kEdit, kNetRight, 7),
    NetCtl(2442, C::kEdit, kNetLeft, 8, C::kHidden, 100),
    {2443, C::kLabel, nullptr, kNetLeft + 218, NetY(8) + 2, 46, 20, C::kHidden},
    NetCtl(2444, C::kCombo, kNetRight, 8, C::kHidden),
    NetCtl(2445, C::kEdit, kNetRight, 9, C::kHidden),
};
constexpr PageBinding kEmailBindings[] = {
    {185, B::kCheckBox, 223, 0}, {1174, B::kCheckBox, 224, 0}, {186, B::kCheckBox, 225, 0},
    {187, B::kCheckBox, 226, 0}, {2442, B::kEdit, 227, 2447},  {1553, B::kEdit, 228, 2429},
    {1554, B::kEdit, 229, 2430}, {2120, B::kEdit, 230, 197},   {2124, B::kEdit, 231, 199},
    {1551, B::kEdit, 232, 2427}, {1552, B::kEdit, 233, 2428},  {2439, B::kEdit, 234, 2433},
    {1579, B::kEdit, 235, 2436}, {2440, B::kEdit, 236, 2434},  {1580, B::kEdit, 237, 2437},
    {2441, B::kEdit, 238, 2435}, {1581, B::kEdit, 239, 2438},  {2444, B::kCombo, 240, 2446},
    {2445, B::kEdit, 241, 2432},
};

constexpr PageCtrl kFtpControls[] = {
    NetBox(207, kNetLeft, 0),
    NetBox(1174, kNetLeft, 1),
    NetCtl(2442, C::kEdit, kNetLeft, 2),
    NetCtl(1551, C::kEdit, kNetLeft, 3),
    NetCtl(215, C::kEdit, kNetLeft, 4),
    NetCtl(2132, C::kPassword, kNetLeft, 5),
    NetCtl(2133, C::kPassword, kNetLeft, 6),
    NetCtl(1595, C::kCombo, kNetRight, 0),
    NetCtl(1596, C::kCombo, kNetRight, 1),
    NetCtl(1597, C::kCombo, kNetRight, 2),
    NetCtl(216, C::kEdit, kNetRight, 3, C::kHidden, 100),
    {2443, C::kLabel, nullptr, kNetRight + 218, NetY(3) + 2, 46, 20, C::kHidden},
    NetCtl(1598, C::kCombo, kNetRight, 4, C::kHidden),
    NetCtl(217, C::kEdit, kNetRight, 5, C::kHidden),
};
constexpr PageBinding kFtpBindings[] = {
    {207, B::kCheckBox, 242, 0},  {1174, B::kCheckBox, 249, 0}, {2442, B::kEdit, 243, 209},
    {1551, B::kEdit, 244, 2421},  {215, B::kEdit, 245, 213},    {2132, B::kEdit, 246, 2135},
    {2133, B::kEdit, 247, 2136},  {1595, B::kCombo, 250, 2422}, {1596, B::kCombo, 251, 2423},
    {1597, B::kCombo, 252, 2424}, {216, B::kEdit, 248, 2425},   {1598, B::kCombo, 253, 2426},
    {217, B::kEdit, 254, 2427},
};

// The page's own rows stand in section captions, below the captions' titles.
constexpr int kNetRootDrop = 14;
constexpr PageCtrl NetRoot(PageCtrl row) {
    row.y += kNetRootDrop;
    return row;
}

// The heights are fitted by hand: the first caption ends at 4 + 164 = 168, the ONVIF one runs from
// 170 to 226, and the DDNS one ends at 234, just above the sheet at 236. An added row means moving
// what lies below it.
constexpr PageCtrl kNetworkControls[] = {
    {1432, C::kCaption, "ID_string_service_port", 6, 4, 290, NetY(5) + 6 + kNetRootDrop},
    NetRoot(NetCtl(2188, C::kEdit, 14, 0)),
    NetRoot(NetCtl(1084, C::kEdit, 14, 1)),
    NetRoot(NetCtl(1087, C::kEdit, 14, 2)),
    NetRoot(NetCtl(2300, C::kIpAddress, 14, 3)),
    NetRoot(NetCtl(2110, C::kEdit, 14, 4)),
    {1916, C::kCaption, "ID_string_ddns_settings", 306, 4, 290, NetY(8) + 8},
    NetRoot(NetBox(2361, 314, 0)),
    NetRoot(NetCtl(2032, C::kCombo, 314, 1)),
    NetRoot({2195, C::kEdit, nullptr, 314 + 114, NetY(2), 80, 22}),
    NetRoot({2363, C::kSpin, nullptr, 314 + 196, NetY(2), 20, 22}),
    NetRoot({2365, C::kLabel, "ID_string_minutes", 314 + 220, NetY(2) + 2, 56, 20}),
    NetRoot(NetCtl(1925, C::kEdit, 314, 3)),
    NetRoot(NetCtl(1927, C::kEdit, 314, 4)),
    NetRoot(NetCtl(1931, C::kPassword, 314, 5)),
    {1917, C::kCaption, "ID_string_onvif_settings", 6, NetY(5) + 26, 290, 56},
    {1595, C::kCombo, nullptr, 14 + 114, NetY(5) + 54, 150, 22},
    {2284, C::kButton, "ID_string_refresh", 386, 514, 100, 26},
    {2156, C::kButton, nullptr, 496, 514, 100, 26},
};

// The edit 2195 and the spin 2363 share parameter 66, so both act on one value; the label belongs
// to the edit's row.
constexpr PageBinding kNetworkBindings[] = {
    {2188, B::kEdit, 63, 1454},       {1084, B::kEdit, 60, 1083},  {1087, B::kEdit, 61, 1085},
    {2300, B::kIpAddress, 101, 2299}, {2110, B::kEdit, 103, 2108}, {2361, B::kCheckBox, 64, 0},
    {2032, B::kCombo, 65, 1461},      {2195, B::kEdit, 66, 1464},  {2363, B::kSpin, 66, 0},
    {1925, B::kEdit, 67, 1923},       {1927, B::kEdit, 68, 1929},  {1931, B::kEdit, 69, 1933},
    {1595, B::kCombo, 74, 2441},
};

constexpr int kNetSheetTop = NetY(8) + 14, kNetSheetBottom = 504;

} // namespace

// The spans are views, not copies, so the tables must outlive the page, as the constants above do.
// The height of NetY(10), 274, has room for rows 0 to 9; the last ends at 270.
CNetworkSubPage::CNetworkSubPage(UINT templateId, int index, std::span<const PageCtrl> controls,
                                 std::span<const PageBinding> bindings, QWidget* parent)
    : CParamDirPage(templateId, parent), m_controls(controls), m_bindingRows(bindings) {
    SetPageIndex(index);
    resize(570, NetY(10));
}

void CNetworkSubPage::InitControls() {
    CreatePageControls(this, m_controls);
    CreateBindingLabels(this, m_bindingRows, kNetLabelW);
}

void CNetworkSubPage::ApplyTexts() {
    ApplyPageTexts(this, m_controls);
}

BOOL CNetworkSubPage::OnInitDialog() {
    CParamDirPage::OnInitDialog();
    m_resizer.Attach(this);
    m_resizer.BindAllChildren(CWndBinder::BIND_LEFT | CWndBinder::BIND_TOP | CWndBinder::BIND_RIGHT);
    BindControls();
    return TRUE;
}

void CNetworkSubPage::OnSize() {
    CParamDirPage::OnSize();
    m_resizer.RecalcLayout();
}

// Rows go to this page's own binder, since a sub-page works on its own network directory and not
// on the sheet's root one.
void CNetworkSubPage::BindControls() {
    CParamDirBinder* const binders[] = {GetOwnBinder()};
    m_bindings.Bind(m_bindingRows, binders);
}

CEthernetParamDlg::CEthernetParamDlg(QWidget* parent)
    : CNetworkSubPage(IDD, 0, kEthernetControls, kEthernetBindings, parent) {}

// The index is not the position in m_subPages: this page has index 3 but is the third element.
// GetSubPage therefore compares indexes.
FtpParamdlg::FtpParamdlg(QWidget* parent) : CNetworkSubPage(IDD, 3, kFtpControls, kFtpBindings, parent) {}

// The table gives the hidden label 2443 no text key, so its text is set here.
void FtpParamdlg::ApplyTexts() {
    CNetworkSubPage::ApplyTexts();
    SetDlgItemText(this, 2443, AppText("ID_string_seconds"));
}

EmailParamDlg::EmailParamDlg(QWidget* parent)
    : CNetworkSubPage(IDD, 4, kEmailControls, kEmailBindings, parent) {}

void EmailParamDlg::ApplyTexts() {
    CNetworkSubPage::ApplyTexts();
    SetDlgItemText(this, 2443, AppText("ID_string_seconds"));
}

CIPCNetworkParaDlg::CIPCNetworkParaDlg(QWidget* parent) : CIpcSheetPage(IDD, parent) {
    resize(610, 550);
    m_subPages.push_back(std::make_unique<CEthernetParamDlg>());
    m_subPages.push_back(std::make_unique<CWifiParamDlg>());
    m_subPages.push_back(std::make_unique<FtpParamdlg>());
    m_subPages.push_back(std::make_unique<EmailParamDlg>());
}

CIPCNetworkParaDlg::~CIPCNetworkParaDlg() {
    // The sub-pages live in the sheet's binder tree: they go before the page's binders.
    for (const auto& page : m_subPages)
        page->DestroyWindow();
    // Cleared by hand because the members would otherwise go after this body, with m_save and
    // m_bindings destroyed before the pages. The sheet is a child widget and is deleted later
    // still, by the QWidget base.
    m_subPages.clear();
}

void CIPCNetworkParaDlg::InitControls() {
    CreatePageControls(this, kNetworkControls);
    CreateBindingLabels(this, kNetworkBindings, kNetLabelW);
    m_sheet = new CParamDirSheet(this);
    SetDlgCtrlID(m_sheet, IDC_SHEET);
    m_sheet->setGeometry(6, kNetSheetTop, 590, kNetSheetBottom - kNetSheetTop);
}

void CIPCNetworkParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kNetworkControls);
}

BOOL CIPCNetworkParaDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
    // Every section caption stretches with the page as the sheet does: the rows inside them move down
    // in proportion, so a caption of fixed height would lose its last rows on a tall page.
    for (QWidget* control : {static_cast<QWidget*>(m_sheet), GetDlgItem(this, 1916), GetDlgItem(this, 1432),
                             GetDlgItem(this, 1917)})
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(control))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    m_sheet->InitBinder(GetRootBinder(), kParamDirNetwork);
    for (const auto& page : m_subPages) {
        // A page that fails to be created gets no tab but stays in m_subPages, so GetSubPage can
        // still return it.
        if (page->CreateInSheet(m_sheet)) {
            m_sheet->AddPage(page.get());
            page->HidePage();
        }
    }
    BindControls();
    m_save.Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    return TRUE;
}

void CIPCNetworkParaDlg::BindControls() {
    CParamDirBinder* const binders[] = {GetRootBinder()};
    m_bindings.Bind(kNetworkBindings, binders);
}

CNetworkSubPage* CIPCNetworkParaDlg::GetSubPage(int index) const {
    for (const auto& page : m_subPages)
        if (page->GetPageIndex() == index)
            return page.get();
    return nullptr;
}

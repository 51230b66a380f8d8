#include "setup/ipc/ipc_network_para_dlg.h"

#include "params/param_ctrl_binder.h"
#include "params/param_dir.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "setup/ipc/ipc_other_func_dlg.h"
#include "setup/ipc/wifi_param_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"

namespace {

using C = PageCtrl;
using B = CParamCtrlBinder;

// Label and control columns of the pages.
constexpr int Y(int row) {
    return 14 + row * 26;
}
constexpr PageCtrl Lbl(int id, int x, int row, int flags = 0) {
    return {id, C::kLabel, nullptr, x, Y(row) + 2, 110, 20, flags};
}
constexpr PageCtrl Ctl(int id, int type, int x, int row, int flags = 0, int w = 150) {
    return {id, type, nullptr, x + 114, Y(row), w, 22, flags};
}
constexpr PageCtrl Box(int id, int x, int row, int flags = 0) {
    return {id, C::kCheck, nullptr, x, Y(row), 264, 22, flags};
}

constexpr int kL = 10, kR = 290;

constexpr PageCtrl kEthernetControls[] = {
    Box(2095, kL, 0),
    Lbl(1441, kL, 1),
    Ctl(2160, C::kIpAddress, kL, 1),
    Lbl(1443, kL, 2),
    Ctl(2167, C::kIpAddress, kL, 2),
    Lbl(1444, kL, 3),
    Ctl(2173, C::kIpAddress, kL, 3),
    Lbl(1445, kL, 4),
    Ctl(2178, C::kIpAddress, kL, 4),
    Lbl(1446, kR, 0),
    Ctl(2174, C::kIpAddress, kR, 0),
    Lbl(1447, kR, 1),
    Ctl(1551, C::kEdit, kR, 1),
    Box(1141, kR, 2),
    Lbl(2303, kR, 3),
    Ctl(2304, C::kEdit, kR, 3),
    Lbl(2305, kR, 4),
    Ctl(2306, C::kPassword, kR, 4),
};
constexpr PageBinding kEthernetBindings[] = {
    {2095, B::kCheckBox, 34, 0},     {2160, B::kIpAddress, 35, 1441}, {2167, B::kIpAddress, 36, 1443},
    {2173, B::kIpAddress, 37, 1444}, {2174, B::kIpAddress, 38, 1446}, {1551, B::kEdit, 39, 1447},
    {2178, B::kIpAddress, 40, 1445}, {1141, B::kCheckBox, 51, 0},     {2304, B::kEdit, 52, 2303},
    {2306, B::kEdit, 53, 2305},
};

constexpr PageCtrl kEmailControls[] = {
    Box(185, kL, 0),
    Box(1174, kL, 1),
    Box(186, kL, 2),
    Box(187, kL, 3),
    Lbl(2429, kL, 4),
    Ctl(1553, C::kEdit, kL, 4),
    Lbl(2430, kL, 5),
    Ctl(1554, C::kEdit, kL, 5),
    Lbl(197, kL, 6),
    Ctl(2120, C::kEdit, kL, 6),
    Lbl(199, kL, 7),
    Ctl(2124, C::kPassword, kL, 7),
    Lbl(2427, kR, 0),
    Ctl(1551, C::kEdit, kR, 0),
    Lbl(2428, kR, 1),
    Ctl(1552, C::kEdit, kR, 1),
    Lbl(2433, kR, 2),
    Ctl(2439, C::kEdit, kR, 2),
    Lbl(2436, kR, 3),
    Ctl(1579, C::kEdit, kR, 3),
    Lbl(2434, kR, 4),
    Ctl(2440, C::kEdit, kR, 4),
    Lbl(2437, kR, 5),
    Ctl(1580, C::kEdit, kR, 5),
    Lbl(2435, kR, 6),
    Ctl(2441, C::kEdit, kR, 6),
    Lbl(2438, kR, 7),
    Ctl(1581, C::kEdit, kR, 7),
    Lbl(2447, kL, 8, C::kHidden),
    Ctl(2442, C::kEdit, kL, 8, C::kHidden, 100),
    {2443, C::kLabel, nullptr, kL + 218, Y(8) + 2, 46, 20, C::kHidden},
    Lbl(2446, kR, 8, C::kHidden),
    Ctl(2444, C::kCombo, kR, 8, C::kHidden),
    Lbl(2432, kR, 9, C::kHidden),
    Ctl(2445, C::kEdit, kR, 9, C::kHidden),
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
    Box(207, kL, 0),
    Box(1174, kL, 1),
    Lbl(209, kL, 2),
    Ctl(2442, C::kEdit, kL, 2),
    Lbl(2421, kL, 3),
    Ctl(1551, C::kEdit, kL, 3),
    Lbl(213, kL, 4),
    Ctl(215, C::kEdit, kL, 4),
    Lbl(2135, kL, 5),
    Ctl(2132, C::kPassword, kL, 5),
    Lbl(2136, kL, 6),
    Ctl(2133, C::kPassword, kL, 6),
    Lbl(2422, kR, 0),
    Ctl(1595, C::kCombo, kR, 0),
    Lbl(2423, kR, 1),
    Ctl(1596, C::kCombo, kR, 1),
    Lbl(2424, kR, 2),
    Ctl(1597, C::kCombo, kR, 2),
    Lbl(2425, kR, 3, C::kHidden),
    Ctl(216, C::kEdit, kR, 3, C::kHidden, 100),
    {2443, C::kLabel, nullptr, kR + 218, Y(3) + 2, 46, 20, C::kHidden},
    Lbl(2426, kR, 4, C::kHidden),
    Ctl(1598, C::kCombo, kR, 4, C::kHidden),
    Lbl(2427, kR, 5, C::kHidden),
    Ctl(217, C::kEdit, kR, 5, C::kHidden),
};
constexpr PageBinding kFtpBindings[] = {
    {207, B::kCheckBox, 242, 0},  {1174, B::kCheckBox, 249, 0}, {2442, B::kEdit, 243, 209},
    {1551, B::kEdit, 244, 2421},  {215, B::kEdit, 245, 213},    {2132, B::kEdit, 246, 2135},
    {2133, B::kEdit, 247, 2136},  {1595, B::kCombo, 250, 2422}, {1596, B::kCombo, 251, 2423},
    {1597, B::kCombo, 252, 2424}, {216, B::kEdit, 248, 2425},   {1598, B::kCombo, 253, 2426},
    {217, B::kEdit, 254, 2427},
};

constexpr PageCtrl kNetworkControls[] = {
    {1432, C::kCaption, "ID_string_service_port", 6, 4, 290, Y(5) + 6},
    Lbl(1454, 14, 0),
    Ctl(2188, C::kEdit, 14, 0),
    Lbl(1083, 14, 1),
    Ctl(1084, C::kEdit, 14, 1),
    Lbl(1085, 14, 2),
    Ctl(1087, C::kEdit, 14, 2),
    Lbl(2299, 14, 3),
    Ctl(2300, C::kIpAddress, 14, 3),
    Lbl(2108, 14, 4),
    Ctl(2110, C::kEdit, 14, 4),
    {1916, C::kCaption, "ID_string_ddns_settings", 306, 4, 290, Y(7) + 6},
    Box(2361, 314, 0),
    Lbl(1461, 314, 1),
    Ctl(2032, C::kCombo, 314, 1),
    Lbl(1464, 314, 2),
    {2195, C::kEdit, nullptr, 314 + 114, Y(2), 80, 22},
    {2363, C::kSpin, nullptr, 314 + 196, Y(2), 20, 22},
    {2365, C::kLabel, "ID_string_minutes", 314 + 220, Y(2) + 2, 56, 20},
    Lbl(1923, 314, 3),
    Ctl(1925, C::kEdit, 314, 3),
    Lbl(1929, 314, 4),
    Ctl(1927, C::kEdit, 314, 4),
    Lbl(1933, 314, 5),
    Ctl(1931, C::kPassword, 314, 5),
    {1917, C::kCaption, "ID_string_onvif_settings", 6, Y(5) + 14, 290, Y(1) + 14},
    {2441, C::kLabel, nullptr, 14, Y(6) + 10, 110, 20},
    {1595, C::kCombo, nullptr, 14 + 114, Y(6) + 8, 150, 22},
    {2284, C::kButton, "ID_string_refresh", 386, 500, 100, 26},
    {2156, C::kButton, nullptr, 496, 500, 100, 26},
};

constexpr PageBinding kNetworkBindings[] = {
    {2188, B::kEdit, 63, 1454},       {1084, B::kEdit, 60, 1083},  {1087, B::kEdit, 61, 1085},
    {2300, B::kIpAddress, 101, 2299}, {2110, B::kEdit, 103, 2108}, {2361, B::kCheckBox, 64, 0},
    {2032, B::kCombo, 65, 1461},      {2195, B::kEdit, 66, 1464},  {2363, B::kSpin, 66, 0},
    {1925, B::kEdit, 67, 1923},       {1927, B::kEdit, 68, 1929},  {1931, B::kEdit, 69, 1933},
    {1595, B::kCombo, 74, 2441},
};

constexpr int kSheetTop = Y(8) + 4;

} // namespace

CNetworkSubPage::CNetworkSubPage(UINT templateId, int index, std::span<const PageCtrl> controls,
                                 std::span<const PageBinding> bindings, QWidget* parent)
    : CParamDirPage(templateId, parent), m_controls(controls), m_bindingRows(bindings) {
    SetPageIndex(index);
    resize(570, Y(10));
}

void CNetworkSubPage::InitControls() {
    CreatePageControls(this, m_controls);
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

void CNetworkSubPage::BindControls() {
    CParamDirBinder* const binders[] = {GetOwnBinder()};
    m_bindings.Bind(m_bindingRows, binders);
}

CEthernetParamDlg::CEthernetParamDlg(QWidget* parent)
    : CNetworkSubPage(IDD, 0, kEthernetControls, kEthernetBindings, parent) {}

FtpParamdlg::FtpParamdlg(QWidget* parent) : CNetworkSubPage(IDD, 3, kFtpControls, kFtpBindings, parent) {}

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

CIPCNetworkParaDlg::CIPCNetworkParaDlg(QWidget* parent) : CParamConfigBaseDlg(IDD, parent) {
    resize(610, 536);
    m_subPages.push_back(std::make_unique<CEthernetParamDlg>());
    m_subPages.push_back(std::make_unique<CWifiParamDlg>());
    m_subPages.push_back(std::make_unique<FtpParamdlg>());
    m_subPages.push_back(std::make_unique<EmailParamDlg>());
}

CIPCNetworkParaDlg::~CIPCNetworkParaDlg() {
    // The sub-pages live in the sheet's binder tree: they go before the page's binders.
    for (const auto& page : m_subPages)
        page->DestroyWindow();
    m_subPages.clear();
}

void CIPCNetworkParaDlg::InitControls() {
    CreatePageControls(this, kNetworkControls);
    m_sheet = new CParamDirSheet(this);
    SetDlgCtrlID(m_sheet, IDC_SHEET);
    m_sheet->setGeometry(6, kSheetTop, 590, 490 - kSheetTop);
    for (int id : {IDC_BTN_REFRESH})
        RouteControlNotifications(GetDlgItem(this, id));
}

void CIPCNetworkParaDlg::ApplyTexts() {
    ApplyPageTexts(this, kNetworkControls);
}

BOOL CIPCNetworkParaDlg::OnInitDialog() {
    CParamConfigBaseDlg::OnInitDialog();
    for (QWidget* control : {static_cast<QWidget*>(m_sheet), GetDlgItem(this, 1916)})
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(control))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    m_sheet->InitBinder(GetRootBinder(), kParamDirNetwork);
    for (const auto& page : m_subPages) {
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

BOOL CIPCNetworkParaDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_BTN_REFRESH) {
        CIPCOtherFuncDlg::OnRefresh(this);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

int CIPCNetworkParaDlg::OnLoadBegin() {
    return ParamPageLoadBegin(this);
}

void CIPCNetworkParaDlg::OnLoadEnd() {
    ParamPageLoadEnd(this);
}

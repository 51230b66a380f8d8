/*
 * Lets the user edit a camera's Wi-Fi settings and pick a network from those the camera lists. The
 * page's view button opens CWifiNetworkDlg, which reads the list after it is shown, through a
 * callback that copies records into m_networks. Selecting a row asks for a password through
 * CWifiPasswordDlg where needed, then writes name, key, mode and security to the parameter cache
 * and saves the directory. The page and the list dialog share that cache and directory, so the
 * page loads its parameters again when the dialog closes.
 */
#include "setup/ipc/wifi_param_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "media/devices/corvia20_device.h"
#include "params/corvia20_param_cache.h"
#include "params/device_param_cache.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir.h"
#include "platform/corvia/corvia.h"
#include "platform/win/codepage.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cstring>

namespace {

using C = PageCtrl;
using B = CParamCtrlBinder;

constexpr int kWifiLeft = 10, kWifiRight = 290;
// Rows are 26 pixels apart, so a field of 22 leaves a gap of 4; row 5 starts at 144.
constexpr int WifiY(int row) {
    return 14 + row * 26;
}
// The first 114 pixels of a column are left for the label. Fields of the left column therefore run
// from 124 to 274, clear of the right column at 290.
constexpr PageCtrl WifiCtl(int id, int type, int x, int row) {
    return {id, type, nullptr, x + 114, WifiY(row), 150, 22};
}

constexpr PageCtrl kWifiControls[] = {
    {2098, C::kCheck, nullptr, kWifiLeft, WifiY(0), 264, 22},
    {2095, C::kCheck, nullptr, kWifiLeft, WifiY(1), 264, 22},
    WifiCtl(2160, C::kIpAddress, kWifiLeft, 2),
    WifiCtl(2167, C::kIpAddress, kWifiLeft, 3),
    WifiCtl(2173, C::kIpAddress, kWifiLeft, 4),
    WifiCtl(2178, C::kIpAddress, kWifiLeft, 5),
    WifiCtl(1592, C::kEdit, kWifiRight, 0),
    WifiCtl(1097, C::kPassword, kWifiRight, 1),
    WifiCtl(1611, C::kCombo, kWifiRight, 2),
    WifiCtl(1639, C::kCombo, kWifiRight, 3),
    WifiCtl(1665, C::kCombo, kWifiRight, 4),
    {CWifiParamDlg::IDC_BTN_VIEW_NETWORKS, C::kButton, nullptr, kWifiRight + 114, WifiY(5), 150, 24},
};
// Each row names the control, its kind, its parameter and the id of its label. Parameters 46, 44,
// 48 and 49 are also the ones CWifiNetworkDlg::OnSelect writes, so both places must agree.
constexpr PageBinding kWifiBindings[] = {
    {2098, B::kCheckBox, 31, 0},     {2095, B::kCheckBox, 34, 0},     {2160, B::kIpAddress, 35, 1441},
    {2167, B::kIpAddress, 36, 1443}, {2173, B::kIpAddress, 37, 1444}, {2178, B::kIpAddress, 40, 1445},
    {1592, B::kEdit, 46, 1741},      {1097, B::kEdit, 44, 1099},      {1611, B::kCombo, 48, 1450},
    {1639, B::kCombo, 49, 1457},     {1665, B::kCombo, 50, 1460},
};

// List texts of the camera's security codes 1 to 10; 0 and the rest are unknown.
constexpr const char* kSecurityTexts[] = {
    nullptr,    "None",           "WEP",           "WPA1-TKIP",          "WPA1-AES",          "WPA2-TKIP",
    "WPA2-AES", "WPA1-WPA2-TKIP", "WPA1-WPA2-AES", "WPA1-TKIP-WPA2-AES", "WPA1-AES-WPA2-TKIP"};

// The network list's headings and column widths; the name's heading is the fixed "SSID". The security
// column is wide enough for the longest of its texts ("WPA1-TKIP-WPA2-AES").
constexpr std::pair<const char*, int> kNetworkColumns[] = {
    {"ID_string_no", 44},
    {nullptr, 130},
    {"ID_string_wifi_mode", 90},
    {"ID_string_encrypt_type", 140},
    {"ID_string_signal_quality", 66},
};

QString NetworkHeading(int column) {
    const char* key = kNetworkColumns[column].first;
    return key != nullptr ? AppText(key) : QStringLiteral("SSID");
}

constexpr int kWifiNameBytes = 32;
// Record i starts at 12 + i times the record size. The 32-bit count at offset 8 ends exactly where
// the first record begins.
constexpr int kWifiListHeader = 12;
constexpr int kWifiListCountOffset = 8;

} // namespace

CWifiParamDlg::CWifiParamDlg(QWidget* parent)
    : CNetworkSubPage(IDD, 1, kWifiControls, kWifiBindings, parent) {}

void CWifiParamDlg::BindControls() {
    // The base class makes the bindings from kWifiBindings, which GetCustomButtonState later looks
    // up with FindBinding.
    CNetworkSubPage::BindControls();
    // The label of the network name is a fixed text.
    SetDlgItemText(this, 1741, QStringLiteral("SSID"));
    m_viewButton.Init({IDC_BTN_VIEW_NETWORKS, ParamFuncButton::kCustom, 31}, GetOwnBinder(),
                      QStringLiteral("ID_string_view_wifi_networks"));
}

// Returns 5 for a directory whose index is not 1, without reading any parameter. Otherwise the
// result is 2 when the parameter behind check box 2098 loads and is not zero, and 4 when it is
// zero, missing or cannot be loaded.
int CWifiParamDlg::GetCustomButtonState(ParamFuncButton*) {
    const CParamDirBinder* binder = GetOwnBinder();
    // Without a directory the binder's own index decides.
    const int index = binder->GetDir() ? binder->GetDir()->GetIndex() : binder->GetIndex();
    if (index != 1)
        return 5;
    CParamCtrlBinder* first = FindBinding(2098);
    CParamItem* item = first ? first->GetItem() : nullptr;
    if (!item) {
        GetLastErrorText() = QStringLiteral("Invalid param handle!");
        return 4;
    }
    // The load comes first so that the value is read only after it succeeded.
    return !ParamFailed(GetCache()->LoadParam(item)) && item->GetIntValue() != 0 ? 2 : 4;
}

int CWifiParamDlg::OnFuncButton(ParamFuncButton* button) {
    // The button is recognised by its address; other function buttons are left to the base class.
    if (button == &m_viewButton) {
        OnViewNetworks();
        return 1;
    }
    return CNetworkSubPage::OnFuncButton(button);
}

void CWifiParamDlg::OnViewNetworks() {
    CWifiNetworkDlg networks(GetCache(), GetOwnBinder()->GetDir(), this);
    networks.DoModal();
    // The selection is written through the cache and not through this page's controls, so they are
    // loaded again, however the dialog was closed.
    LoadParams(GetOwnBinder());
}

QString WifiNetworkRecord::Name() const {
    const char* name = reinterpret_cast<const char*>(bytes.data());
    // A name that fills its 32 bytes has no terminating zero.
    const size_t length = strnlen(name, kWifiNameBytes);
    // The bytes are in the code page g_codePage, so they are converted with their explicit length.
    return CodePageToUnicode(g_codePage, std::string_view(name, length));
}

// The directory may be null, in which case OnSelect uses the cache's root.
CWifiNetworkDlg::CWifiNetworkDlg(CDeviceParamCache* cache, CParamDir* dir, QWidget* parent)
    : CPopupDialog(IDD, parent), m_cache(cache), m_dir(dir) {}

void CWifiNetworkDlg::InitControls() {
    m_list = new CListCtrlEx(this, IDC_LIST);
    m_list->setGeometry(10, 10, 480, 260);
    const std::pair<int, int> buttons[] = {{1, 200}, {IDC_BTN_REFRESH, 300}, {2, 400}};
    for (auto [id, x] : buttons) {
        auto* button = new QPushButton(this);
        SetDlgCtrlID(button, id);
        button->setGeometry(x, 280, 90, 26);
        // The id is copied into the handler because the loop variable is gone when the click
        // comes. The click is sent as WM_COMMAND, so all three buttons are handled in OnCommand.
        QObject::connect(button, &QPushButton::clicked, this, [this, id = id] {
            SendMessage(GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        });
    }
    resize(500, 316);
}

void CWifiNetworkDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_view_wifi_networks"));
    SetDlgItemText(this, 1, AppText("ID_string_btn_select"));
    SetDlgItemText(this, IDC_BTN_REFRESH, AppText("ID_string_refresh"));
    SetDlgItemText(this, 2, AppText("ID_string_btn_close"));
    // The headings exist once OnInitDialog has inserted the columns.
    for (int i = 0; i < m_list->GetColumnCount(); ++i)
        m_list->headerItem()->setText(i, NetworkHeading(i));
    // Of the filled cells, only mode and security hold translated texts; number, name and quality
    // stay as they are.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        ShowModeAndSecurity(row);
}

BOOL CWifiNetworkDlg::OnInitDialog() {
    CPopupDialog::OnInitDialog();
    CBitmapEx strip;
    // A strip narrower than 6 pixels would give frames of width 0. Without a usable strip m_icons
    // stays empty and the rows simply have no icon.
    if (strip.LoadFromSkin(QStringLiteral("wifi_signals")) && strip.GetWidth() >= 6) {
        // The strip holds six frames of equal width side by side: 96 pixels give frames of 16 at
        // 0, 16, 32 and so on.
        const int width = strip.GetWidth() / 6;
        const QImage keyed = CBitmapEx::KeyOut(strip.GetImage());
        for (int i = 0; i < 6; ++i)
            m_icons.push_back(QPixmap::fromImage(keyed.copy(i * width, 0, width, strip.GetHeight())));
    }
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int i = 0; i < int(std::size(kNetworkColumns)); ++i)
        m_list->InsertColumn(i, NetworkHeading(i), kNetworkColumns[i].second);
    // Nothing can be selected yet; OnListSelChanged enables the button once a row is.
    GetDlgItem(this, 1)->setEnabled(false);
    return TRUE;
}

void CWifiNetworkDlg::showEvent(QShowEvent* event) {
    CPopupDialog::showEvent(event);
    // The list is read once the dialog is on screen.
    PostMessage(GetSafeHwnd(), WM_APP + 1, 0, 0);
}

LRESULT CWifiNetworkDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // This is the message showEvent posts. Reading here lets the show event finish before the
    // camera is asked.
    if (message == WM_APP + 1) {
        RefreshList();
        return 0;
    }
    return CPopupDialog::WindowProc(message, wParam, lParam);
}

BOOL CWifiNetworkDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case 1:
            OnSelect();
            return TRUE;
        case IDC_BTN_REFRESH:
            RefreshList();
            return TRUE;
        case 2:
            OnCancel();
            return TRUE;
        default:
            break;
        }
    }
    return CPopupDialog::OnCommand(wParam, lParam);
}

BOOL CWifiNetworkDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == UINT_PTR(IDC_LIST) && header->code == NM_LIST_SELCHANGED) {
        OnListSelChanged();
        *result = 0;
        return TRUE;
    }
    return CPopupDialog::OnNotify(wParam, lParam, result);
}

// The user pointer is the dialog that RefreshList passed. A record size other than the expected
// one would put every later record at a wrong offset, so such a buffer is ignored as a whole.
void CWifiNetworkDlg::WifiListCallback(int, const void* records, int count, int recordSize, void* user) {
    auto* dialog = static_cast<CWifiNetworkDlg*>(user);
    if (!dialog || !records || recordSize != int(sizeof(WifiNetworkRecord::bytes)) || count <= 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(records);
    uint32_t listed = 0;
    // Copied bytewise, so the buffer needs no particular alignment.
    memcpy(&listed, bytes + kWifiListCountOffset, sizeof listed);
    // The buffer's own count is trusted only as far as the records delivered reach.
    const uint32_t taken = std::min(listed, uint32_t(count));
    // A listed count of 40 with 25 delivered takes 25, and 3 listed with 25 delivered takes 3.
    // Each record is copied, so the dialog keeps no pointer into the buffer.
    for (uint32_t i = 0; i < taken; ++i) {
        WifiNetworkRecord record;
        memcpy(record.bytes.data(), bytes + kWifiListHeader + size_t(i) * record.bytes.size(),
               record.bytes.size());
        dialog->m_networks.push_back(record);
    }
}

void CWifiNetworkDlg::RefreshList() {
    m_list->DeleteAllItems();
    m_list->update();
    m_networks.clear();
    // With the rows gone there is no selection, so this disables the select button until a new row
    // is chosen.
    OnListSelChanged();
    ShowTipBox(AppText("ID_string_on_load_param"));
    // Without a cache, or with a device of another type, the call is made with session 0 and its
    // result decides what follows.
    auto* device = dynamic_cast<CCorvia20Device*>(m_cache ? m_cache->GetDevice() : nullptr);
    const int result = CORVIA_GetList(device ? device->GetSession() : 0, CORVIA_LIST_WIFI, 0,
                                      &CWifiNetworkDlg::WifiListCallback, this);
    // The tip is closed before the result is looked at, so it does not stay up behind the error
    // message.
    CloseTipBox();
    if (result < 0) {
        MessageBoxFormat(MB_OK, QStringLiteral("%s\r\nCORVIA_GetList() return code %d."),
                         AppText("ID_string_operate_failed"), result);
        return;
    }
    // Shows the records the callback has added to m_networks by the time the call returns.
    FillList();
}

// Code 5 gives "WPA2-TKIP", while 0 and 11 give the unknown text. The lower bound also keeps the
// null entry at index 0 from being used.
QString CWifiNetworkDlg::SecurityText(int code) {
    if (code >= 1 && code < int(std::size(kSecurityTexts)))
        return QString::fromLatin1(kSecurityTexts[code]);
    return AppText("ID_string_unknown");
}

void CWifiNetworkDlg::FillList() {
    for (size_t i = 0; i < m_networks.size(); ++i) {
        const WifiNetworkRecord& network = m_networks[i];
        // The row's item data is its index in m_networks, which ShowModeAndSecurity and OnSelect
        // use to find the record.
        const int row = m_list->InsertItem(int(i), QString::number(i + 1), LPARAM(i));
        const int icon = SignalIcon(network.Quality());
        // The bound also covers a missing strip, where m_icons is empty.
        if (QTreeWidgetItem* item = m_list->topLevelItem(row); item && icon < int(m_icons.size()))
            item->setIcon(0, m_icons[size_t(icon)]);
        m_list->SetItemText(row, 1, network.Name());
        ShowModeAndSecurity(row);
        m_list->SetItemText(row, 4, QString::number(network.Quality()));
    }
}

void CWifiNetworkDlg::ShowModeAndSecurity(int row) {
    // The record is found through the item data and not the row number, so the two need not match.
    const size_t index = size_t(m_list->GetItemData(row));
    if (index >= m_networks.size())
        return;
    m_list->SetItemText(row, 2, AppText("ID_string_wifi_master"));
    m_list->SetItemText(row, 3, SecurityText(m_networks[index].Security()));
}

void CWifiNetworkDlg::OnListSelChanged() {
    // GetSelectedItem is negative when no row is selected.
    if (QWidget* select = GetDlgItem(this, 1))
        select->setEnabled(m_list->GetSelectedItem() >= 0);
}

void CWifiNetworkDlg::OnSelect() {
    const int row = m_list->GetSelectedItem();
    if (row < 0 || size_t(row) >= m_networks.size())
        return;
    // A copy, so the chosen network stays valid even if m_networks changes while the password
    // prompt is open.
    const WifiNetworkRecord network = m_networks[size_t(m_list->GetItemData(row))];
    QString passphrase;
    // Codes 0 (unknown) and 1 (None) skip the prompt and the key is saved empty. Any other code
    // needs a password, and cancelling the prompt returns to the list with nothing written.
    if (network.Security() != 0 && network.Security() != 1) {
        CWifiPasswordDlg prompt(this);
        prompt.m_maxLength = 31;
        if (prompt.DoModal() != IDOK)
            return;
        passphrase = prompt.m_password;
    }
    // All four parameters are looked up in the same directory, since SaveParamDir below saves just
    // that one.
    CParamDir* dir = m_dir ? m_dir : m_cache->GetRoot();
    CParamItem* name = m_cache->FindParam(dir, 46);
    CParamItem* key = m_cache->FindParam(dir, 44);
    CParamItem* mode = m_cache->FindParam(dir, 48);
    CParamItem* security = m_cache->FindParam(dir, 49);
    // The values go into the cache first and are then sent to the camera together by SaveParamDir.
    m_cache->SetParamString(network.Name(), name);
    m_cache->SetParamString(passphrase, key);
    m_cache->SetParamEnum(mode, 2);
    // The list's security code is converted to the numbering of the parameter before it is stored.
    m_cache->SetParamEnum(security, CCorvia20ParamCache::WifiSecurityFromSdk(unsigned(network.Security())));
    if (ParamFailed(m_cache->SaveParamDir(dir))) {
        // What was not saved is read again from the camera next time.
        for (CParamItem* item : {name, key, mode, security})
            if (item)
                item->Invalidate();
        MessageBoxFormat(MB_OK, QStringLiteral("%s\r\n%s"), AppText("ID_string_set_para_failed"),
                         GetLastErrorText());
        return;
    }
    EndDialog(IDOK);
}

CWifiPasswordDlg::CWifiPasswordDlg(QWidget* parent) : CPopupDialog(IDD, parent) {}

void CWifiPasswordDlg::InitControls() {
    auto* label = new QLabel(this);
    SetDlgCtrlID(label, 1094);
    label->setGeometry(10, 14, 120, 20);
    auto* edit = new QLineEdit(this);
    SetDlgCtrlID(edit, IDC_EDIT);
    edit->setEchoMode(QLineEdit::Password);
    edit->setGeometry(134, 12, 180, 22);
    for (int id : {1, 2}) {
        auto* button = new QPushButton(this);
        SetDlgCtrlID(button, id);
        button->setGeometry(id == 1 ? 130 : 224, 48, 90, 26);
        // Unlike the network list's buttons, these call OnOK and OnCancel directly, without a
        // WM_COMMAND.
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { id == 1 ? OnOK() : OnCancel(); });
    }
    resize(324, 84);
}

void CWifiPasswordDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_network_password"));
    SetDlgItemText(this, 1094, AppText("ID_string_network_password"));
    SetDlgItemText(this, 1, AppText("ID_string_btn_OK"));
    SetDlgItemText(this, 2, AppText("ID_string_btn_cancel"));
}

BOOL CWifiPasswordDlg::OnInitDialog() {
    CPopupDialog::OnInitDialog();
    auto* edit = static_cast<QLineEdit*>(GetDlgItem(this, IDC_EDIT));
    // The limit is set before the text so that it applies to the preset password too. The caller
    // therefore sets m_maxLength and m_password before DoModal.
    edit->setMaxLength(m_maxLength);
    edit->setText(m_password);
    return TRUE;
}

void CWifiPasswordDlg::OnOK() {
    auto* edit = static_cast<QLineEdit*>(GetDlgItem(this, IDC_EDIT));
    // A text that is too long keeps the dialog open and returns the focus to the field.
    if (edit->text().size() > m_maxLength) {
        edit->setFocus();
        return;
    }
    // Stored before the dialog ends, because the caller reads m_password after DoModal returns. On
    // Cancel it keeps its earlier value.
    m_password = edit->text();
    EndDialog(IDOK);
}

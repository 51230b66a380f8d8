/*
 * Shows permit bits as check boxes on two pages, one for a user's system permits and one for the
 * permits a user holds on a channel. Each page has a constant table that runs parallel to its
 * m_boxes array, so index i means the same permit in both, and showing or reading permits walks
 * the two together. Box clicks come back to the dialog as WM_COMMAND and end in OnCommand. The
 * system page only holds box states for its caller. The channel page reads the permit through
 * CUserInfo when the user or tree selection changes, and writes it only on apply.
 */
#include "setup/preferences/user_tab_dlgs.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/user_manager.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "media/devices/region.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QAbstractButton>

// Row order fixes both a box's place in the grid and its index in m_boxes. The last row has bit 0,
// so it adds nothing to GetBits even while checked.
const PermitBox CUserTabSysDlg::kBoxes[kBoxCount] = {
    {1145, "ID_string_userinfo_device_manage", SYS_PERMIT_DEVICE_MANAGE},
    {1223, "ID_string_userinfo_device_cfg", SYS_PERMIT_DEVICE_CONFIG},
    {1175, "ID_string_userinfo_local_cfg", SYS_PERMIT_LOCAL_CONFIG},
    {1193, "ID_string_userinfo_map_manage", SYS_PERMIT_MAP_MANAGE},
    {1215, "ID_string_userinfo_user_manage", SYS_PERMIT_USER_MANAGE},
    {1206, "ID_string_userinfo_log_query", SYS_PERMIT_LOG_QUERY},
    {IDC_ALL_PERMIT, "ID_string_userinfo_all_permit", 0},
};

// The three rows with bit 0 stay last, so the seven permits fill grid cells 0 to 6 without a gap.
// The constructor then moves those three to a column of their own.
const PermitBox CUserTabDeviceDlg::kBoxes[kBoxCount] = {
    {1007, "ID_string_userinfo_liveview", CHANNEL_PERMIT_LIVE_VIEW},
    {1008, "ID_string_userinfo_playback", CHANNEL_PERMIT_PLAYBACK},
    {1194, "ID_string_userinfo_ptz", CHANNEL_PERMIT_PTZ},
    {1068, "ID_string_userinfo_listen", CHANNEL_PERMIT_LISTEN},
    {1069, "ID_string_userinfo_talkback", CHANNEL_PERMIT_TALKBACK},
    {1224, "ID_string_userinfo_image", CHANNEL_PERMIT_IMAGE},
    {1234, "ID_string_userinfo_record", CHANNEL_PERMIT_LOCAL_RECORD},
    {IDC_ALL, "ID_string_userinfo_all", 0},
    {IDC_TO_GROUP, "ID_string_userinfo_to_group", 0},
    {IDC_TO_ALL, "ID_string_userinfo_to_all", 0},
};

namespace {

// Check boxes that tell their dialog of clicks as buttons do.
template <size_t N>
void MakePermitBoxes(QWidget* dialog, const PermitBox (&table)[N], std::array<QCheckBox*, N>& boxes, int left,
                     int top, int columns) {
    for (size_t i = 0; i < N; ++i) {
        auto* box = new QCheckBox(dialog);
        SetDlgCtrlID(box, table[i].id);
        const int id = table[i].id;
        // Qt emits clicked for a user's click but not for setChecked, so handlers can set other
        // boxes without re-entering OnCommand. The box has already toggled when the message
        // arrives.
        QObject::connect(box, &QAbstractButton::clicked, dialog, [dialog, id] {
            SendMessage(GetWidgetHwnd(dialog), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        });
        // Fills row by row. With left 12, top 12 and two columns, box 5 gets column 1 and row 2,
        // which is x 162 and y 64.
        box->setGeometry(left + static_cast<int>(i % columns) * 150, top + static_cast<int>(i / columns) * 26,
                         145, 22);
        boxes[i] = box;
    }
}

// Gives null for an id outside the table. Callers here use the result unchecked, so they must pass
// ids that have a row.
template <size_t N>
QCheckBox* FindPermitBox(const PermitBox (&table)[N], const std::array<QCheckBox*, N>& boxes, int id) {
    for (size_t i = 0; i < N; ++i)
        if (table[i].id == id)
            return boxes[i];
    return nullptr;
}

// Makes the child's edges follow the dialog's size in proportion. Edge 3 keeps the mode AddWindow
// gave it unless allEdges is set.
void BindProportional(CWndBinder& binder, QWidget* child, bool allEdges) {
    CWndBinder::EdgeBinding* edges = binder.AddWindow(child);
    if (edges == nullptr)
        return;
    for (int edge = 0; edge < 4; ++edge)
        if (edge != 3 || allEdges)
            edges[edge].mode = CWndBinder::PROPORTIONAL;
}

} // namespace

CUserTabSysDlg::CUserTabSysDlg(QWidget* parent) : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE) {
    // The boxes exist from construction on, so ShowBits and GetBits work on them even before
    // OnInitDialog has run.
    MakePermitBoxes(this, kBoxes, m_boxes, 12, 12, 2);
    resize(320, 120);
}

BOOL CUserTabSysDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_binder.Attach(this);
    for (QCheckBox* box : m_boxes)
        BindProportional(m_binder, box, false);
    return TRUE;
}

void CUserTabSysDlg::ApplyTexts() {
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setText(AppText(kBoxes[i].key));
}

void CUserTabSysDlg::RecalcLayout() {
    m_binder.RecalcLayout();
    update();
}

QCheckBox* CUserTabSysDlg::GetBox(int id) {
    return FindPermitBox(kBoxes, m_boxes, id);
}

// Bits without a row in the table are not shown, so a later GetBits does not return them.
void CUserTabSysDlg::ShowBits(int bits) {
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(kBoxes[i].bit != 0 && (bits & kBoxes[i].bit) != 0);
}

// Also changes boxes that LimitTo has disabled, since disabling blocks only the user's input.
void CUserTabSysDlg::CheckAll(bool check) {
    for (QCheckBox* box : m_boxes)
        box->setChecked(check);
}

// A disabled box still counts, so a permit that is checked but may not be changed here stays in
// the result.
int CUserTabSysDlg::GetBits() const {
    int bits = 0;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked())
            bits |= kBoxes[i].bit;
    return bits;
}

void CUserTabSysDlg::LimitTo(int grantable) {
    // The all box would switch boxes that cannot change, so it goes with any of them.
    bool all = true;
    // Only the enabled state changes, never the check marks. If grantable lacks one of the six
    // bits, five permit boxes stay enabled and the all box is disabled with the sixth.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        if (kBoxes[i].bit == 0)
            continue;
        const bool may = (grantable & kBoxes[i].bit) != 0;
        m_boxes[i]->setEnabled(may);
        all = all && may;
    }
    GetBox(IDC_ALL_PERMIT)->setEnabled(all);
}

BOOL CUserTabSysDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_ALL_PERMIT) {
        // The new state of the all box is the state wanted for the six permits, so one click sets
        // them and the next clears them.
        const bool all = GetBox(IDC_ALL_PERMIT)->isChecked();
        for (size_t i = 0; i < m_boxes.size(); ++i)
            if (kBoxes[i].bit != 0)
                m_boxes[i]->setChecked(all);
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

CUserTabDeviceDlg::CUserTabDeviceDlg(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_tree(this, IDC_TREE), m_groupDevices(this),
      m_groupPermits(this), m_groupBoxes(this), m_btnApply(this, IDC_BTN_APPLY) {
    SetDlgCtrlID(&m_groupDevices, IDC_GROUP_DEVICES);
    SetDlgCtrlID(&m_groupPermits, IDC_GROUP_PERMITS);
    SetDlgCtrlID(&m_groupBoxes, IDC_GROUP_BOXES);
    m_groupDevices.setGeometry(6, 4, 250, 300);
    m_tree.setGeometry(14, 24, 234, 272);
    m_groupPermits.setGeometry(262, 4, 320, 300);
    m_groupBoxes.setGeometry(270, 24, 304, 130);
    MakePermitBoxes(this, kBoxes, m_boxes, 280, 40, 2);
    // All, to group and to all below the seven.
    const int extra[] = {IDC_ALL, IDC_TO_GROUP, IDC_TO_ALL};
    // Overrides the grid cells these boxes were given, putting them at y 164, 190 and 216, above
    // the apply button at 250.
    for (int i = 0; i < 3; ++i)
        GetBox(extra[i])->setGeometry(280, 164 + i * 26, 280, 22);
    m_btnApply.setGeometry(280, 250, 80, 27);
    // Lower than the others in the stacking order, so the boxes stay clickable.
    m_groupBoxes.lower();
    // lower puts a widget beneath all its siblings, so this later call leaves the large frame
    // under the smaller one that lies inside it.
    m_groupPermits.lower();
    m_groupDevices.lower();
    resize(590, 310);
}

void CUserTabDeviceDlg::CreateChildDialogs() {
    m_btnApply.m_drawCaption = TRUE;
    m_btnApply.m_stretchMode = 2;
}

BOOL CUserTabDeviceDlg::OnInitDialog() {
    CBaseDialog::OnInitDialog();
    m_binder.Attach(this);
    // The tree and the frames scale on all four edges, while the boxes and the button below leave
    // edge 3 out.
    for (QWidget* all :
         std::initializer_list<QWidget*>{&m_tree, &m_groupDevices, &m_groupPermits, &m_groupBoxes})
        BindProportional(m_binder, all, true);
    for (QCheckBox* box : m_boxes)
        BindProportional(m_binder, box, false);
    BindProportional(m_binder, &m_btnApply, false);
    m_tree.Rebuild();
    // The controls stay hidden until OnTreeSelChanged finds both a user and a selected channel.
    ShowPermitControls(false);
    return TRUE;
}

void CUserTabDeviceDlg::ApplySkin() {
    m_tree.LoadSkinIcons();
    m_btnApply.SetBitmap(4, QStringLiteral("general_btn"));
    const COLORREF text =
        CAppearanceManager::GetInstance().GetColor(QStringLiteral("ID_color_text"), GetSysColorBtnText());
    std::fill(std::begin(m_btnApply.m_textColors), std::end(m_btnApply.m_textColors), text);
    // Only the height follows the button's cell; the width stays as the layout set it.
    m_btnApply.resize(m_btnApply.width(), m_btnApply.m_cellHeight);
}

void CUserTabDeviceDlg::ApplyTexts() {
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setText(AppText(kBoxes[i].key));
    m_groupDevices.setTitle(AppText("ID_string_userinfo_device_list"));
    m_groupPermits.setTitle(AppText("ID_string_power_list"));
    SetWindowText(&m_btnApply, AppText("ID_string_userinfo_set"));
}

void CUserTabDeviceDlg::RecalcLayout() {
    m_binder.RecalcLayout();
}

QCheckBox* CUserTabDeviceDlg::GetBox(int id) {
    return FindPermitBox(kBoxes, m_boxes, id);
}

// Keeps a bare pointer and does not own the user, so pass null before the user is destroyed. A new
// user is shown at once for the channel already selected in the tree.
void CUserTabDeviceDlg::SetUser(CUserInfo* user) {
    m_pUser = user;
    if (user == nullptr)
        ShowPermitControls(false);
    else
        OnTreeSelChanged();
}

// Clears the boxes when showing as well as when hiding, so no mark outlives a change of selection.
// That includes the group and all-channels boxes, whose wider range must be chosen again for each
// channel.
void CUserTabDeviceDlg::ShowPermitControls(bool show) {
    for (QCheckBox* box : m_boxes) {
        box->setChecked(false);
        box->setVisible(show);
    }
    m_btnApply.setVisible(show);
}

CChannel* CUserTabDeviceDlg::GetSelectedChannel() {
    const HTREEITEM item = m_tree.GetSelectedItem();
    // Item 0 means that nothing is selected.
    return item != 0 ? GetTreeItemChannel(*m_tree.GetItemInfo(item)) : nullptr;
}

void CUserTabDeviceDlg::OnTreeSelChanged() {
    CChannel* channel = GetSelectedChannel();
    if (channel == nullptr || m_pUser == nullptr) {
        ShowPermitControls(false);
        return;
    }
    // Clearing the boxes comes before the read, so if the read fails none of them still shows the
    // permit of the previous channel.
    ShowPermitControls(true);
    int permit = 0;
    if (!CUserInfo::GetChannelPermit(m_pUser, channel, permit)) {
        AfxMessageBox(AppText("ID_string_userinfo_get_permit_failed"));
        return;
    }
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(kBoxes[i].bit != 0 && (permit & kBoxes[i].bit) != 0);
}

// The three boxes with bit 0 add nothing, so they can be checked without altering the stored
// permit.
int CUserTabDeviceDlg::CheckedPermit() const {
    int permit = 0;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked())
            permit |= kBoxes[i].bit;
    return permit;
}

bool CUserTabDeviceDlg::OnApplyPermit() {
    CChannel* selected = GetSelectedChannel();
    if (selected == nullptr || m_pUser == nullptr)
        return false;
    // The current user's right to manage users is tested at each apply, before anything is
    // written.
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, true))
        return false;
    const int permit = CheckedPermit();
    // The selected channel goes in first and both branches below skip it, so it is written once.
    std::vector<CChannel*> channels{selected};
    // The wider range wins if both boxes are checked. With neither checked, or for a group when
    // the channel has no region, only the selected channel is written.
    if (GetBox(IDC_TO_ALL)->isChecked()) {
        CDeviceManager& manager = CDeviceManager::GetInstance();
        auto it = manager.BeginDevices();
        while (CDevice* device = manager.GetNextDevice(it))
            for (int i = 0; i < device->GetChannelCount(); ++i)
                if (device->GetChannel(i) != selected)
                    channels.push_back(device->GetChannel(i));
    } else if (GetBox(IDC_TO_GROUP)->isChecked() && selected->GetRegion() != nullptr) {
        for (CChannel* member : selected->GetRegion()->GetChannels())
            if (member != selected)
                channels.push_back(member);
    }
    // Each channel gets the same permit, replacing its own. The loop stops at the first failure
    // and takes nothing back: if the second of three channels fails, the first keeps its new
    // permit and the third its old one. So false does not mean that nothing was stored.
    for (CChannel* channel : channels) {
        if (!CUserInfo::SetChannelPermit(m_pUser, channel, permit)) {
            MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_userinfo_set_permit_failed"),
                             GetLastErrorText());
            return false;
        }
    }
    AfxMessageBox(AppText("ID_string_userinfo_set_permit_success"));
    return true;
}

BOOL CUserTabDeviceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_ALL: {
        const bool all = GetBox(IDC_ALL)->isChecked();
        for (size_t i = 0; i < m_boxes.size(); ++i)
            if (kBoxes[i].bit != 0)
                m_boxes[i]->setChecked(all);
        return TRUE;
    }
    // This box and the next exclude each other, but both may be off. Each clears the other only
    // when it is switched on.
    case IDC_TO_GROUP:
        if (GetBox(IDC_TO_GROUP)->isChecked())
            GetBox(IDC_TO_ALL)->setChecked(false);
        return TRUE;
    case IDC_TO_ALL:
        if (GetBox(IDC_TO_ALL)->isChecked())
            GetBox(IDC_TO_GROUP)->setChecked(false);
        return TRUE;
    case IDC_BTN_APPLY:
        OnApplyPermit();
        return TRUE;
    default:
        return CBaseDialog::OnCommand(wParam, lParam);
    }
}

// Selection changes arrive here because the tree notifies its parent. The id is tested along with
// the code, so the same notification from another control goes to the base class.
BOOL CUserTabDeviceDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == IDC_TREE && header->code == TVN_SELCHANGED) {
        OnTreeSelChanged();
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

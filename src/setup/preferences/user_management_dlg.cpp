/*
 * Lists the users and edits one at a time in a panel that add or modify opens and that cancel,
 * delete or a successful save closes. The add flag, the panel flag and the edited user are the
 * shared state: OnAdd and OnModify set them up, OnSave reads them, and closing the panel drops the
 * user. List rows carry raw pointers to the manager's users, so the list is filled again after a
 * save or a delete. The outer page makes the view on show and destroys it on hide, so an
 * unfinished edit is lost when the page is left.
 */
#include "setup/preferences/user_management_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/user_manager.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QTabBar>

namespace {

// A role number is the index into this array, so the order must follow the role values.
const char* const kRoleKeys[] = {"ID_string_userinfo_super_admin", "ID_string_userinfo_admin",
                                 "ID_string_userinfo_operator"};

// A role outside 0 to 2 gives an empty text instead of a read past the array.
QString RoleText(int role) {
    return role >= 0 && role < 3 ? AppText(kRoleKeys[role]) : QString();
}

struct UserColumn {
    const char* key;
    int width;
};
// The order is fixed by the code that writes cells by number: 0 sequence, 1 account, 2 role, 3
// name. ApplyTexts uses the same index for the captions, so a column moved here must be moved in
// FillUserList too.
constexpr UserColumn kUserColumns[] = {{"ID_string_userinfo_seq", 90},
                                       {"ID_string_userinfo_account", 110},
                                       {"ID_string_userinfo_rank", 120},
                                       {"ID_string_userinfo_name", 120}};

// The template's size.
const QSize kUserViewSize(900, 560);

} // namespace

CUserManagementViewDlg::CUserManagementViewDlg(QWidget* parent)
    : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE), m_headingList(this, IDC_HEADING_LIST),
      m_headingInfo(this, IDC_HEADING_INFO), m_list(this, IDC_LIST), m_btnAdd(this, IDC_BTN_ADD),
      m_btnModify(this, IDC_BTN_MODIFY), m_btnDelete(this, IDC_BTN_DELETE), m_labelAccount(this),
      m_labelPassword(this), m_labelName(this), m_labelRole(this), m_editAccount(this, IDC_EDIT_ACCOUNT),
      m_editPassword(this, IDC_EDIT_PASSWORD), m_editName(this, IDC_EDIT_NAME),
      m_comboRole(this, IDC_COMBO_ROLE), m_btnSave(this, IDC_BTN_SAVE), m_btnCancel(this, IDC_BTN_CANCEL),
      m_tab(this) {
    SetDlgCtrlID(&m_tab, IDC_TAB);
    SetDlgCtrlID(&m_labelAccount, 1736);
    SetDlgCtrlID(&m_labelPassword, 1742);
    SetDlgCtrlID(&m_labelName, 1739);
    SetDlgCtrlID(&m_labelRole, 1745);
    // The rectangles are laid out for the template size of 900 by 560; the tabs, for example, end
    // at 350 + 540 = 890 and leave a margin of 10. The binder is attached later and takes over
    // when the view is resized.
    const std::pair<QWidget*, QRect> placed[] = {
        {&m_headingList, {10, 10, 330, 24}},    {&m_list, {10, 38, 330, 470}},
        {&m_btnAdd, {10, 520, 80, 27}},         {&m_btnModify, {100, 520, 80, 27}},
        {&m_btnDelete, {190, 520, 80, 27}},     {&m_headingInfo, {350, 10, 540, 24}},
        {&m_labelAccount, {350, 44, 110, 22}},  {&m_editAccount, {465, 44, 220, 22}},
        {&m_labelPassword, {350, 72, 110, 22}}, {&m_editPassword, {465, 72, 220, 22}},
        {&m_labelName, {350, 100, 110, 22}},    {&m_editName, {465, 100, 220, 22}},
        {&m_labelRole, {350, 128, 110, 22}},    {&m_comboRole, {465, 128, 220, 22}},
        {&m_tab, {350, 160, 540, 350}},         {&m_btnSave, {465, 520, 80, 27}},
        {&m_btnCancel, {555, 520, 80, 27}},
    };
    for (const auto& [control, rect] : placed)
        control->setGeometry(rect);
    resize(kUserViewSize);
    for (CEditEx* edit : {&m_editAccount, &m_editPassword, &m_editName})
        edit->setMaxLength(kTextLimit);
    // A stored password is never shown; the edit only takes a new one.
    m_editPassword.setEchoMode(QLineEdit::Password);
    // The activated signal comes only from a choice made by the user, not from setCurrentIndex.
    // OnModify can therefore fill the combo without OnRoleChange overwriting the ticks of the
    // stored permits.
    QObject::connect(&m_comboRole, qOverload<int>(&QComboBox::activated), this,
                     [this](int) { OnRoleChange(); });
}

std::vector<QWidget*> CUserManagementViewDlg::InfoPanel() {
    // The permission tabs go with the panel: add, modify and the role choice set them.
    return {&m_headingInfo,  &m_labelAccount, &m_labelPassword, &m_labelName, &m_labelRole, &m_editAccount,
            &m_editPassword, &m_editName,     &m_comboRole,     &m_btnSave,   &m_btnCancel, &m_tab};
}

std::vector<CBitmapButtonEx*> CUserManagementViewDlg::Buttons() {
    return {&m_btnAdd, &m_btnModify, &m_btnDelete, &m_btnSave, &m_btnCancel};
}

BOOL CUserManagementViewDlg::OnInitDialog() {
    for (CBitmapButtonEx* button : Buttons()) {
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
    }
    for (const UserColumn& column : kUserColumns)
        m_list.InsertColumn(m_list.GetColumnCount(), AppText(column.key), column.width);
    m_list.setSelectionMode(QAbstractItemView::SingleSelection);
    // Both pages are members that also become Qt children of the tab widget. They are declared
    // after m_tab and so destroyed before it, which takes them off its child list; in the opposite
    // order Qt would delete them as well.
    m_sysPage.Create(&m_tab);
    m_devicePage.Create(&m_tab);
    m_tab.addTab(&m_sysPage, AppText("ID_string_userinfo_sys_manage"));
    m_tab.addTab(&m_devicePage, AppText("ID_string_userinfo_dvc_operate"));
    m_tab.setCurrentIndex(0);
    CBaseDialog::OnInitDialog();
    m_binder.Attach(this);
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow())
            continue;
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(child);
        if (edges == nullptr)
            continue;
        const bool grows = child == &m_list || child == &m_tab;
        // Edge 3 keeps its default mode except for the list and the tabs; the other three edges
        // are proportional for every bound control.
        for (int edge = 0; edge < 4; ++edge)
            if (edge != 3 || grows)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    }
    FillUserList();
    // The view starts with the panel closed and no user chosen; OnUserSelChange enables modify and
    // delete once a row is selected.
    ShowInfoPanel(false);
    m_btnModify.setEnabled(false);
    m_btnDelete.setEnabled(false);
    return TRUE;
}

void CUserManagementViewDlg::ApplySkin() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    for (CHeadingCtrl* heading : {&m_headingList, &m_headingInfo}) {
        heading->m_activeBackground =
            manager.GetColor(QStringLiteral("ID_color_user_heading_active_bkgnd"), 0);
        heading->m_inactiveBackground =
            manager.GetColor(QStringLiteral("ID_color_user_heading_inactive_bkgnd"), 0);
        heading->m_activeText = manager.GetColor(QStringLiteral("ID_color_user_heading_active_text"), 0);
        heading->m_inactiveText = manager.GetColor(QStringLiteral("ID_color_user_heading_inactive_text"), 0);
    }
    m_headingFont = m_dialogFont;
    manager.GetFont(&m_headingFont, QStringLiteral("ID_font_heading_text"));
    m_headingList.setFont(m_headingFont);
    m_headingInfo.setFont(m_headingFont);
    // The tabs in the skin's colours: Qt's light tabs under the skin's light text cannot be read.
    m_tab.tabBar()->setPalette(manager.GetSkinPalette());
    // The dialog takes its background from the heading, so this must come after the loop that
    // loads the heading colours.
    m_backgroundColor = m_headingList.m_activeBackground;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromRef(m_backgroundColor));
    setPalette(pal);
    const COLORREF text = manager.GetColor(QStringLiteral("ID_color_text"), GetSysColorBtnText());
    for (CBitmapButtonEx* button : Buttons()) {
        button->SetBitmap(4, QStringLiteral("general_btn"));
        std::fill(std::begin(button->m_textColors), std::end(button->m_textColors), text);
        // Only the height follows the skin's bitmap cell; the width stays as the constructor
        // placed it.
        button->resize(button->width(), button->m_cellHeight);
    }
}

void CUserManagementViewDlg::ApplyTexts() {
    m_headingList.setText(AppText("ID_string_user_list"));
    m_headingInfo.setText(AppText("ID_string_user_info"));
    SetWindowText(&m_btnAdd, AppText("ID_string_userinfo_add"));
    SetWindowText(&m_btnModify, AppText("ID_string_userinfo_modify"));
    SetWindowText(&m_btnDelete, AppText("ID_string_userinfo_del"));
    SetWindowText(&m_btnCancel, AppText("ID_string_btn_CANCEL"));
    m_labelAccount.setText(AppText("ID_string_userinfo_account"));
    m_labelPassword.setText(AppText("ID_string_userinfo_pwd"));
    m_labelName.setText(AppText("ID_string_userinfo_name"));
    m_labelRole.setText(AppText("ID_string_userinfo_rank"));
    SetSaveCaption();
    // The tabs are added in OnInitDialog, so a call before that finds none and skips the captions.
    // The loops below are bounded by their counts for the same reason.
    if (m_tab.count() == 2) {
        m_tab.setTabText(0, AppText("ID_string_userinfo_sys_manage"));
        m_tab.setTabText(1, AppText("ID_string_userinfo_dvc_operate"));
    }
    for (int i = 0; i < m_list.GetColumnCount(); ++i)
        m_list.headerItem()->setText(i, AppText(kUserColumns[i].key));
    // The role is kept as item data, so the text can be replaced without changing which role is
    // selected.
    for (int i = 0; i < m_comboRole.count(); ++i)
        m_comboRole.setItemText(i, RoleText(m_comboRole.itemData(i).toInt()));
    // The role text is derived again from the user behind the row, so each row must still point to
    // a living user here.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (const auto* user = reinterpret_cast<const CUserInfo*>(m_list.GetItemData(row)))
            m_list.SetItemText(row, 2, RoleText(user->m_role));
}

void CUserManagementViewDlg::SetSaveCaption() {
    // The caption says what Save does; what it does is the dialog's mode, so a language change
    // leaves an open edit working.
    const char* key = !m_infoPanelShown ? "ID_string_userinfo_set"
                      : m_addMode       ? "ID_string_userinfo_add"
                                        : "ID_string_userinfo_modify";
    SetWindowText(&m_btnSave, AppText(key));
}

void CUserManagementViewDlg::RecalcLayout() {
    m_binder.RecalcLayout();
    update();
}

// Without a logged-in user the result is 0, which means no permit can be given.
int CUserManagementViewDlg::GrantableBits() {
    const CUserInfo* current = CUserManager::GetInstance().GetCurrentUser();
    return current != nullptr ? current->m_sysPermit : 0;
}

void CUserManagementViewDlg::FillUserList() {
    m_list.DeleteAllItems();
    CUserManager& users = CUserManager::GetInstance();
    const CUserInfo* current = users.GetCurrentUser();
    // Only an administrator has the super administrator hidden; for other roles, or with nobody
    // logged in, the whole list is shown.
    const bool hideSuperAdmin = current != nullptr && current->m_role == USER_ROLE_ADMIN;
    int number = 0;
    for (CUserInfo* user : users.GetUsers()) {
        if (hideSuperAdmin && user->m_role == USER_ROLE_SUPER_ADMIN)
            continue;
        // The number counts the rows shown, not the users, so a hidden one leaves no gap. With a
        // super administrator, an administrator and an operator, an administrator sees the last
        // two as rows 0 and 1, numbered 1 and 2.
        const int row =
            m_list.InsertItem(number, QString::number(number + 1), reinterpret_cast<LPARAM>(user));
        m_list.SetItemText(row, 1, user->m_account);
        m_list.SetItemText(row, 2, RoleText(user->m_role));
        m_list.SetItemText(row, 3, user->m_name);
        ++number;
    }
}

// The pointer is the one FillUserList stored in the row. The user is not owned by the view, so the
// pointer must not be kept past its deletion.
CUserInfo* CUserManagementViewDlg::GetSelectedUser() {
    const int row = m_list.GetSelectedItem();
    return row >= 0 ? reinterpret_cast<CUserInfo*>(m_list.GetItemData(row)) : nullptr;
}

void CUserManagementViewDlg::ShowInfoPanel(bool show) {
    m_infoPanelShown = show;
    for (QWidget* control : InfoPanel()) {
        control->setVisible(show);
        // Everything is enabled again, which undoes the role choice that an earlier modify may
        // have disabled. Callers must therefore do their own disabling after this call, not before
        // it.
        control->setEnabled(true);
    }
    if (!show) {
        // The pages forget the user: it may be deleted while the panel is closed.
        m_devicePage.SetUser(nullptr);
        m_pEditedUser = nullptr;
    }
    SetSaveCaption();
}

// The super administrator and the logged-in user can be modified but not deleted, so delete has
// two more conditions than modify.
void CUserManagementViewDlg::OnUserSelChange() {
    const CUserInfo* user = GetSelectedUser();
    m_btnModify.setEnabled(user != nullptr);
    const CUserManager& users = CUserManager::GetInstance();
    m_btnDelete.setEnabled(user != nullptr && user != users.GetSuperAdmin() &&
                           user != users.GetCurrentUser());
}

void CUserManagementViewDlg::OnAdd() {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, true))
        return;
    // The mode is set before the panel opens because ShowInfoPanel sets the save caption from it.
    m_addMode = true;
    ShowInfoPanel(true);
    m_btnModify.setEnabled(false);
    m_btnDelete.setEnabled(false);
    // Channel permits need an existing user, so this page stays disabled for the whole of add
    // mode; ApplyRolePages keeps the same rule when a role is chosen.
    m_devicePage.setEnabled(false);
    m_sysPage.setEnabled(true);
    m_sysPage.LimitTo(GrantableBits());
    m_editAccount.clear();
    m_editPassword.clear();
    m_editName.clear();
    m_comboRole.clear();
    m_comboRole.addItem(RoleText(USER_ROLE_ADMIN), USER_ROLE_ADMIN);
    m_comboRole.addItem(RoleText(USER_ROLE_OPERATOR), USER_ROLE_OPERATOR);
    // No role is preselected. OnSave refuses an index below 0, so the role has to be chosen
    // deliberately.
    m_comboRole.setCurrentIndex(-1);
}

void CUserManagementViewDlg::OnModify() {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, true))
        return;
    m_addMode = false;
    ShowInfoPanel(true);
    m_btnAdd.setEnabled(false);
    m_btnModify.setEnabled(false);
    m_btnDelete.setEnabled(false);
    m_comboRole.clear();
    CUserInfo* user = GetSelectedUser();
    if (user == nullptr)
        return;
    // This must be set before ApplyRolePages, which hands the edited user to the device page.
    m_pEditedUser = user;
    m_editAccount.setText(user->m_account);
    // The field may stay empty here: OnSave demands a password only in add mode.
    m_editPassword.clear();
    m_editName.setText(user->m_name);
    const bool logInUser = user == CUserManager::GetInstance().GetCurrentUser();
    if (user->m_role == USER_ROLE_SUPER_ADMIN) {
        m_comboRole.addItem(RoleText(USER_ROLE_SUPER_ADMIN), USER_ROLE_SUPER_ADMIN);
        m_comboRole.setCurrentIndex(0);
    } else {
        m_comboRole.addItem(RoleText(USER_ROLE_ADMIN), USER_ROLE_ADMIN);
        m_comboRole.addItem(RoleText(USER_ROLE_OPERATOR), USER_ROLE_OPERATOR);
        // The index follows the two insertions above: administrator is 0, operator is 1.
        m_comboRole.setCurrentIndex(user->m_role == USER_ROLE_ADMIN ? 0 : 1);
    }
    // One's own role is not one's own to change, nor is the super administrator's.
    m_comboRole.setEnabled(!logInUser && user->m_role != USER_ROLE_SUPER_ADMIN);
    ApplyRolePages(user->m_role, logInUser);
    // Only an administrator's boxes show the stored permits. The super administrator is shown with
    // all ticked and an operator with none, whatever is stored.
    if (user->m_role == USER_ROLE_SUPER_ADMIN)
        m_sysPage.CheckAll(true);
    else if (user->m_role == USER_ROLE_ADMIN)
        m_sysPage.ShowBits(user->m_sysPermit);
    else
        m_sysPage.CheckAll(false);
}

// Decides which permission page can be used for a role. An administrator gets the system page and
// an operator the device page; the super administrator gets neither.
void CUserManagementViewDlg::ApplyRolePages(int role, bool logInUser) {
    // One's own permits are read-only: both pages stay disabled for the logged-in user.
    m_sysPage.setEnabled(role == USER_ROLE_ADMIN && !logInUser);
    m_sysPage.LimitTo(GrantableBits());
    // The device page works on an existing user, so all three conditions must hold. Otherwise it
    // is given null and keeps no user from an earlier role choice.
    const bool operatorPage = role == USER_ROLE_OPERATOR && !logInUser && !m_addMode;
    m_devicePage.setEnabled(operatorPage);
    m_devicePage.SetUser(operatorPage ? m_pEditedUser : nullptr);
}

void CUserManagementViewDlg::OnRoleChange() {
    const int index = m_comboRole.currentIndex();
    if (index < 0)
        return;
    const int role = m_comboRole.itemData(index).toInt();
    // Passing false holds because OnModify disables the role combo for the logged-in user, so a
    // choice made here concerns another user or a new one.
    ApplyRolePages(role, false);
    switch (role) {
    case USER_ROLE_SUPER_ADMIN:
        m_sysPage.CheckAll(true);
        break;
    case USER_ROLE_ADMIN: {
        // Device and local configuration, where the logged-in user may give them.
        const int grantable = GrantableBits();
        // The boxes and kBoxes run in parallel, so index i names the same permit in both. This
        // only adds ticks: if just the device configuration bit is grantable, that box is ticked
        // and the local configuration box stays as it was.
        for (const int bit : {SYS_PERMIT_DEVICE_CONFIG, SYS_PERMIT_LOCAL_CONFIG})
            for (size_t i = 0; i < m_sysPage.m_boxes.size(); ++i)
                if (CUserTabSysDlg::kBoxes[i].bit == bit && (grantable & bit) != 0)
                    m_sysPage.m_boxes[i]->setChecked(true);
        break;
    }
    // An operator has no system permits, so ticks left from a previous choice of administrator are
    // cleared.
    default:
        m_sysPage.CheckAll(false);
        break;
    }
}

bool CUserManagementViewDlg::OnSave() {
    if (!m_infoPanelShown)
        return false;
    // In add mode the pointer is ignored and the record starts empty; in modify mode a null
    // pointer means there is nothing to save.
    CUserInfo* edited = m_addMode ? nullptr : m_pEditedUser;
    if (!m_addMode && edited == nullptr)
        return false;
    const QString account = m_editAccount.text();
    const QString name = m_editName.text();
    const QString password = m_editPassword.text();
    const int roleIndex = m_comboRole.currentIndex();
    // All inputs are checked before the record is built, so a refusal here changes nothing and
    // leaves the typed text in the panel.
    if (account.isEmpty() || name.isEmpty() || (m_addMode && password.isEmpty()) || roleIndex < 0) {
        AfxMessageBox(AppText("ID_string_userinfo_info_loss"));
        return false;
    }
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, true))
        return false;
    // Modify starts from the stored user: its id, its sex and its channel permits stay.
    UserRecord record = edited != nullptr ? edited->ToRecord() : UserRecord{};
    record.account = account;
    record.name = name;
    record.role = m_comboRole.itemData(roleIndex).toInt();
    // The logged-in user's and the super administrator's permits are not edited here.
    const bool keepPermits = edited != nullptr && (edited == CUserManager::GetInstance().GetCurrentUser() ||
                                                   edited->m_role == USER_ROLE_SUPER_ADMIN);
    // When the permits are kept, the record still holds the value from ToRecord. Reading the boxes
    // would be wrong for the super administrator, since OnModify ticks them all without regard to
    // the stored value.
    if (!keepPermits)
        record.sysPermit = m_sysPage.GetBits();
    if (m_addMode) {
        if (CUserManager::GetInstance().AddUser(record, password) == nullptr) {
            MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_userinfo_add_failed"),
                             GetLastErrorText());
            return false;
        }
        AfxMessageBox(AppText("ID_string_userinfo_add_success"));
        FillUserList();
        ShowInfoPanel(false);
        return true;
    }
    // The edited object itself is the target, so other holders of this pointer see the new data;
    // the list cells are copies of text and need the refill below.
    if (!CUserInfo::StoreInto(record, password, edited)) {
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_userinfo_update_failed"),
                         GetLastErrorText());
        return false;
    }
    AfxMessageBox(AppText("ID_string_userinfo_update_success"));
    FillUserList();
    ShowInfoPanel(false);
    // The refill has removed the selected row, so modify waits for a new selection. Add was
    // disabled by OnModify and is given back here.
    m_btnModify.setEnabled(false);
    m_btnAdd.setEnabled(true);
    return true;
}

void CUserManagementViewDlg::OnDelete() {
    // The permit is checked before the question, so a user who may not delete is not asked to
    // confirm.
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, true))
        return;
    if (AfxMessageBox(AppText("ID_string_userinfo_del_confirm"), MB_OKCANCEL) != IDOK)
        return;
    if (m_list.GetSelectedItem() >= 0) {
        CUserInfo* user = GetSelectedUser();
        if (user == nullptr) {
            AfxMessageBox(AppText("ID_string_userinfo_del_failed"));
        } else {
            // The device page may hold the same pointer, so it has to let go before the user is
            // deleted.
            if (m_devicePage.GetUser() == user)
                m_devicePage.SetUser(nullptr);
            if (CUserManager::GetInstance().DeleteUser(user))
                AfxMessageBox(AppText("ID_string_userinfo_del_success"));
            else
                MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_userinfo_del_failed"),
                                 GetLastErrorText());
        }
    }
    // The refill comes before OnUserSelChange, which reads the pointer of the selected row; a row
    // of the deleted user must be gone by then. It also runs after a failed delete, bringing the
    // list back in line with the manager.
    FillUserList();
    ShowInfoPanel(false);
    OnUserSelChange();
}

// Nothing typed has reached the user yet, so closing the panel is enough to drop the edit. The
// list was not refilled and its selection remains, so OnUserSelChange can work out modify and
// delete again.
void CUserManagementViewDlg::OnCancelEdit() {
    ShowInfoPanel(false);
    m_btnAdd.setEnabled(true);
    OnUserSelChange();
}

BOOL CUserManagementViewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The high word holds the notification code and the low word the control id. Messages from the
    // edits and the combo arrive here with other codes and go to the base class.
    if (HIWORD(wParam) != BN_CLICKED)
        return CBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_ADD:
        OnAdd();
        return TRUE;
    case IDC_BTN_MODIFY:
        OnModify();
        return TRUE;
    case IDC_BTN_DELETE:
        OnDelete();
        return TRUE;
    // The result is not needed: OnSave reports its own refusals and failures, and the click counts
    // as handled either way.
    case IDC_BTN_SAVE:
        OnSave();
        return TRUE;
    case IDC_BTN_CANCEL:
        OnCancelEdit();
        return TRUE;
    default:
        return CBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CUserManagementViewDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only a selection change of the user list is handled; a null header or another control's
    // notice goes to the base class.
    if (header != nullptr && header->idFrom == IDC_LIST && header->code == NM_LIST_SELCHANGED) {
        OnUserSelChange();
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

CUserManagementDlg::CUserManagementDlg(QWidget* parent) : CContainerPane(IDD, parent, BACKGROUND_OPAQUE) {
    CDialogPage::m_templateId = IDD;
    m_frameOnly = 1;
    m_fillCentre = 1;
}

CUserManagementDlg::~CUserManagementDlg() = default;

void CUserManagementDlg::OnShow() {
    // A fresh view, with a fresh user list, each time the page shows.
    m_pView = std::make_unique<CUserManagementViewDlg>();
    // The view is created and laid out before it is shown, so it first appears at its final size.
    m_pView->Create(this);
    RecalcLayout();
    m_pView->show();
}

void CUserManagementDlg::OnHide() {
    // Destroying the view also takes it out of this pane's Qt children. A pointer from GetView()
    // is invalid from here on, and GetView() returns null until the next OnShow.
    m_pView.reset();
}

void CUserManagementDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("Setup_tab_pane"), QStringLiteral("ID_Layout_setup_tab_pane_border"));
    RecalcLayout();
}

void CUserManagementDlg::RecalcLayout() {
    // The pane can be laid out or skinned while its page is hidden, when no view exists; OnShow
    // lays out the new one itself.
    if (m_pView != nullptr)
        m_pView->setGeometry(GetInnerRect().ToQRect());
}

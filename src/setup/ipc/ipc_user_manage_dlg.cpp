/*
 * Lists the user accounts kept on a camera and adds, changes or deletes them within the rights of
 * the logged-in user. The page holds the records in m_accounts, and a list row carries its
 * record's index as item data, so both must change together. Edits travel in a
 * DeviceUserEditModel: the page fills it, the account dialog checks and completes it, and the page
 * turns it into a fixed-size record to send. An edit reaches m_accounts after the camera has
 * accepted it. Larger group numbers mean fewer rights, and comparisons with m_ownGroup decide what
 * is allowed.
 */
#include "setup/ipc/ipc_user_manage_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/utilities.h"
#include "media/devices/corvia20_device.h"
#include "platform/win/codepage.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstring>
#include <sodium.h>

namespace {

// Indexed by group number. GroupChoices reads it up to CORVIA_GROUP_GENERAL, so a further group
// needs its entry here.
constexpr const char* kDeviceUserGroupKeys[] = {"ID_string_super_user", "ID_string_admin",
                                                "ID_string_general_user"};

// A name may fill its whole field without a NUL, so the length is bounded by the field size.
QString RecordName(const CORVIA_USER_RECORD& record) {
    return CodePageToUnicode(g_codePage,
                             std::string_view(record.name, strnlen(record.name, sizeof record.name)));
}

// Template rectangles of the page (560 x 320) and of the account dialog (300 x 190).
const CRect kUserListRect(8, 8, 552, 276);
const CRect kUserRefreshRect(120, 286, 220, 310);
const CRect kUserAddRect(228, 286, 328, 310);
const CRect kUserModifyRect(336, 286, 436, 310);
const CRect kUserDeleteRect(444, 286, 544, 310);
// The account list's headings and column widths.
constexpr std::pair<const char*, int> kDeviceUserColumns[] = {
    {"ID_string_userinfo_seq", 45},
    {"ID_string_user_account", 180},
    {"ID_string_user_group", 160},
};

struct UserDialogRow {
    int labelId;
    int controlId;
    int top;
};
// The order of the rows matters: InitControls pairs row i with the i-th edit control.
constexpr UserDialogRow kUserDialogRows[] = {
    {CDeviceUserInfoDlg::IDC_STATIC_ACCOUNT, CDeviceUserInfoDlg::IDC_EDIT_ACCOUNT, 12},
    {CDeviceUserInfoDlg::IDC_STATIC_PASSWORD, CDeviceUserInfoDlg::IDC_EDIT_PASSWORD, 42},
    {CDeviceUserInfoDlg::IDC_STATIC_CONFIRM, CDeviceUserInfoDlg::IDC_EDIT_CONFIRM, 72},
    {CDeviceUserInfoDlg::IDC_STATIC_GROUP, CDeviceUserInfoDlg::IDC_COMBO_GROUP, 102},
};

// The bytes of a text in the code page, wiped when they go.
struct WipedBytes {
    std::string bytes;
    // sodium_memzero is used because a plain memset on memory about to be released may be
    // optimised away.
    ~WipedBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

void WipeRecord(CORVIA_USER_RECORD& record) {
    sodium_memzero(record.password, sizeof record.password);
}

} // namespace

// ---- CDeviceUserInfoDlg ------------------------------------------------------------------------

CDeviceUserInfoDlg::CDeviceUserInfoDlg(DeviceUserEditModel* model, QWidget* parent)
    : CPopupDialog(IDD, parent), m_model(model) {}

CDeviceUserInfoDlg::~CDeviceUserInfoDlg() = default;

// Builds the labels from the row table and sets the edits beside them. Texts and values come
// later, from ApplyTexts and OnInitDialog.
void CDeviceUserInfoDlg::InitControls() {
    setFixedSize(300, 180);
    for (const UserDialogRow& row : kUserDialogRows) {
        auto* label = new QLabel(this);
        SetDlgCtrlID(label, row.labelId);
        label->setGeometry(12, row.top, 110, 22);
    }
    m_account = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_confirm = new QLineEdit(this);
    m_group = new QComboBox(this);
    const std::pair<QWidget*, int> controls[] = {{m_account, IDC_EDIT_ACCOUNT},
                                                 {m_password, IDC_EDIT_PASSWORD},
                                                 {m_confirm, IDC_EDIT_CONFIRM},
                                                 {m_group, IDC_COMBO_GROUP}};
    // Takes the top of control i from row i of kUserDialogRows, so both arrays must keep the same
    // order: account, password, confirmation, group.
    for (size_t i = 0; i < std::size(controls); ++i) {
        SetDlgCtrlID(controls[i].first, controls[i].second);
        controls[i].first->setGeometry(126, kUserDialogRows[i].top, 160, 22);
    }
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    // Ids 1 and 2 are IDOK and IDCANCEL; ApplyTexts finds the buttons by the same numbers.
    for (const auto& [id, left] : {std::pair{1, 100}, std::pair{2, 196}}) {
        auto* button = new QPushButton(this);
        SetDlgCtrlID(button, id);
        button->setGeometry(left, 140, 90, 26);
        QObject::connect(button, &QPushButton::clicked, this,
                         [this, id = id] { id == 1 ? OnOK() : OnCancel(); });
    }
}

// Copies the model into the controls. The model is not owned and has to outlive the dialog, since
// OnOK writes the answers back into it.
BOOL CDeviceUserInfoDlg::OnInitDialog() {
    InitDialogSteps();
    SetCaptionFromKey(this, m_model->adding ? "ID_string_add_user" : "ID_string_modify_user");
    // The edit limits count characters, while the camera's fields count bytes in the code page. A
    // character may take two bytes there, so OnOK measures the converted text again.
    m_account->setMaxLength(m_model->accountLimit);
    m_account->setText(m_model->account);
    m_account->setReadOnly(!m_model->accountEditable);
    m_password->setMaxLength(m_model->passwordLimit);
    m_confirm->setMaxLength(m_model->passwordLimit);
    // The camera never tells its passwords: both edits start empty, and empty keeps the password.
    m_password->clear();
    m_confirm->clear();
    m_group->clear();
    for (int i = 0; i < m_model->choiceCount; ++i) {
        // The group number travels as item data, because the position in the combo differs from
        // it: when the choices start at group 1, entry 0 means group 1.
        m_group->addItem(m_model->choices[i].text, m_model->choices[i].group);
        if (m_model->choices[i].group == m_model->group)
            m_group->setCurrentIndex(i);
    }
    m_group->setEnabled(m_model->groupChoiceEnabled);
    (m_model->accountEditable ? static_cast<QWidget*>(m_account) : m_password)->setFocus();
    return TRUE;
}

void CDeviceUserInfoDlg::ApplyTexts() {
    SetDlgItemText(this, IDC_STATIC_ACCOUNT, AppText("ID_string_user_account"));
    SetDlgItemText(this, IDC_STATIC_PASSWORD, AppText("ID_string_password"));
    SetDlgItemText(this, IDC_STATIC_CONFIRM, AppText("ID_string_confirm_password"));
    SetDlgItemText(this, IDC_STATIC_GROUP, AppText("ID_string_user_group"));
    SetDlgItemText(this, 1, AppText("ID_string_btn_OK"));
    SetDlgItemText(this, 2, AppText("ID_string_btn_Cancel"));
}

// Checks the fields one by one; the first failure shows a message, moves the focus and keeps the
// dialog open. The dialog ends with IDOK when all checks have passed.
void CDeviceUserInfoDlg::OnOK() {
    const QString account = m_account->text().trimmed();
    if (account.isEmpty()) {
        MessageBoxFormat(0, AppText("ID_string_account_name_empty"));
        m_account->setFocus();
        return;
    }
    // Longer than its field in the code page: refused, never cut (a cut name is another account).
    if (int(UnicodeToCodePage(g_codePage, account).size()) > kDeviceUserNameBytes) {
        MessageBoxFormat(0, AppText("ID_string_account_name_too_long"));
        m_account->setFocus();
        return;
    }
    // An unchanged name is not looked up, since an existing account would find itself in the list
    // and be refused as a duplicate.
    if (account != m_model->account && m_model->duplicateCheck != nullptr &&
        m_model->duplicateCheck(account, m_model->duplicateUser) != 0) {
        MessageBoxFormat(0, AppText("ID_string_account_reduplicate"));
        m_account->setFocus();
        return;
    }
    // Stored before the password checks. If one of those fails, the next OK with the same name
    // skips the duplicate lookup it has already passed.
    m_model->account = account;
    const QString password = m_password->text();
    if (password.isEmpty() && !m_model->allowEmptyPassword) {
        MessageBoxFormat(0, AppText("ID_string_password_empty"));
        m_password->setFocus();
        return;
    }
    // Also covers an empty password that is allowed: the confirmation must then be empty too, so
    // text typed in just one of the two edits is refused.
    if (password != m_confirm->text()) {
        MessageBoxFormat(0, AppText("ID_string_confirm_pwd_not_match"));
        m_password->setFocus();
        return;
    }
    // Converted just to measure its bytes; the wrapper wipes them on both ways out of this
    // function.
    WipedBytes passwordBytes{UnicodeToCodePage(g_codePage, password)};
    if (int(passwordBytes.bytes.size()) > kDeviceUserPasswordBytes) {
        MessageBoxFormat(0, AppText("ID_string_password_too_long"));
        m_password->setFocus();
        return;
    }
    m_model->password = password;
    // With no choices there is no current entry, and the model keeps the group it came with.
    if (m_group->currentIndex() >= 0)
        m_model->group = m_group->currentData().toInt();
    m_password->clear();
    m_confirm->clear();
    EndDialog(IDOK);
}

// ---- CIPCUserManageDlg -------------------------------------------------------------------------

CIPCUserManageDlg::CIPCUserManageDlg(QWidget* parent) : CParamConfigBaseDlg(IDD, parent) {}

// Blanks the password fields of the kept records before their memory is released.
CIPCUserManageDlg::~CIPCUserManageDlg() {
    for (CORVIA_USER_RECORD& record : m_accounts)
        WipeRecord(record);
}

void CIPCUserManageDlg::InitControls() {
    resize(560, 320);
    m_list = new CListCtrlEx(this, IDC_LIST_USERS);
    m_list->setGeometry(kUserListRect.ToQRect());
    auto button = [this](int id, const CRect& rect) {
        auto* b = new QPushButton(this);
        SetDlgCtrlID(b, id);
        b->setGeometry(rect.ToQRect());
        RouteControlNotifications(b);
        return b;
    };
    m_refresh = button(IDC_BTN_REFRESH, kUserRefreshRect);
    m_add = button(IDC_BTN_ADD, kUserAddRect);
    m_modify = button(IDC_BTN_MODIFY, kUserModifyRect);
    m_delete = button(IDC_BTN_DELETE, kUserDeleteRect);
    // A double click acts like the Modify button and is bound to its enabled state, so it cannot
    // open the dialog for an account the button is disabled for.
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_list->GetSelectedItem() >= 0 && m_modify->isEnabled())
            OnModifyUser();
    });
}

BOOL CIPCUserManageDlg::OnInitDialog() {
    CParamConfigBaseDlg::OnInitDialog();
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const auto& [key, width] : kDeviceUserColumns)
        m_list->InsertColumn(m_list->GetColumnCount(), AppText(key), width);
    UpdateUserButtons();
    return TRUE;
}

// Group names are the translated cells of the list, so they are written again from the records;
// sequence numbers and account names stay.
void CIPCUserManageDlg::ApplyTexts() {
    m_refresh->setText(AppText("ID_string_refresh"));
    m_add->setText(AppText("ID_string_userinfo_add"));
    m_modify->setText(AppText("ID_string_modify"));
    m_delete->setText(AppText("ID_string_userinfo_del"));
    // The headings exist once OnInitDialog has inserted the columns.
    for (int i = 0; i < m_list->GetColumnCount(); ++i)
        m_list->headerItem()->setText(i, AppText(kDeviceUserColumns[i].first));
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        ShowGroupText(row);
}

BOOL CIPCUserManageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_BTN_REFRESH:
            RefreshUserList();
            return TRUE;
        case IDC_BTN_ADD:
            OnAddUser();
            return TRUE;
        case IDC_BTN_MODIFY:
            OnModifyUser();
            return TRUE;
        case IDC_BTN_DELETE:
            OnDeleteUser();
            return TRUE;
        default:
            break;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

BOOL CIPCUserManageDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == IDC_LIST_USERS && header->code == NM_LIST_SELCHANGED) {
        UpdateUserButtons();
        return TRUE;
    }
    return CBaseDialog::OnNotify(wParam, lParam, result);
}

// Answers 1 for whatever binder asks. For the root binder it also fetches the account list, which
// is not a bound parameter.
int CIPCUserManageDlg::CanLoadParams(CParamDirBinder* binder) {
    if (binder == GetRootBinder()) {
        auto* device = dynamic_cast<CCorvia20Device*>(GetDevice());
        // The own group is read before the list is refreshed, because the refresh enables the
        // buttons by comparing with it. Without a session the last known group stays.
        if (device != nullptr && DeviceSessionHandle(device) != 0)
            m_ownGroup = device->GetPrivilege();
        RefreshUserList();
    }
    return 1;
}

// Callback of CORVIA_GetUserList; user is the page. It appends to m_accounts, so the caller has to
// empty the list first.
void CIPCUserManageDlg::OnUserRecords(int, const void* records, int count, int recordSize, void* user) {
    auto* self = static_cast<CIPCUserManageDlg*>(user);
    // A record size other than that of the struct means a different layout, and stepping through
    // it would read wrong fields, so the whole batch is ignored.
    if (records == nullptr || count <= 0 || recordSize != int(sizeof(CORVIA_USER_RECORD)))
        return;
    const auto* bytes = static_cast<const uint8_t*>(records);
    for (int i = 0; i < count; ++i) {
        CORVIA_USER_RECORD record;
        // Copied out bytewise, because the raw buffer need not be aligned for the struct.
        std::memcpy(&record, bytes + size_t(i) * sizeof record, sizeof record);
        WipeRecord(record); // whatever a device sends there is not kept
        self->m_accounts.push_back(record);
    }
}

// Empties rows and records together, then rebuilds both from the camera's answer. The Refresh
// button shows the loading text until the end, on failure as well.
void CIPCUserManageDlg::RefreshUserList() {
    m_refresh->setText(AppText("ID_string_on_load_param"));
    m_list->DeleteAllItems();
    m_accounts.clear();
    const int rc =
        CORVIA_GetUserList(DeviceSessionHandle(GetDevice()), &CIPCUserManageDlg::OnUserRecords, this);
    if (rc != CORVIA_OK) {
        // A missing permission just sets the last error text, without a box; other errors show
        // one. Both leave the three edit buttons disabled.
        if (rc == CORVIA_ERR_NO_PERMISSION)
            GetLastErrorText() = AppText("ID_string_dev_user_no_permit");
        else
            MessageBoxFormat(0, QStringLiteral("%s\r\n%s%d."), AppText("ID_string_get_para_failed"),
                             "CORVIA_GetUserList return code:", rc);
        m_add->setEnabled(false);
        m_modify->setEnabled(false);
        m_delete->setEnabled(false);
    } else {
        for (int i = 0; i < int(m_accounts.size()); ++i)
            AddUserRow(i);
        UpdateUserButtons();
    }
    m_refresh->setText(AppText("ID_string_refresh"));
}

// The position serves three ends: row, index into m_accounts and, plus one, the sequence number,
// so record 0 shows as "1". The item data must be set before ShowGroupText, which finds the record
// through it.
void CIPCUserManageDlg::AddUserRow(int position) {
    const CORVIA_USER_RECORD& record = m_accounts[size_t(position)];
    const int row = m_list->InsertItem(position, QString::number(position + 1));
    m_list->SetItemText(row, 1, RecordName(record));
    m_list->SetItemData(row, position);
    ShowGroupText(row);
}

void CIPCUserManageDlg::ShowGroupText(int row) {
    if (const CORVIA_USER_RECORD* record = RowRecord(row))
        m_list->SetItemText(row, 2, GetUserRoleText(record->group));
}

// Goes from row to record by the item data and gives null for no selection or an index out of
// range. The pointer leads into m_accounts and is invalid once records are added, erased or
// reloaded.
const CORVIA_USER_RECORD* CIPCUserManageDlg::RowRecord(int row) const {
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const LPARAM index = const_cast<CListCtrlEx*>(m_list)->GetItemData(row);
    return index >= 0 && index < LPARAM(m_accounts.size()) ? &m_accounts[size_t(index)] : nullptr;
}

QString CIPCUserManageDlg::OwnAccount() const {
    CDevice* device = GetDevice();
    return device != nullptr ? device->GetInfo().account : QString();
}

// An administrator (group 1) may change general users (group 2) and the own account, but neither
// another administrator nor a super user (group 0).
bool CIPCUserManageDlg::CanModify(int row) const {
    const CORVIA_USER_RECORD* record = RowRecord(row);
    if (record == nullptr)
        return false;
    // Accounts of a lower group, and the own account's password.
    return record->group > m_ownGroup || (record->group == m_ownGroup && RecordName(*record) == OwnAccount());
}

// Stricter than CanModify: the group must be a lower one, which rules out the own account.
bool CIPCUserManageDlg::CanDelete(int row) const {
    const CORVIA_USER_RECORD* record = RowRecord(row);
    return record != nullptr && record->group > m_ownGroup;
}

// Without a selection RowRecord finds nothing, so Modify and Delete are both disabled. Call this
// after each change of m_accounts or of the selection.
void CIPCUserManageDlg::UpdateUserButtons() {
    const int row = m_list->GetSelectedItem();
    m_add->setEnabled(int(m_accounts.size()) < 16);
    m_modify->setEnabled(CanModify(row));
    m_delete->setEnabled(CanDelete(row));
}

// Own group 0 gives 1 and 2 for a new account. Own group 1 gives just 2, or 1 and 2 with
// sameGroup. A general user gets no choices for adding.
std::vector<DeviceUserGroupChoice> CIPCUserManageDlg::GroupChoices(int ownGroup, bool sameGroup) {
    std::vector<DeviceUserGroupChoice> choices;
    // Adding, or changing another group: only groups below the own one. The own group: itself and below.
    const int first = sameGroup ? ownGroup : ownGroup + 1;
    for (int group = std::max(first, 0); group <= CORVIA_GROUP_GENERAL; ++group)
        choices.push_back({group, AppText(kDeviceUserGroupKeys[group])});
    return choices;
}

// Compares the code page bytes, which are what the camera receives: two texts that convert to the
// same bytes are the same account there. Upper and lower case count as different.
int CIPCUserManageDlg::IsDuplicateAccount(const QString& account, void* page) {
    const auto* self = static_cast<const CIPCUserManageDlg*>(page);
    const std::string bytes = UnicodeToCodePage(g_codePage, account);
    for (const CORVIA_USER_RECORD& record : self->m_accounts)
        if (std::string_view(record.name, strnlen(record.name, sizeof record.name)) == bytes)
            return 1;
    return 0;
}

// When m_runEditDialog is set it answers in place of the dialog; it then has to complete the model
// itself and return IDOK for the edit to go on.
int CIPCUserManageDlg::RunEditDialog(DeviceUserEditModel& model) {
    if (m_runEditDialog)
        return m_runEditDialog(model);
    CDeviceUserInfoDlg dialog(&model, this);
    return dialog.DoModal();
}

// Refuses a text that does not fit instead of cutting it. Exactly fieldBytes bytes still fit and
// get no NUL, which is why readers of the name use strnlen.
bool CIPCUserManageDlg::ToRecordField(const QString& text, char* field, int fieldBytes,
                                      const char* tooLongKey) {
    WipedBytes bytes{UnicodeToCodePage(g_codePage, text)};
    if (int(bytes.bytes.size()) > fieldBytes) {
        MessageBoxFormat(0, AppText(tooLongKey));
        return false;
    }
    // The bytes behind a shorter text are left as they are, so the field must be zero beforehand:
    // OnAddUser starts from an empty record, and listed records have a blank password.
    std::memcpy(field, bytes.bytes.data(), bytes.bytes.size());
    return true;
}

// Common end of adding and modifying. The caller has already filled name and password; the group
// is added here. On return the record's password is blank on all paths, so the caller can keep the
// record.
bool CIPCUserManageDlg::SendAccount(CORVIA_USER_RECORD& record, bool fits, DeviceUserEditModel& model,
                                    int (*call)(int, const void*), const char* failedKey,
                                    const char* callName) {
    // Done before fits is tested, so the model gives up its password even when nothing is sent.
    model.password.fill(QChar(0));
    model.password.clear();
    if (!fits) {
        WipeRecord(record);
        return false;
    }
    record.group = model.group;
    const int rc = call(DeviceSessionHandle(GetDevice()), &record);
    WipeRecord(record);
    if (rc != CORVIA_OK) {
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s %d."), AppText(failedKey), callName, rc);
        return false;
    }
    return true;
}

void CIPCUserManageDlg::OnAddUser() {
    // A general user has no lower group to create accounts in, so the choice list would be empty.
    if (m_ownGroup == CORVIA_GROUP_GENERAL) {
        MessageBoxFormat(0, AppText("ID_string_no_permit"));
        return;
    }
    if (int(m_accounts.size()) >= kMaxAccounts) {
        MessageBoxFormat(0, AppText("ID_string_userno_limit"));
        return;
    }
    const std::vector<DeviceUserGroupChoice> choices = GroupChoices(m_ownGroup, false);
    DeviceUserEditModel model;
    model.adding = 1;
    // The model just points into choices, so the vector has to live until the dialog has closed.
    model.choices = choices.data();
    model.choiceCount = int(choices.size());
    model.group = choices.empty() ? CORVIA_GROUP_GENERAL : choices.front().group;
    model.duplicateCheck = &CIPCUserManageDlg::IsDuplicateAccount;
    model.duplicateUser = this;
    if (RunEditDialog(model) != IDOK)
        return;
    CORVIA_USER_RECORD record{};
    // The && stops at a name that is too long, so a single message appears and the password is not
    // converted.
    const bool fits =
        ToRecordField(model.account, record.name, kDeviceUserNameBytes, "ID_string_account_name_too_long") &&
        ToRecordField(model.password, record.password, kDeviceUserPasswordBytes,
                      "ID_string_password_too_long");
    if (!SendAccount(record, fits, model, &CORVIA_AddUser, "ID_string_userinfo_add_failed",
                     "CORVIA_AddUser return code:"))
        return;
    // SendAccount has blanked the password by now, so the list keeps just the name and group of
    // the new account.
    m_accounts.push_back(record);
    AddUserRow(int(m_accounts.size()) - 1);
    UpdateUserButtons();
}

void CIPCUserManageDlg::OnModifyUser() {
    const int row = m_list->GetSelectedItem();
    const CORVIA_USER_RECORD* listed = RowRecord(row);
    if (listed == nullptr || !CanModify(row))
        return;
    // An account of the own group can only be the user's own here, as CanModify lets no other
    // through; its group is then fixed and just the password can change.
    const bool sameGroup = listed->group == m_ownGroup;
    // For the own account the list must include the own group. Otherwise the combo would rest on
    // its first entry, a lower group, and OnOK would store that even with the combo disabled.
    const std::vector<DeviceUserGroupChoice> choices = GroupChoices(m_ownGroup, sameGroup);
    DeviceUserEditModel model;
    model.adding = 0;
    model.allowEmptyPassword = 1; // an empty password keeps the account's password
    model.accountEditable = false;
    model.groupChoiceEnabled = !sameGroup;
    model.account = RecordName(*listed);
    model.group = listed->group;
    model.choices = choices.data();
    model.choiceCount = int(choices.size());
    if (RunEditDialog(model) != IDOK)
        return;
    // Starts from the listed record, so the name goes back to the camera unchanged. The password
    // field is blank in it and stays so when none was typed.
    CORVIA_USER_RECORD record = *RowRecord(row);
    const bool fits = ToRecordField(model.password, record.password, kDeviceUserPasswordBytes,
                                    "ID_string_password_too_long");
    if (!SendAccount(record, fits, model, &CORVIA_ModifyUser, "ID_string_userinfo_update_failed",
                     "CORVIA_ModifyUser return code:"))
        return;
    // The group is the one kept value that an edit can change, and it is taken over after the
    // camera has accepted it.
    m_accounts[size_t(m_list->GetItemData(row))].group = record.group;
    ShowGroupText(row);
    UpdateUserButtons();
}

void CIPCUserManageDlg::OnDeleteUser() {
    const int row = m_list->GetSelectedItem();
    const CORVIA_USER_RECORD* listed = RowRecord(row);
    if (listed == nullptr || !CanDelete(row))
        return;
    // MB_DEFBUTTON2 makes No the default, so a stray Enter does not delete the account.
    if (AfxMessageBox(AppText("ID_string_userinfo_del_confirm"),
                      MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDYES)
        return;
    // listed still points into m_accounts, so the command has to come before the erase.
    const int rc = CORVIA_DelUser(DeviceSessionHandle(GetDevice()), listed);
    if (rc != CORVIA_OK) {
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s %d."), AppText("ID_string_userinfo_del_failed"),
                         "CORVIA_DelUser return code:", rc);
        return;
    }
    // Read before the row goes, since its item data goes with it. Deleting index 1 from rows
    // holding 0, 1, 2, 3 leaves 0, 2, 3, and the loop below turns these into 0, 1, 2 to match the
    // shortened vector.
    const size_t index = size_t(m_list->GetItemData(row));
    m_list->DeleteItem(row);
    m_accounts.erase(m_accounts.begin() + ptrdiff_t(index));
    // Rows after the removed record point one record earlier now.
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (m_list->GetItemData(r) > LPARAM(index))
            m_list->SetItemData(r, m_list->GetItemData(r) - 1);
    RenumberListRows(*m_list);
    UpdateUserButtons();
}

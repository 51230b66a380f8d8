/*
 * Keeps the users in memory beside their records in the configuration database and decides what
 * the current user may do. CUserManager owns the CUserInfo objects; the current user and the super
 * administrator are raw pointers into its list. A change goes to the database first and reaches
 * memory once the database has accepted it, so a failed write leaves memory as it was. StoreInto
 * and AddUser check permits and then call Store and InsertUser, which check none themselves;
 * ChangePassword and RegisterSuperAdmin call those two directly, each with a condition of its own
 * in place of the permit.
 */
#include "app/user_manager.h"

#include "app/config_database.h"
#include "app/last_error.h"
#include "app/password_crypto.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/streams/stream_source.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"

#include <algorithm>

// Null until the manager is first constructed and again after its destruction, so a caller has to
// test it before calling through it.
bool (*OpenStreamPermitHook)(CMediaStreamSource* source) = nullptr;

namespace {

void SetError(const QString& text) {
    GetLastErrorText() = text;
}

} // namespace

CUserInfo::CUserInfo(const UserRecord& record)
    : m_userId(record.userId), m_account(record.account), m_passwordHash(record.passwordHash),
      m_name(record.name), m_sex(record.sex), m_role(record.role), m_sysPermit(record.sysPermit) {}

UserRecord CUserInfo::ToRecord() const {
    return UserRecord{m_userId, m_account, m_passwordHash, m_name, m_sex, m_role, m_sysPermit};
}

bool CUserInfo::StoreInto(const UserRecord& values, const QString& newPassword, CUserInfo* target) {
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, false))
        return false;
    // A null target passes this test because Store refuses it.
    if (target != nullptr && !CUserManager::MayStorePermits(values, target)) {
        SetError(AppText("ID_string_no_permit"));
        return false;
    }
    return Store(values, newPassword, target);
}

bool CUserInfo::Store(const UserRecord& values, const QString& newPassword, CUserInfo* target) {
    if (target == nullptr)
        return false;
    CUserInfo* other = CUserManager::GetInstance().FindUser(values.account);
    // Finding the target itself is fine: its account is simply unchanged. Another user with the
    // same account is a duplicate.
    if (other != nullptr && other != target) {
        SetError(AppText("ID_string_account_reduplicate"));
        return false;
    }
    UserRecord stored = values;
    // An empty new password means that the old one stays: the target's present hash is carried
    // over, whatever hash the values hold.
    if (newPassword.isEmpty()) {
        stored.passwordHash = target->m_passwordHash;
    } else {
        stored.passwordHash = PasswordCrypto::HashUserPassword(newPassword);
        if (stored.passwordHash.isEmpty()) {
            SetError(QStringLiteral("The password cannot be hashed."));
            return false;
        }
    }
    if (!CConfigDatabase::GetInstance().UpdateUser(stored, target->m_userId))
        return false;
    target->m_account = stored.account;
    target->m_passwordHash = stored.passwordHash;
    target->m_name = stored.name;
    target->m_sex = stored.sex;
    target->m_role = stored.role;
    target->m_sysPermit = stored.sysPermit;
    return true;
}

bool CUserInfo::SetChannelPermit(CUserInfo* user, CChannel* channel, int permit) {
    if (user == nullptr || channel == nullptr)
        return false;
    if (!CUserManager::CheckSystemPermit(SYS_PERMIT_USER_MANAGE, false))
        return false;
    // Channel permits are stored for operators alone; GetChannelPermit answers for other roles
    // without looking at any stored permit.
    if (user->m_role != USER_ROLE_OPERATOR) {
        SetError(QStringLiteral("user isn't a operator"));
        return false;
    }
    const int deviceId = channel->GetDevice()->GetDeviceId();
    const int channelNo = channel->GetChannelNo();
    if (!CConfigDatabase::GetInstance().SetChannelPermit(user->m_userId, deviceId, channelNo, permit))
        return false;
    // When the cache is not loaded, nothing is added to it: the next GetChannelPermit reads the
    // whole set from the database, this change included.
    if (user->m_channelPermitsLoaded)
        user->m_channelPermits[{deviceId, channelNo}] = permit;
    return true;
}

bool CUserInfo::GetChannelPermit(CUserInfo* user, CChannel* channel, int& permit) {
    if (user == nullptr || channel == nullptr) {
        permit = 0;
        return false;
    }
    if (user->m_role != USER_ROLE_OPERATOR) {
        // -1 has every bit set, so a test against any permit bit succeeds for these roles.
        permit = -1;
        return true;
    }
    if (!user->m_channelPermitsLoaded) {
        if (!CConfigDatabase::GetInstance().ReadChannelPermits(user->m_userId, user->m_channelPermits)) {
            // A failed read may have left part of the set behind. It is dropped and the loaded
            // flag stays false, so the next call reads again.
            user->m_channelPermits.clear();
            permit = 0;
            return false;
        }
        user->m_channelPermitsLoaded = true;
    }
    const auto it =
        user->m_channelPermits.find({channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()});
    // A channel without an entry has no permits, yet the call succeeds; false is kept for null
    // arguments and a failed read.
    permit = it == user->m_channelPermits.end() ? 0 : it->second;
    return true;
}

CUserManager& CUserManager::GetInstance() {
    static CUserManager instance;
    return instance;
}

CUserManager::CUserManager() {
    OpenStreamPermitHook = &CUserManager::CheckOpenStreamPermit;
}

CUserManager::~CUserManager() {
    OpenStreamPermitHook = nullptr;
    for (CUserInfo* user : m_users)
        delete user;
    m_users.clear();
    m_currentUser = nullptr;
    m_superAdmin = nullptr;
}

// Needs an empty list, since the records are appended to whatever m_users holds.
bool CUserManager::LoadUsers() {
    std::vector<UserRecord> records;
    if (!CConfigDatabase::GetInstance().ReadAllUsers(records))
        return false;
    for (const UserRecord& record : records) {
        auto* user = new CUserInfo(record);
        // If several records have this role, the last one read is remembered.
        if (record.role == USER_ROLE_SUPER_ADMIN)
            m_superAdmin = user;
        m_users.push_back(user);
    }
    return true;
}

bool CUserManager::RegisterSuperAdmin(const QString& account, const QString& password) {
    int stored = 0;
    if (!CConfigDatabase::GetInstance().CountUsers(stored))
        return false;
    // Both the database and the list must be empty. This condition replaces the permit check,
    // which would refuse here because there is no current user yet.
    if (stored != 0 || !m_users.empty()) {
        SetError(QStringLiteral("The database already holds users; no super administrator is registered."));
        return false;
    }
    UserRecord record;
    record.account = account;
    record.name = account;
    record.sex = 0;
    record.role = USER_ROLE_SUPER_ADMIN;
    // Every permit bit is set, so each mask passes CheckSystemPermit and MayStorePermits lets this
    // user hand on any permit.
    record.sysPermit = -1;
    CUserInfo* user = InsertUser(record, password);
    m_currentUser = user;
    m_superAdmin = user;
    return user != nullptr;
}

// Only verifies the account and password: m_currentUser is left alone, which lets ChangePassword
// use it without switching users. The user pointer is null for every result but LOGIN_OK.
int CUserManager::Login(const QString& account, const QString& password, CUserInfo*& user) {
    user = nullptr;
    CUserInfo* found = FindUser(account);
    if (found == nullptr) {
        SetError(AppText("ID_string_user_nonexistent"));
        return LOGIN_UNKNOWN_ACCOUNT;
    }
    if (!PasswordCrypto::VerifyUserPassword(found->m_passwordHash, password)) {
        SetError(AppText("ID_string_invalid_password"));
        return LOGIN_WRONG_PASSWORD;
    }
    user = found;
    return LOGIN_OK;
}

int CUserManager::ChangePassword(const QString& account, const QString& oldPassword,
                                 const QString& newPassword) {
    CUserInfo* user = nullptr;
    const int result = Login(account, oldPassword, user);
    if (result != LOGIN_OK)
        return result;
    // Knowing the old password is the permission here; no user-management permit is needed.
    return CUserInfo::Store(user->ToRecord(), newPassword, user) ? LOGIN_OK : LOGIN_STORE_FAILED;
}

CUserInfo* CUserManager::AddUser(UserRecord& record, const QString& password) {
    if (!CheckSystemPermit(SYS_PERMIT_USER_MANAGE, false))
        return nullptr;
    // With no target, every permit bit in the record counts as new, so the current user must hold
    // all of them.
    if (!MayStorePermits(record, nullptr)) {
        SetError(AppText("ID_string_no_permit"));
        return nullptr;
    }
    return InsertUser(record, password);
}

CUserInfo* CUserManager::InsertUser(UserRecord& record, const QString& password) {
    if (FindUser(record.account) != nullptr) {
        SetError(AppText("ID_string_account_reduplicate"));
        return nullptr;
    }
    record.passwordHash = PasswordCrypto::HashUserPassword(password);
    // An empty hash means that hashing failed; stopping here keeps a user without a usable
    // password out of the database and the list.
    if (record.passwordHash.isEmpty()) {
        SetError(QStringLiteral("The password cannot be hashed."));
        return nullptr;
    }
    if (!CConfigDatabase::GetInstance().InsertUser(record))
        return nullptr;
    auto* user = new CUserInfo(record);
    m_users.push_back(user);
    return user;
}

// The database record goes first, so a failure there leaves the object and the list untouched.
// Afterwards both raw pointers are cleared if they point at this user, or later permit checks
// would read freed memory. Pointers held by callers are invalid after success. Deleting the
// current user leaves nobody current, and CheckSystemPermit then refuses everything.
bool CUserManager::DeleteUser(CUserInfo* user) {
    if (user == nullptr || !CheckSystemPermit(SYS_PERMIT_USER_MANAGE, false))
        return false;
    if (!CConfigDatabase::GetInstance().DeleteUser(user->m_userId))
        return false;
    m_users.remove(user);
    if (m_currentUser == user)
        m_currentUser = nullptr;
    if (m_superAdmin == user)
        m_superAdmin = nullptr;
    delete user;
    return true;
}

// Searches the list from the front with an exact comparison, so accounts that differ only in
// letter case belong to different users.
CUserInfo* CUserManager::FindUser(const QString& account) const {
    const auto it = std::find_if(m_users.begin(), m_users.end(),
                                 [&](const CUserInfo* user) { return user->m_account == account; });
    return it == m_users.end() ? nullptr : *it;
}

bool CUserManager::MayStorePermits(const UserRecord& values, const CUserInfo* target) {
    const CUserInfo* current = GetInstance().m_currentUser;
    if (current == nullptr)
        return false;
    // One's own role and system permits are not one's own to change.
    if (target == current)
        return values.role == current->m_role && values.sysPermit == current->m_sysPermit;
    // Bits the user already holds may stay; new ones only from those the current user holds.
    const int32_t added = values.sysPermit & ~(target != nullptr ? target->m_sysPermit : 0);
    // With a target holding 0x3, requested permits 0x7 and a current user holding 0x5, the added
    // bits are 0x4 and the change is allowed; 0x2 stays although the current user lacks it. A
    // current user holding just 0x1 would be refused. Bits taken away are not tested.
    return (added & ~current->m_sysPermit) == 0;
}

bool CUserManager::CheckSystemPermit(int mask, bool showMessage) {
    const CUserInfo* user = GetInstance().m_currentUser;
    // All bits of the mask must be held, whereas the channel checks below are satisfied by a
    // single one.
    if (user != nullptr && (user->m_sysPermit & mask) == mask)
        return true;
    const QString text = AppText("ID_string_no_permit");
    SetError(text);
    if (showMessage)
        AfxMessageBox(text, MB_OK);
    return false;
}

bool CUserManager::CheckChannelPermit(CChannel* channel, int mask) {
    if (channel == nullptr)
        return false;
    // Reads the permit bits carried by the channel's own info, not the per-user cache that
    // GetChannelPermit fills.
    if ((channel->GetInfo().operatePermit & mask) != 0)
        return true;
    AfxMessageBox(AppText("ID_string_no_permit"), MB_OK);
    return false;
}

// Maps the stream type to the one channel permit it needs. A refusal is reported through the last
// error text alone, without a message box.
bool CUserManager::CheckOpenStreamPermit(CMediaStreamSource* source) {
    int mask = 0;
    const CChannel* channel = source != nullptr ? source->GetChannel() : nullptr;
    if (channel != nullptr) {
        switch (source->GetStreamType()) {
        case 0:
            mask = CHANNEL_PERMIT_LIVE_VIEW;
            break;
        case 4:
            mask = CHANNEL_PERMIT_LOCAL_RECORD;
            break;
        case 5:
            mask = CHANNEL_PERMIT_PLAYBACK;
            break;
        default:
            break;
        }
    }
    // A mask still 0 means a null source, a source without a channel or a stream type not listed
    // above; all of these are refused. The mask is tested first because the channel may be null
    // when it is 0.
    if (mask != 0 && (channel->GetInfo().operatePermit & mask) != 0)
        return true;
    SetError(AppText("ID_string_no_permit"));
    return false;
}

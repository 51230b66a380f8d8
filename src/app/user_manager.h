#pragma once

#include "app/database_records.h"

#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <utility>

class CChannel;
class CMediaStreamSource;

// Roles (column role).
enum UserRole : int32_t { USER_ROLE_SUPER_ADMIN = 0, USER_ROLE_ADMIN = 1, USER_ROLE_OPERATOR = 2 };

// Channel permit bits (operate permit; -1 all, 0 none).
enum ChannelPermitBits : int32_t {
    CHANNEL_PERMIT_LIVE_VIEW = 0x01,
    CHANNEL_PERMIT_PLAYBACK = 0x02,
    CHANNEL_PERMIT_PTZ = 0x04,
    CHANNEL_PERMIT_LISTEN = 0x08,
    CHANNEL_PERMIT_TALKBACK = 0x10,
    CHANNEL_PERMIT_IMAGE = 0x20,
    CHANNEL_PERMIT_LOCAL_RECORD = 0x40,
};

// System permit bits (column sys_permit; -1 all).
enum SystemPermitBits : int32_t {
    SYS_PERMIT_DEVICE_MANAGE = 0x01,
    SYS_PERMIT_DEVICE_CONFIG = 0x02,
    SYS_PERMIT_LOCAL_CONFIG = 0x04,
    SYS_PERMIT_MAP_MANAGE = 0x08,
    SYS_PERMIT_USER_MANAGE = 0x10,
    SYS_PERMIT_LOG_QUERY = 0x20,
};

// One user held by the user manager: the stored fields and, for operators, the channel permits,
// read on first use.
class CUserInfo {
public:
    explicit CUserInfo(const UserRecord& record);

    UserRecord ToRecord() const;

    // Stores edited values of target; an empty new password keeps its password hash. Needs the
    // logged-in user's user-management permit and the permits rule of MayStorePermits.
    static bool StoreInto(const UserRecord& values, const QString& newPassword, CUserInfo* target);
    static bool SetChannelPermit(CUserInfo* user, CChannel* channel, int permit);
    static bool GetChannelPermit(CUserInfo* user, CChannel* channel, int& permit);

    int32_t m_userId = 0;
    QString m_account;
    QString m_passwordHash;
    QString m_name;
    int32_t m_sex = 0;
    int32_t m_role = 0;
    int32_t m_sysPermit = 0;
    std::map<std::pair<int, int>, int> m_channelPermits;
    bool m_channelPermitsLoaded = false;

private:
    friend class CUserManager;
    static bool Store(const UserRecord& values, const QString& newPassword, CUserInfo* target);
};

// Called by the video grid before it opens a source in a pane; null until the user manager exists.
extern bool (*OpenStreamPermitHook)(CMediaStreamSource* source);

// The process-wide list of the program's users, the logged-in user and the permission checks. UI
// thread only.
class CUserManager {
public:
    enum LoginResult {
        LOGIN_OK = 0,
        LOGIN_STORE_FAILED = 1,
        LOGIN_UNKNOWN_ACCOUNT = 2,
        LOGIN_WRONG_PASSWORD = 3
    };

    static CUserManager& GetInstance();
    ~CUserManager();

    bool LoadUsers();
    // Registers the first super administrator and makes it the current user. Refused unless the
    // user table was read and holds no user, so a database that could not be read never gets a
    // second super administrator.
    bool RegisterSuperAdmin(const QString& account, const QString& password);
    int Login(const QString& account, const QString& password, CUserInfo*& user);
    int ChangePassword(const QString& account, const QString& oldPassword, const QString& newPassword);
    // Adds and deletes users; both need the logged-in user's user-management permit. A new user
    // gets no system permit the logged-in user lacks.
    CUserInfo* AddUser(UserRecord& record, const QString& password);
    bool DeleteUser(CUserInfo* user);
    CUserInfo* FindUser(const QString& account) const;

    CUserInfo* GetCurrentUser() const { return m_currentUser; }
    CUserInfo*& CurrentUserSlot() { return m_currentUser; }
    CUserInfo* GetSuperAdmin() const { return m_superAdmin; }
    const std::list<CUserInfo*>& GetUsers() const { return m_users; }

    // Whether the logged-in user holds every bit of mask in its system permits. Refused: the
    // last-error text is the no-permit text; with showMessage also a message box.
    static bool CheckSystemPermit(int mask, bool showMessage);
    // Whether the logged-in user may store these role and system permits for target (null: a new
    // user): its own stay as they are, and nobody grants a system permit it does not hold.
    static bool MayStorePermits(const UserRecord& values, const CUserInfo* target);
    static bool CheckChannelPermit(CChannel* channel, int mask);
    static bool CheckOpenStreamPermit(CMediaStreamSource* source);

private:
    CUserManager();
    CUserManager(const CUserManager&) = delete;
    CUserManager& operator=(const CUserManager&) = delete;

    CUserInfo* InsertUser(UserRecord& record, const QString& password);

    CUserInfo* m_currentUser = nullptr;
    CUserInfo* m_superAdmin = nullptr;
    std::list<CUserInfo*> m_users;
};

/*
 * Checks login, registration, password changes and permit rules of the single CUserManager against
 * a database table. Tests register a super administrator and then add accounts while that user is
 * current, since adding needs the user-management permit. The manager's answers are compared with
 * rows read through Db() or QueryInt, so a refused call can be seen to leave the table alone.
 * Login fills whichever pointer it is given; passing CurrentUserSlot() is what switches the user
 * whose permits count.
 */
#include "database_test_support.h"

#include "app/user_manager.h"

using dbtest::Db;
using dbtest::Exec;
using dbtest::QueryInt;

namespace {

class UserManagerTest : public ::testing::Test {
protected:
    CUserManager& Users() { return CUserManager::GetInstance(); }

    // Registers the super administrator "root" / "rootpw", who becomes the current user.
    void RegisterRoot() {
        ASSERT_TRUE(Users().LoadUsers());
        ASSERT_TRUE(Users().RegisterSuperAdmin("root", "rootpw")) << GetLastErrorText().toStdString();
    }

    // Goes through AddUser, so the current user's permits apply. Null means the account was
    // refused, with the reason in GetLastErrorText().
    CUserInfo* Add(const QString& account, int role, int sysPermit, const QString& password) {
        UserRecord record;
        record.account = account;
        record.name = account;
        record.role = role;
        record.sysPermit = sysPermit;
        return Users().AddUser(record, password);
    }
};

TEST_F(UserManagerTest, FirstRunRegistersOneSuperAdministrator) {
    RegisterRoot();
    CUserInfo* root = Users().GetCurrentUser();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, Users().GetSuperAdmin());
    EXPECT_EQ(USER_ROLE_SUPER_ADMIN, root->m_role);
    // -1 has all bits set, so it covers every system permit.
    EXPECT_EQ(-1, root->m_sysPermit);
    EXPECT_EQ("root", root->m_name);
    // Only a salted hash is stored.
    EXPECT_EQ(0, QueryInt("SELECT COUNT(*) FROM [user] WHERE [password] LIKE '%rootpw%'"));
    EXPECT_FALSE(Users().RegisterSuperAdmin("second", "pw"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM [user]"));
}

TEST_F(UserManagerTest, AnUnreadableUserTableNeverGetsANewSuperAdministrator) {
    // This row, with NULL as its name, makes LoadUsers fail and leaves the list empty.
    // Registration must not take that empty list for a first run, or a damaged table would gain a
    // second super administrator.
    Exec("INSERT INTO [user] (user_account, role, [password], user_name, sex, sys_permit) "
         "VALUES ('old', 0, 'h', NULL, 0, -1)");
    EXPECT_FALSE(Users().LoadUsers());
    EXPECT_TRUE(Users().GetUsers().empty());
    EXPECT_FALSE(Users().RegisterSuperAdmin("intruder", "pw"));
    EXPECT_EQ(1, QueryInt("SELECT COUNT(*) FROM [user]"));

    // Nor one whose file cannot be opened at all.
    Db().Close();
    // The closed file is overwritten with 2048 bytes that form no database, so registration has to
    // fail here without a readable table.
    QFile file(Db().GetFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(2048, 'x'));
    file.close();
    EXPECT_FALSE(Users().RegisterSuperAdmin("intruder", "pw"));
}

TEST_F(UserManagerTest, LoginResultCodes) {
    RegisterRoot();
    ASSERT_NE(nullptr, Add("Op", USER_ROLE_OPERATOR, 0, "secret"));

    // Accounts match by case and to the last character: "op" and "Op " with a trailing space are
    // unknown accounts, not wrong passwords.
    struct Case {
        const char* account;
        const char* password;
        int result;
    } cases[] = {
        {"Op", "secret", CUserManager::LOGIN_OK},
        {"op", "secret", CUserManager::LOGIN_UNKNOWN_ACCOUNT},
        {"Op ", "secret", CUserManager::LOGIN_UNKNOWN_ACCOUNT},
        {"Op", "Secret", CUserManager::LOGIN_WRONG_PASSWORD},
        {"Op", "", CUserManager::LOGIN_WRONG_PASSWORD},
    };
    for (const Case& c : cases) {
        // The marker is not null, so finding null after a failed login proves that Login wrote it.
        CUserInfo* user = reinterpret_cast<CUserInfo*>(0x1);
        // Emptied so that a message from the previous case cannot pass for this one's.
        GetLastErrorText().clear();
        EXPECT_EQ(c.result, Users().Login(c.account, c.password, user)) << c.account << "/" << c.password;
        if (c.result == CUserManager::LOGIN_OK) {
            ASSERT_NE(nullptr, user);
            EXPECT_EQ("Op", user->m_account);
        } else {
            EXPECT_EQ(nullptr, user);
            EXPECT_EQ(c.result == CUserManager::LOGIN_UNKNOWN_ACCOUNT ? "ID_string_user_nonexistent"
                                                                      : "ID_string_invalid_password",
                      GetLastErrorText());
        }
        // The message must not repeat the password. An empty password is left out, since every
        // string contains the empty string.
        EXPECT_FALSE(GetLastErrorText().contains(c.password) && *c.password != '\0');
    }
    // Through the manager's slot the logged-in user becomes current.
    EXPECT_EQ(CUserManager::LOGIN_OK, Users().Login("Op", "secret", Users().CurrentUserSlot()));
    EXPECT_EQ("Op", Users().GetCurrentUser()->m_account);
}

TEST_F(UserManagerTest, UsersLoadBackFromTheFile) {
    RegisterRoot();
    ASSERT_NE(nullptr, Add("op", USER_ROLE_OPERATOR, 0x21, "pw1"));
    std::vector<UserRecord> stored;
    // Reads the table directly instead of asking the manager. The super administrator was inserted
    // first, so index 1 is the added user.
    ASSERT_TRUE(Db().ReadAllUsers(stored));
    ASSERT_EQ(2u, stored.size());
    EXPECT_EQ(0x21, stored[1].sysPermit);
    EXPECT_EQ(USER_ROLE_OPERATOR, stored[1].role);
}

TEST_F(UserManagerTest, ChangePasswordNeedsTheOldOne) {
    RegisterRoot();
    ASSERT_NE(nullptr, Add("op", USER_ROLE_OPERATOR, 0, "old"));
    // A copy, not a reference, so it keeps the old hash even if a call changes the user.
    const QString hashBefore = Users().FindUser("op")->m_passwordHash;
    EXPECT_EQ(CUserManager::LOGIN_WRONG_PASSWORD, Users().ChangePassword("op", "wrong", "new"));
    EXPECT_EQ(hashBefore, Users().FindUser("op")->m_passwordHash);
    EXPECT_EQ(CUserManager::LOGIN_UNKNOWN_ACCOUNT, Users().ChangePassword("nobody", "old", "new"));

    EXPECT_EQ(CUserManager::LOGIN_OK, Users().ChangePassword("op", "old", "new"));
    CUserInfo* user = nullptr;
    EXPECT_EQ(CUserManager::LOGIN_WRONG_PASSWORD, Users().Login("op", "old", user));
    EXPECT_EQ(CUserManager::LOGIN_OK, Users().Login("op", "new", user));
    // The logins above went into a local pointer, so root is still the current user.
    EXPECT_EQ("root", Users().GetCurrentUser()->m_account);
    std::vector<UserRecord> stored;
    ASSERT_TRUE(Db().ReadAllUsers(stored));
    // Memory and table must hold the same hash, or the new password would stop working after the
    // next load.
    EXPECT_EQ(user->m_passwordHash, stored[1].passwordHash);
}

TEST_F(UserManagerTest, AccountsStayUniqueByExactComparison) {
    RegisterRoot();
    CUserInfo* a = Add("alice", USER_ROLE_ADMIN, 0x10, "a");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, Add("Alice", USER_ROLE_ADMIN, 0, "b"));
    const int rows = QueryInt("SELECT COUNT(*) FROM [user]");
    EXPECT_EQ(nullptr, Add("alice", USER_ROLE_ADMIN, 0, "c"));
    EXPECT_EQ("ID_string_account_reduplicate", GetLastErrorText());
    EXPECT_EQ(rows, QueryInt("SELECT COUNT(*) FROM [user]"));

    UserRecord values = a->ToRecord();
    values.name = "Alice Smith";
    // Keeping one's own account is no duplicate, so the check has to leave out the user being
    // edited. Taking "Alice", which belongs to another user, is refused below and the object keeps
    // its old account.
    EXPECT_TRUE(CUserInfo::StoreInto(values, "", a));
    EXPECT_EQ("Alice Smith", a->m_name);
    values.account = "Alice";
    EXPECT_FALSE(CUserInfo::StoreInto(values, "", a));
    EXPECT_EQ("ID_string_account_reduplicate", GetLastErrorText());
    EXPECT_EQ("alice", a->m_account);
}

TEST_F(UserManagerTest, UserManagementNeedsItsPermit) {
    RegisterRoot();
    // All three are added while root is current. The clerk is an administrator by role but lacks
    // SYS_PERMIT_USER_MANAGE, and that permit decides here.
    ASSERT_NE(nullptr, Add("clerk", USER_ROLE_ADMIN, SYS_PERMIT_LOCAL_CONFIG | SYS_PERMIT_LOG_QUERY, "pw"));
    ASSERT_NE(nullptr, Add("keeper", USER_ROLE_ADMIN, SYS_PERMIT_USER_MANAGE, "pw"));
    CUserInfo* victim = Add("victim", USER_ROLE_OPERATOR, 0, "pw");
    ASSERT_NE(nullptr, victim);

    ASSERT_EQ(CUserManager::LOGIN_OK, Users().Login("clerk", "pw", Users().CurrentUserSlot()));
    const int rows = QueryInt("SELECT COUNT(*) FROM [user]");
    EXPECT_EQ(nullptr, Add("extra", USER_ROLE_ADMIN, -1, "pw"));
    EXPECT_EQ("ID_string_no_permit", GetLastErrorText());
    EXPECT_FALSE(Users().DeleteUser(victim));
    // Editing oneself passes the same check; without it a user could gain every permit by storing
    // -1.
    UserRecord raised = Users().GetCurrentUser()->ToRecord();
    raised.sysPermit = -1;
    EXPECT_FALSE(CUserInfo::StoreInto(raised, "", Users().GetCurrentUser()));
    EXPECT_EQ(rows, QueryInt("SELECT COUNT(*) FROM [user]"));
    EXPECT_EQ(SYS_PERMIT_LOCAL_CONFIG | SYS_PERMIT_LOG_QUERY, Users().GetCurrentUser()->m_sysPermit);
    // Changing one's own password needs only the old one.
    EXPECT_EQ(CUserManager::LOGIN_OK, Users().ChangePassword("clerk", "pw", "pw2"));

    ASSERT_EQ(CUserManager::LOGIN_OK, Users().Login("keeper", "pw", Users().CurrentUserSlot()));
    EXPECT_TRUE(Users().DeleteUser(victim));
    // Looked up by account rather than through victim, which should not be relied on after a
    // successful delete.
    EXPECT_EQ(nullptr, Users().FindUser("victim"));
    EXPECT_EQ(rows - 1, QueryInt("SELECT COUNT(*) FROM [user]"));
}

TEST_F(UserManagerTest, SystemPermitChecksEachBit) {
    RegisterRoot();
    const int bits[] = {SYS_PERMIT_DEVICE_MANAGE, SYS_PERMIT_DEVICE_CONFIG, SYS_PERMIT_LOCAL_CONFIG,
                        SYS_PERMIT_MAP_MANAGE,    SYS_PERMIT_USER_MANAGE,   SYS_PERMIT_LOG_QUERY};
    // All users are added before the first login below: once a user without SYS_PERMIT_USER_MANAGE
    // is current, Add returns null.
    for (int held : bits)
        ASSERT_NE(nullptr, Add(QString("u%1").arg(held), USER_ROLE_ADMIN, held, "pw"));
    for (int held : bits) {
        ASSERT_EQ(CUserManager::LOGIN_OK,
                  Users().Login(QString("u%1").arg(held), "pw", Users().CurrentUserSlot()));
        // Six users by six bits: the 6 pairs where held equals asked must pass, the other 30 must
        // fail.
        for (int asked : bits)
            EXPECT_EQ(held == asked, CUserManager::CheckSystemPermit(asked, false)) << held << " " << asked;
    }
}

} // namespace

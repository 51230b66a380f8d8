// The operation log page: the range check, all users against one, a second query replacing the
// first one's rows, the log-query permit asked first, and a failing database.
#include "preferences/prefs_test_support.h"

#include "app/config_database.h"
#include "setup/preferences/operate_log_dlg.h"

#include <QtSql/QSqlQuery>

#include <memory>

using prefstest::BoxTexts;
using prefstest::LogIn;

namespace {

// Runs a real COperateLogDlg against the log table of the test's own database. SetUp logs in an
// administrator with the log-query permit, stores three entries for today and one for yesterday,
// and builds the page without querying, so the list stays empty until a test calls OnQuery. Tests
// then change the range, the chosen user, the permit or the database, query, and read the visible
// rows back through Column. m_dlg is declared last, so it is destroyed before its owner window.
class OperateLogDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_user = LogIn(USER_ROLE_ADMIN, SYS_PERMIT_LOG_QUERY);
        const QDate today = QDate::currentDate();
        // Written out of order: the page lists them by time.
        Insert(QDateTime(today, QTime(9, 5, 7)), "tester", "second");
        Insert(QDateTime(today, QTime(8, 0, 0)), "root", "first");
        // Lies exactly on the preset end time, so the three expected rows also prove that the end
        // second is included.
        Insert(QDateTime(today, QTime(23, 59, 59)), "tester", "last of the day");
        // One second before the preset start of 00:00:00, so a lower bound that is too loose would
        // show a fourth row.
        Insert(QDateTime(today.addDays(-1), QTime(23, 59, 59)), "tester", "yesterday");
        m_dlg = std::make_unique<COperateLogDlg>();
        m_dlg->Create(&m_owner);
        m_dlg->setGeometry(0, 0, 900, 600);
    }
    // The assertion leaves only this helper; SetUp goes on, and the test fails later on its row
    // counts too.
    void Insert(const QDateTime& time, const char* account, const char* text) {
        ASSERT_TRUE(CConfigDatabase::GetInstance().InsertOperateLog(time, account, text, 0, -1))
            << GetLastErrorText().toStdString();
    }
    std::vector<QString> Column(int column) {
        std::vector<QString> texts;
        for (int row = 0; row < m_dlg->m_list.GetItemCount(); ++row)
            texts.push_back(m_dlg->m_list.GetItemText(row, column));
        return texts;
    }
    // findText gives -1 for an unknown account and index 0 is the entry for all users, so only an
    // index above 0 names a single account.
    void SelectUser(const QString& account) {
        const int index = m_dlg->m_comboUser.findText(account);
        ASSERT_GT(index, 0);
        m_dlg->m_comboUser.setCurrentIndex(index);
    }

    prefstest::ShippedAppearance m_appearance;
    QWidget m_owner;
    CUserInfo* m_user = nullptr;
    std::unique_ptr<COperateLogDlg> m_dlg;
};

TEST_F(OperateLogDlgTest, TodayIsPresetAndAStartNotBeforeTheEndIsRefused) {
    const QDate today = QDate::currentDate();
    EXPECT_EQ(today, m_dlg->m_startDate.date());
    EXPECT_EQ(QTime(0, 0, 0), m_dlg->m_startTime.time());
    EXPECT_EQ(today, m_dlg->m_endDate.date());
    EXPECT_EQ(QTime(23, 59, 59), m_dlg->m_endTime.time());
    ASSERT_TRUE(m_dlg->OnQuery());
    ASSERT_EQ(3, m_dlg->m_list.GetItemCount());

    const QDateTime noon(today, QTime(12, 0, 0));
    // Noon to noon and noon to 11:59:59 are both refused: the start must lie strictly before the
    // end.
    for (const QDateTime& end : {noon, noon.addSecs(-1)}) {
        m_dlg->SetRange(noon, end);
        ScriptedMessageBoxes boxes;
        EXPECT_FALSE(m_dlg->OnQuery());
        EXPECT_EQ(std::vector<QString>{AppText("ID_string_sttime_past_edtime")}, BoxTexts(boxes));
        // The refusal comes before the list is cleared, so the three rows of the earlier query
        // remain.
        EXPECT_EQ(3, m_dlg->m_list.GetItemCount()) << "the rows stay";
    }
}

TEST_F(OperateLogDlgTest, AllUsersOrOneInTimeOrderAndASecondQueryReplacesTheRows) {
    ASSERT_EQ(AppText("ID_string_all_user"), m_dlg->m_comboUser.itemText(0));
    ASSERT_TRUE(m_dlg->OnQuery());
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ((std::vector<QString>{"1", "2", "3"}), Column(COperateLogDlg::COLUMN_NO));
    // Hours, minutes and seconds are padded to two digits: 9:05:07 shows as 09:05:07.
    EXPECT_EQ((std::vector<QString>{day + " 08:00:00", day + " 09:05:07", day + " 23:59:59"}),
              Column(COperateLogDlg::COLUMN_TIME));
    EXPECT_EQ((std::vector<QString>{"root", "tester", "tester"}), Column(COperateLogDlg::COLUMN_ACCOUNT));
    EXPECT_EQ((std::vector<QString>{"first", "second", "last of the day"}),
              Column(COperateLogDlg::COLUMN_DESCRIPTION));
    EXPECT_EQ(7, m_dlg->m_list.GetColumnCount());

    SelectUser(QStringLiteral("root"));
    ASSERT_TRUE(m_dlg->OnQuery());
    EXPECT_EQ((std::vector<QString>{"first"}), Column(COperateLogDlg::COLUMN_DESCRIPTION));
    EXPECT_EQ((std::vector<QString>{"1"}), Column(COperateLogDlg::COLUMN_NO));
    // The records kept behind the list are replaced as well; appending would give 3 + 1 = 4.
    EXPECT_EQ(1u, m_dlg->GetRows().size());
}

TEST_F(OperateLogDlgTest, WithoutTheLogQueryPermitTheRefusalComesFirst) {
    // Changed on the logged-in user after the page was built, so OnQuery has to look at the permit
    // when it runs.
    m_user->m_sysPermit = SYS_PERMIT_LOCAL_CONFIG;
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(m_dlg->OnQuery());
    EXPECT_EQ(std::vector<QString>{AppText("ID_string_no_permit")}, BoxTexts(boxes));
    EXPECT_EQ(0, m_dlg->m_list.GetItemCount());
}

TEST_F(OperateLogDlgTest, AFailingDatabaseListsNothingAndSaysWhy) {
    ASSERT_TRUE(m_dlg->OnQuery());
    ASSERT_EQ(3, m_dlg->m_list.GetItemCount());
    QSqlQuery rs;
    // The page's query reads this view, so dropping it makes the next query fail after one that is
    // known to work.
    ASSERT_TRUE(CConfigDatabase::GetInstance().Execute(QStringLiteral("DROP VIEW operate_log_query"), rs));
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(m_dlg->OnQuery());
    ASSERT_EQ(1u, boxes.Boxes().size());
    const QString head = AppText("ID_string_query_log_failed") + QStringLiteral("\r\n");
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(head));
    // Only the heading is fixed; the text after it is the database's reason, whose wording is left
    // open.
    EXPECT_GT(boxes.Boxes()[0].text.size(), head.size()) << "the reason";
    // Unlike a refused range, a failed query empties both the list and the records behind it.
    EXPECT_EQ(0, m_dlg->m_list.GetItemCount());
    EXPECT_TRUE(m_dlg->GetRows().empty());
}

// The time column shows a whole time, seconds included, in either language.
TEST_F(OperateLogDlgTest, TheTimeColumnShowsWholeTimes) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    m_owner.resize(900, 600);
    m_owner.show();
    ForEachPictureLanguage([&](const QString& language) {
        ASSERT_TRUE(m_dlg->OnQuery());
        // Without a row the loop below would check nothing and still pass.
        ASSERT_FALSE(Column(1).empty());
        for (const QString& time : Column(1)) {
            // Ten characters of date, one space and eight of time make 19.
            EXPECT_EQ(19, time.size()) << time.toStdString();
            EXPECT_TRUE(prefstest::ColumnHoldsText(m_dlg->m_list, COperateLogDlg::COLUMN_TIME, time));
        }
        // A fixed sample, so the width check does not depend on how narrow today's digits happen
        // to be.
        EXPECT_TRUE(prefstest::ColumnHoldsText(m_dlg->m_list, COperateLogDlg::COLUMN_TIME, QStringLiteral("2026-12-28 20:08:08")));
        if (!folder.isEmpty())
            EXPECT_TRUE(m_dlg->grab().save(QStringLiteral("%1/operate_log_%2.png").arg(folder, language)));
    });
}

TEST_F(OperateLogDlgTest, HeadingsFollowTheLanguage) {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // The page is not rebuilt; AppText is read after the switch, so the heading and the first user
    // entry must both have been renewed in place.
    ASSERT_TRUE(manager.SetLanguage(manager.GetCurrentLanguage() == 0 ? 1 : 0));
    EXPECT_EQ(AppText("ID_string_log_description"),
              m_dlg->m_list.GetColumnHeading(COperateLogDlg::COLUMN_DESCRIPTION));
    EXPECT_EQ(AppText("ID_string_all_user"), m_dlg->m_comboUser.itemText(0));
}

} // namespace

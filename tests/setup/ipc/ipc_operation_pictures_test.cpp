// Pictures of the IP camera sheet's operational tabs for a look by eye, in English and in Simplified
// Chinese, against a simulated camera: the storage, users, device log and maintenance pages, the
// user dialog, the transfer dialog in the middle of a throttled upgrade and the restart countdown.
// Runs only when TESSARON_SHOT_DIR names a folder for them.
#include "ipc_page_fixture.h"
#include "support/log_backup_writer.h"

#include "app/file_transmit_dlg.h"
#include "params/param_config_page.h"
#include "platform/win/codepage.h"
#include "setup/ipc/backup_log_dlg.h"
#include "setup/ipc/flash_log_dlg.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "setup/ipc/ipc_log_dlg.h"
#include "setup/ipc/ipc_other_func_dlg.h"
#include "setup/ipc/ipc_user_manage_dlg.h"
#include "tools/devsim/sim_files.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_tab_ctrl.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/tip_box_dlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

namespace {

// Tabs of the sheet, in IpcConfigPages() order.
constexpr int kRecordTab = 2;
constexpr int kLogTab = 4;
constexpr int kUsersTab = 6;
constexpr int kOtherTab = 7;

class IpcOperationPicturesTest : public IpcPageFixture {
protected:
    void TearDown() override {
        CAppearanceManager::GetInstance().SetLanguage(m_language);
        IpcPageFixture::TearDown();
    }

    // A log backup file of 250 records of mixed types, a quarter of an hour apart, with descriptions
    // in the code page.
    static QString WriteBackupFile(const QString& folder, UINT codePage, bool chinese) {
        const QString texts[] = {
            chinese ? QString::fromUtf16(u"\u62A5\u8B66\u8F93\u5165 1 \u89E6\u53D1")
                    : QStringLiteral("Alarm input 1 on"),
            chinese ? QString::fromUtf16(u"\u7CFB\u7EDF\u542F\u52A8") : QStringLiteral("System started"),
            chinese ? QString::fromUtf16(u"\u7528\u6237 admin \u767B\u5F55\u6210\u529F")
                    : QStringLiteral("User admin logged in from 127.0.0.1"),
        };
        std::vector<LogBackupTestRecord> records;
        for (int i = 0; i < 250; ++i)
            records.push_back({uint32_t(1765756800 + 900 * i),
                               uint8_t(i % 7 == 3   ? 0
                                       : i % 3 == 0 ? 0
                                                    : 1),
                               UnicodeToCodePage(codePage, texts[i % 3])});
        const QString path = folder + "/backup.xml";
        EXPECT_TRUE(
            WriteLogBackupTestFile(QFile::encodeName(path).toStdString(), LogBackupFileBytes(records)));
        return path;
    }

    int m_language = CAppearanceManager::GetInstance().GetCurrentLanguage();
};

TEST_F(IpcOperationPicturesTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    ForEachPictureLanguage([&](const QString& suffix) {
        const bool zh = suffix == QLatin1String("zh");
        devsim::DevSimDeviceConfig config = Camera();
        config.firmware = "V1.0.11 Build 131016";
        config.textCodePage = zh ? 936 : 1252; // names in the language's code page
        config.flashLogEntries = 120;
        config.flashLogSpacingS = 60;
        config.recordStates = {1, 0, 4, -1};
        config.accounts.push_back({"boss", "b055", 1, devsim::kAllRights});
        config.accounts.push_back({"viewer", "look", 2, devsim::kRightLive});
        config.restartMs = 100;
        config.uploadRateKBps = 1024;
        CCorvia20Device* camera = Online(config);
        ASSERT_NE(camera, nullptr);
        SelectDevice(camera);

        CIPCConfigDlg sheet(m_pane.get());
        ASSERT_TRUE(sheet.Create());
        sheet.resize(900, 600);
        sheet.show();
        const auto shoot = [&](QWidget* window, const char* name) {
            // Views lay out their rows, then show their scroll bars, each in an event posted by the last.
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
            EXPECT_TRUE(window->grab().save(QStringLiteral("%1/ipc_%2_%3.png").arg(folder, name, suffix)))
                << name;
        };
        const auto showTab = [&](int tab) {
            sheet.GetTabCtrl()->SetCurSel(tab);
            sheet.OnTabSelChange();
            return sheet.GetSheet().GetPages()[size_t(tab)]->GetPageDialog();
        };

        showTab(kRecordTab);
        shoot(&sheet, "storage");

        auto* users = dynamic_cast<CIPCUserManageDlg*>(showTab(kUsersTab));
        shoot(&sheet, "users");
        // The dialog for a new account with a password typed, then for a lower account (no password
        // comes from the camera).
        for (const char* name : {"user_add", "user_modify"}) {
            AnswerModal<CDeviceUserInfoDlg>([&, name](CDeviceUserInfoDlg* dialog) {
                if (QLatin1String(name) == QLatin1String("user_add")) {
                    dialog->GetAccountEdit().setText(QStringLiteral("guest"));
                    dialog->GetPasswordEdit().setText(QStringLiteral("123456"));
                    dialog->GetConfirmEdit().setText(QStringLiteral("123456"));
                }
                shoot(dialog, name);
                dialog->reject();
            });
            if (QLatin1String(name) == QLatin1String("user_add")) {
                users->OnAddUser();
            } else {
                users->GetList().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
                users->UpdateUserButtons();
                users->OnModifyUser();
            }
        }

        auto* log = dynamic_cast<CIPCLogDlg*>(showTab(kLogTab));
        CFlashLogDlg& flash = log->GetFlashLog();
        flash.GetStartTime().SetTime(COleDateTime(2000, 1, 1, 0, 0, 0));
        flash.GetEndTime().SetTime(COleDateTime(2099, 12, 31, 23, 59, 59));
        Click(&flash, CFlashLogDlg::IDC_BTN_QUERY);
        Click(&flash, CFlashLogDlg::IDC_BTN_NEXT_PAGE);
        EXPECT_EQ(flash.GetCurrentPage(), 1);
        shoot(&sheet, "log_flash");
        log->GetTabs().setCurrentIndex(1);
        log->GetBackupLog().OpenFile(WriteBackupFile(folder, g_codePage, zh));
        EXPECT_EQ(log->GetBackupLog().GetPageCount(), 3);
        shoot(&sheet, "log_backup");

        auto* other = dynamic_cast<CIPCOtherFuncDlg*>(showTab(kOtherTab));
        shoot(&sheet, "maintenance");

        // A throttled upgrade: the transfer dialog twice while it runs (the image larger than what the
        // loopback connection buffers at once), the restart countdown, the end.
        const QString image = QString::fromLocal8Bit(qgetenv("TESSARON_HOME")) + "/upgrade.tar.gz";
        {
            QFile file(image);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const std::vector<uint8_t> bytes =
                devsim::MakeFirmwareImage("V3.0.0 Build 270101", std::vector<uint8_t>(12 << 20, 5));
            file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
        Control<QLineEdit>(other, CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH)->setText(image);
        int transferShots = 0;
        int firstShotPercent = 0;
        bool countdownShot = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* transfer = dynamic_cast<CFileTransmitDlg*>(w); transfer && transfer->isVisible()) {
                    const QProgressBar* bar = transfer->m_progress;
                    const int percent = bar->maximum() > 0 ? 100 * bar->value() / bar->maximum() : 0;
                    // Once the speed is measured, then again some seconds on.
                    if (transferShots == 0 && transfer->GetMeter().m_speed > 0) {
                        shoot(transfer, "transfer_1");
                        firstShotPercent = percent;
                        ++transferShots;
                    } else if (transferShots == 1 && percent >= firstShotPercent + 15) {
                        shoot(transfer, "transfer_2");
                        ++transferShots;
                    }
                }
            CTipBoxDlg& tip = other->GetTipBox();
            if (!tip.IsOpen())
                return;
            if (other->GetKind() == CAsyncProcess::kKindWaitRestart) {
                // The minute counted down at once, with a picture on the way.
                other->OnTimer();
                if (!countdownShot && tip.m_text.endsWith(QLatin1String("0:42"))) {
                    shoot(&tip, "restart_countdown");
                    countdownShot = true;
                }
            } else if (tip.m_okButton->isEnabled()) {
                shoot(&tip, "upgrade_result");
                tip.m_okButton->click();
            }
        });
        poll.start(20);
        other->OnUpgrade();
        poll.stop();
        EXPECT_EQ(transferShots, 2);
        EXPECT_TRUE(countdownShot);
        EXPECT_TRUE(m_boxes.Boxes().empty());
        sheet.Close();
    });
}

} // namespace

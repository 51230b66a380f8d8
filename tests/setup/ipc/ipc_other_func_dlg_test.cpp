// The maintenance page against a simulated camera on loopback: version information and the device-id
// gate, restart and factory settings, the firmware upgrade through the transfer dialog to the restart
// countdown, cancel and a broken connection during the transfer, and the configuration file's way down
// to an owner-only file and back up.
#include "ipc_page_fixture.h"
#include "support/file_dialog_answers.h"

#include "app/file_transmit_dlg.h"
#include "setup/ipc/ipc_other_func_dlg.h"
#include "setup/ipc/ipc_record_para_dlg.h"
#include "tools/devsim/sim_files.h"

#include <QtCore/QFile>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <sys/stat.h>

namespace {

// The comparison goes through the version numbers first and uses the build date only to settle a
// tie, with the result -1, 0 or 1 for older, same or newer than the gate version.
TEST(FirmwareVersions, CompareNumbersFieldByFieldThenTheBuildDate) {
    const QString gate = QString::fromLatin1(kFirstVersionWithoutDeviceId);
    // V1.0.9 is older because 9 is less than 10 as a number, in spite of its later build date.
    // V1.0.11 is newer in spite of an earlier date. V2.0 is decided by its first field although it
    // has fewer of them, and an empty version counts as older than the gate.
    const struct {
        const char* version;
        int order;
    } cases[] = {
        {"V1.0.9 Build 140101", -1}, // a plain text comparison calls this newer
        {"V1.0.10 Build 131016", 0}, {"V1.0.10 Build 131015", -1}, {"V1.0.10 Build 131017", 1},
        {"V1.0.11 Build 120101", 1}, {"V2.0 Build 100101", 1},     {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareFirmwareVersions(QString::fromLatin1(c.version), gate), c.order) << c.version;
}

// The page's operations block until their dialogs are closed, so the fixture has a timer that acts
// from inside those nested event loops. A test that expects tip boxes calls CloseTipBoxes before
// the operation and reads m_tipTexts once it has returned.
class IpcOtherFuncPageTest : public IpcPageTest<CIPCOtherFuncDlg> {
protected:
    void TearDown() override {
        // Stopped before the base class tears down, since the timer's callback works on the page.
        m_tipCloser.stop();
        IpcPageTest<CIPCOtherFuncDlg>::TearDown();
    }
    void SetUp() override {
        IpcPageTest<CIPCOtherFuncDlg>::SetUp();
        // Only connected here; the timer starts with CloseTipBoxes, so tests that expect no tip
        // box can still check that none is open.
        QObject::connect(&m_tipCloser, &QTimer::timeout, [this] {
            // Tests that load several cameras reset the page between rounds, and a tick may then
            // find none.
            if (!page)
                return;
            // The progress box is gone by the time the operation returns, so its appearance is
            // noted while polling.
            if (page->GetProgressBox() != nullptr)
                m_sawProgressBox = true;
            CTipBoxDlg& tip = page->GetTipBox();
            if (!tip.IsOpen())
                return;
            // Each tick stands in for one second of the countdown, so at 5 ms a tick the minute
            // passes in well under a second of timer time.
            if (page->GetKind() == CAsyncProcess::kKindWaitRestart)
                page->OnTimer();
            if (tip.m_okButton->isEnabled()) {
                // The text is kept before the click, because the click closes the box and lets the
                // page go on to its next one.
                m_tipTexts.push_back(tip.m_text);
                tip.m_okButton->click();
            }
        });
    }
    // Closes the page's tip box whenever its OK is enabled, keeping its texts; runs the restart
    // countdown's seconds at once.
    void CloseTipBoxes() { m_tipCloser.start(5); }
    // Waits, bounded, until the camera answers again after a restart.
    bool BackOnline() {
        // A version query serves as the probe: it gives CORVIA_OK once the camera is answering
        // again. The length is passed in as the buffer's size, so it is set afresh for each
        // attempt.
        return WaitUntil([&] {
            int32_t which = 0;
            char reply[36] = {};
            int length = sizeof reply;
            return CORVIA_GetStateInfo(DeviceSessionHandle(camera), CMD_GET_VERSION_INFO, &which,
                                       sizeof which, reply, &length) == CORVIA_OK;
        });
    }
    QString Home() const { return QString::fromLocal8Bit(qgetenv("TESSARON_HOME")); }
    // The file is closed when the QFile goes out of scope, so all bytes are written before the
    // caller uses the returned path.
    QString WriteFile(const QString& name, const std::vector<uint8_t>& bytes) {
        const QString path = Home() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    void SetEdit(int id, const QString& text) { Control<QLineEdit>(page.get(), id)->setText(text); }
    QString Edit(int id) { return Control<QLineEdit>(page.get(), id)->text(); }
    // Shortens the simulated restart to 100 ms. It changes its own copy, so the caller's
    // configuration stays as it was.
    static devsim::DevSimDeviceConfig Quick(devsim::DevSimDeviceConfig config) {
        config.restartMs = 100;
        return config;
    }

    QTimer m_tipCloser;
    std::vector<QString> m_tipTexts;
    bool m_sawProgressBox = false;
};

TEST_F(IpcOtherFuncPageTest, VersionInformationAndTheDeviceIdOnlyFromNewerFirmware) {
    // The middle case is the gate version itself: it must not show a device id, so the page needs
    // a strictly newer firmware.
    const struct {
        const char* firmware;
        bool deviceId;
    } cases[] = {
        {"V1.0.9 Build 140101", false}, {"V1.0.10 Build 131016", false}, {"V1.0.11 Build 131016", true}};
    for (const auto& c : cases) {
        devsim::DevSimDeviceConfig config = Camera();
        config.firmware = c.firmware;
        ASSERT_TRUE(Load(config));
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_MODEL), "IPC");
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_SOFTWARE_VERSION), c.firmware);
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_HARDWARE_VERSION), QString::fromStdString(config.hardware));
        // The digits follow the reply's first four bytes.
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_SERIAL_NO), QString::fromStdString(config.serial));
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_MAC), "02:00:7f:00:00:01");
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_WIFI_MAC), "02:00:7f:00:00:01");
        // With older firmware the edit has to stay empty instead of showing an error; the check on
        // the boxes below confirms that no message appears either.
        EXPECT_EQ(Edit(CIPCOtherFuncDlg::IDC_EDIT_DEVICE_ID),
                  c.deviceId ? QString::fromStdString("ID" + config.serial) : QString())
            << c.firmware;
        EXPECT_TRUE(m_boxes.Boxes().empty());
        page->DestroyWindow();
        page.reset();
    }
}

TEST_F(IpcOtherFuncPageTest, RestartAndFactorySettingsAskThenReportTheDevicesAnswer) {
    ASSERT_TRUE(Load(Quick(Camera())));
    // Gives the store a changed record, so that the factory reset further down has something to
    // remove.
    m_sim->Store().Put(CMD_GET_SD_STATE, 0, {9, 9, 9, 9});
    page->OnRestart(); // the default answer: No
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_query_reboot"));
    // The second button, No, is the default, so pressing Enter by habit does not restart the
    // camera.
    EXPECT_EQ(m_boxes.Boxes()[0].flags & MB_DEFMASK, UINT(MB_DEFBUTTON2));
    EXPECT_TRUE(m_sim->Store().Actions().empty());

    // Answers are used in the order they were added: the first reset stops at the question, the
    // second goes through and ends with the success message.
    m_boxes.AddAnswer(IDNO);
    m_boxes.AddAnswer(IDYES);
    page->OnRecallDefaults();
    EXPECT_EQ(m_boxes.Boxes().back().text, AppText("ID_string_query_recall_settings"));
    page->OnRecallDefaults();
    EXPECT_EQ(m_boxes.Boxes().back().text, AppText("ID_string_operate_success"));
    EXPECT_TRUE(m_sim->Store().Records().empty()); // the settings are the profile's again
    // The reset restarts the camera, and the refusals below need one that answers.
    ASSERT_TRUE(BackOnline());

    // Refusals: no right, and any other code with the command's own line.
    const struct {
        int code;
        const char* text;
    } refusals[] = {{CORVIA_ERR_NO_PERMISSION, nullptr},
                    {-3, "SDK_SetStateInfo(CMD_RESTART) return code -3"}};
    for (const auto& r : refusals) {
        // The injected code makes the simulator refuse the restart, so Yes leads to the error box
        // and not to a restart.
        m_sim->InjectResult(corvia::MsgType::SetState, CMD_RESTART, r.code);
        m_boxes.AddAnswer(IDYES);
        page->OnRestart();
        if (r.text == nullptr)
            EXPECT_EQ(m_boxes.Boxes().back().text, AppText("ID_string_dev_user_no_permit"));
        else
            EXPECT_TRUE(m_boxes.Boxes().back().text.endsWith(r.text))
                << m_boxes.Boxes().back().text.toStdString();
    }
}

TEST_F(IpcOtherFuncPageTest, AnUpgradeRunsToTheRestartCountdownWithTheResultDuringOrAfterTheTransfer) {
    // With 0 ms the device's result arrives while the transfer is still running; with 1500 ms it
    // comes after the transfer, and the page has to wait for it behind the progress box.
    for (int delayMs : {0, 1500}) {
        devsim::DevSimDeviceConfig config = Quick(Camera());
        config.upgradeResultDelayMs = delayMs;
        ASSERT_TRUE(Load(config));
        const std::vector<uint8_t> image =
            devsim::MakeFirmwareImage("V3.0.0 Build 270101", std::vector<uint8_t>(300000, 5));
        SetEdit(CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH, WriteFile("upgrade.tar.gz", image));
        // The texts and the flag would otherwise carry over from the first round into the second.
        m_tipTexts.clear();
        m_sawProgressBox = false;
        CloseTipBoxes();
        // Returns after the whole run of transfer, result, countdown and final message, which is
        // why everything can be checked right below.
        page->OnUpgrade();
        m_tipCloser.stop();
        EXPECT_TRUE(m_boxes.Boxes().empty()) << delayMs;
        // The simulator must hold the image byte for byte, so lost or reordered blocks would show
        // here.
        EXPECT_EQ(m_sim->Firmware(), image);
        // The device restarts: one minute counted down, then the outcome.
        EXPECT_EQ(m_tipTexts, (std::vector<QString>{AppText("ID_string_wait_oneminute") + "...0:0",
                                                    AppText("ID_string_upgrade_ok")}))
            << delayMs;
        // With no delay, whether the box appears is a matter of timing, so nothing is claimed for
        // that round.
        if (delayMs > 0)
            EXPECT_TRUE(m_sawProgressBox); // the result came after the transfer: waited for
        // Afterwards the page must be idle and no longer listening for the device's messages,
        // ready for another operation.
        EXPECT_EQ(page->GetKind(), CAsyncProcess::kKindNone);
        EXPECT_FALSE(page->IsListening());
        page->DestroyWindow();
        page.reset();
    }
}

TEST_F(IpcOtherFuncPageTest, TheDeviceRefusesAnImageThatIsNotItsFormat) {
    ASSERT_TRUE(Load(Quick(Camera())));
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH,
            WriteFile("upgrade.tar.gz", std::vector<uint8_t>(70000, 1)));
    // The file holds 70000 plain bytes without the firmware header, so the transfer itself goes
    // through and the refusal comes from the device, as code 1 at the end of the text.
    CloseTipBoxes();
    page->OnUpgrade();
    EXPECT_EQ(m_tipTexts, (std::vector<QString>{AppText("ID_string_upgrade_failed") + "1"}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(IpcOtherFuncPageTest, AnUpgradeWithoutAFileAsksNothingOfTheDevice) {
    ASSERT_TRUE(Load(Camera()));
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH, QString());
    page->OnUpgrade();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_null_file_path"));
    // A file that cannot be opened: the transfer dialog's failure box, no upload.
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH, Home() + "/missing.tar.gz");
    page->OnUpgrade();
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes()[1].text,
              AppText("ID_string_transmit_file_failed") + "\r\n" + AppText("ID_string_open_file_failed"));
    // Neither attempt may have sent anything: the simulator still has no firmware.
    EXPECT_TRUE(m_sim->Firmware().empty());
}

// A slow upload, long enough to act on while it runs.
class IpcOtherFuncTransferTest : public IpcOtherFuncPageTest {
protected:
    void SetUp() override {
        IpcOtherFuncPageTest::SetUp();
        devsim::DevSimDeviceConfig config = Quick(Camera());
        // At 256 KB a second, 16 MB would take about 64 seconds, so the upload is certain to be
        // running when a test cancels it or breaks the connection.
        config.uploadRateKBps = 256;
        ASSERT_TRUE(Load(config));
        const std::vector<uint8_t> image =
            devsim::MakeFirmwareImage("V3.0.0 Build 270101", std::vector<uint8_t>(16 << 20, 5));
        SetEdit(CIPCOtherFuncDlg::IDC_EDIT_UPGRADE_PATH, WriteFile("upgrade.tar.gz", image));
    }
};

TEST_F(IpcOtherFuncTransferTest, ACancelledUploadEndsWithoutMore) {
    // Cancelling asks for confirmation first; the Yes is queued beforehand because OnUpgrade does
    // not return in between.
    m_boxes.AddAnswer(IDYES);
    AnswerModal<CFileTransmitDlg>([](CFileTransmitDlg* dialog) { dialog->m_button->click(); });
    page->OnUpgrade();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_query_cancel_transmit_file"));
    // A cancelled upload must not go on to wait for a result or a restart, either of which would
    // open the tip box.
    EXPECT_FALSE(page->GetTipBox().IsOpen());
    EXPECT_TRUE(m_sim->Firmware().empty());
    EXPECT_FALSE(page->IsListening());
}

TEST_F(IpcOtherFuncTransferTest, ABrokenConnectionEndsTheUploadWithItsReason) {
    devsim::CSimDevice* sim = m_sim;
    // The connections are dropped once the transfer dialog is up. The page must then end by
    // itself, with the reason on the second line of its box and without the question about
    // cancelling.
    AnswerModal<CFileTransmitDlg>([sim](CFileTransmitDlg*) { sim->DropConnections(); });
    page->OnUpgrade();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              AppText("ID_string_transmit_file_failed") + "\r\n" + AppText("ID_string_connection_broken"));
    EXPECT_TRUE(m_sim->Firmware().empty());
    EXPECT_FALSE(page->IsListening());
}

TEST_F(IpcOtherFuncPageTest, TheConfigurationGoesDownOwnerOnlyAndBackUp) {
    ASSERT_TRUE(Load(Camera()));
    // A device name from a search reply: no path of its own in the offered file name.
    DeviceInfoRecord info = camera->GetInfo();
    // The name tries to lead out of the folder. In the offered file name the leading dot and both
    // slashes become underscores, so "../gate/cam" gives "_._gate_cam", followed by the suffix.
    info.name = QStringLiteral("../gate/cam");
    camera->UpdateInfo(info);
    const uint8_t original[4] = {1, 2, 3, 4};
    m_sim->Store().Put(CMD_GET_SD_STATE, 0, {original, original + 4});
    const QString path = Home() + "/cam_cfg.tar.gz";
    // Answers the file dialog with this path and keeps the names and filters that were offered.
    FileDialogAnswers files(path);
    CloseTipBoxes();
    page->OnDownloadConfig();
    ASSERT_EQ(files.names.size(), 1u);
    EXPECT_EQ(files.names[0], "_._gate_cam_cfg.tar.gz");
    EXPECT_EQ(files.filters[0], "gz Files (*.gz)|*.gz||");
    EXPECT_EQ(m_tipTexts, (std::vector<QString>{AppText("ID_string_download_ok")}));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask leaves just the permission bits: read and write for the owner, nothing for the
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Changed on the device, then restored by the upload.
    m_sim->Store().Put(CMD_GET_SD_STATE, 0, {9, 9, 9, 9});
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_CONFIG_PATH, path);
    page->OnUploadConfig();
    EXPECT_EQ(m_tipTexts.back(), AppText("ID_string_update_config_ok"));
    const devsim::SimRecords records = m_sim->Store().Records();
    // Records are keyed by the command and the second number given to Put, here 0.
    const auto restored = records.find(std::make_pair(int(CMD_GET_SD_STATE), 0));
    ASSERT_NE(restored, records.end());
    EXPECT_EQ(restored->second, std::vector<uint8_t>(original, original + 4));

    // A damaged file is refused by the device; empty and missing paths by the page.
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_CONFIG_PATH, WriteFile("bad_cfg.tar.gz", {'T', 'C', 'F', '1', 0, 0}));
    page->OnUploadConfig();
    // The damaged file holds six bytes that begin like a configuration. It is still sent, and the
    // device answers with code 1.
    EXPECT_EQ(m_tipTexts.back(), AppText("ID_string_update_config_failed") + "1");
    // The device's refusals come through the tip box. The message boxes counted below therefore
    // belong to the two paths the page turns down itself, first the empty one and then the missing
    // file.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_CONFIG_PATH, QString());
    page->OnUploadConfig();
    SetEdit(CIPCOtherFuncDlg::IDC_EDIT_CONFIG_PATH, Home() + "/none.tar.gz");
    page->OnUploadConfig();
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_null_file_path"));
    EXPECT_EQ(m_boxes.Boxes()[1].text, AppText("ID_string_open_file_failed"));
}

} // namespace

// Saving a clip of a playback pane on both roads: a simulator recording downloaded through the file
// transfer dialog, and local record files cut and copied while the pane plays on; the written files
// are read back as a user's tools would read them.
#include "app/appearance_test_support.h"
#include "media/device_fixture.h"
#include "media/players/player_fixture.h"

#include "app/file_transmit_dlg.h"
#include "app/last_error.h"
#include "app/player_skin.h"
#include "app/system_settings.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/playback/local_record_file_device.h"
#include "media/playback/record_searcher.h"
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_file_path.h"
#include "platform/win/message_box.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/clip_reader.h"
#include "app/user_manager.h"
#include "ui/worktable.h"
#include "views/playback_main_dlg.h"
#include "views/save_clip_dialog.h"

#include "support/file_dialog_answers.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <thread>

namespace {

constexpr uint64_t kClipFileStartMs = 1367402400000ull; // 2013-05-01 10:00:00 of stream time

template <typename T> T* OpenClipDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<T*>(widget); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Calls step every few milliseconds from the event loop until it returns true.
void DriveClipDialogs(QObject* context, std::function<bool()> step) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step = std::move(step)] {
        if (step())
            timer->deleteLater();
    });
    timer->start(5);
}

// A byte count as the transfer dialog writes it.
QString SizeLabel(std::int64_t bytes) {
    QString text;
    FormatSizeText(bytes, "Bytes", "B", 255, text);
    return text;
}

size_t RecordFileFrames(const QString& path) {
    QorFileReader reader(QorFileAnalyse_create(0));
    if (reader.Open(path) != 0) {
        reader.Release();
        return 0;
    }
    std::vector<uint8_t> buffer(1 << 20);
    size_t frames = 0;
    for (int n = reader.ReadFirstIFrame(buffer.data(), int(buffer.size())); n > 0;
         n = reader.ReadNextFrame(buffer.data(), int(buffer.size())))
        ++frames;
    reader.Release();
    return frames;
}

class ClipSavingTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override {
        m_players.clear();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        PlayerFixture::TearDown();
    }

    // A pane playing a simulator recording of the given seconds from 10:00:00, found by a search as
    // the search pane finds it.
    CStreamMediaPlayer* PlayDeviceRecording(uint32_t seconds) {
        devsim::DevSimRecording recording = SimRecording(seconds);
        recording.sizeKiB = seconds * 34; // about the simulated stream's rate: the transfer's expected size
        m_device = OnlineDevice(StartSimDevice(kDeviceIPCamera, 1, 16, {recording}));
        if (m_device == nullptr)
            return nullptr;
        struct : CRecordSearcherNotifyReceiver {
            void OnRecordFound(CRecordSearcher*, int, const RecordFileEntry*) override {}
            void OnSearchFinished(CRecordSearcher*, int) override {}
        } listener;
        CRecordSearcher* searcher = m_device->GetChannel(0)->GetRemoteRecordSearcher();
        searcher->Search(&listener, -1, 0, COleDateTime(2013, 5, 1, 0, 0, 0),
                         COleDateTime(2013, 5, 1, 23, 59, 59));
        CMediaStreamSource* source = searcher->GetResultSequence();
        EXPECT_NE(source, nullptr);
        if (source == nullptr)
            return nullptr;
        m_sources.push_back(source);
        CStreamMediaPlayer* player = NewPlayer(nullptr);
        EXPECT_TRUE(player->SetSource(source));
        const COleDateTime start(2013, 5, 1, 10, 0, 0);
        EXPECT_TRUE(player->Open(0, 1.0f, &start)) << GetLastErrorText().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return Decoded(player) >= 2; }));
        return player;
    }
    // A pane playing a ten-second record file of this computer from 10:00:00.
    // A record file of the given two-second loops, playing.
    CStreamMediaPlayer* PlayLocalFile(int loops = 5) {
        const QString path = m_dir.filePath(QStringLiteral("source%1.rcd").arg(loops));
        EXPECT_TRUE(WriteSimRecordFile(path, kClipFileStartMs, loops));
        CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
        EXPECT_NE(source, nullptr) << GetLastErrorText().toStdString();
        if (source == nullptr)
            return nullptr;
        m_sources.push_back(source);
        CStreamMediaPlayer* player = NewPlayer(nullptr);
        EXPECT_TRUE(player->OpenStream(source, 1.0f)) << GetLastErrorText().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return Decoded(player) >= 2; }));
        return player;
    }
    static bool IsStopped(CMediaPlayer* player) { return (player->GetPlayState() & 0xFF) == kPlayerStopped; }

    QTemporaryDir m_dir;
    CCorvia20Device* m_device = nullptr;
    std::vector<CMediaStreamSource*> m_sources;
};

TEST(ClipFileName, DeviceNamesAreMadeSafeAndLocalClipsAreRec) {
    const COleDateTime start(2013, 5, 1, 9, 8, 7);
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Front door", "Front door_20130501090807"},
        {"../../etc/cron.d/x", "_._.._etc_cron.d_x_20130501090807"},
        {"cam\\1\x01", "cam_1__20130501090807"},
        {".hidden", "_hidden_20130501090807"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(DefaultClipFileName(&name, start), QString::fromUtf8(c.expected)) << c.name;
    }
    EXPECT_EQ(DefaultClipFileName(nullptr, start), QStringLiteral("rec_20130501090807"));
}

// The clip offered for a pane stays inside the searched day's recordings: a recording shorter
// than a minute is offered whole, another day offers nothing.
TEST_F(ClipSavingTest, TheOfferedClipStaysInsideTheDaysRecordings) {
    CStreamMediaPlayer* player = PlayDeviceRecording(30);
    ASSERT_NE(player, nullptr);
    COleDateTime start, end;
    ASSERT_TRUE(SuggestClipRange(player, 2013, 5, 1, &start, &end));
    EXPECT_EQ(start, COleDateTime(2013, 5, 1, 10, 0, 0));
    EXPECT_EQ(end, COleDateTime(2013, 5, 1, 10, 0, 30));
    EXPECT_FALSE(SuggestClipRange(player, 2013, 5, 2, &start, &end));
    EXPECT_FALSE(SuggestClipRange(nullptr, 2013, 5, 1, &start, &end));
}

TEST_F(ClipSavingTest, ADeviceClipStopsThePaneAndDownloadsTheRangeIntoTheChosenFile) {
    CStreamMediaPlayer* player = PlayDeviceRecording(60);
    ASSERT_NE(player, nullptr);
    const QString path = m_dir.filePath(QStringLiteral("device.rcd"));
    FileDialogAnswers files(path);
    ScriptedMessageBoxes boxes;
    bool stoppedBeforeTheDownload = false;
    QString caption, headline;
    // The figures the dialog shows at the end.
    QString done, left, speed;
    std::uint64_t doneBytes = 0, totalBytes = 0, bytesPerSecond = 0;
    int bar = 0;
    DriveClipDialogs(&m_host, [&] {
        CFileTransmitDlg* dialog = OpenClipDialog<CFileTransmitDlg>();
        if (dialog == nullptr)
            return false;
        if (caption.isEmpty()) {
            caption = dialog->windowTitle();
            stoppedBeforeTheDownload = IsStopped(player);
        }
        if (dialog->m_button->text() != AppText("ID_string_btn_close"))
            return false;
        headline = dialog->m_headline->text();
        done = dialog->m_completed->text();
        left = dialog->m_left->text();
        speed = dialog->m_speed->text();
        doneBytes = dialog->GetMeter().m_doneBytes;
        totalBytes = dialog->GetMeter().m_totalBytes;
        bytesPerSecond = dialog->GetMeter().m_speed;
        bar = dialog->m_progress->value();
        QTest::mouseClick(dialog->m_button, Qt::LeftButton);
        return true;
    });
    const int result =
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 2), COleDateTime(2013, 5, 1, 10, 0, 6), &m_host);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(stoppedBeforeTheDownload);
    EXPECT_EQ(caption, AppText("ID_string_file_download"));
    EXPECT_EQ(headline, AppText("ID_string_transmit_file_ok"));
    ASSERT_EQ(files.names.size(), 1u);
    EXPECT_EQ(files.names[0], SafeFileName(m_device->GetChannel(0)->GetDisplayName()) + "_20130501100002");
    EXPECT_EQ(files.suffixes[0], QStringLiteral("rcd"));
    EXPECT_FALSE(files.filters[0].contains(QStringLiteral("asf"))) << "no ASF from a device";
    // Four seconds at 25 frames a second, both ends included.
    const size_t frames = RecordFileFrames(path);
    EXPECT_GE(frames, 100u);
    EXPECT_LE(frames, 101u);

    // At the end the dialog counts the bytes of the file, at a rate measured over the transfer, with
    // nothing left; the size stays the recordings' expected bytes in the range.
    const qint64 written = QFileInfo(path).size();
    ASSERT_GT(written, 0);
    EXPECT_EQ(doneBytes, std::uint64_t(written));
    EXPECT_EQ(done, AppText("ID_string_transmit_completed") + ": " + SizeLabel(written));
    EXPECT_NEAR(double(totalBytes), 4.0 * 34 * 1024, 1.0);
    EXPECT_GT(bytesPerSecond, 0u);
    EXPECT_FALSE(speed.endsWith(QStringLiteral(": 0 Bps"))) << speed.toStdString();
    EXPECT_EQ(left, AppText("ID_string_transmit_left") + ": 00:00:00");
    EXPECT_EQ(bar, 100);
}

TEST_F(ClipSavingTest, CancellingADeviceClipStopsTheDownload) {
    // Two hours: far more than the download gets through before the answer.
    CStreamMediaPlayer* player = PlayDeviceRecording(7200);
    ASSERT_NE(player, nullptr);
    FileDialogAnswers files(m_dir.filePath(QStringLiteral("cancelled.rcd")));
    ScriptedMessageBoxes boxes({IDYES});
    QElapsedTimer sinceAnswer;
    DriveClipDialogs(&m_host, [&] {
        CFileTransmitDlg* dialog = OpenClipDialog<CFileTransmitDlg>();
        if (dialog == nullptr || !dialog->m_button->isEnabled())
            return false;
        QTest::mouseClick(dialog->m_button, Qt::LeftButton);
        sinceAnswer.start();
        return true;
    });
    const int result =
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 0), COleDateTime(2013, 5, 1, 12, 0, 0), &m_host);
    const qint64 stopMs = sinceAnswer.elapsed();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_query_cancel_transmit_file"));
    EXPECT_LT(stopMs, 10000);
    // The device runs no download any more: another one is accepted.
    CRecordFilePath other(m_dir.filePath(QStringLiteral("other.rcd")));
    ASSERT_TRUE(m_device->StartRecordDownload(m_sources[0], COleDateTime(2013, 5, 1, 10, 0, 0),
                                              COleDateTime(2013, 5, 1, 10, 0, 1), &other, false, nullptr,
                                              nullptr))
        << GetLastErrorText().toStdString();
    m_device->StopRecordDownload();
}

TEST_F(ClipSavingTest, ARefusedDownloadShowsTheDevicesReason) {
    CStreamMediaPlayer* player = PlayDeviceRecording(60);
    ASSERT_NE(player, nullptr);
    // The device already downloads: it takes one download at a time.
    CRecordFilePath first(m_dir.filePath(QStringLiteral("first.rcd")));
    ASSERT_TRUE(m_device->StartRecordDownload(m_sources[0], COleDateTime(2013, 5, 1, 10, 0, 0),
                                              COleDateTime(2013, 5, 1, 10, 0, 59), &first, false, nullptr,
                                              nullptr));
    FileDialogAnswers files(m_dir.filePath(QStringLiteral("refused.rcd")));
    ScriptedMessageBoxes boxes;
    const int result =
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 0), COleDateTime(2013, 5, 1, 10, 0, 5), &m_host);
    m_device->StopRecordDownload();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(AppText("ID_string_transmit_file_failed") + "\r\n"));
    EXPECT_GT(boxes.Boxes()[0].text.size(), AppText("ID_string_transmit_file_failed").size() + 2);
}

// A device whose recording download ends, on a thread of its own as a device's would, with "no
// audio in the stream".
class NoAudioDownloadDevice : public CTestDevice {
public:
    explicit NoAudioDownloadDevice(const DeviceRecord& record) : CTestDevice(record) {}
    ~NoAudioDownloadDevice() override { StopRecordDownload(); }
    bool StartRecordDownload(CMediaStreamSource*, const COleDateTime&, const COleDateTime&, ITapeloFilePath*,
                             bool, RecordDownloadCallback callback, void* user) override {
        m_download = std::thread([callback, user] { callback(kDownloadNoAudio, 0, user); });
        return true;
    }
    void StopRecordDownload() override {
        if (m_download.joinable())
            m_download.join();
    }

private:
    std::thread m_download;
};

TEST_F(ClipSavingTest, ADownloadWithoutAudioEndsWithItsText) {
    NoAudioDownloadDevice device(MakeDeviceRecord(kDeviceIPCamera, "Door", 1));
    auto* source =
        new CMediaStreamSource(kStreamDevicePlayback, kFrameFormatDevice, device.GetChannel(0), nullptr);
    source->AddRef();
    CStreamMediaPlayer* player = NewPlayer(nullptr);
    ASSERT_TRUE(player->SetSource(source));
    FileDialogAnswers files(m_dir.filePath(QStringLiteral("silent.rcd")));
    ScriptedMessageBoxes boxes;
    const int result =
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 0), COleDateTime(2013, 5, 1, 10, 0, 5), &m_host);
    // The source goes before the device whose channel it plays.
    player->SetSource(nullptr);
    source->Release();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              AppText("ID_string_transmit_file_failed") + "\r\n" + AppText("ID_string_no_audio_in_stream"));
}

TEST_F(ClipSavingTest, AnEmptyOrInvertedRangeIsRefusedBeforeAnythingStops) {
    CStreamMediaPlayer* player = PlayDeviceRecording(60);
    ASSERT_NE(player, nullptr);
    FileDialogAnswers files(m_dir.filePath(QStringLiteral("never.rcd")));
    for (int endSecond : {5, 4}) {
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(IDCANCEL, SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 5),
                                     COleDateTime(2013, 5, 1, 10, 0, endSecond), &m_host));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_sttime_past_edtime"));
    }
    EXPECT_TRUE(files.names.empty());
    EXPECT_FALSE(IsStopped(player));
}

TEST_F(ClipSavingTest, ALocalClipIsWrittenInEachFormatWhileThePanePlaysOn) {
    // Long enough to play on through all three cuts on a slow build (the sanitized ones).
    CStreamMediaPlayer* player = PlayLocalFile(60);
    ASSERT_NE(player, nullptr);
    for (const char* extension : {"rcd", "avi", "asf"}) {
        SCOPED_TRACE(extension);
        const QString path = m_dir.filePath(QStringLiteral("clip.") + extension);
        FileDialogAnswers files(path);
        ScriptedMessageBoxes boxes;
        unsigned decodedWhileSaving = 0;
        const unsigned decodedBefore = Decoded(player);
        QElapsedTimer sinceFinished;
        DriveClipDialogs(&m_host, [&] {
            CSaveClipDialog* dialog = OpenClipDialog<CSaveClipDialog>();
            if (dialog == nullptr || !dialog->IsFinished())
                return false;
            // A short cut can end before the next picture on a loaded machine: the finished
            // dialog waits (a bounded while) for the pane to show that it plays on.
            if (!sinceFinished.isValid())
                sinceFinished.start();
            decodedWhileSaving = Decoded(player);
            if (decodedWhileSaving <= decodedBefore && sinceFinished.elapsed() < 10000)
                return false;
            QTest::keyClick(dialog, Qt::Key_Return);
            return true;
        });
        const int result =
            SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 1), COleDateTime(2013, 5, 1, 10, 0, 5), &m_host);
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(boxes.Boxes().empty());
        ASSERT_EQ(files.names.size(), 1u);
        EXPECT_EQ(files.names[0], QStringLiteral("rec_20130501100001"));
        EXPECT_TRUE(files.filters[0].contains(QStringLiteral("*.asf")));
        EXPECT_FALSE(IsStopped(player));
        EXPECT_GT(decodedWhileSaving, decodedBefore) << "the pane plays on";
        // Four seconds at 25 frames a second; the cut may begin up to a second late.
        if (QLatin1String(extension) == QLatin1String("rcd")) {
            EXPECT_GE(RecordFileFrames(path), 75u);
        } else {
            const ClipInfo clip = ReadClip(path.toStdString());
            ASSERT_TRUE(clip.opened);
            EXPECT_EQ(clip.video.codec, AV_CODEC_ID_H264);
            EXPECT_GE(clip.video.packets, 75);
            EXPECT_GT(clip.decodedPictures, 0);
        }
    }
}

// The clip's file dialog opens in the local record folder the first time (made when missing), then
// in the folder of the last clip chosen, and in the record folder again once that folder went.
TEST_F(ClipSavingTest, TheFileDialogOpensInTheRecordFolderThenWhereTheLastClipWent) {
    CStreamMediaPlayer* player = PlayLocalFile();
    ASSERT_NE(player, nullptr);
    const QString records = m_dir.filePath(QStringLiteral("records"));
    CSystemSettings::GetInstance().m_localRecordDirectory = records + QLatin1Char('/');
    const QString elsewhere = m_dir.filePath(QStringLiteral("clips"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const auto save = [&] {
        return SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 1), COleDateTime(2013, 5, 1, 10, 0, 3), &m_host);
    };
    FileDialogAnswers files(QString{}); // the first answer cancels
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(IDCANCEL, save());
    // A cancelled dialog leaves the folder as it was.
    files.SetPath(elsewhere + QStringLiteral("/clip.rcd"));
    DriveClipDialogs(&m_host, [&] {
        CSaveClipDialog* dialog = OpenClipDialog<CSaveClipDialog>();
        if (dialog == nullptr || !dialog->IsFinished())
            return false;
        QTest::keyClick(dialog, Qt::Key_Return);
        return true;
    });
    EXPECT_EQ(IDOK, save());
    files.SetPath(QString{});
    EXPECT_EQ(IDCANCEL, save());
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(IDCANCEL, save());
    EXPECT_EQ(files.folders, (std::vector<QString>{records, records, elsewhere, records}));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ClipSavingTest, AFailingLocalClipEndsWithItsReasonInTheDialog) {
    CStreamMediaPlayer* player = PlayLocalFile();
    ASSERT_NE(player, nullptr);
    // The folder of the chosen file is a regular file: nothing can be written there.
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    FileDialogAnswers files(blocker + QStringLiteral("/clip.rcd"));
    ScriptedMessageBoxes boxes;
    QString status;
    DriveClipDialogs(&m_host, [&] {
        CSaveClipDialog* dialog = OpenClipDialog<CSaveClipDialog>();
        if (dialog == nullptr || !dialog->m_status->text().startsWith(AppText("ID_string_save_clip_failed")))
            return false;
        status = dialog->m_status->text();
        QTest::mouseClick(dialog->m_button, Qt::LeftButton);
        return true;
    });
    const int result =
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 1), COleDateTime(2013, 5, 1, 10, 0, 5), &m_host);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(status.startsWith(AppText("ID_string_save_clip_failed") + "\r\n"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(IsStopped(player));
}

TEST_F(ClipSavingTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The record files play without the user manager's check, which the device search installed.
    struct NoPermitCheck {
        bool (*previous)(CMediaStreamSource*) = OpenStreamPermitHook;
        NoPermitCheck() { OpenStreamPermitHook = nullptr; }
        ~NoPermitCheck() { OpenStreamPermitHook = previous; }
    };
    CStreamMediaPlayer* player = PlayDeviceRecording(4 * 3600);
    ASSERT_NE(player, nullptr);
    NoPermitCheck noCheck;
    ForEachPictureLanguage([&](const QString& suffix) {
        {
            // The worktable with four panes of record files, one focused.
            CWorktable worktable(1008);
            CPlaybackMainDlg main;
            worktable.AddWindow(&main);
            worktable.m_pGrid = main.GetGrid();
            worktable.m_pMainViewPane = main.GetMainViewPane();
            main.Create(&m_host);
            // The panes' status lines, as the main window reads them from the skin.
            CPlayerSkin::GetInstance().Load();
            main.setGeometry(0, 0, 1280, 800);
            main.show();
            main.GetGrid()->SelectLayoutByCount(0, 4, false);
            for (int pane = 0; pane < 4; ++pane) {
                const QString path = m_dir.filePath(QStringLiteral("look%1.rcd").arg(pane));
                ASSERT_TRUE(WriteSimRecordFile(path, kClipFileStartMs, 5));
                CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(path);
                ASSERT_NE(source, nullptr);
                m_sources.push_back(source);
                ASSERT_EQ(1, main.GetGrid()->OpenStream(pane, source, 1.0f))
                    << GetLastErrorText().toStdString();
            }
            WaitUntil([&] { return Decoded(main.GetGrid()->GetPlayer(3)) >= 25; });
            EXPECT_TRUE(main.grab().save(folder + "/playback_worktable_" + suffix + ".png"));
            main.GetGrid()->CloseAllWindows();
        }
        // A device clip in the transfer dialog while it downloads, then cancelled.
        FileDialogAnswers files(m_dir.filePath(QStringLiteral("look_%1.rcd").arg(suffix)));
        ScriptedMessageBoxes boxes({IDYES});
        int shots = 0;
        QElapsedTimer shown;
        DriveClipDialogs(&m_host, [&] {
            CFileTransmitDlg* dialog = OpenClipDialog<CFileTransmitDlg>();
            if (dialog == nullptr)
                return false;
            // The meter measures the speed over three seconds; then it has a time left to show.
            if (!shown.isValid())
                shown.start();
            if (shown.elapsed() < 3300)
                return false;
            dialog->RefreshDisplay();
            EXPECT_TRUE(dialog->grab().save(folder + "/transfer_dialog_" + suffix + ".png"));
            ++shots;
            QTest::mouseClick(dialog->m_button, Qt::LeftButton);
            return true;
        });
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 0), COleDateTime(2013, 5, 1, 14, 0, 0), &m_host);
        EXPECT_EQ(shots, 1);
        ASSERT_TRUE(player->Play());
        // A short device clip at its end: the figures it ends with.
        files.SetPath(m_dir.filePath(QStringLiteral("look_end_%1.rcd").arg(suffix)));
        DriveClipDialogs(&m_host, [&] {
            CFileTransmitDlg* dialog = OpenClipDialog<CFileTransmitDlg>();
            if (dialog == nullptr || dialog->m_button->text() != AppText("ID_string_btn_close"))
                return false;
            EXPECT_TRUE(dialog->grab().save(folder + "/transfer_dialog_end_" + suffix + ".png"));
            ++shots;
            QTest::mouseClick(dialog->m_button, Qt::LeftButton);
            return true;
        });
        SaveClip(player, COleDateTime(2013, 5, 1, 10, 0, 0), COleDateTime(2013, 5, 1, 10, 0, 30), &m_host);
        EXPECT_EQ(shots, 2);
        ASSERT_TRUE(player->Play());
    });
    // The clip dialog of a local clip at work (when the copy is seen under way) and finished, in
    // both languages; five minutes of recording give the copy some time.
    CStreamMediaPlayer* local = PlayLocalFile(150);
    ASSERT_NE(local, nullptr);
    ForEachPictureLanguage([&](const QString& suffix) {
        FileDialogAnswers files(m_dir.filePath(QStringLiteral("local_%1.avi").arg(suffix)));
        bool atWork = false;
        DriveClipDialogs(&m_host, [&] {
            CSaveClipDialog* dialog = OpenClipDialog<CSaveClipDialog>();
            if (dialog == nullptr)
                return false;
            if (!dialog->IsFinished()) {
                if (!atWork && dialog->m_progress->value() >= 20) {
                    atWork = true;
                    EXPECT_TRUE(dialog->grab().save(folder + "/clip_dialog_at_work_" + suffix + ".png"));
                }
                return false;
            }
            EXPECT_TRUE(dialog->grab().save(folder + "/clip_dialog_" + suffix + ".png"));
            QTest::keyClick(dialog, Qt::Key_Return);
            return true;
        });
        SaveClip(local, COleDateTime(2013, 5, 1, 10, 0, 1), COleDateTime(2013, 5, 1, 10, 4, 59), &m_host);
    });
}

} // namespace

#include "media/recording/record_file_path.h"
#include "media/recording/record_recovery.h"
#include "record_test_files.h"
#include "support/wait_until.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string Md5Of(const std::vector<uint8_t>& bytes, size_t from) {
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(bytes.data()) + from,
                                                   static_cast<qsizetype>(bytes.size() - from)),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

std::string ReadText(const QString& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name).join(" ").toStdString();
}

// A record root as a crash leaves it: recordings cut off in the middle of a frame, next to files
// the recovery must leave alone.
TEST(RecordRecovery, StartUpPassFinishesCutRecordingsAndLeavesTheRestAlone) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/record";
    const QString day = root + "/20240110/Cam 1";
    const QString oddDay = root + "/2024011/Cam 1";
    ASSERT_TRUE(QDir().mkpath(day));
    ASSERT_TRUE(QDir().mkpath(oddDay));

    // 23:50:00 to 00:09:00 the next day, the 21st frame half written.
    const QString crossing = day + "/1_20240110235000.rcd";
    auto sent =
        WriteRecordFile(crossing, 32, FrameRun(21, 0, 60000, 5, 400, 80), {2024, 1, 10, 23, 50, 0, 0});
    CutRecordFile(crossing, FrameOffset(sent, 20) + 30);
    // Only its header: no frame at all.
    const QString empty = day + "/2_20240110120000.rcd";
    WriteRecordFile(empty, 16, FrameRun(3, 0, 40, 3, 400, 0), {2024, 1, 10, 12, 0, 0, 0});
    CutRecordFile(empty, 128);
    // One frame: no span.
    const QString single = day + "/5_20240110120000.rcd";
    sent = WriteRecordFile(single, 16, FrameRun(3, 0, 40, 3, 400, 0), {2024, 1, 10, 12, 0, 0, 0});
    CutRecordFile(single, FrameOffset(sent, 1) + 5);
    // Same day, cut; and the same again under names the recovery must not take.
    const QString sameDay = day + "/7_20240110120000.rcd";
    sent = WriteRecordFile(sameDay, 16, FrameRun(30, 0, 40, 10, 400, 0), {2024, 1, 10, 12, 0, 0, 0});
    CutRecordFile(sameDay, FrameOffset(sent, 25) + 3);
    const std::vector<uint8_t> cutBytes = ReadFileBytes(sameDay);
    const QString held = day + "/3_20240110120000.rcd";
    const QString notes = day + "/4_20240110120000.rcd";
    const QString otherName = day + "/clip_20240110.rcd";
    const QString oddFolder = oddDay + "/1_20240110120000.rcd";
    for (const QString& path : {held, otherName, oddFolder})
        WriteFileBytes(path, cutBytes);
    WriteFileBytes(notes, std::vector<uint8_t>(500, 'n'));
    const int lock = open(held.toUtf8().constData(), O_RDONLY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    CRecordRecovery recovery(root);
    ASSERT_TRUE(recovery.Start());
    ASSERT_TRUE(WaitUntil([&] { return recovery.IsIdle(); }, 30000));
    recovery.Stop();
    close(lock);

    const QString crossingFinal = day + "/1_20240110235000S20240111000900E.rcd";
    const QString sameDayFinal = day + "/7_20240110120000S20240110120001E.rcd";
    // 2_ (no frame) and 5_ (no span) are gone; the end of 7_ (12:00:00.960) names its nearest second.
    EXPECT_EQ(FilesIn(day), "1_20240110235000S20240110235959E.rln 1_20240110235000S20240111000900E.rcd "
                            "3_20240110120000.rcd 4_20240110120000.rcd 7_20240110120000S20240110120001E.rcd "
                            "clip_20240110.rcd");
    EXPECT_EQ(ReadText(day + "/1_20240110235000S20240110235959E.rln"), crossingFinal.toStdString());
    for (const QString& path : {crossingFinal, sameDayFinal}) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        QorFileHeader h;
        h.Read(bytes.data());
        EXPECT_NE(h.indexOffset, 0u) << path.toStdString();
        EXPECT_EQ(h.fileLength, bytes.size());
        EXPECT_EQ(std::string(h.digest.begin(), h.digest.end()), Md5Of(bytes, 128));
    }
    for (const QString& path : {held, otherName, oddFolder})
        EXPECT_EQ(ReadFileBytes(path), cutBytes) << path.toStdString();
}

// The recovery's lines in the start-up log, from whichever thread writes them.
std::mutex g_traceLock;
QStringList g_trace;
void KeepRecoveryTrace(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard<std::mutex> hold(g_traceLock);
    if (QLatin1String(context.category) == QLatin1String("tessaron.startup"))
        g_trace << message;
}

// One start of the recovery on root until its start-up pass is over: the lines it logged.
QStringList StartRecovery(const QString& root) {
    {
        std::lock_guard<std::mutex> hold(g_traceLock);
        g_trace.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(&KeepRecoveryTrace);
    {
        CRecordRecovery recovery(root);
        EXPECT_TRUE(recovery.Start());
        EXPECT_TRUE(WaitUntil([&] { return recovery.IsIdle(); }, 30000));
        recovery.Stop();
    }
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> hold(g_traceLock);
    return g_trace;
}

// A recording cut inside its first frame, as a full disk leaves it, has no frame to keep: the first
// start deletes it with one line, the next finds nothing. One whole frame more makes a recording.
TEST(RecordRecovery, AFileWithoutAWholeFrameGoesAtTheFirstStartAndIsNotSeenAgain) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/record";
    const QString day = root + "/20240110/Cam 1";
    ASSERT_TRUE(QDir().mkpath(day));
    struct Case {
        const char* name;
        uint32_t version;
        size_t cut; // bytes kept; 0: two whole frames and 30 bytes of the third
    } cases[] = {
        {"1_20240110120000.rcd", 16, 4096},
        {"2_20240110120000.rcd", 32, 4096},
        {"3_20240110120000.rcd", 32, 128 + 10}, // not even the first frame's header
        {"4_20240110120000.rcd", 16, 0},
    };
    size_t wholeEnd = 0;
    for (const Case& c : cases) {
        // Key frames of 8,000 bytes, one a second; the file is cut as a kill leaves it.
        const auto sent = WriteRecordFile(day + "/" + c.name, c.version, FrameRun(10, 0, 40, 5, 8000, 0),
                                          {2024, 1, 10, 12, 0, 0, 0});
        const size_t cut = c.cut ? c.cut : FrameOffset(sent, 2) + 30;
        if (!c.cut)
            wholeEnd = FrameOffset(sent, 2);
        CutRecordFile(day + "/" + c.name, cut);
        ASSERT_EQ(QFileInfo(day + "/" + c.name).size(), qint64(cut)) << c.name;
    }
    ASSERT_GT(wholeEnd, 0u);

    const QStringList first = StartRecovery(root);
    const QStringList second = StartRecovery(root);

    EXPECT_EQ(FilesIn(day), "4_20240110120000S20240110120000E.rcd");
    ASSERT_EQ(first.size(), 4) << first.join("\n").toStdString();
    for (const char* name : {"1_", "2_", "3_"})
        EXPECT_EQ(first.filter(QStringLiteral("without a complete frame")).filter(name).size(), 1) << name;
    EXPECT_TRUE(second.isEmpty()) << second.join("\n").toStdString();
}

// A file under a recording name too short for a record file header: one that holds only the start
// of a header (nothing, part of the magic, the magic and part of the header) goes at the first start
// with one line; any other short or long file is not the program's and stays, as it was.
TEST(RecordRecovery, AFileCutInsideItsHeaderGoesOtherFilesStay) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/record";
    const QString day = root + "/20240110/Cam 1";
    ASSERT_TRUE(QDir().mkpath(day));
    // The first bytes of a real record file: its header up to where it is cut.
    const QString whole = dir.path() + "/whole.rcd";
    WriteRecordFile(whole, 32, FrameRun(3, 0, 40, 3, 400, 0), {2024, 1, 10, 12, 0, 0, 0});
    const std::vector<uint8_t> header = ReadFileBytes(whole);
    ASSERT_GT(header.size(), 128u);
    auto headerUpTo = [&](size_t size) {
        return std::vector<uint8_t>(header.begin(), header.begin() + size);
    };
    auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool removed;
    };
    const Case cases[] = {
        {"1_20240110120000.rcd", {}, true},
        {"2_20240110120000.rcd", headerUpTo(2), true},
        {"3_20240110120000.rcd", headerUpTo(4), true},
        {"4_20240110120000.rcd", headerUpTo(127), true},
        {"5_20240110120000.rcd", text("notes of the night shift"), false},
        {"6_20240110120000.rcd", text("FRX"), false},
        {"7_20240110120000.rcd", std::vector<uint8_t>(500, 'n'), false},
    };
    for (const Case& c : cases)
        WriteFileBytes(day + "/" + c.name, c.bytes);

    const QStringList first = StartRecovery(root);
    const QStringList second = StartRecovery(root);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(day + "/" + c.name), !c.removed);
        if (!c.removed)
            EXPECT_EQ(ReadFileBytes(day + "/" + c.name), c.bytes);
        EXPECT_EQ(first.filter(c.name).size(), 1) << first.join("\n").toStdString();
        EXPECT_EQ(second.filter(c.name).size(), c.removed ? 0 : 1) << second.join("\n").toStdString();
        const char* line = c.removed ? "cut inside its header" : "not a record file, left as it is";
        EXPECT_EQ(first.filter(c.name).filter(QString::fromLatin1(line)).size(), 1);
    }
}

TEST(RecordNaming, FinalNamesLinksAndRecordingNames) {
    const COleDateTime end(2024, 1, 11, 0, 10, 0);
    EXPECT_EQ(InsertRecordTimeMark("/r/20240110/Cam/1_20240110235000.rcd", end).toStdString(),
              "/r/20240110/Cam/1_20240110235000S20240111001000E.rcd");
    EXPECT_EQ(InsertRecordTimeMark("/r/v1.2/clip", end).toStdString(), "/r/v1.2/S20240111001000Eclip");
    EXPECT_EQ(
        MakeRecordLinkPath("/r/20240111/Cam/1_20240110235959.rcd", COleDateTime(2024, 1, 10, 23, 59, 59))
            .toStdString(),
        "/r/20240110/Cam/1_20240110235959S20240110235959E.rln")
        << "the link lies in the start day's folder, wherever the file is";
    EXPECT_EQ(JoinRecordPath("/r/", "a").toStdString(), "/r/a");
    EXPECT_EQ(JoinRecordPath("/r", "a").toStdString(), "/r/a");

    struct Case {
        const char* name;
        bool recording;
    } cases[] = {{"1_20240110235000.rcd", true},
                 {"12_20240110235000.rcd", true},
                 {"1_20240110235000S20240111000900E.rcd", false},
                 {"1_2024011023500.rcd", false},
                 {"a_20240110235000.rcd", false},
                 {"1_20240110235000", false},
                 {"1_20240110235000S20240110235959E.rln", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsRecordingFileName(c.name), c.recording) << c.name;
}

TEST(RecordNaming, CompletingAClosedFile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/20240110/Cam";
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        COleDateTime start, end;
        const char* files; // in the folder afterwards
    };
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    const Case cases[] = {
        {"1_20240110235000.rcd", COleDateTime(2024, 1, 10, 23, 50, 0), COleDateTime(2024, 1, 11, 0, 10, 0),
         "1_20240110235000S20240110235959E.rln 1_20240110235000S20240111001000E.rcd"},
        {"1_20240110235959.rcd", COleDateTime(2024, 1, 10, 23, 59, 59), COleDateTime(2024, 1, 11, 0, 0, 5),
         "1_20240110235959S20240111000005E.rcd"},
        {"1_20240110120000.rcd", COleDateTime(2024, 1, 10, 12, 0, 0), COleDateTime(2024, 1, 10, 12, 0, 0),
         ""},
        {"1_20240110130000.rcd", invalid, invalid, "1_20240110130000.rcd"},
        {"1_20240110140000.rcd", COleDateTime(2024, 1, 10, 14, 0, 0), invalid, "1_20240110140000.rcd"},
    };
    for (const Case& c : cases) {
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + "/" + f);
        WriteFileBytes(folder + "/" + c.name, {1, 2, 3});
        CompleteRecordFile(folder + "/" + c.name, c.start, c.end);
        EXPECT_EQ(FilesIn(folder), c.files) << c.name;
    }
}

} // namespace

#pragma once
// The record files a program left under a folder, checked the way a player and the recovery meet
// them: finished, under their final names, found through their index, their digests matching. For
// tests that end a recording program other than by its close (its display taken away, a signal). The test
// program links scrutel and recfile_digest.

#include "recfile/analyser/scrutel.h"
#include "recfile/format/content_digest.h"
#include "recfile/format/qor_file_header.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace finished_recordings {

// The record files under root, sorted.
inline QStringList RecordFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.rcd")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The file's digest, computed by the program's own code, against the one its header carries.
inline bool DigestMatches(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t header[QorFileHeader::kSize] = {};
    uint8_t computed[recfile::kContentDigestSize] = {};
    const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                      recfile::DigestFileContent(fd, QorFileHeader::kSize, computed);
    ::close(fd);
    if (!read)
        return false;
    QorFileHeader fields;
    fields.Read(header);
    return std::equal(fields.digest.begin(), fields.digest.end(), computed);
}

// Key frames found through the file's index, as a player seeking in it would find them; -1 when the
// file cannot be read or has no index.
inline int IndexedKeyFrames(const QString& path) {
    void* analyser = QorFileAnalyse_create(0);
    if (analyser == nullptr)
        return -1;
    int count = -1;
    if (QorFileAnalyse_start(analyser, path.toUtf8().constData()) == 0 &&
        QorFileAnalyse_isSeekable(analyser) == 1) {
        std::vector<uint8_t> buffer(4 << 20);
        count = 0;
        int n = QorFileAnalyse_getFirstIFrame(analyser, buffer.data(), int(buffer.size()));
        while (n > 0) {
            ++count;
            n = QorFileAnalyse_getNextIFrame(analyser, buffer.data(), int(buffer.size()));
        }
        QorFileAnalyse_stop(analyser);
    }
    QorFileAnalyse_destory(analyser);
    return count;
}

// The name a record file takes once it is finished, with the times of its first and last frame.
inline bool HasFinalName(const QString& path) {
    static const QRegularExpression finalName(QStringLiteral("/\\d+_\\d{14}S\\d{14}E\\.rcd$"));
    return finalName.match(path).hasMatch();
}

// Exactly count files under root, each finished: under its final name, indexed with at least two key
// frames, its digest matching.
inline void ExpectFinished(const QString& root, int count) {
    const QStringList files = RecordFiles(root);
    EXPECT_EQ(count, files.size()) << files.join(' ').toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(HasFinalName(file)) << "a final name";
        int hasIndex = 0;
        ASSERT_EQ(0, QorFile_getFileInfo(file.toUtf8().constData(), nullptr, nullptr, &hasIndex));
        EXPECT_EQ(1, hasIndex);
        EXPECT_GE(IndexedKeyFrames(file), 2);
        EXPECT_TRUE(DigestMatches(file));
    }
}

} // namespace finished_recordings

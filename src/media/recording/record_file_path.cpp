/*
 * Builds the names a record file carries from its start to its end. CRecordFilePath splits a given
 * path into base and extension and numbers further files from them. The free functions work on the
 * record folder layout: they clean device names, insert the end time and derive the link path.
 * CompleteRecordFile joins these steps once a file is closed.
 */
#include "media/recording/record_file_path.h"

#include "app/utilities.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

CRecordFilePath::CRecordFilePath(const QString& path) {
    if (!path.isEmpty()) {
        SetPath(path);
    }
}

void CRecordFilePath::SetPath(const QString& path) {
    m_currentPath = path;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    // The dot is searched in the file name alone, so /rec/a.b/clip gets no extension. Without any
    // slash the folder is empty and none is created.
    const qsizetype dot = name.lastIndexOf(u'.');
    m_madeFolders.clear();
    if (!folder.isEmpty()) {
        CreateDirectoryRecursive(folder, &m_madeFolders);
    }
    m_extension = dot < 0 ? QString() : name.mid(dot);
    m_basePath = folder + (dot < 0 ? name : name.left(dot));
    m_counter = 0;
}

void CRecordFilePath::RemoveMadeFolders() {
    RemoveMadeDirectories(m_madeFolders);
    m_madeFolders.clear();
}

void CRecordFilePath::GetCurrentPath(QString* out) {
    if (out) {
        *out = m_currentPath;
    }
}

void CRecordFilePath::MakeNextPath(const COleDateTime& /*time*/, BOOL /*dayChanged*/) {
    QString candidate;
    // One substitution pass: a user's file name may itself hold "%2".
    do {
        // The counter carries on between calls, giving clip.rcd, clip(2).rcd, clip(3).rcd. A link
        // whose target is gone does not count as existing, hence the separate link test in the
        // loop condition.
        ++m_counter;
        candidate = m_counter == 1
                        ? m_basePath + m_extension
                        : QStringLiteral("%1(%2)%3").arg(m_basePath, QString::number(m_counter), m_extension);
    } while (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink());
    m_currentPath = candidate;
}

QString MakeRecordPathComponent(const QString& name) {
    if (name.isEmpty()) {
        return QStringLiteral("_");
    }
    if (name == u"." || name == u"..") {
        return QString(name.size(), u'_');
    }
    QString safe = name;
    safe.replace(u'/', u'_');
    safe.replace(QChar(u'\0'), u'_');
    return safe;
}

QString JoinRecordPath(const QString& root, const QString& relative) {
    return root.endsWith(u'/') ? root + relative : root + u'/' + relative;
}

QString InsertRecordTimeMark(const QString& path, const COleDateTime& time) {
    const qsizetype slash = path.lastIndexOf(u'/');
    qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name does not count. Ended at 00:10:00 on 11 May 2024,
    // 1_20240510233000.rcd becomes 1_20240510233000S20240511001000E.rcd.
    if (dot <= slash) {
        dot = slash + 1;
    }
    return path.left(dot) + time.Format("S%Y%m%d%H%M%SE") + path.mid(dot);
}

// Goes up from the file to its device folder, its day folder and the root, then down again by the
// start day. /rec/20240511/cam/1_20240510233000.rcd with that start gives
// /rec/20240510/cam/1_20240510233000S20240510235959E.rln.
QString MakeRecordLinkPath(const QString& recordingPath, const COleDateTime& start) {
    const QFileInfo file(recordingPath);
    const QFileInfo deviceFolder(file.path());
    const QString root = QFileInfo(deviceFolder.path()).path();
    const QString channel = file.fileName().section(u'_', 0, 0);
    const QString name = QStringLiteral("%1_%2.rln").arg(channel, start.Format("%Y%m%d%H%M%S"));
    const COleDateTime dayEnd(start.GetYear(), start.GetMonth(), start.GetDay(), 23, 59, 59);
    return InsertRecordTimeMark(
        JoinRecordPath(root, start.Format("%Y%m%d") + u'/' + deviceFolder.fileName() + u'/' + name), dayEnd);
}

bool IsRecordingFileName(const QString& fileName) {
    // A finished name has its S...E mark between the digits and the dot, so it does not match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+_[0-9]{14}\\.[^./]+$"));
    return pattern.match(fileName).hasMatch();
}

QString CompleteRecordFile(const QString& path, const COleDateTime& start, const COleDateTime& end) {
    const bool timesKnown =
        start.GetStatus() == COleDateTime::valid && end.GetStatus() == COleDateTime::valid;
    if (!timesKnown) {
        return QString();
    }
    if (start == end) {
        QFile::remove(path);
        return QString();
    }
    const QString finalPath = InsertRecordTimeMark(path, end);
    // QFile::rename does not overwrite, so an existing target makes it fail and the file keeps its
    // recording name.
    if (!QFile::rename(path, finalPath)) {
        return QString();
    }
    const bool sameDay = start.GetYear() == end.GetYear() && start.GetMonth() == end.GetMonth() &&
                         start.GetDay() == end.GetDay();
    const COleDateTime dayEnd(start.GetYear(), start.GetMonth(), start.GetDay(), 23, 59, 59);
    // A start at 23:59:59 would give the link no span on its day, so none is written.
    if (!sameDay && dayEnd != start) {
        const QString linkPath = MakeRecordLinkPath(path, start);
        QFile link(linkPath);
        if (!linkPath.isEmpty() && CreateDirectoryRecursive(QFileInfo(linkPath).path()) &&
            link.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // The link holds the final path as UTF-8 text. A link that cannot be made does not
            // change the result, as the recording itself is already renamed.
            link.write(finalPath.toUtf8());
        }
    }
    return finalPath;
}

#include "media/recording/record_file_path.h"

#include "app/utilities.h"

#include <QFileInfo>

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
    const qsizetype dot = name.lastIndexOf(u'.');
    if (!folder.isEmpty()) {
        CreateDirectoryRecursive(folder);
    }
    m_extension = dot < 0 ? QString() : name.mid(dot);
    m_basePath = folder + (dot < 0 ? name : name.left(dot));
    m_counter = 0;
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

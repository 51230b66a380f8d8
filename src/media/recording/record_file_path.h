#pragma once
// Where a recorder writes: the path provider that the recorder asks for each file's name, and the
// one implementation every media recorder and record transfer uses.

#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>

// Path provider of a recorder. The recorder asks for the current path before it opens a file and
// for the next one after a file was closed while the recording goes on.
class ITapeloFilePath {
public:
    virtual void GetCurrentPath(QString* out) = 0;
    virtual void MakeNextPath(const COleDateTime& time, BOOL dayChanged) = 0;
    virtual ~ITapeloFilePath() = default;

    // The extension with its dot (".rcd"); the recorder picks the file kind by it.
    virtual QString GetExtension() const = 0;
    virtual void SetExtension(const QString& extension) = 0;
};

class CRecordFilePath : public ITapeloFilePath {
public:
    CRecordFilePath() = default;
    explicit CRecordFilePath(const QString& path);

    // Takes the path as the current one, creates its folder and restarts the numbering on it.
    void SetPath(const QString& path);

    void GetCurrentPath(QString* out) override;
    // The first name of base path and extension, counting "(2)", "(3)" ... before the extension,
    // that names nothing on disk yet.
    void MakeNextPath(const COleDateTime& time, BOOL dayChanged) override;

    QString GetExtension() const override { return m_extension; }
    void SetExtension(const QString& extension) override { m_extension = extension; }

private:
    QString m_extension; // with its dot
    QString m_currentPath;
    QString m_basePath; // folder and file name, without the extension
    int m_counter = 0;
};

// A device name as one folder name of a record path: it never leaves the record root and never
// names the folder itself or its parent. Recording and searching both map names through it, so a
// device's folder is found under the name it was written with.
QString MakeRecordPathComponent(const QString& name);

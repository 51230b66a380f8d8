#pragma once
// Where a recorder writes: the path provider that the recorder asks for each file's name, and the
// one implementation every media recorder and record transfer uses.

#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>
#include <QStringList>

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
    // Removes the folders that SetPath made for the current path, as far as they are empty: for a
    // recording that ended before its file held anything.
    void RemoveMadeFolders();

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
    QStringList m_madeFolders; // by the last SetPath, outermost first
};

// A device name as one folder name of a record path: it never leaves the record root and never
// names the folder itself or its parent. Recording and searching both map names through it, so a
// device's folder is found under the name it was written with.
QString MakeRecordPathComponent(const QString& name);

// Record folder layout: <root>/<yyyymmdd>/<device>/<ch>_<yyyymmddhhmmss>.<ext> while recording,
// <ch>_<start>S<end>E.<ext> once finished, and <ch>_<start>S<yyyymmdd>235959E.rln in the start day's
// device folder for a recording that runs past midnight.

// root, day folder and file name joined with '/' whether or not root ends with one.
QString JoinRecordPath(const QString& root, const QString& relative);
// The time as "S%Y%m%d%H%M%SE" inserted before the last '.' of the file name (in front without one).
QString InsertRecordTimeMark(const QString& path, const COleDateTime& time);
// The link file of a recording: the path lies in <root>/<day>/<device>/ and is named <ch>_<start>.
QString MakeRecordLinkPath(const QString& recordingPath, const COleDateTime& start);
// A name "<ch>_<yyyymmddhhmmss>.<ext>" of a file still being recorded, or cut off while it was.
bool IsRecordingFileName(const QString& fileName);

// What happens to a record file once closed. A file whose valid start equals its end holds no span
// and is deleted. Otherwise it is renamed after its end time and, when it crosses midnight, gets a
// link file in its start day's folder. A file whose times are not known keeps its recording name for
// the recovery. Returns the final path, or an empty text when the file was deleted or kept.
QString CompleteRecordFile(const QString& path, const COleDateTime& start, const COleDateTime& end);

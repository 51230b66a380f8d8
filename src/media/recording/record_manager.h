#pragma once
// The process-wide owner of channel recording and of the record folder layout.

#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>

class CChannel;

class CRecordManager {
public:
    static CRecordManager& GetInstance();

    // <root>/<yyyymmdd>/<device>/<channel>_<yyyymmddhhmmss>.<ext> under the LocalRecordDirectory;
    // the day folder is that of the next day when nextDay is set, the extension "rln" for a link,
    // else the LocalRecordFormat. The root is created when it does not exist.
    QString MakeRecordFilePath(QString* out, CChannel* channel, const COleDateTime& time, BOOL nextDay,
                               BOOL link);

private:
    CRecordManager() = default;
};

#include "media/recording/record_manager.h"

#include "app/system_settings.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/recording/record_file_path.h"

#include <QDir>

CRecordManager& CRecordManager::GetInstance() {
    static CRecordManager instance;
    return instance;
}

QString CRecordManager::MakeRecordFilePath(QString* out, CChannel* channel, const COleDateTime& time,
                                           BOOL nextDay, BOOL link) {
    const CSystemSettings& settings = CSystemSettings::GetInstance();
    QString root = settings.m_localRecordDirectory;
    if (!QDir(root).exists())
        CreateDirectoryRecursive(root);
    if (!root.endsWith(u'/'))
        root += u'/';
    const COleDateTime folderDate = nextDay ? time + COleDateTimeSpan(1, 0, 0, 0) : time;
    QString extension = link ? QStringLiteral("rln") : settings.m_localRecordFormat;
    if (extension.isEmpty())
        extension = QStringLiteral("rcd");
    const CDevice* device = channel ? channel->GetDevice() : nullptr;
    const QString path = root + folderDate.Format("%Y%m%d") + u'/' +
                         MakeRecordPathComponent(device ? device->GetName() : QString()) + u'/' +
                         QString::number(channel ? channel->GetChannelNo() : 0) + u'_' +
                         time.Format("%Y%m%d%H%M%S") + u'.' + extension;
    if (out)
        *out = path;
    return path;
}

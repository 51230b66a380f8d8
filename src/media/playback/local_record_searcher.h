#pragma once
// Finds the record files of one channel on this computer: the day folders of the record root, the
// device's folder in each, the channel's files whose span meets the range, one hit per file.

#include "media/playback/record_searcher.h"

class CLocalRecordSearcher : public CRecordSearcher {
public:
    // Kinds of ParseRecordFileName.
    enum { kNameOther = 0, kNameRecord = 1, kNameLink = 2 };

    explicit CLocalRecordSearcher(CChannel* channel);

    // Runs the whole search; 2 (finished at once).
    int StartSearch(int timeoutMs) override;
    void CancelSearch() override {}

    // "<ch>_<yyyymmddhhmmss>S<yyyymmddhhmmss>E.<ext>": the kind, and both times (an impossible
    // date leaves its time invalid).
    static int ParseRecordFileName(const QString& name, COleDateTime* start, COleDateTime* end);

private:
    void SearchDayFolder(const QString& dayFolder);
    void SearchFiles(const QString& deviceFolder, int channelNo);
    // The names of the channel's record and link files in a device folder, in name order.
    static QStringList ListChannelFiles(const QString& deviceFolder, int channelNo);
    void AddFileResult(const COleDateTime& rangeEnd, const COleDateTime& rangeStart, const QString& path);
    void AddLinkResult(const QString& linkPath, const COleDateTime& rangeEnd, const COleDateTime& rangeStart);

    QString m_root; // canonical record root of the running search
};

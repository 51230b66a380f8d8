/*
 * Answers a time-range query for one channel by walking the record root: day folder, device
 * folder, file name and finally the file itself. Names act as a cheap filter, and a record file is
 * opened once a name has met the range; the times and size of the hit then come from its header. A
 * link file adds one step, because its first line names the record file to open. StartSearch
 * resolves m_root before the walk, as both the folder listing and the check on link targets depend
 * on it. The search runs to its end inside that call, and entries that can't be used are skipped
 * without an error.
 */
#include "media/playback/local_record_searcher.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_disk_monitor.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_time.h"
#include "recfile/analyser/scrutel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

const int kLocalRecordTypes[] = {-1, 3, 0};
const int kLocalEventTypes[] = {-1, 1};

constexpr int kLinkLineMax = 1022;

// Local date-time of a stream time counted in whole seconds; used for every comparison here.
COleDateTime FromSystemTime(const SYSTEMTIME& t) {
    COleDateTime time;
    // The failure has to be kept in the status: 20240231120000 has every field a name needs and is
    // refused only here, and callers test it through IsValid.
    if (time.SetDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) != 0)
        time.SetStatus(COleDateTime::invalid);
    return time;
}

bool IsValid(const COleDateTime& time) {
    return time.GetStatus() == COleDateTime::valid;
}

// Seconds of a span rounded half away from zero.
int64_t RoundedSeconds(const COleDateTime& from, const COleDateTime& to) {
    // COleDateTime counts days in a double, so a difference can land just beside a whole second;
    // rounding turns 1799.9999 into 1800 where a cast would give 1799.
    return int64_t(std::llround((to - from).GetTotalSeconds()));
}

// True when path, with its symbolic links resolved, is a regular file under root.
bool IsRegularFileUnder(const QString& root, const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path is empty when the file doesn't exist, so a dangling link ends here.
    if (canonical.isEmpty() || root.isEmpty())
        return false;
    if (!QFileInfo(canonical).isFile())
        return false;
    // The closing slash keeps the match on whole folder names: without it, root /rec would also
    // accept /record2/a.rcd.
    const QString prefix = root.endsWith('/') ? root : root + '/';
    return canonical.startsWith(prefix);
}

} // namespace

CLocalRecordSearcher::CLocalRecordSearcher(CChannel* channel)
    : CRecordSearcher(channel, kLocalRecordTypes, kLocalEventTypes, 0, kStreamLocalRecord) {}

int CLocalRecordSearcher::StartSearch(int) {
    const COleDateTime& start = GetQueryStart();
    const COleDateTime& end = GetQueryEnd();
    // The range is widened to whole days because a day folder's date is midnight. A query from
    // 10:00 to 11:00 would otherwise miss the folder of its own day.
    const COleDateTime first(start.GetYear(), start.GetMonth(), start.GetDay(), 0, 0, 0);
    const COleDateTime last(end.GetYear(), end.GetMonth(), end.GetDay(), 23, 59, 59);

    const QString root = CRecordDiskMonitor::GetInstance().GetRoot();
    m_root = QFileInfo(root).canonicalFilePath();
    if (m_root.isEmpty())
        return kStateFinishedAtOnce;
    const QDir folder(m_root);
    const QStringList days =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : days) {
        if (!IsRecordDayFolder(m_root, name))
            continue;
        // Year, month and day are cut out by position, so this relies on the name check above:
        // 20240305 gives 2024, 3 and 5.
        const COleDateTime date(name.left(4).toInt(), name.mid(4, 2).toInt(), name.right(2).toInt(), 0, 0, 0);
        if (date >= first && date < last)
            SearchDayFolder(folder.filePath(name));
    }
    return kStateFinishedAtOnce;
}

void CLocalRecordSearcher::SearchDayFolder(const QString& dayFolder) {
    CChannel* channel = GetChannel();
    if (!channel || !channel->GetDevice())
        return;
    // The folder was written under the name as the recorder maps it, case included; a symbolic link
    // is not entered.
    const QString deviceFolder =
        QDir(dayFolder).filePath(MakeRecordPathComponent(channel->GetDevice()->GetName()));
    struct stat info {};
    // lstat describes a link itself, where stat would report the folder behind it and let it pass
    // as a directory.
    if (::lstat(QFile::encodeName(deviceFolder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    SearchFiles(deviceFolder, channel->GetChannelNo());
}

QStringList CLocalRecordSearcher::ListChannelFiles(const QString& deviceFolder, int channelNo) {
    // Every channel of a device shares its folder: only this channel's names are looked at closely.
    const QByteArray prefix = QByteArray::number(channelNo) + '_';
    // The underscore in the prefix keeps channel 1 from taking the files of channel 12. Each run
    // of fourteen marks stands for one time; digits are not checked until ParseRecordFileName.
    const QByteArray pattern = prefix + "??????????????S??????????????E.???";
    const QByteArray folder = QFile::encodeName(deviceFolder);
    QStringList names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) != 0 ||
            fnmatch(pattern.constData(), entry->d_name, 0) != 0)
            continue;
        // Regular files, also behind a symbolic link, as a directory listing of files gives them.
        if (entry->d_type != DT_REG) {
            struct stat info {};
            if (::stat((folder + '/' + entry->d_name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
        }
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    // readdir gives no fixed order. With the same prefix on each name, sorting by name puts the
    // files in order of start time.
    std::sort(names.begin(), names.end());
    return names;
}

void CLocalRecordSearcher::SearchFiles(const QString& deviceFolder, int channelNo) {
    const QDir dir(deviceFolder);
    const COleDateTime& start = GetQueryStart();
    const COleDateTime& end = GetQueryEnd();
    for (const QString& name : ListChannelFiles(deviceFolder, channelNo)) {
        COleDateTime fileStart;
        COleDateTime fileEnd;
        const int kind = ParseRecordFileName(name, &fileStart, &fileEnd);
        if (kind == kNameOther || !IsValid(fileStart) || !IsValid(fileEnd))
            continue;
        // For a query from 10:00 to 11:00, a record file named 09:30 to 10:00 only touches the
        // range and is left out, while one ending at 10:01 is taken. A link must also reach the
        // end of the range, so here its name has to end at 11:00 or later.
        if (kind == kNameRecord && fileStart < end && fileEnd > start)
            AddFileResult(end, start, dir.filePath(name));
        else if (kind == kNameLink && fileStart < end && fileEnd >= end)
            AddLinkResult(dir.filePath(name), end, start);
    }
}

int CLocalRecordSearcher::ParseRecordFileName(const QString& name, COleDateTime* start, COleDateTime* end) {
    const QByteArray utf8 = name.toUtf8();
    SYSTEMTIME s{};
    SYSTEMTIME e{};
    // The channel number is read but not stored or counted, so a full name yields 12. The widths
    // are needed because the digits of a time run together without separators.
    const int fields = std::sscanf(utf8.constData(), "%*d_%4hu%2hu%2hu%2hu%2hu%2huS%4hu%2hu%2hu%2hu%2hu%2huE",
                                   &s.wYear, &s.wMonth, &s.wDay, &s.wHour, &s.wMinute, &s.wSecond, &e.wYear,
                                   &e.wMonth, &e.wDay, &e.wHour, &e.wMinute, &e.wSecond);
    // Both outputs stay untouched on this path; with an unknown extension they are filled although
    // the result is also kNameOther.
    if (fields < 12)
        return kNameOther;
    if (start)
        *start = FromSystemTime(s);
    if (end)
        *end = FromSystemTime(e);
    const int dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension.compare(QLatin1String("rcd"), Qt::CaseInsensitive) == 0)
        return kNameRecord;
    if (extension.compare(QLatin1String("rln"), Qt::CaseInsensitive) == 0)
        return kNameLink;
    return kNameOther;
}

void CLocalRecordSearcher::AddLinkResult(const QString& linkPath, const COleDateTime& rangeEnd,
                                         const COleDateTime& rangeStart) {
    QFile link(linkPath);
    if (!link.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QByteArray line = link.readLine(kLinkLineMax + 1);
    link.close();
    QString target = QString::fromUtf8(line);
    // readLine keeps the line ending, which would otherwise become part of the path and make the
    // lookup fail.
    while (target.endsWith('\n') || target.endsWith('\r'))
        target.chop(1);
    // A link is followed only to a record file of this root: a planted one must not make the
    // reader (which repairs on open) touch a file elsewhere.
    if (target.isEmpty() || !IsRegularFileUnder(m_root, target))
        return;
    // The hit carries the path of the target, not of the link.
    AddFileResult(rangeEnd, rangeStart, target);
}

void CLocalRecordSearcher::AddFileResult(const COleDateTime& rangeEnd, const COleDateTime& rangeStart,
                                         const QString& path) {
    // Each way out from here on has to call Release, including the early returns.
    QorFileReader reader(QorFileAnalyse_create(0));
    if (reader.Open(path) != 0) {
        reader.Release();
        return;
    }
    QorFileInfo info;
    reader.GetInfo(&info);
    const COleDateTime fileStart = FromSystemTime(info.createTime);
    if (!IsValid(fileStart)) {
        reader.Release();
        return;
    }
    const COleDateTime fileEnd = fileStart + COleDateTimeSpan(0, 0, 0, int(info.durationSeconds));

    RecordFileEntry hit;
    hit.path = path;
    // The hit is cut to the query: a file from 09:50 to 10:20 searched from 10:00 to 11:00 gives
    // 10:00 to 10:20.
    hit.start = fileStart > rangeStart ? fileStart : rangeStart;
    hit.end = fileEnd < rangeEnd ? fileEnd : rangeEnd;
    hit.startMilliseconds = info.createTime.wMilliseconds;
    hit.recordType = 3;
    hit.eventType = 0;
    if (hit.end < hit.start) {
        // The header's times do not meet the range that the name promised.
        reader.Release();
        return;
    }
    // The size is an estimate that spreads the bytes evenly over time: 20 minutes out of a
    // 30-minute file of 900 MB count as 600 MB.
    const int64_t clipped = RoundedSeconds(hit.start, hit.end);
    const int64_t whole = RoundedSeconds(fileStart, fileEnd);
    // A file shorter than a second has nothing to share: its hit gets all of it.
    hit.size = whole <= 0 ? uint64_t(info.fileLength)
                          : uint64_t(double(info.fileLength) * double(clipped) / double(whole));

    StreamInfo video{0, 0, 0, 0, 2, 1};
    reader.GetVideoInfo(&video);
    AudioFormat audio;
    reader.GetAudioInfo(&audio);
    AddResult(&video, hit, info.frameFormat, &audio);
    reader.Release();
}

/*
 * Writes a record file as a header, then the frames as handed in, then an index of key frames, and
 * can take up such a file again in its middle. Start writes a preliminary header, SendOneFrame
 * appends frames and notes key frames, and Stop adds the index and rewrites the header with the
 * final offsets. writeOffset_ ties these together: it is the end of the last whole frame, not
 * necessarily the end of the file. A digest of everything behind the header runs along, so that
 * SetMd5toHead can store it after Stop without reading the file again. The functions at the end
 * expose the class through two descriptors that differ in name and frame layout.
 */
#include "recfile/writer/qor_recorder.h"

#include "recfile/format/content_digest.h"
#include "recfile/format/qor_frame_header.h"
#include "recfile/format/record_codec_codes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace {

constexpr uint64_t kMaxFileLength = UINT32_MAX; // header offsets and lengths are 32-bit

// Counts characters, not bytes, by passing over UTF-8 continuation bytes (10xxxxxx): the two bytes
// C3 A9 count as one.
size_t Utf8Chars(const char* s) {
    size_t n = 0;
    for (; *s; ++s) {
        if ((static_cast<unsigned char>(*s) & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

// Weekday (0 Sunday) of a civil date, counted without the C library so no time zone takes part.
uint16_t Weekday(int year, int month, int day) {
    // timegm and gmtime_r both work in UTC, so the day cannot shift: 2024, 3, 1 gives 5, a Friday.
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    const time_t s = timegm(&t);
    struct tm out {};
    gmtime_r(&s, &out);
    return static_cast<uint16_t>(out.tm_wday);
}

// The month stays zero-based as in struct tm, which is also how SetRecordDateTime stores it.
void FillDate(QorRecordDate& d, const struct tm& t, int millisecond) {
    d.year = static_cast<uint16_t>(t.tm_year + 1900);
    d.month = static_cast<uint16_t>(t.tm_mon);
    d.day = static_cast<uint16_t>(t.tm_mday);
    d.weekday = static_cast<uint16_t>(t.tm_wday);
    d.hour = static_cast<uint16_t>(t.tm_hour);
    d.minute = static_cast<uint16_t>(t.tm_min);
    d.second = static_cast<uint16_t>(t.tm_sec);
    d.millisecond = static_cast<uint16_t>(millisecond);
}

} // namespace

QorRecorderContext::QorRecorderContext(uint32_t version) : kindVersion_(version) {
    header_.magic = QorFileHeader::kMagic;
    header_.version = version;
}

// A recording still running is finished here, with its index and final header.
QorRecorderContext::~QorRecorderContext() {
    if (started_)
        Stop();
    magic_ = 0;
}

// The magic is read through the pointer, so a context that is not null must point to readable
// memory.
QorRecorderContext* QorRecorderContext::Checked(void* context) {
    auto* c = static_cast<QorRecorderContext*>(context);
    return c && c->magic_ == kMagic ? c : nullptr;
}

int QorRecorderContext::SetRecordFileName(const char* path) {
    // The limit is in characters; a name that is too long is refused and the earlier one stays.
    if (!path || Utf8Chars(path) >= kMaxNameChars)
        return -1;
    name_ = path;
    return 0;
}

// The date waits in header_ until the first frame is written, when SetHeaderDate moves it on to
// that frame's time.
int QorRecorderContext::SetRecordDateTime(int year, int month, int day, int hour, int minute, int second,
                                          int millisecond) {
    QorRecordDate& d = header_.date;
    d.year = static_cast<uint16_t>(year);
    d.month = static_cast<uint16_t>(month - 1);
    d.day = static_cast<uint16_t>(day);
    d.weekday = Weekday(year, month, day);
    d.hour = static_cast<uint16_t>(hour);
    d.minute = static_cast<uint16_t>(minute);
    d.second = static_cast<uint16_t>(second);
    d.millisecond = static_cast<uint16_t>(millisecond);
    dateGiven_ = true;
    return 0;
}

int QorRecorderContext::SetRecordStartTimeTick(uint32_t tick) {
    // The tick borrows the firstTimestamp field until the first written frame puts its own
    // timestamp there.
    header_.firstTimestamp = tick;
    tickGiven_ = true;
    return 0;
}

int QorRecorderContext::SetVideoFormat(int codec, int width, int height, int) {
    // A format given during a recording is ignored, yet reported as success, so the header keeps
    // describing the frames already written.
    if (started_)
        return 0;
    header_.videoCodec = recfile::FileVideoCodecFromTapelo(codec);
    header_.videoWidth = static_cast<uint32_t>(width);
    header_.videoHeight = static_cast<uint32_t>(height);
    return 0;
}

int QorRecorderContext::SetAudioFormat(int codec, int channels, int sampleRate, int bitsPerSample,
                                       int bitRate) {
    if (started_)
        return 0;
    header_.audioCodec = recfile::FileAudioCodecFromTapelo(codec);
    header_.audioChannels = static_cast<uint16_t>(channels);
    header_.audioSampleRate = static_cast<uint16_t>(sampleRate);
    header_.audioBitRate = static_cast<uint16_t>(bitRate);
    header_.audioBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    return 0;
}

int QorRecorderContext::SetCallBackFun(TapeloIoCallback callback, void* owner, int user) {
    callerIo_ = {callback, owner, static_cast<uint16_t>(user)};
    return 0;
}

void QorRecorderContext::UseDefaultFileCallback() {
    file_.SetPath(name_);
    io_ = {&CRecordFile::IoCallback, &file_, 0};
}

// A missing callback counts as a failed operation, as does a negative result.
bool QorRecorderContext::Io(int op, void* data, int length) {
    return io_.callback && io_.callback(io_.owner, io_.user, data, length, op) >= 0;
}

// Origin 0 counts from the start of the file and 2 from its end. The callback leaves the new
// position in seek.result.
bool QorRecorderContext::SeekTo(uint64_t offset, int origin, int64_t* position) {
    TapeloSeekRec seek{static_cast<int64_t>(offset), origin, 0, 0};
    if (!Io(TAPELO_IO_SEEK, &seek, sizeof seek))
        return false;
    if (position)
        *position = seek.result;
    return true;
}

// Writes at the current position: Start calls it on the file just opened, while Stop has to seek
// to 0 first.
bool QorRecorderContext::WriteHeader() {
    uint8_t raw[QorFileHeader::kSize];
    header_.Write(raw);
    return Io(TAPELO_IO_WRITE, raw, sizeof raw);
}

uint64_t QorRecorderContext::IndexBytes(size_t entries) const {
    return QorKeyFrameIndexHead::kSize + uint64_t{QorKeyFrameEntry::kSize} * entries;
}

// A running recording is finished before a new one begins. started_ is set last, so a failed start
// leaves the context stopped and SendOneFrame refuses frames.
int QorRecorderContext::Start() {
    if (started_)
        Stop();
    try {
        index_.clear();
        index_.reserve(kIndexReserve);
    } catch (const std::bad_alloc&) {
        return TAPELO_ERR_NO_MEMORY;
    }
    header_.magic = QorFileHeader::kMagic;
    header_.version = kindVersion_;
    header_.dataOffset = QorFileHeader::kDataOffset;
    header_.duration = 0;
    UseDefaultFileCallback();
    if (!Io(TAPELO_IO_OPEN, nullptr, 0))
        return TAPELO_ERR_OPEN;
    if (!WriteHeader()) {
        // Opening emptied the file; without its header it is no recording, and left under a
        // recording name it would be taken for a damaged one at every later look.
        const int error = errno;
        file_.CloseAndRemove();
        errno = error;
        return TAPELO_ERR_IO;
    }
    writeOffset_ = QorFileHeader::kDataOffset;
    groupFrames_.clear();
    beforeGroupKnown_ = false;
    digest_.Reset();
    digestRunning_ = digest_.IsValid();
    finished_.valid = false;
    waiting_ = true;
    failed_ = false;
    started_ = true;
    return TAPELO_OK;
}

// Called for the first written frame of a new recording, before firstTimestamp is overwritten,
// because the start tick is read from there. Without a given date the local clock is used.
void QorRecorderContext::SetHeaderDate(uint32_t frameTimestamp) {
    if (!dateGiven_) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        struct tm local {};
        localtime_r(&now.tv_sec, &local);
        FillDate(header_.date, local, static_cast<int>(now.tv_nsec / 1000000));
        return;
    }
    // The given wall-clock date moved on by the stream time since the start tick. Counted with UTC rules:
    // a local-time conversion would add or drop a daylight-saving hour.
    const QorRecordDate& d = header_.date;
    const uint32_t startTick = tickGiven_ ? header_.firstTimestamp : frameTimestamp;
    // Unsigned arithmetic keeps the difference right when the tick counter wraps. With 250 ms in
    // the date, start tick 1000 and frame timestamp 3900, the move is 3150: three seconds on, and
    // 150 ms left. Without a start tick the date does not move.
    const uint32_t moveMs = static_cast<uint32_t>(d.millisecond + frameTimestamp - startTick);
    struct tm given {};
    given.tm_year = d.year - 1900;
    given.tm_mon = d.month;
    given.tm_mday = d.day;
    given.tm_hour = d.hour;
    given.tm_min = d.minute;
    given.tm_sec = d.second;
    const time_t moved = timegm(&given) + static_cast<time_t>(moveMs / 1000);
    struct tm out {};
    gmtime_r(&moved, &out);
    FillDate(header_.date, out, static_cast<int>(moveMs % 1000));
}

// Appends one whole frame. State moves in a fixed order: the index entry is made before the write,
// so a lack of memory leaves the file untouched, and writeOffset_ advances only after the write
// succeeded. After a failed write each further frame is refused until the next start or resume.
int QorRecorderContext::SendOneFrame(const void* frame, int length) {
    if (!started_)
        return TAPELO_ERR_NOT_STARTED;
    if (failed_)
        return TAPELO_ERR_IO;
    if (!frame || length < static_cast<int>(QorFrameHeader::kSize)) {
        printf("QorFileRecord_putOneFrame input error: input len = %d, frame len = %d\n", length, 0);
        return TAPELO_ERR_LENGTH;
    }
    const auto* bytes = static_cast<const uint8_t*>(frame);
    // The layout follows header_.version rather than kindVersion_, since a resumed file brings its
    // own version.
    const QorFrameView view = QorFrameView::Read(bytes, header_.version);
    if (view.TotalLength() != static_cast<uint64_t>(length)) {
        const int computed = static_cast<int>(std::min<uint64_t>(view.TotalLength(), INT_MAX));
        printf("QorFileRecord_putOneFrame input error: input len = %d, frame len = %d\n", length, computed);
        return TAPELO_ERR_LENGTH;
    }
    const bool key = view.header.IsKey();
    // Frames before the first key frame are dropped but reported as success.
    if (waiting_ && !key)
        return TAPELO_OK;

    // Room for the index, including this frame's entry, is reserved within the limit, so that Stop
    // can still write it. The refusal does not set failed_; the recording stays usable and can be
    // stopped normally.
    const size_t entriesAfter = index_.size() + (key ? 1 : 0);
    if (writeOffset_ + static_cast<uint64_t>(length) + IndexBytes(entriesAfter) > kMaxFileLength)
        return TAPELO_ERR_FILE_TOO_LARGE;
    if (key) {
        try {
            index_.push_back({static_cast<uint32_t>(writeOffset_), view.header.timestamp});
        } catch (const std::bad_alloc&) {
            return TAPELO_ERR_NO_MEMORY;
        }
    }
    if (!Io(TAPELO_IO_WRITE, const_cast<uint8_t*>(bytes), length)) {
        // The file now ends somewhere inside this frame; stop ends it at the last whole one.
        if (key)
            index_.pop_back();
        failed_ = true;
        return TAPELO_ERR_IO;
    }
    if (digestRunning_)
        digest_.Update(bytes, static_cast<size_t>(length));
    writeOffset_ += static_cast<uint64_t>(length);
    // A key frame opens a new group. The timestamp of the frame before it is saved while
    // lastTimestamp still holds it, for the case that Stop has to give up the whole group.
    if (key) {
        beforeGroupKnown_ = !groupFrames_.empty();
        beforeGroupTimestamp_ = header_.lastTimestamp;
        groupFrames_.clear();
    }
    try {
        groupFrames_.push_back({writeOffset_, view.header.timestamp});
    } catch (const std::bad_alloc&) {
        // Only a shorter way back for a file that cannot take its index.
        groupFrames_.clear();
        beforeGroupKnown_ = false;
    }
    if (waiting_) {
        // The date comes first, as it still needs the start tick that the next line replaces.
        SetHeaderDate(view.header.timestamp);
        header_.firstTimestamp = view.header.timestamp;
        waiting_ = false;
    }
    header_.lastTimestamp = view.header.timestamp;
    return TAPELO_OK;
}

// Writes at the current position, so the caller seeks first. The digest takes the index in only
// once it is written, which lets a failed attempt be repeated elsewhere.
bool QorRecorderContext::WriteIndex() {
    std::vector<uint8_t> raw(static_cast<size_t>(IndexBytes(index_.size())));
    QorKeyFrameIndexHead head;
    head.version = header_.version == QorFileHeader::kVersion32 ? 32 : 16;
    head.count = static_cast<uint32_t>(index_.size());
    head.Write(raw.data());
    uint8_t* p = raw.data() + QorKeyFrameIndexHead::kSize;
    for (const QorKeyFrameEntry& e : index_) {
        e.Write(p);
        p += QorKeyFrameEntry::kSize;
    }
    if (!Io(TAPELO_IO_WRITE, raw.data(), static_cast<int>(raw.size())))
        return false;
    if (digestRunning_)
        digest_.Update(raw.data(), raw.size());
    return true;
}

// Runs before the file is closed, since it needs the descriptor. The digest is kept only if the
// file's size matches writeOffset_. The header is not part of the digest, so rewriting it does not
// matter here.
void QorRecorderContext::KeepFinishedDigest() {
    finished_.valid = digestRunning_ && fstat(file_.Descriptor(), &finished_.stat) == 0 &&
                      static_cast<uint64_t>(finished_.stat.st_size) == writeOffset_;
    if (finished_.valid) {
        digest_.Finish(finished_.hex);
        finished_.name = name_;
    }
}

// Device and inode tell a file that was replaced under the same name; size and modification time
// tell one that was changed since.
bool QorRecorderContext::IsFinishedFile(int fd) const {
    struct stat now {};
    return finished_.valid && finished_.name == name_ && fstat(fd, &now) == 0 &&
           now.st_dev == finished_.stat.st_dev && now.st_ino == finished_.stat.st_ino &&
           now.st_size == finished_.stat.st_size && now.st_mtim.tv_sec == finished_.stat.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == finished_.stat.st_mtim.tv_nsec;
}

// Puts the index behind the last whole frame, or further back when the disk or a limit allows no
// growth. Going back gives up the latest frames to keep the rest of the recording playable through
// its index. On success index_, writeOffset_ and lastTimestamp describe the shortened recording.
bool QorRecorderContext::WriteIndexWhereItFits() {
    // After a failed write the file position is wherever the failure left it.
    if (!SeekTo(writeOffset_, 0))
        return false;
    if (WriteIndex())
        return true;
    // Relies on errno from the failed write; any other cause would not be cured by a smaller file.
    if (errno != EFBIG && errno != ENOSPC && errno != EDQUOT)
        return false;
    // The file cannot grow (the file-size limit, a full disk): the index goes into the bytes it holds,
    // behind the latest frame of the last group that leaves room for it, or else in place of the group.
    int64_t held = 0;
    if (!SeekTo(0, 2, &held) || held <= 0)
        return false;
    const uint64_t room = static_cast<uint64_t>(held);
    uint64_t end = 0;
    uint32_t lastTimestamp = 0;
    size_t entries = index_.size();
    // Searches from the newest frame back. With 10000 bytes held, an index of 200 and frames
    // ending at 9000, 9700 and 9900, the place at 9900 has just failed, so 9700 is taken and the
    // index ends at 9900. A frame ending at writeOffset_ is skipped for that reason.
    for (size_t i = groupFrames_.size(); i-- > 0;) {
        if (groupFrames_[i].end < writeOffset_ && groupFrames_[i].end + IndexBytes(entries) <= room) {
            end = groupFrames_[i].end;
            lastTimestamp = groupFrames_[i].timestamp;
            break;
        }
    }
    // The whole last group goes: the index starts where its key frame was and has one entry less.
    // At least one earlier group must remain, and its last timestamp must be known.
    if (end == 0 && beforeGroupKnown_ && entries > 1 &&
        index_.back().offset + IndexBytes(entries - 1) <= room) {
        end = index_.back().offset;
        lastTimestamp = beforeGroupTimestamp_;
        --entries;
    }
    // Not one whole frame with room for its index: the file stays as it is, unfinished.
    if (end == 0)
        return false;
    index_.resize(entries);
    writeOffset_ = end;
    header_.lastTimestamp = lastTimestamp;
    // What was digested while writing runs past the new end.
    digestRunning_ = false;
    return SeekTo(writeOffset_, 0) && WriteIndex();
}

// Finishes the file in order: index, header, truncation, digest, close. The header comes after the
// index because it records where the index landed. The context is reset even on failure, so a
// second Stop does nothing and returns TAPELO_OK.
int QorRecorderContext::Stop() {
    if (!started_)
        return TAPELO_OK;
    if (waiting_)
        header_.lastTimestamp = header_.firstTimestamp; // no frame: duration 0, not a wrapped count
    bool ok = WriteIndexWhereItFits();
    if (ok) {
        // Taken before writeOffset_ moves past the index: with frames up to 50000 and an index of
        // 100 bytes, indexOffset is 50000 and fileLength 50100.
        header_.indexOffset = static_cast<uint32_t>(writeOffset_);
        writeOffset_ += IndexBytes(index_.size());
        header_.duration = header_.lastTimestamp - header_.firstTimestamp;
        header_.fileLength = static_cast<uint32_t>(writeOffset_);
        // A resumed recording may end before the old one did, and a file cut short by a failed write
        // before the bytes it holds: the file ends where its index does.
        ok = SeekTo(0, 0) && WriteHeader() && file_.Truncate(static_cast<int64_t>(writeOffset_));
    }
    if (ok)
        KeepFinishedDigest();
    // The close stands first in the condition so that it runs even when an earlier step failed.
    ok = Io(TAPELO_IO_CLOSE, nullptr, 0) && ok;
    ResetAfterStop();
    return ok ? TAPELO_OK : TAPELO_ERR_IO;
}

// Formats, date and tick go back to their defaults and must be set again before the next start.
// name_ and finished_ stay, because SetMd5toHead needs both after the stop.
void QorRecorderContext::ResetAfterStop() {
    index_.clear();
    index_.shrink_to_fit();
    groupFrames_.clear();
    groupFrames_.shrink_to_fit();
    beforeGroupKnown_ = false;
    // A restart writes a fresh header of this kind.
    header_ = QorFileHeader{};
    header_.magic = QorFileHeader::kMagic;
    header_.version = kindVersion_;
    waiting_ = true;
    started_ = false;
    digestRunning_ = false;
    dateGiven_ = false;
    tickGiven_ = false;
}

// Works on the file by name through its own handle, independent of file_, and overwrites only the
// digest field in the header.
int QorRecorderContext::SetMd5toHead() {
    if (name_.empty())
        return TAPELO_ERR_OPEN;
    FILE* f = fopen(name_.c_str(), "r+b");
    if (!f)
        return TAPELO_ERR_OPEN;
    // Only ever write into a record file: the name may have been reused for something else meanwhile.
    uint8_t magic[4];
    bool ok = fread(magic, 1, 4, f) == 4 && recfile::GetU32(magic) == QorFileHeader::kMagic;
    // The file as the recorder finished it has its digest already; any other is read.
    uint8_t hex[QorFileHeader::kDigestSize];
    static_assert(sizeof hex == sizeof finished_.hex);
    if (ok && IsFinishedFile(fileno(f)))
        std::memcpy(hex, finished_.hex, sizeof hex);
    else
        ok = ok && recfile::DigestFileContent(fileno(f), QorFileHeader::kDataOffset, hex);
    // Besides finding the field, the seek is required by C between reading and writing on the same
    // update stream.
    ok = ok && fseeko(f, QorFileHeader::kDigestOffset, SEEK_SET) == 0 &&
         fwrite(hex, 1, sizeof hex, f) == sizeof hex;
    // Buffered bytes may reach the file only at the close, so its result counts as well; it also
    // runs after an earlier failure.
    ok = fclose(f) == 0 && ok;
    return ok ? TAPELO_OK : TAPELO_ERR_IO;
}

// Resumes a finished file at the first key frame with exactly this timestamp and returns 1, or 0
// if it cannot. That key frame and all behind it are overwritten: with index timestamps 1000, 3000
// and 5000, resuming at 3000 keeps only the first entry and writes on at the second one's offset.
int QorRecorderContext::AppendRecordFile(const char* path, uint32_t timestamp) {
    if (started_ || file_.IsOpen() || SetRecordFileName(path) != 0)
        return 0;
    auto refuse = [this] {
        file_.Close();
        index_.clear();
        return 0;
    };
    if (!file_.Open(name_, "r+b"))
        return 0;
    UseDefaultFileCallback();

    uint8_t raw[QorFileHeader::kSize];
    int64_t fileLength = 0;
    QorFileHeader header;
    // The length is taken at the end of the file, then the position returns to the start for the
    // header.
    if (!file_.Seek(0, 2, &fileLength) || !file_.Seek(0, 0, nullptr) || !file_.Read(raw, sizeof raw))
        return refuse();
    header.Read(raw);
    // The sum is formed in 64 bits, so an offset near the 32-bit limit cannot wrap and pass.
    if (!header.IsValid() || header.indexOffset < QorFileHeader::kDataOffset ||
        int64_t{header.indexOffset} + int64_t{QorKeyFrameIndexHead::kSize} > fileLength)
        return refuse();

    uint8_t rawHead[QorKeyFrameIndexHead::kSize];
    QorKeyFrameIndexHead head;
    if (!file_.Seek(header.indexOffset, 0, nullptr) || !file_.Read(rawHead, sizeof rawHead))
        return refuse();
    head.Read(rawHead);
    // The count comes from the file: take no more entries than the file holds.
    const uint64_t room =
        static_cast<uint64_t>(fileLength) - header.indexOffset - QorKeyFrameIndexHead::kSize;
    if (head.count > room / QorKeyFrameEntry::kSize)
        return refuse();
    std::vector<uint8_t> rawEntries;
    try {
        rawEntries.resize(size_t{head.count} * QorKeyFrameEntry::kSize);
        index_.clear();
        // With room for the full count, copying the kept entries below needs no further
        // allocation.
        index_.reserve(std::max<size_t>(head.count, kIndexReserve));
    } catch (const std::bad_alloc&) {
        return refuse();
    }
    if (!file_.Read(rawEntries.data(), rawEntries.size()))
        return refuse();
    for (uint32_t i = 0; i < head.count; ++i) {
        QorKeyFrameEntry e;
        e.Read(rawEntries.data() + size_t{i} * QorKeyFrameEntry::kSize);
        if (e.timestamp != timestamp)
            continue;
        // The offset must lie between the frames' start and the old index. The seek also leaves
        // the position where the next frame is to be written.
        if (e.offset < header.dataOffset || e.offset > header.indexOffset ||
            !file_.Seek(e.offset, 0, nullptr))
            return refuse();
        for (uint32_t k = 0; k < i; ++k) {
            QorKeyFrameEntry kept;
            kept.Read(rawEntries.data() + size_t{k} * QorKeyFrameEntry::kSize);
            index_.push_back(kept);
        }
        // The old header brings its date, first timestamp, formats and version along. With
        // waiting_ false, the first new frame leaves that date and first timestamp alone.
        header_ = header;
        writeOffset_ = e.offset;
        groupFrames_.clear();
        beforeGroupKnown_ = false;
        // The frames before e.offset were not digested here: the digest at the end reads the file.
        digestRunning_ = false;
        finished_.valid = false;
        failed_ = false;
        waiting_ = false;
        started_ = true;
        return 1;
    }
    // No entry has the timestamp, or the index is empty.
    return refuse();
}

// The size the file would have if it were stopped now: 50000 bytes up to the last frame and an
// index of 100 give 50100, although the index is not written yet.
int64_t QorRecorderContext::GetCurFileSize() const {
    if (!started_)
        return 0;
    return static_cast<int64_t>(writeOffset_ + IndexBytes(index_.size()));
}

namespace {

// The descriptor operations: each checks the context's magic first.
#define QOR_CONTEXT(ctx, bad)                                                                                \
    QorRecorderContext* c = QorRecorderContext::Checked(ctx);                                                \
    if (!c)                                                                                                  \
        return bad;

// The version is a template argument because the descriptor's create function takes none. A failed
// allocation of the context gives null.
template <uint32_t Version> void* Create() {
    return new (std::nothrow) QorRecorderContext(Version);
}

int Destroy(void* ctx) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    delete c;
    return TAPELO_OK;
}

// A foreign context gives -1 here and in the date, tick and callback operations,
// TAPELO_ERR_CONTEXT in most others.
int SetRecordFileName(void* ctx, const char* path) {
    QOR_CONTEXT(ctx, -1)
    return c->SetRecordFileName(path);
}

int SetRecordDateTime(void* ctx, int y, int mo, int d, int h, int mi, int s, int ms) {
    QOR_CONTEXT(ctx, -1)
    return c->SetRecordDateTime(y, mo, d, h, mi, s, ms);
}

int SetRecordStartTimeTick(void* ctx, uint32_t tick) {
    QOR_CONTEXT(ctx, -1)
    return c->SetRecordStartTimeTick(tick);
}

int SetVideoFormat(void* ctx, int codec, int width, int height, int frameRate) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    return c->SetVideoFormat(codec, width, height, frameRate);
}

int SetAudioFormat(void* ctx, int codec, int channels, int rate, int bits, int bitRate) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    return c->SetAudioFormat(codec, channels, rate, bits, bitRate);
}

int SetCallBackFun(void* ctx, TapeloIoCallback callback, void* owner, int user) {
    QOR_CONTEXT(ctx, -1)
    return c->SetCallBackFun(callback, owner, user);
}

// The stream mask is ignored; this kind writes frames whole, with whatever streams they carry.
int Start(void* ctx, int) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    return c->Start();
}

int Stop(void* ctx) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    return c->Stop();
}

int SendOneFrame(void* ctx, const void* frame, int length) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    return c->SendOneFrame(frame, length);
}

int SetMd5toHead(void* ctx) {
    QOR_CONTEXT(ctx, TAPELO_ERR_CONTEXT)
    return c->SetMd5toHead();
}

// 0 is also the answer for a file that cannot be resumed, so a bad context looks the same to the
// caller.
int AppendRecordFile(void* ctx, const char* path, uint32_t timestamp) {
    QOR_CONTEXT(ctx, 0)
    return c->AppendRecordFile(path, timestamp);
}

int64_t GetCurFileSize(void* ctx) {
    QOR_CONTEXT(ctx, 0)
    return c->GetCurFileSize();
}

#undef QOR_CONTEXT

// The entries are positional and must keep the order of the fields in TapeloRecorderDesc.
constexpr TapeloRecorderDesc QorDescriptor(const char* name, void* (*create)()) {
    return {name,
            create,
            Destroy,
            SetRecordFileName,
            SetRecordDateTime,
            SetRecordStartTimeTick,
            SetVideoFormat,
            SetAudioFormat,
            SetCallBackFun,
            Start,
            Stop,
            SendOneFrame,
            SetMd5toHead,
            AppendRecordFile,
            GetCurFileSize,
            nullptr};
}

} // namespace

// The number selects the layout by which SendOneFrame reads frames and the version written to the
// header of a new file.
TapeloRecorderDesc g_qorRecorderDesc = QorDescriptor("qor", Create<16>);
TapeloRecorderDesc g_qor2RecorderDesc = QorDescriptor("qor2", Create<32>);

#pragma once

#include "recfile/format/content_digest.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/writer/record_file.h"
#include "recfile/writer/tapelo.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

// The context of the own-format kinds: "qor" writes version-16 record files, "qor2" version 32. Frames
// go straight to the file; key frames are indexed; stop appends the index and rewrites the header.
class QorRecorderContext {
public:
    static constexpr uint32_t kMagic = 0x32F89678;
    // Room reserved up front; the index grows beyond it, so every key frame stays reachable.
    static constexpr size_t kIndexReserve = 25600;
    // Names of this many characters or more are refused.
    static constexpr size_t kMaxNameChars = 1024;

    explicit QorRecorderContext(uint32_t version);
    ~QorRecorderContext();

    // The context behind an operation's pointer, or null for a null or foreign one.
    static QorRecorderContext* Checked(void* context);

    int SetRecordFileName(const char* path);
    int SetRecordDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
    int SetRecordStartTimeTick(uint32_t tick);
    int SetVideoFormat(int codec, int width, int height, int frameRate);
    int SetAudioFormat(int codec, int channels, int sampleRate, int bitsPerSample, int bitRate);
    int SetCallBackFun(TapeloIoCallback callback, void* owner, int user);
    int Start();
    int Stop();
    int SendOneFrame(const void* frame, int length);
    int SetMd5toHead();
    int AppendRecordFile(const char* path, uint32_t timestamp);
    int64_t GetCurFileSize() const;

private:
    struct IoTarget {
        TapeloIoCallback callback = nullptr;
        void* owner = nullptr;
        uint16_t user = 0;
    };

    void UseDefaultFileCallback();
    bool Io(int op, void* data, int length);
    bool SeekTo(uint64_t offset, int origin, int64_t* position = nullptr);
    bool WriteHeader();
    bool WriteIndex();
    // Stop: the index behind the last whole frame, or behind an earlier one when the file cannot grow.
    bool WriteIndexWhereItFits();
    void SetHeaderDate(uint32_t frameTimestamp);
    void ResetAfterStop();
    uint64_t IndexBytes(size_t entries) const;
    // Stop: keeps the digest of the file just finished when it covers all of its content.
    void KeepFinishedDigest();
    bool IsFinishedFile(int fd) const;

    uint32_t magic_ = kMagic; // first, so a foreign pointer is recognised
    uint32_t kindVersion_;
    CRecordFile file_;
    std::string name_;
    bool dateGiven_ = false;
    bool tickGiven_ = false;
    QorFileHeader header_;
    std::vector<QorKeyFrameEntry> index_;
    bool started_ = false;
    bool waiting_ = true;
    bool failed_ = false;
    uint64_t writeOffset_ = 0;
    // The whole frames of the group being written, its key frame first: where each ends and its time
    // stamp. A file that cannot grow behind its last frame (a full disk, the file-size limit) ends at
    // an earlier one, with its index in the bytes the file already holds.
    struct WrittenFrame {
        uint64_t end;
        uint32_t timestamp;
    };
    std::vector<WrittenFrame> groupFrames_;
    // The time stamp of the last frame before that group, when this run wrote it.
    bool beforeGroupKnown_ = false;
    uint32_t beforeGroupTimestamp_ = 0;
    IoTarget io_;
    IoTarget callerIo_; // kept as given; the own-format kinds always write their file themselves
    // The MD5 of what was written behind the header, in the order it was written, so that the digest
    // at the end costs no second read of the file. Only a file written from its start has one.
    recfile::ContentDigest digest_;
    bool digestRunning_ = false;
    struct FinishedFile {
        bool valid = false;
        std::string name;
        struct stat stat {};
        uint8_t hex[recfile::kContentDigestSize];
    } finished_;
};

extern TapeloRecorderDesc g_qorRecorderDesc;
extern TapeloRecorderDesc g_qor2RecorderDesc;

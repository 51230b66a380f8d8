#pragma once

#include "media/recording/tapeloer.h"

// The recorder that writes through Tapelo: own record files ("qor", or "qor2" for device frames), or
// clips in AVI and ASF chosen by the extension. While an own record file is being written this
// recorder holds an exclusive flock on it, so that a repair never touches a file still growing.
class CQorRecorder : public CTapeloer {
public:
    static constexpr uint64_t kMaxRecordFileSize = 2147483648ull;

    CQorRecorder() = default;
    ~CQorRecorder() override;

    uint64_t GetMaxFileSize() override;
    bool OpenFile(uint64_t time) override;
    bool CloseFile() override;
    bool IsFileOpen() override { return m_handle != nullptr; }
    uint64_t GetFileSize() override;
    int GetTargetFrameFormat() override;
    int WriteFrame(bool key, bool formatChanged, uint64_t time, const void* frame, int length) override;
    // Clips in AVI and ASF play at the rate of the stream's frame times.
    bool NeedsFrameRate() override { return IsClipExtension(); }

    // Whether a record file could start at path now: its missing folders are made, a file is made in
    // its folder and a header written into it, and all of it is removed again. A recording makes its
    // first file only at its first key frame; an owner whose start must fail when no file can be made
    // asks this first. False with the reason in *error.
    static bool TryFilePath(const QString& path, QString* error);

private:
    bool IsClipExtension() const;
    void Unlock();
    // A failed start leaves no file it created under a recording name.
    void RemoveCreatedFile();

    void* m_handle = nullptr; // Tapelo recorder while a file is open
    bool m_ownFormat = false;
    bool m_started = false;
    int m_lockFd = -1;
    bool m_createdFile = false; // the lock's open created the file
};

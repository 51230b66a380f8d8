#pragma once

#include "recfile/writer/tapelo.h"

#include <cstdio>
#include <string>

// The default output of the "qor" and "qor2" kinds: the named file, written through stdio without a
// buffer, one write per call. Every failure is reported, so a recorder never believes in data the disk
// did not take.
class CRecordFile {
public:
    CRecordFile() = default;
    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;
    ~CRecordFile() { Close(); }

    // The record I/O callback over a CRecordFile given as owner.
    static int IoCallback(void* owner, uint16_t user, void* data, int length, int op);

    // "w+b" for a new recording, "r+b" to write on in an existing file.
    bool Open(const std::string& path, const char* mode);
    bool Write(const void* data, size_t length);
    bool Seek(int64_t offset, int origin, int64_t* position);
    bool Read(void* data, size_t length);
    // Cuts the file to length bytes, dropping what an earlier, longer recording left behind it.
    bool Truncate(int64_t length);
    // false when buffered data could not be written out.
    bool Close();
    // Closes the file and removes it, provided the path still names this regular file (never a device,
    // a link or a file put in its place meanwhile). For an output that never became a recording.
    void CloseAndRemove();

    bool IsOpen() const { return file_ != nullptr; }
    int Descriptor() const { return file_ ? fileno(file_) : -1; }
    void SetPath(const std::string& path) { path_ = path; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    FILE* file_ = nullptr;
};

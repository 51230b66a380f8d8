/*
 * Puts a recorder's output into a stdio file and reports a failure as false or, through the
 * callback, as -1. IoCallback turns operation codes into calls on the CRecordFile given as owner.
 * The open operation carries no path, so one must be stored before it by SetPath or an earlier
 * Open.
 */
#include "recfile/writer/record_file.h"

#include <sys/stat.h>
#include <unistd.h>

int CRecordFile::IoCallback(void* owner, uint16_t, void* data, int length, int op) {
    auto* file = static_cast<CRecordFile*>(owner);
    if (!file)
        return -1;
    switch (op) {
    case TAPELO_IO_OPEN:
        return file->Open(file->path_, "w+b") ? 0 : -1;
    case TAPELO_IO_WRITE:
        return length >= 0 && file->Write(data, static_cast<size_t>(length)) ? 0 : -1;
    case TAPELO_IO_SEEK: {
        // The length must equal the record's size, so a buffer of another layout is refused before
        // its fields are read.
        if (!data || length != static_cast<int>(sizeof(TapeloSeekRec)))
            return -1;
        auto* rec = static_cast<TapeloSeekRec*>(data);
        return file->Seek(rec->offset, rec->origin, &rec->result) ? 0 : -1;
    }
    case TAPELO_IO_CLOSE:
        return file->Close() ? 0 : -1;
    default:
        return -1;
    }
}

bool CRecordFile::Open(const std::string& path, const char* mode) {
    Close();
    path_ = path;
    if (path_.empty())
        return false;
    file_ = fopen(path_.c_str(), mode);
    // Unbuffered: every frame reaches the operating system in the call that writes it, so a killed
    // program loses nothing the recorder has handed over (no fsync: a power cut is another matter).
    if (file_)
        setvbuf(file_, nullptr, _IONBF, 0);
    return file_ != nullptr;
}

bool CRecordFile::Write(const void* data, size_t length) {
    if (!file_ || (length > 0 && !data))
        return false;
    return length == 0 || fwrite(data, 1, length, file_) == length;
}

bool CRecordFile::Seek(int64_t offset, int origin, int64_t* position) {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file_ || origin < 0 || origin > 2 || fseeko(file_, offset, kWhence[origin]) != 0)
        return false;
    if (position)
        *position = ftello(file_);
    return true;
}

bool CRecordFile::Read(void* data, size_t length) {
    return file_ && fread(data, 1, length, file_) == length;
}

bool CRecordFile::Truncate(int64_t length) {
    // Cutting does not move the file position; a write from beyond the new end would leave a gap
    // of zeros, so seek first.
    return file_ && length >= 0 && fflush(file_) == 0 && ftruncate(fileno(file_), length) == 0;
}

bool CRecordFile::Close() {
    if (!file_)
        return true;
    const bool ok = fclose(file_) == 0;
    // After fclose the stream is gone even when it reported an error, so the pointer is cleared
    // either way.
    file_ = nullptr;
    return ok;
}

void CRecordFile::CloseAndRemove() {
    if (!file_)
        return;
    struct stat opened {};
    struct stat named {};
    // Compared while the file is still open, since fstat needs its descriptor. lstat looks at a
    // link itself, whose inode differs from that of the opened file.
    const bool same = fstat(fileno(file_), &opened) == 0 && S_ISREG(opened.st_mode) &&
                      lstat(path_.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                      named.st_ino == opened.st_ino;
    Close();
    if (same)
        unlink(path_.c_str());
}

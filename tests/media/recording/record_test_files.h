#pragma once
// Record files for the recording tests, written through Tapelo and then cut as a kill leaves them.

#include "record_readback.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/recording.h"

#include <QFile>
#include <QString>

#include <string>
#include <vector>

inline void WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

struct RecordDate {
    int year, month, day, hour, minute, second, millisecond; // month from 1
};

// A finished recording of the frames with the given start date; returns the frames as written.
inline std::vector<std::vector<uint8_t>> WriteRecordFile(const QString& path, uint32_t version,
                                                         const std::vector<FramePlan>& frames,
                                                         RecordDate date) {
    auto sent = WriteRecording(path.toStdString(), version, frames);
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    QorFileHeader h;
    h.Read(bytes.data());
    h.date.year = static_cast<uint16_t>(date.year);
    h.date.month = static_cast<uint16_t>(date.month - 1);
    h.date.day = static_cast<uint16_t>(date.day);
    h.date.hour = static_cast<uint16_t>(date.hour);
    h.date.minute = static_cast<uint16_t>(date.minute);
    h.date.second = static_cast<uint16_t>(date.second);
    h.date.millisecond = static_cast<uint16_t>(date.millisecond);
    h.Write(bytes.data());
    WriteFileBytes(path, bytes);
    return sent;
}

// Cuts a finished file as a kill leaves it: the header of the start, frames up to byte cut.
inline void CutRecordFile(const QString& path, size_t cut) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    QorFileHeader h;
    h.Read(bytes.data());
    bytes.resize(std::min<size_t>(cut, h.indexOffset));
    h.fileLength = h.duration = h.indexOffset = h.firstTimestamp = h.lastTimestamp = 0;
    h.digest = {};
    h.Write(bytes.data());
    WriteFileBytes(path, bytes);
}

// Where frame k of a file starts (k = the count gives the end of the last frame).
inline size_t FrameOffset(const std::vector<std::vector<uint8_t>>& frames, size_t k) {
    size_t at = QorFileHeader::kSize;
    for (size_t i = 0; i < k; ++i)
        at += frames[i].size();
    return at;
}

#pragma once
// Reading back what a recorder wrote: frames through Scrutel, the header, and the digest checked
// against an independent MD5 of bytes 128 to the end.

#include "media/recording/tapeloer.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "support/file_size_limit.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

inline QorFileHeader ReadHeader(const QString& path) {
    QorFileHeader h;
    const Bytes bytes = ReadFileBytes(path);
    if (bytes.size() >= QorFileHeader::kSize)
        h.Read(bytes.data());
    return h;
}

// Every frame of the file in order, as Scrutel hands them out (indexed or not).
inline std::vector<Bytes> ReadRecordFrames(const QString& path) {
    std::vector<Bytes> frames;
    void* analyser = QorFileAnalyse_create(0);
    if (!analyser)
        return frames;
    if (QorFileAnalyse_start(analyser, path.toUtf8().constData()) == 0) {
        Bytes buffer(4 << 20);
        int n = QorFileAnalyse_getFirstIFrame(analyser, buffer.data(), int(buffer.size()));
        // Without an index the first frame comes through the plain walk.
        if (n <= 0)
            n = QorFileAnalyse_getNextFrame(analyser, buffer.data(), int(buffer.size()));
        while (n > 0) {
            frames.emplace_back(buffer.begin(), buffer.begin() + n);
            n = QorFileAnalyse_getNextFrame(analyser, buffer.data(), int(buffer.size()));
        }
        QorFileAnalyse_stop(analyser);
    }
    QorFileAnalyse_destory(analyser);
    return frames;
}

// The header's digest equals the MD5 of bytes 128 to the end.
inline bool DigestVerifies(const QString& path) {
    const Bytes bytes = ReadFileBytes(path);
    if (bytes.size() < QorFileHeader::kSize)
        return false;
    const QByteArray content(reinterpret_cast<const char*>(bytes.data()) + 128, int(bytes.size() - 128));
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
    return md5 == QByteArray(reinterpret_cast<const char*>(bytes.data()) + 96, 32);
}

// A listener that keeps what it hears.
class CListenerLog : public ITapeloEvent {
public:
    struct Closed {
        QString path;
        COleDateTime start;
        COleDateTime end;
    };
    void OnNewFile(uint64_t time) override { newFiles.push_back(time); }
    void OnError(const QString& text) override { errors.push_back(text); }
    void OnFileClosed(const QString& path, const COleDateTime& start, const COleDateTime& end) override {
        closed.push_back({path, start, end});
    }
    void OnRecorderClosed() override { ++recorderClosed; }

    std::vector<uint64_t> newFiles;
    std::vector<QString> errors;
    std::vector<Closed> closed;
    int recorderClosed = 0;
};

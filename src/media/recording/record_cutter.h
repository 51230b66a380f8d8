#pragma once
// The source side of a clip export: a time range of a local recording copied frame by frame into a
// new file by a record transfer. The clip-save command and every media player hold one.

#include "platform/win/ole_datetime.h"

#include <QString>

#include <cstdint>

class CMediaStreamSource;
class CRecordTransfer;

// The source of a record transfer. A source that cannot copy yet never starts.
class IFlumenSource {
public:
    // Filled when a run starts, read by the transfer for its percentage.
    struct Progress {
        uint64_t totalBytes = 0;
        COleDateTime rangeStart;
        COleDateTime rangeEnd;
    };

    virtual ~IFlumenSource() = default;

    virtual bool CanStart() { return false; }
    // The whole copy, on the transfer's thread; false with the error text set.
    virtual bool Run() { return false; }
    // Asked by the transfer's cancel; false refuses it.
    virtual bool Stop() { return true; }

    // Set by the transfer that runs the source, cleared when that transfer goes.
    CRecordTransfer* m_transfer = nullptr;
    QString m_errorText;
    Progress m_progress;
};

class CRecordCutter : public IFlumenSource {
public:
    CRecordCutter() = default;
    // Releases the source.
    ~CRecordCutter() override;
    CRecordCutter(const CRecordCutter&) = delete;
    CRecordCutter& operator=(const CRecordCutter&) = delete;

    // Takes a counted reference to the source (null releases the one held) and clears the range and
    // its flags: a new source starts without a range.
    void SetSource(CMediaStreamSource* source);
    CMediaStreamSource* GetSource() const { return m_source; }
    // Set an end of the range; refused (false) while a copy runs or without a local-record source.
    bool SetRangeStart(const COleDateTime& time);
    bool SetRangeEnd(const COleDateTime& time);

    // A local-record source and both ends of the range, and no copy running.
    bool CanStart() override;
    // Copies from the key frame at or before the range start up to the range end into the
    // transfer's recorder, across the files of the source's sequence.
    bool Run() override;
    // The copy loop watches the transfer's cancel flag itself.
    bool Stop() override { return true; }

    COleDateTime m_rangeStart;
    COleDateTime m_rangeEnd;
    bool m_startSet = false;
    bool m_endSet = false;

private:
    bool CanSetRange() const;

    CMediaStreamSource* m_source = nullptr;
};

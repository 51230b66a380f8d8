#pragma once

#include "media/streams/stream_format.h"
#include "platform/win/ole_datetime.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// One recording segment: a record file, or the part of it a search found.
struct RecordSegment {
    StreamInfo videoFormat;
    AudioFormat audioFormat;
    QString path;
    uint64_t size = 0;
    uint64_t start = 0; // stream time, µs
    uint64_t end = 0;
    int recordType = 0;
    int eventType = 0;
};

// The segments of a playback source as a time-ordered tree. Every leaf holds one segment; runs of
// segments of the same types that follow each other within 2 seconds sit under a group node, so
// readers and the time line see one continuous recording. All leaves are chained in time order.
// The root is a node without segment; a node owns its children and its segment.
class CMediaSequence {
public:
    CMediaSequence() = default;
    ~CMediaSequence();
    CMediaSequence(const CMediaSequence&) = delete;
    CMediaSequence& operator=(const CMediaSequence&) = delete;

    uint64_t GetStartTime() const;
    uint64_t GetEndTime() const;
    COleDateTime GetStartDateTime() const;
    COleDateTime GetEndDateTime() const;
    QString GetPath() const;
    int GetRecordType() const;
    int GetEventType() const;
    const RecordSegment* GetSegment() const { return m_segment.get(); }
    bool IsLeaf() const { return m_segment != nullptr; }
    bool IsEmpty() const { return !m_segment && !m_firstChild; }

    // 0 inserted; -1 inserted trimmed to start where an overlapping segment ends, or nothing
    // inserted when no recording of the hit is left outside what is already known.
    int Insert(uint64_t start, uint64_t end, int recordType, int eventType, const QString& path,
               uint64_t size, const StreamInfo& video, const AudioFormat& audio);
    int Insert(const SYSTEMTIME& start, const SYSTEMTIME& end, int recordType, int eventType,
               const QString& path, uint64_t size, const StreamInfo& video, const AudioFormat& audio);

    // The leaf whose whole-second span holds the time (ends included), or null.
    CMediaSequence* FindAt(const COleDateTime& time) const;
    uint64_t GetSizeInRange(uint64_t start, uint64_t end) const;
    uint64_t GetSizeInRange(const COleDateTime& start, const COleDateTime& end) const;
    int GetSecondsInRange(uint64_t start, uint64_t end) const;
    int GetSecondsInRange(const COleDateTime& start, const COleDateTime& end) const;

    // Depth first, each child's subtree before the child; false from the callback stops the walk
    // (and makes the result false).
    bool ForEach(const std::function<bool(CMediaSequence&)>& callback);
    void Clear();

    CMediaSequence* GetParent() const { return m_parent; }
    CMediaSequence* GetFirstChild() const { return m_firstChild; }
    CMediaSequence* GetLastChild() const { return m_lastChild; }
    CMediaSequence* GetPrevSibling() const { return m_prevSibling; }
    CMediaSequence* GetNextSibling() const { return m_nextSibling; }
    CMediaSequence* GetPrevLeaf() const { return m_prevLeaf; }
    CMediaSequence* GetNextLeaf() const { return m_nextLeaf; }
    CMediaSequence* GetFirstLeaf() const { return m_firstLeaf; }
    CMediaSequence* GetLastLeaf() const { return m_lastLeaf; }

private:
    static CMediaSequence* MakeLeaf(std::unique_ptr<RecordSegment> segment);
    static bool CanMerge(const CMediaSequence* a, const CMediaSequence* b);
    void Unlink(CMediaSequence* child);
    void LinkAfter(CMediaSequence* node, CMediaSequence* after);
    void InsertAfter(CMediaSequence* node, CMediaSequence* after);
    void AppendChild(CMediaSequence* child);
    void PrependChild(CMediaSequence* child);

    std::unique_ptr<RecordSegment> m_segment;
    CMediaSequence* m_parent = nullptr;
    CMediaSequence* m_firstChild = nullptr;
    CMediaSequence* m_lastChild = nullptr;
    CMediaSequence* m_prevSibling = nullptr;
    CMediaSequence* m_nextSibling = nullptr;
    CMediaSequence* m_prevLeaf = nullptr;
    CMediaSequence* m_nextLeaf = nullptr;
    CMediaSequence* m_firstLeaf = nullptr;
    CMediaSequence* m_lastLeaf = nullptr;
};

// Length of the intersection of two ranges, 0 when they do not meet.
uint64_t OverlapOfRanges(uint64_t start1, uint64_t end1, uint64_t start2, uint64_t end2);

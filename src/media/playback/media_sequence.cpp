/*
 * Keeps recorded segments as a time-ordered tree in which runs of like segments sit under group
 * nodes, while one chain links the leaves across group borders. Insert places a new segment among
 * the children, trims it against known recording, and hands it to InsertAfter, which merges
 * neighbours until none fit and then links the node in. Each link or unlink also renews the first
 * and last leaf of the node and its ancestors, and the start, end, type, size and lookup queries
 * rely on those. A group stores no times of its own, so its span follows from its end leaves.
 */
#include "media/playback/media_sequence.h"

#include "media/streams/stream_time.h"

#include <algorithm>

namespace {

// Overlaps of this length or more are recording the sequence already has.
constexpr uint64_t kTrimOverlap = 2 * kMicrosPerSecond;

// Rounds half up: 1,499,999 µs gives 1 and 1,500,000 µs gives 2.
int RoundedSeconds(uint64_t us) {
    return int((us + kMicrosPerSecond / 2) / kMicrosPerSecond);
}

} // namespace

// The ends are compared before subtracting because the unsigned difference would wrap for ranges
// that do not meet. 0–10 and 5–20 give 5; ranges that merely touch give 0.
uint64_t OverlapOfRanges(uint64_t start1, uint64_t end1, uint64_t start2, uint64_t end2) {
    const uint64_t start = std::max(start1, start2);
    const uint64_t end = std::min(end1, end2);
    return end > start ? end - start : 0;
}

CMediaSequence::~CMediaSequence() {
    Clear();
}

void CMediaSequence::Clear() {
    CMediaSequence* child = m_firstChild;
    while (child) {
        // Deleting a child runs its own Clear, which frees the whole subtree, so the sibling link
        // has to be read first.
        CMediaSequence* next = child->m_nextSibling;
        delete child;
        child = next;
    }
    m_segment.reset();
    m_firstChild = m_lastChild = nullptr;
    m_firstLeaf = m_lastLeaf = nullptr;
}

uint64_t CMediaSequence::GetStartTime() const {
    if (m_segment)
        return m_segment->start;
    // A group begins where its first leaf begins; a node with neither segment nor leaves answers
    // 0.
    return m_firstLeaf ? m_firstLeaf->m_segment->start : 0;
}

uint64_t CMediaSequence::GetEndTime() const {
    if (m_segment)
        return m_segment->end;
    return m_lastLeaf ? m_lastLeaf->m_segment->end : 0;
}

COleDateTime CMediaSequence::GetStartDateTime() const {
    return MicrosecondsToOleDateTime(GetStartTime());
}

COleDateTime CMediaSequence::GetEndDateTime() const {
    return MicrosecondsToOleDateTime(GetEndTime());
}

// A group spans several files, so it has no path and answers a null string.
QString CMediaSequence::GetPath() const {
    return m_segment ? m_segment->path : QString();
}

int CMediaSequence::GetRecordType() const {
    if (m_segment)
        return m_segment->recordType;
    // Groups are merged from equal types, so the first leaf speaks for all of a group. For the
    // root it is just the type of the earliest segment.
    return m_firstLeaf ? m_firstLeaf->m_segment->recordType : 0;
}

int CMediaSequence::GetEventType() const {
    if (m_segment)
        return m_segment->eventType;
    return m_firstLeaf ? m_firstLeaf->m_segment->eventType : 0;
}

CMediaSequence* CMediaSequence::MakeLeaf(std::unique_ptr<RecordSegment> segment) {
    auto* leaf = new CMediaSequence;
    leaf->m_segment = std::move(segment);
    // A leaf is its own first and last leaf, which lets the linking code treat leaves and groups
    // alike.
    leaf->m_firstLeaf = leaf->m_lastLeaf = leaf;
    return leaf;
}

int CMediaSequence::Insert(const SYSTEMTIME& start, const SYSTEMTIME& end, int recordType, int eventType,
                           const QString& path, uint64_t size, const StreamInfo& video,
                           const AudioFormat& audio) {
    return Insert(SystemTimeToMicroseconds(start), SystemTimeToMicroseconds(end), recordType, eventType, path,
                  size, video, audio);
}

int CMediaSequence::Insert(uint64_t start, uint64_t end, int recordType, int eventType, const QString& path,
                           uint64_t size, const StreamInfo& video, const AudioFormat& audio) {
    // An inverted range holds no recording.
    if (end < start)
        return -1;
    auto segment = std::make_unique<RecordSegment>();
    segment->videoFormat = video;
    segment->audioFormat = audio;
    segment->path = path;
    segment->size = size;
    segment->start = start;
    segment->end = end;
    segment->recordType = recordType;
    segment->eventType = eventType;

    // The scan runs from the latest child backward over the children's whole spans, so a group is
    // tested as one continuous range, its short gaps included.
    CMediaSequence* child = m_lastChild;
    for (; child; child = child->m_prevSibling) {
        const uint64_t childEnd = child->GetEndTime();
        if (OverlapOfRanges(start, end, child->GetStartTime(), childEnd) >= kTrimOverlap) {
            // Only what lies after the known recording is new; a hit inside it (a device reporting
            // the same file twice) adds nothing.
            if (childEnd >= end)
                return -1;
            // With a child at 0–10 s and a hit at 5–20 s, the overlap of 5 s reaches the limit and
            // the segment is kept as 10–20 s. Its gap to the child is then 0, so equal types
            // merge.
            segment->start = childEnd;
            InsertAfter(MakeLeaf(std::move(segment)), child);
            return -1;
        }
        // The first child that starts earlier is the one to insert behind. A child with the same
        // start is passed over, so the new segment goes before it; if the scan runs out, child is
        // null and the segment goes to the front.
        if (child->GetStartTime() < start)
            break;
    }
    InsertAfter(MakeLeaf(std::move(segment)), child);
    return 0;
}

bool CMediaSequence::CanMerge(const CMediaSequence* a, const CMediaSequence* b) {
    if (!a || !b)
        return false;
    // Unsigned on purpose: b starting before a ends gives a huge gap and never merges.
    const uint64_t gap = b->GetStartTime() - a->GetEndTime();
    // Whole seconds are compared, so a gap of 1,999,999 µs still merges and one of 2,000,000 µs
    // does not.
    return gap / kMicrosPerSecond <= 1 && a->GetRecordType() == b->GetRecordType() &&
           a->GetEventType() == b->GetEventType();
}

// Takes a node that is not linked yet. Each merge removes one linked child and inserts the result
// again, so a segment that fills a gap can join both sides: between 0–10 and 12–20, a like segment
// 10–12 first gives 0–12 and then 0–20. The recursion ends because the children run out.
void CMediaSequence::InsertAfter(CMediaSequence* node, CMediaSequence* after) {
    CMediaSequence* next = after ? after->m_nextSibling : m_firstChild;
    CMediaSequence* a = nullptr;
    CMediaSequence* b = nullptr;
    if (CanMerge(after, node)) {
        a = after;
        b = node;
    } else if (CanMerge(node, next)) {
        a = node;
        b = next;
    } else {
        LinkAfter(node, after);
        return;
    }
    // The merged node goes where the first of the two stood.
    CMediaSequence* position = a->m_parent == this ? a->m_prevSibling : b->m_prevSibling;
    // Only the one already in the tree has this node as parent. It must be detached before joining
    // a group, and position was read earlier because Unlink clears the sibling links.
    if (a->m_parent == this)
        Unlink(a);
    if (b->m_parent == this)
        Unlink(b);
    CMediaSequence* merged;
    if (!a->IsLeaf()) {
        // If b is a group too, it becomes a child of a as it stands, so groups can nest.
        a->AppendChild(b);
        merged = a;
    } else if (b->IsLeaf()) {
        merged = new CMediaSequence;
        merged->AppendChild(a);
        merged->AppendChild(b);
    } else {
        b->PrependChild(a);
        merged = b;
    }
    InsertAfter(merged, position);
}

// Renews the leaf ends of this node alone, not of its ancestors, so it is for a node detached from
// the tree, as InsertAfter sees to. The child must be detached as well.
void CMediaSequence::AppendChild(CMediaSequence* child) {
    child->m_parent = this;
    child->m_prevSibling = m_lastChild;
    child->m_nextSibling = nullptr;
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    // A new group has no leaves yet and takes both ends from its first child.
    if (m_lastLeaf) {
        m_lastLeaf->m_nextLeaf = child->m_firstLeaf;
        child->m_firstLeaf->m_prevLeaf = m_lastLeaf;
    } else {
        m_firstLeaf = child->m_firstLeaf;
    }
    m_lastLeaf = child->m_lastLeaf;
}

// The mirror of AppendChild, with the same need for detached nodes: the child's last leaf is
// joined to what was the first leaf here.
void CMediaSequence::PrependChild(CMediaSequence* child) {
    child->m_parent = this;
    child->m_prevSibling = nullptr;
    child->m_nextSibling = m_firstChild;
    if (m_firstChild)
        m_firstChild->m_prevSibling = child;
    else
        m_lastChild = child;
    m_firstChild = child;
    if (m_firstLeaf) {
        child->m_lastLeaf->m_nextLeaf = m_firstLeaf;
        m_firstLeaf->m_prevLeaf = child->m_lastLeaf;
    } else {
        m_lastLeaf = child->m_lastLeaf;
    }
    m_firstLeaf = child->m_firstLeaf;
}

void CMediaSequence::Unlink(CMediaSequence* child) {
    CMediaSequence* before = child->m_prevSibling;
    CMediaSequence* after = child->m_nextSibling;
    (before ? before->m_nextSibling : m_firstChild) = after;
    (after ? after->m_prevSibling : m_lastChild) = before;
    // Close the leaf chain over the gap.
    CMediaSequence* leafBefore = child->m_firstLeaf->m_prevLeaf;
    CMediaSequence* leafAfter = child->m_lastLeaf->m_nextLeaf;
    if (leafBefore)
        leafBefore->m_nextLeaf = leafAfter;
    if (leafAfter)
        leafAfter->m_prevLeaf = leafBefore;
    child->m_firstLeaf->m_prevLeaf = nullptr;
    child->m_lastLeaf->m_nextLeaf = nullptr;
    child->m_parent = child->m_prevSibling = child->m_nextSibling = nullptr;
    // Goes from the bottom up, since each ancestor copies its ends from children that must already
    // be right. A node left without children gets null ends.
    for (CMediaSequence* node = this; node; node = node->m_parent) {
        node->m_firstLeaf = node->m_firstChild ? node->m_firstChild->m_firstLeaf : nullptr;
        node->m_lastLeaf = node->m_lastChild ? node->m_lastChild->m_lastLeaf : nullptr;
    }
}

// A null after puts the node at the front.
void CMediaSequence::LinkAfter(CMediaSequence* node, CMediaSequence* after) {
    CMediaSequence* next = after ? after->m_nextSibling : m_firstChild;
    node->m_parent = this;
    node->m_prevSibling = after;
    node->m_nextSibling = next;
    (after ? after->m_nextSibling : m_firstChild) = node;
    (next ? next->m_prevSibling : m_lastChild) = node;

    // The leaves around the new node: the neighbouring siblings' ends, or at the edge of this
    // node the leaves around this node's own subtree.
    CMediaSequence* leafBefore = after ? after->m_lastLeaf : (next ? next->m_firstLeaf->m_prevLeaf : nullptr);
    CMediaSequence* leafAfter = next ? next->m_firstLeaf : (after ? after->m_lastLeaf->m_nextLeaf : nullptr);
    node->m_firstLeaf->m_prevLeaf = leafBefore;
    node->m_lastLeaf->m_nextLeaf = leafAfter;
    if (leafBefore)
        leafBefore->m_nextLeaf = node->m_firstLeaf;
    if (leafAfter)
        leafAfter->m_prevLeaf = node->m_lastLeaf;
    // A node added at an edge can change the ends of every ancestor, so they are renewed upward.
    for (CMediaSequence* n = this; n; n = n->m_parent) {
        n->m_firstLeaf = n->m_firstChild->m_firstLeaf;
        n->m_lastLeaf = n->m_lastChild->m_lastLeaf;
    }
}

CMediaSequence* CMediaSequence::FindAt(const COleDateTime& time) const {
    const uint64_t us = OleDateTimeToMicroseconds(time);
    // An invalid time meets no range.
    if (us == 0)
        return nullptr;
    const uint64_t t = us / kMicrosPerSecond;
    // Whole seconds are compared, so a segment of 10.2–20.7 s holds any time from 10.0 up to just
    // before 21.0.
    auto holds = [t](const CMediaSequence* node) {
        return node->GetStartTime() / kMicrosPerSecond <= t && t <= node->GetEndTime() / kMicrosPerSecond;
    };
    if (m_segment)
        return holds(this) ? const_cast<CMediaSequence*>(this) : nullptr;
    const CMediaSequence* node = this;
    while (node && !node->IsLeaf()) {
        const CMediaSequence* found = nullptr;
        // The first match wins, so a second shared by two children goes to the earlier one. A
        // group can hold a time that none of its children does: with leaves ending at 10.9 s and
        // starting at 12.5 s, second 11 gives null.
        for (const CMediaSequence* child = node->m_firstChild; child; child = child->m_nextSibling) {
            if (holds(child)) {
                found = child;
                break;
            }
        }
        node = found;
    }
    return const_cast<CMediaSequence*>(node);
}

uint64_t CMediaSequence::GetSizeInRange(uint64_t start, uint64_t end) const {
    uint64_t total = 0;
    for (const CMediaSequence* leaf = m_firstLeaf; leaf; leaf = leaf->m_nextLeaf) {
        const RecordSegment& s = *leaf->m_segment;
        const uint64_t length = s.end - s.start;
        if (length == 0) {
            // A segment of no length has all its bytes at its one instant.
            if (start <= s.start && s.start <= end)
                total += s.size;
        } else if (const uint64_t overlap = OverlapOfRanges(start, end, s.start, s.end)) {
            // Bytes are taken as spread evenly over the segment: 4 s out of a 10 s segment of 1000
            // bytes count as 400. Doubles keep the product of bytes and microseconds from
            // overflowing.
            total += uint64_t(double(s.size) * (double(overlap) / double(length)));
        }
        // The chain runs on into leaves outside this node, so the walk has to stop at its own last
        // leaf.
        if (leaf == m_lastLeaf)
            break;
    }
    return total;
}

uint64_t CMediaSequence::GetSizeInRange(const COleDateTime& start, const COleDateTime& end) const {
    return GetSizeInRange(OleDateTimeToMicroseconds(start), OleDateTimeToMicroseconds(end));
}

int CMediaSequence::GetSecondsInRange(uint64_t start, uint64_t end) const {
    // Any node but the root counts as one stretch, short gaps included. The root rounds each child
    // separately, so two runs of 1.4 s give 2 and not 3.
    if (m_parent || m_segment)
        return RoundedSeconds(OverlapOfRanges(start, end, GetStartTime(), GetEndTime()));
    int seconds = 0;
    for (const CMediaSequence* child = m_firstChild; child; child = child->m_nextSibling)
        seconds += RoundedSeconds(OverlapOfRanges(start, end, child->GetStartTime(), child->GetEndTime()));
    return seconds;
}

int CMediaSequence::GetSecondsInRange(const COleDateTime& start, const COleDateTime& end) const {
    return GetSecondsInRange(OleDateTimeToMicroseconds(start), OleDateTimeToMicroseconds(end));
}

// The starting node itself is not passed to the callback. The next sibling is read after the
// callback returns, so the callback must not delete or unlink the node it gets.
bool CMediaSequence::ForEach(const std::function<bool(CMediaSequence&)>& callback) {
    for (CMediaSequence* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!child->ForEach(callback) || !callback(*child))
            return false;
    }
    return true;
}

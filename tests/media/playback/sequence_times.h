/*
 * Turns clock times of 1 May 2013 into stream microseconds or COleDateTime values and puts
 * segments between such times into a sequence, so tests can name one moment in both forms.
 */
#pragma once
// Stream times of one test day and a sequence filler with default formats.

#include "media/playback/media_sequence.h"
#include "media/streams/stream_time.h"

#include <cstdint>

inline uint64_t At(int hour, int minute, int second, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = 2013;
    t.wMonth = 5;
    t.wDay = 1;
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    t.wSecond = WORD(second);
    t.wMilliseconds = WORD(ms);
    return SystemTimeToMicroseconds(t);
}

inline COleDateTime DateAt(int hour, int minute, int second) {
    return COleDateTime(2013, 5, 1, hour, minute, second);
}

// The event type precedes the record type here, but follows it in Insert.
inline int InsertSegment(CMediaSequence& sequence, uint64_t start, uint64_t end, int eventType = 0,
                         int recordType = 3, uint64_t size = 1000) {
    return sequence.Insert(start, end, recordType, eventType, QStringLiteral("f"), size, StreamInfo{},
                           AudioFormat{});
}

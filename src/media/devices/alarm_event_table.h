#pragma once

#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>

#include <cstdint>
#include <map>
#include <tuple>

class CChannel;
class CDevice;

// Alarm categories.
enum : int { kAlarmCategoryDevice = 0, kAlarmCategoryChannel = 1, kAlarmCategoryInput = 2 };
// Alarm states.
enum : int { kAlarmHappened = 0, kAlarmEnded = 1 };

// One remembered alarm state; the device message of kind 6 points at it. Valid while the device
// exists and has not gone online again.
struct AlarmEventEntry {
    COleDateTime time; // of the last report
    int category = 0;
    int index = 0;
    int value = 0; // the device's alarm code
    int kind = 0;
    int state = kAlarmHappened;
    QString text;
    DWORD tick = 0;              // GetTickCount of the last report
    CChannel* channel = nullptr; // category 1 with an index inside the device's channels
};

// One row of the static event kind table.
struct AlarmEventKind {
    int category;
    int logType;
    const char* happenedTextKey;
    const char* endedTextKey;
};

// Turns a device's alarm and event reports into remembered states, event-log entries and device
// messages of kind 6, suppressing repeats of one state within the repeat interval. UI thread only.
class CAlarmEventTable {
public:
    static constexpr int kKindCount = 9;
    static const AlarmEventKind kKinds[kKindCount];

    explicit CAlarmEventTable(CDevice* device);

    // -1: a repeated state is never reported again.
    void SetRepeatInterval(int milliseconds) { m_repeatInterval = milliseconds; }
    int GetRepeatInterval() const { return m_repeatInterval; }

    void PostEvent(int index, int kind, int value, int category, int state, const QString& text);
    QString FormatEventText(const char* textKey, const AlarmEventEntry& entry) const;
    // Forgets every state; the device calls it when it goes online.
    void Clear() { m_entries.clear(); }
    size_t GetEntryCount() const { return m_entries.size(); }

private:
    CDevice* m_device;
    std::map<std::tuple<int, int, int>, AlarmEventEntry> m_entries; // (category, index, value)
    int m_repeatInterval = -1;
};

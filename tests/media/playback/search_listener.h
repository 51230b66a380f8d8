#pragma once
// A record-search listener that keeps what it hears, and the time zone of the device tests.

#include "media/playback/record_searcher.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

class CSearchLog : public CRecordSearcherNotifyReceiver {
public:
    void OnRecordFound(CRecordSearcher*, int, const RecordFileEntry* hit) override { hits.push_back(*hit); }
    void OnSearchFinished(CRecordSearcher*, int code) override { codes.push_back(code); }

    std::vector<RecordFileEntry> hits;
    std::vector<int> codes;
};

inline COleDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return COleDateTime(year, month, day, hour, minute, second);
}

// A zone east of UTC without daylight saving for the test's life; set before any simulated device
// starts, which takes the host's zone as its own.
class CScopedEastZone {
public:
    CScopedEastZone() {
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        m_saved = tz ? tz : "";
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    ~CScopedEastZone() {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CScopedEastZone(const CScopedEastZone&) = delete;
    CScopedEastZone& operator=(const CScopedEastZone&) = delete;

private:
    std::string m_saved;
    bool m_had = false;
};

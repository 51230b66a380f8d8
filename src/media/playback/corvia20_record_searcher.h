#pragma once
// The record search on a Corvia device: one synchronous SDK search whose results arrive before the
// call returns, so the search finishes at once.

#include "media/playback/record_searcher.h"

// The Corvia devices' record and event codes.
int Corvia20RecordTypeToDevice(int type);
int Corvia20RecordTypeFromDevice(int type);
int Corvia20EventTypeToDevice(int type);
int Corvia20EventTypeFromDevice(int code);

class CCorvia20RecordSearcher : public CRecordSearcher {
public:
    CCorvia20RecordSearcher(CChannel* channel, const int* recordTypes, const int* eventTypes);

    // 2 when the device answered, 4 without a session or when the SDK call failed.
    int StartSearch(int timeoutMs) override;
    void CancelSearch() override {}

    // The SDK's result callback: a batch of 24-byte entries.
    static void OnRecordsFound(int handle, const void* records, int count, int recordSize, void* user);

private:
    void AddEntries(const uint8_t* records, int count, int recordSize);
};

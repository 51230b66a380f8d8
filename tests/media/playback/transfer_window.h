/*
 * Collects a transfer's posted messages as pairs of code and value, in order of arrival.
 * WindowProc fills the list and the queries only read it. A transfer must be started with this
 * window's handle and kMessage, and the list cleared before another run.
 */
#pragma once
// A window that keeps a record transfer's posted notifications.

#include "media/playback/record_transfer.h"
#include "platform/win/message.h"

#include <utility>
#include <vector>

// Keeps the transfer's posted notifications.
class CNotifyWindow : public MessageTarget {
public:
    static constexpr UINT kMessage = WM_APP + 77;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMessage)
            notes.push_back({int(wParam), int(lParam)});
        return 0;
    }
    std::vector<int> Codes(int except = -1) const {
        std::vector<int> codes;
        for (const auto& n : notes)
            if (n.first != except)
                codes.push_back(n.first);
        return codes;
    }
    std::vector<int> Percentages() const {
        std::vector<int> values;
        for (const auto& n : notes)
            if (n.first == CRecordTransfer::kNotifyProgress)
                values.push_back(n.second);
        return values;
    }
    // Failure and cancellation count as an end too, so waiting on this does not hang on them.
    bool Ended() const {
        for (const auto& n : notes)
            if (n.first != CRecordTransfer::kNotifyProgress)
                return true;
        return false;
    }
    std::vector<std::pair<int, int>> notes;
};

#pragma once
// The event list of the live-view side pane: one line per alarm or event that a device reports,
// newest at the bottom. It keeps about the last 500 lines.

#include "app/message_receiver.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/folding_pane_dlg.h"

class CEventListPaneDlg : public CFoldingPaneDlg, public CMonitorMessageReceiver {
public:
    enum { IDD = 110, IDC_LIST_EVENT = 1011 };
    // Above this many lines the oldest kTrimLines go before the next line is added.
    static constexpr int kMaxLines = 500;
    static constexpr int kTrimLines = 50;
    static constexpr int kMaxLineChars = 299;

    explicit CEventListPaneDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    void OnDeviceMessage(const CDeviceMessage& message) override;

    CListCtrlEx m_list;
};

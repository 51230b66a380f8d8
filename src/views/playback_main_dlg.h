#pragma once
// The playback worktable: the pane the main window shows for playback.

#include "app/message_receiver.h"
#include "ui/container_pane.h"

class CMultiDisplayDlg;

class CPlaybackMainDlg : public CContainerPane, public CMonitorMessageReceiver {
public:
    enum { IDD = 106 };

    explicit CPlaybackMainDlg(QWidget* parent = nullptr);

    void ApplySkin() override;

    // The worktable's video grid and main view pane (null until they are built).
    CMultiDisplayDlg* GetGrid() const { return m_pGrid; }
    CBaseDialog* GetMainViewPane() const { return m_pMainViewPane; }

private:
    CMultiDisplayDlg* m_pGrid = nullptr;
    CBaseDialog* m_pMainViewPane = nullptr;
};

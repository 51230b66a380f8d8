#pragma once
// The main window: a maximised window without caption holding the header pane and, below it, the
// live-view, playback and setup worktables, one of them visible at a time. It delivers the async
// events of worker threads, answers another instance's activation request, asks before the program
// closes, and at its destruction closes the watchdog link, saves the live-view layouts and closes
// the secondary monitor windows.

#include "app/message_receiver.h"
#include "setup/setup_main_dlg.h"
#include "shell/header_pane_dlg.h"
#include "ui/base_dialog.h"
#include "ui/worktable.h"
#include "views/live_view_main_dlg.h"
#include "views/playback_main_dlg.h"

#include <QtGui/QIcon>

#include <array>

// Worktable ids: the tool-bar commands that show them.
constexpr int ID_WORKTABLE_LIVEVIEW = 1007;
constexpr int ID_WORKTABLE_PLAYBACK = 1008;
constexpr int ID_WORKTABLE_MAP = 1010;
constexpr int ID_WORKTABLE_SETUP = 1013;

// The async event packets of worker threads (the activation request of another instance is
// WM_ACTIVATE_INSTANCE).
constexpr UINT WM_ASYNC_EVENT = WM_APP + 1;

class COrvikDlg : public CBaseDialog, public CMonitorMessageReceiver {
public:
    enum { IDD = 102 };

    explicit COrvikDlg(QWidget* parent = nullptr);
    ~COrvikDlg() override;

    // Runs the window until it is closed (the exit question answered with OK, or EndDialog) and
    // destroys it; returns the EndDialog result. Other top-level windows stay usable meanwhile.
    int DoModal() override;

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void RecalcLayout() override;
    void OnDestroy() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnWorktableMessage(const CWorktableMessage& message) override;

    CHeaderPaneDlg& GetHeaderPane() { return m_headerPane; }
    CLiveViewMainDlg& GetLiveViewMainDlg() { return m_liveViewMainDlg; }
    CPlaybackMainDlg& GetPlaybackMainDlg() { return m_playbackMainDlg; }
    CSetupMainDlg& GetSetupMainDlg() { return m_setupMainDlg; }
    // The record of a worktable id (1007, 1008, 1010, 1013), or null.
    CWorktable* FindWorktable(int id);
    const QIcon& GetIcon() const { return m_icon; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnClose();
    void OnActivateInstance();
    void OnSysCommand(UINT command);
    // A state change of the window made here; the secondary windows are handled by the caller.
    void ChangeState(int showCommand);

    CHeaderPaneDlg m_headerPane;
    CLiveViewMainDlg m_liveViewMainDlg;
    CPlaybackMainDlg m_playbackMainDlg;
    CSetupMainDlg m_setupMainDlg;
    std::array<CWorktable, 4> m_worktables;
    QIcon m_icon;
    int m_ownStateChange = 0;
};

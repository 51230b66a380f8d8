#pragma once
// The middle of the playback worktable: the playback video grid and its context menu (snapshot,
// record to a file, aspect, close, close all, full screen). Double clicks maximise and restore a pane; a
// deleted device's panes close; the panes are suspended while another worktable is shown.

#include "app/message_receiver.h"
#include "ui/container_pane.h"
#include "views/multi_display_dlg.h"

#include <memory>

class QMenu;

class CPlaybackMainViewPaneDlg : public CContainerPane, public CMonitorMessageReceiver {
public:
    enum {
        IDD = 145,
        IDM_CONTEXT = 153,
        ID_SNAPSHOT = 32799,
        ID_MANUAL_RECORD = 32798,
        ID_KEEP_ASPECT_RATIO = 32836,
        ID_FIT_WINDOW = 32837,
        ID_CLOSE = 32795,
        ID_CLOSE_ALL = 32803,
        ID_FULL_SCREEN = 269,
    };
    static constexpr int kWorktableId = 1008;

    explicit CPlaybackMainViewPaneDlg(QWidget* parent = nullptr);
    ~CPlaybackMainViewPaneDlg() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;
    void OnWorktableMessage(const CWorktableMessage& message) override;
    void OnMediaPlayerMessage(const CMediaPlayerMessage& message) override;

    CMultiDisplayDlg& GetGrid() { return m_grid; }
    QMenu* GetContextMenu() const { return m_menu.get(); }
    // Builds the menu's command states as they would show now.
    void UpdateContextMenu();
    // Records what the focused pane shows into a file the user picks, or stops its recording.
    void OnRecordToFile();
    int m_mapMode = 0;

private:
    void CreateContextMenu();
    void OnContextMenu(int x, int y);

    int m_worktableId = kWorktableId;
    CMultiDisplayDlg m_grid;
    std::unique_ptr<QMenu> m_menu;
    int m_menuOpen = 0;
};

#pragma once
// The bar across the top of the playback worktable: one or four panes (a split button with its
// menu), the snapshot, record and full-screen buttons, which go to the view pane as commands whose
// state handlers also enable and check them, and opening a record file into the focused pane. The
// map and dock buttons stay hidden; their commands work.

#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/drop_down_button.h"
#include "views/multi_display_observer.h"

#include <QtGui/QFont>

class CPlaybackMainViewPaneDlg;

class CPlaybackAuxToolBarDlg : public CContainerBar, public CMultiDisplayObserver {
public:
    enum {
        IDD = 146,
        IDC_BTN_FULL_SCREEN = 269,
        IDC_BTN_SIDE_PANE_DOCK = 1071,
        IDC_BTN_SPLIT_SCREEN = 1016,
        IDC_BTN_MAP_DISPLAY = 1050,
        IDC_BTN_SNAPSHOT = 267,
        IDC_BTN_RECORD = 1067,
        IDC_BTN_OPEN_FILE = 272,
    };
    enum : UINT { IDR_MENU_SPLIT = 334, ID_SPLIT_ONE = 32840, ID_SPLIT_FOUR = 32841 };
    // The count that stands for map mode: no playback layout has five panes.
    static constexpr int kMapModeCount = 5;
    static constexpr int kBarHeight = 36;

    explicit CPlaybackAuxToolBarDlg(QWidget* parent = nullptr);
    ~CPlaybackAuxToolBarDlg() override;

    void SetViewPane(CPlaybackMainViewPaneDlg* viewPane);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnSystemMessage(const CSystemMessage& message) override;
    void OnFocusPlayerMessage(const CMediaPlayerMessage& message) override;
    void OnFocusStateChanged(bool retracked, int deviceBits, int channelBits) override;
    void OnDisplayMessageAfter(const CDisplayMessage& message) override;

    // One or four panes (leaving map mode), or map mode for kMapModeCount.
    void SelectSplitCount(int count);
    void ShowSplitCount();
    int GetShownCount() const { return m_shownCount; }
    // Opens a record file the user picks into the focused pane.
    void OnOpenFile();

    CBitmapButtonEx m_btnFullScreen;
    CBitmapButtonEx m_btnSidePaneDock;
    CDropDownButton m_btnSplitScreen;
    CBitmapButtonEx m_btnMapDisplay;
    CBitmapButtonEx m_btnSnapshot;
    CBitmapButtonEx m_btnRecord;
    CBitmapButtonEx m_btnOpenFile;

private:
    void OnSplitMenu(const CRect& buttonRect);
    void OnDockSide();
    void ForwardCommand(UINT id);
    void UpdateButtonStates();
    bool IsMapMode() const;

    QFont m_textFont;
    CPlaybackMainViewPaneDlg* m_pViewPane = nullptr;
    int m_shownCount = 0;
    CPoint m_btnStartPos;
    int m_btnSpace = 0;
};

#pragma once
// The bar across the top of the playback worktable: one or four panes (a split button with its
// menu), the snapshot, record and full-screen buttons, which go to the view pane as commands whose
// state handlers also enable and check them, and opening a record file into the focused pane. The
// map and dock buttons stay hidden; their commands work.

#include "views/split_tool_bar_dlg.h"

class CPlaybackMainViewPaneDlg;

class CPlaybackAuxToolBarDlg : public CSplitToolBarDlg {
public:
    enum {
        IDD = 146,
        IDC_BTN_FULL_SCREEN = 269,
        IDC_BTN_SNAPSHOT = 267,
        IDC_BTN_RECORD = 1067,
        IDC_BTN_OPEN_FILE = 272,
    };
    enum : UINT { IDR_MENU_SPLIT = 334, ID_SPLIT_ONE = 32840, ID_SPLIT_FOUR = 32841 };

    explicit CPlaybackAuxToolBarDlg(QWidget* parent = nullptr);

    void SetViewPane(CPlaybackMainViewPaneDlg* viewPane);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Opens a record file the user picks into the focused pane.
    void OnOpenFile();

    CBitmapButtonEx m_btnFullScreen;
    CBitmapButtonEx m_btnSnapshot;
    CBitmapButtonEx m_btnRecord;
    CBitmapButtonEx m_btnOpenFile;

protected:
    CBaseDialog* GetViewPaneDialog() const override;
    bool IsMapMode() const override;
    void SetViewMapMode(bool on) override;

private:
    CPlaybackMainViewPaneDlg* m_pViewPane = nullptr;
};

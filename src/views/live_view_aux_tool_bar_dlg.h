#pragma once
// The bar across the top of the live-view worktable: the split-screen choice (a split button with
// its menu), map mode, the layout tour, and the snapshot, record, listen, talk and full-screen
// buttons, which go to the view pane as commands; the view pane's command-state handlers also
// enable and check them. The dock button moves the side pane to the other edge.

#include "views/split_tool_bar_dlg.h"

class CLiveViewLayoutList;
class CLiveViewMainViewPaneDlg;

class CLiveViewAuxToolBarDlg : public CSplitToolBarDlg {
public:
    enum {
        IDD = 114,
        IDC_BTN_LAYOUT_TOUR = 1015,
        IDC_BTN_SNAPSHOT = 267,
        IDC_BTN_RECORD = 1067,
        IDC_BTN_LISTEN = 1068,
        IDC_BTN_TALKBACK = 1069,
        IDC_BTN_FULL_SCREEN = 269,
    };
    // The split menu's commands.
    enum : UINT { IDR_MENU_SPLIT = 334, ID_SPLIT_FIRST = 32840, ID_SPLIT_LAST = 32855 };

    explicit CLiveViewAuxToolBarDlg(CLiveViewLayoutList* layoutList, QWidget* parent = nullptr);

    void SetViewPane(CLiveViewMainViewPaneDlg* viewPane);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& message) override;

    // The count before map mode, taken back when map mode ends by the tour.
    int GetRememberedCount() const { return m_rememberedCount; }

    CBitmapButtonEx m_btnLayoutTour;
    CBitmapButtonEx m_btnSnapshot;
    CBitmapButtonEx m_btnRecord;
    CBitmapButtonEx m_btnListen;
    CBitmapButtonEx m_btnTalkback;
    CBitmapButtonEx m_btnFullScreen;

protected:
    CBaseDialog* GetViewPaneDialog() const override;
    bool IsMapMode() const override;
    void SetViewMapMode(bool on) override;
    bool MaySelectSplitCount() override;

private:
    void OnLayoutTour();

    CLiveViewLayoutList* m_pLayoutList;
    CLiveViewMainViewPaneDlg* m_pViewPane = nullptr;
    int m_rememberedCount = 0;
};

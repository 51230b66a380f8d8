#pragma once
// The bar across the top of the live-view worktable: the split-screen choice (a split button with
// its menu), map mode, the layout tour, and the snapshot, record, listen, talk and full-screen
// buttons, which go to the view pane as commands; the view pane's command-state handlers also
// enable and check them. The dock button moves the side pane to the other edge.

#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/drop_down_button.h"
#include "views/multi_display_observer.h"

#include <QtGui/QFont>

class CLiveViewLayoutList;
class CLiveViewMainViewPaneDlg;

class CLiveViewAuxToolBarDlg : public CContainerBar, public CMultiDisplayObserver {
public:
    enum {
        IDD = 114,
        IDC_BTN_LAYOUT_TOUR = 1015,
        IDC_BTN_SPLIT_SCREEN = 1016,
        IDC_BTN_MAP_DISPLAY = 1050,
        IDC_BTN_SNAPSHOT = 267,
        IDC_BTN_RECORD = 1067,
        IDC_BTN_LISTEN = 1068,
        IDC_BTN_TALKBACK = 1069,
        IDC_BTN_FULL_SCREEN = 269,
        IDC_BTN_SIDE_PANE_DOCK = 1071,
    };
    // The split menu's commands.
    enum : UINT { IDR_MENU_SPLIT = 334, ID_SPLIT_FIRST = 32840, ID_SPLIT_LAST = 32855 };
    // The split count that stands for map mode: no grid layout has five windows.
    static constexpr int kMapModeCount = 5;
    // The bar's height.
    static constexpr int kBarHeight = 36;

    explicit CLiveViewAuxToolBarDlg(CLiveViewLayoutList* layoutList, QWidget* parent = nullptr);
    ~CLiveViewAuxToolBarDlg() override;

    void SetViewPane(CLiveViewMainViewPaneDlg* viewPane);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnSystemMessage(const CSystemMessage& message) override;
    void OnLiveViewLayoutMessage(const CLiveViewLayoutMessage& message) override;
    void OnFocusPlayerMessage(const CMediaPlayerMessage& message) override;
    void OnFocusStateChanged(bool retracked, int deviceBits, int channelBits) override;
    void OnDisplayMessageAfter(const CDisplayMessage& message) override;

    void SelectSplitCount(int count);
    void ShowSplitCount();
    // The count before map mode, taken back when map mode ends by the tour.
    int GetRememberedCount() const { return m_rememberedCount; }
    int GetShownCount() const { return m_shownCount; }

    CBitmapButtonEx m_btnLayoutTour;
    CBitmapButtonEx m_btnSnapshot;
    CBitmapButtonEx m_btnRecord;
    CBitmapButtonEx m_btnListen;
    CBitmapButtonEx m_btnTalkback;
    CBitmapButtonEx m_btnFullScreen;
    CBitmapButtonEx m_btnSidePaneDock;
    CDropDownButton m_btnSplitScreen;
    CBitmapButtonEx m_btnMapDisplay;

private:
    void OnSplitMenu(const CRect& buttonRect);
    void OnLayoutTour();
    void OnDockSide();
    void LeaveMapMode();
    void ForwardCommand(UINT id);
    void UpdateButtonStates();
    bool IsMapMode() const;

    QFont m_textFont;
    CLiveViewLayoutList* m_pLayoutList;
    CLiveViewMainViewPaneDlg* m_pViewPane = nullptr;
    int m_shownCount = 0;
    int m_rememberedCount = 0;
    CPoint m_btnStartPos;
    int m_btnSpace = 0;
};

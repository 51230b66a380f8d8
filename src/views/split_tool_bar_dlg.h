#pragma once
// What the live view's and the playback worktable's tool bars share: the split-screen choice (a
// split button with its menu), map mode, the dock button, and buttons that go to the view pane as
// commands whose state handlers also enable and check them.

#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/drop_down_button.h"
#include "views/multi_display_observer.h"

#include <QtGui/QFont>

#include <initializer_list>
#include <span>
#include <vector>

struct MenuRow;

// One split count the bar offers: its tool tip and bitmap, its menu command and menu bitmap.
struct SplitToolBarItem {
    int count;
    const char* tooltip;
    const char* bitmap;
    UINT command;
    const char* menuBitmap;
};

class CSplitToolBarDlg : public CContainerBar, public CMultiDisplayObserver {
public:
    enum {
        IDC_BTN_SPLIT_SCREEN = 1016,
        IDC_BTN_MAP_DISPLAY = 1050,
        IDC_BTN_SIDE_PANE_DOCK = 1071,
    };
    // The split count that stands for map mode: no grid layout has five windows.
    static constexpr int kMapModeCount = 5;
    static constexpr int kBarHeight = kAuxToolBarHeight;

    ~CSplitToolBarDlg() override;

    // One of the items' counts (leaving map mode), or map mode for kMapModeCount.
    void SelectSplitCount(int count);
    // Shows the grid's count (or map mode) on the split and map buttons.
    void ShowSplitCount();
    int GetShownCount() const { return m_shownCount; }

    void OnSystemMessage(const CSystemMessage& message) override;
    void OnFocusPlayerMessage(const CMediaPlayerMessage& message) override;
    void OnFocusStateChanged(bool retracked, int deviceBits, int channelBits) override;
    void OnDisplayMessageAfter(const CDisplayMessage& message) override;

    CDropDownButton m_btnSplitScreen;
    CBitmapButtonEx m_btnMapDisplay;
    CBitmapButtonEx m_btnSidePaneDock;

protected:
    // items and menu outlive the bar; toggleStyle is the map and dock buttons' style.
    CSplitToolBarDlg(UINT templateId, std::span<const SplitToolBarItem> items, std::span<const MenuRow> menu,
                     DWORD toggleStyle, QWidget* parent);

    // The view pane that takes the forwarded commands when the worktable names none.
    virtual CBaseDialog* GetViewPaneDialog() const = 0;
    virtual bool IsMapMode() const = 0;
    // Puts the view pane into map mode or takes it out, and lays it out again.
    virtual void SetViewMapMode(bool on) = 0;
    // False (having told the user why) when the split count may not change now.
    virtual bool MaySelectSplitCount() { return true; }

    // The split commands and the split, map and dock buttons' clicks; false for other commands.
    bool OnSplitCommand(WPARAM wParam);
    // A button whose command the view pane's state handler enables and checks.
    void AddCommandButton(UINT command, CBitmapButtonEx* button);
    // After the command buttons: follows the worktable's focus, the dock side and the grid's count.
    void InitSplitToolBar();
    // The background, the button positions, the split, map and dock bitmaps, and the captions of the
    // split button and of captionButtons.
    void ApplySplitSkin(std::initializer_list<CBitmapButtonEx*> captionButtons);
    // The split button's caption and the tool tips of the dock button and of the view pane's
    // full-screen, snapshot and record buttons.
    void ApplySplitTexts(QWidget* fullScreen, QWidget* snapshot, QWidget* record);
    void ForwardCommand(UINT command);
    void UpdateButtonStates();

    QFont m_textFont;
    CPoint m_btnStartPos;
    int m_btnSpace = 0;

private:
    void OnSplitMenu(const CRect& buttonRect);
    void OnDockSide();

    std::span<const SplitToolBarItem> m_items;
    std::span<const MenuRow> m_menu;
    std::vector<CBitmapButtonEx*> m_commandButtons;
    int m_shownCount = 0;
};

#pragma once
// The collapsible side pane of the live-view and playback worktables: a framed pane with a handle
// button in the border that faces the main view. The handle asks the parent to collapse or expand
// the pane (WM_NOTIFY -100001 from id 326).

#include "ui/container_pane.h"
#include "ui/controls/bitmap_button_ex.h"

constexpr int IDD_SIDE_PANE = 326;
constexpr int ID_SIDE_PANE_HANDLE = 170;

class CSidePane : public CContainerPane {
public:
    explicit CSidePane(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void SetCollapsed(BOOL collapsed);

    CBitmapButtonEx m_handle;
    BOOL m_collapsed = FALSE;
    int m_notifyId = IDD_SIDE_PANE;
    BOOL m_dockRight = FALSE;
};

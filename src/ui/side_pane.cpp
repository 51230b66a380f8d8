/*
 * Skins and lays out a pane for the side it is docked on, and turns a click on its handle into a
 * fold request to the parent. The click itself changes nothing here: the pane's state moves only
 * when SetCollapsed is called or m_collapsed is set, and the tool tip is worded from that state.
 */
#include "ui/side_pane.h"

#include "ui/appearance_manager.h"
#include "ui/folding_pane_dlg.h"

CSidePane::CSidePane(QWidget* parent)
    : CContainerPane(IDD_SIDE_PANE, parent, BACKGROUND_OPAQUE),
      m_handle(this, ID_SIDE_PANE_HANDLE, BS_PUSHBUTTON) {
    m_frameOnly = 1;
    m_fillCentre = 0;
    m_handle.m_autoSize = TRUE;
}

BOOL CSidePane::OnInitDialog() {
    InitDialogSteps();
    // m_collapsed may have been set directly before the dialog came up, so the handle is brought
    // in line here.
    m_handle.SetCheck(m_collapsed);
    m_handle.update();
    return TRUE;
}

void CSidePane::SetCollapsed(BOOL collapsed) {
    m_collapsed = collapsed;
    m_handle.SetCheck(collapsed);
}

void CSidePane::ApplySkin() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // RecalcLayout reads m_dockRight too, so a later change of side needs another ApplySkin to
    // keep images, margins and handle position in step.
    if (m_dockRight) {
        m_background.LoadFromSkin(QStringLiteral("side_pane_right"));
        manager.GetLayoutMargins(QStringLiteral("ID_Layout_side_pane_right_border"), &m_margins);
        m_handle.SetBitmap(8, QStringLiteral("btn_side_pane_handle_left"));
    } else {
        m_background.LoadFromSkin(QStringLiteral("side_pane_left"));
        manager.GetLayoutMargins(QStringLiteral("ID_Layout_side_pane_left_border"), &m_margins);
        m_handle.SetBitmap(8, QStringLiteral("btn_side_pane_handle_right"));
    }
    RecalcLayout();
}

void CSidePane::ApplyTexts() {
    CreateToolTip();
    // The text is asked for through OnNotify each time a tip is due, so it follows the current
    // state.
    m_toolTip.AddTool(&m_handle, LPSTR_TEXTCALLBACK);
}

void CSidePane::RecalcLayout() {
    const CRect inner = GetInnerRect();
    const int w = m_handle.m_cellWidth, h = m_handle.m_cellHeight;
    const int y = (inner.Height() - h) / 2;
    // The handle lies just outside the inner rectangle. With inner from 20 to 200 and a handle 12
    // wide, x is 200 for a left-docked pane and 8 for a right-docked one.
    const int x = m_dockRight ? inner.left - w : inner.right;
    m_handle.setGeometry(x, y, w, h);
    m_handle.update();
}

BOOL CSidePane::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_SIDE_PANE_HANDLE && HIWORD(wParam) == BN_CLICKED) {
        NotifyParentCode(static_cast<UINT_PTR>(m_notifyId), NM_FOLD_REQUEST);
        return TRUE;
    }
    return CContainerPane::OnCommand(wParam, lParam);
}

BOOL CSidePane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // CToolTipCtrlEx puts the tool's window handle in idFrom, not its control id.
    if (header != nullptr && header->code == TTN_GETDISPINFO && header->idFrom == m_handle.GetSafeHwnd()) {
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        info->text =
            CAppearanceManager::GetInstance()
                .GetString(m_collapsed ? QStringLiteral("ID_string_show") : QStringLiteral("ID_string_hide"))
                .left(kToolTipTextMax);
        *result = 1;
        return TRUE;
    }
    return CContainerPane::OnNotify(wParam, lParam, result);
}

#pragma once
// A foldable section of a side pane: a title strip with a fold button above its content. A click on
// the title or the button asks the parent to fold or unfold it (WM_NOTIFY -100001).

#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"

constexpr UINT NM_FOLD_REQUEST = static_cast<UINT>(-100001);
constexpr int ID_FOLD_BUTTON = 800;

class CFoldingPaneDlg : public CContainerBar {
public:
    explicit CFoldingPaneDlg(UINT templateId, QWidget* parent = nullptr);

    // 0 when not foldable; the title strip when folded; title, content and bottom border else.
    int GetPaneHeight() const;
    void NotifyParent(int code);
    // Folded state; the fold button shows it as its check.
    void SetFolded(BOOL folded);
    static void SetTitleFromKey(CFoldingPaneDlg* pane, const QString& key);

    void ApplySkin() override;
    void DrawBorder(QPainter* dc, const CRect& client) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void RecalcLayout() override;

    BOOL m_folded = FALSE;
    BOOL m_foldable = TRUE;
    CSize m_foldButtonPos;
    CBitmapButtonEx m_foldButton;
    int m_contentHeight = 0;
    int m_notifyId;
    QString m_title;
    COLORREF m_titleColor = 0;
    int m_titleLeftMargin = 0;
    QFont m_titleFont;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

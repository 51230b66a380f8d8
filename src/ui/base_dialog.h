#pragma once
// Base of every dialog, pane and tool bar: paints itself from the skin, takes its colours and fonts
// from the appearance manager, re-reads its texts when the language changes, owns a tip box and a
// tool tip, and knows its worktable for command-state updates. Used as a child window or a pop-up.

#include "platform/win/message.h"
#include "platform/win/rect.h"
#include "ui/appearance_client.h"
#include "ui/cmd_ui.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/text_format.h"
#include "ui/tip_box_dlg.h"
#include "ui/tool_tip_ctrl_ex.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QDialog>

#include <functional>
#include <map>
#include <memory>

class CWorktable;
class QMenu;

// Background modes.
constexpr int BACKGROUND_TRANSPARENT = 1;
constexpr int BACKGROUND_OPAQUE = 2;

class CBaseDialog : public QDialog, public MessageTarget, public CAppearanceClient {
public:
    CBaseDialog(UINT templateId, QWidget* parent, int backgroundMode);
    ~CBaseDialog() override;

    // Creates the window: create step (CreateChildDialogs), then init-dialog (InitControls,
    // ApplyTexts, OnAppearanceChanged, initialised). FALSE when it already exists.
    BOOL Create(QWidget* parent = nullptr);
    // Creates the window as a pop-up and runs it modally; returns the EndDialog result.
    virtual int DoModal();
    void EndDialog(int result);
    // Hides the window and gives its handle back (WM_DESTROY).
    void DestroyWindow();
    bool IsWindowCreated() const { return m_hWnd != 0; }

    UINT GetTemplateId() const { return m_templateId; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Overridables of the dialog's life.
    virtual void CreateChildDialogs() {}
    virtual void InitControls() {}
    virtual void ApplySkin() {}
    virtual void ApplyTexts() {}
    virtual BOOL OnInitDialog();
    virtual void DrawBackground(QPainter* dc, const CRect& client);
    virtual void DrawBorder(QPainter*, const CRect&) {}
    virtual void DrawClient(QPainter*, const CRect&) {}
    // Enter and Esc: nothing in a skinned dialog (pop-ups close).
    virtual void OnOK() {}
    virtual void OnCancel() {}
    // WM_COMMAND and WM_NOTIFY from the children; TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnSize();
    virtual void OnDestroy();

    // Appearance client.
    void OnAppearanceChanged() override;
    void OnLanguageChanged() override;
    void RecalcLayout() override {}

    void PaintBackground(QPainter* dc);

    // Command-state updates.
    CWorktable* GetWorktable() const;
    void SetWorktable(CWorktable* worktable) { m_pWorktable = worktable; }
    void UpdateControlsCmdUI();
    void UpdateMenuCmdUI(QMenu* menu, QMenu* parentMenu = nullptr);
    // ON_UPDATE_COMMAND_UI: the handler of a command id.
    void SetUpdateHandler(UINT id, std::function<void(CCmdUI*)> handler);
    // Runs this dialog's handler for the record; FALSE when it has none.
    BOOL RunUpdateHandler(CCmdUI* cmdUI);
    void AddCmdUIControl(UINT id, QWidget* control) { m_cmdUIControls[id] = control; }

    // Tool tip and tip box.
    void CreateToolTip();
    CToolTipCtrlEx& GetToolTip() { return m_toolTip; }
    template <typename... Args> int ShowTipBoxModal(const QString& format, const Args&... args) {
        return ShowTipBoxText(FormatTextV(format, args...), true);
    }
    template <typename... Args> int ShowTipBox(const QString& format, const Args&... args) {
        return ShowTipBoxText(FormatTextV(format, args...), false);
    }
    void CloseTipBox();
    CTipBoxDlg& GetTipBox() { return m_tipBox; }

    // Margins, colours and fonts of the skin.
    const CRect& GetMargins() const { return m_margins; }
    void SetMargins(const RECT& margins) { m_margins = margins; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    COLORREF GetTextColor() const { return m_textColor; }
    int GetBackgroundMode() const { return m_backgroundMode; }
    const QFont& GetDialogFont() const { return m_dialogFont; }
    CBitmapEx& GetBackgroundBitmap() { return m_background; }
    BOOL IsInitialised() const { return m_initialised; }
    CRect GetClientRect() const { return CRect(rect()); }
    CRect GetInnerRect() const;

protected:
    // The shared order of OnInitDialog without the base's extras.
    void InitDialogSteps();
    int ShowTipBoxText(const QString& text, bool modal);
    // Sends the parent WM_NOTIFY with a bare header.
    LRESULT NotifyParentCode(UINT_PTR id, UINT code);
    // Whether the window is a child (panes) or a pop-up.
    void SetChildWindow(bool child) { m_child = child; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

    CRect m_margins;
    CBitmapEx m_background;
    COLORREF m_backgroundColor;
    COLORREF m_textColor;
    int m_backgroundMode;
    BOOL m_initialised = FALSE;
    QFont m_dialogFont;
    CTipBoxDlg m_tipBox;
    CWorktable* m_pWorktable = nullptr;
    std::map<UINT, QWidget*> m_cmdUIControls;
    CToolTipCtrlEx m_toolTip;

private:
    UINT m_templateId;
    bool m_child = true;
    int m_result = 0;
    std::map<UINT, std::function<void(CCmdUI*)>> m_updateHandlers;
};

// The nearest ancestor that receives messages (0 when none).
HWND GetParentHwnd(const QWidget* widget);
// The system colours the skin falls back to.
COLORREF GetSysColorBtnFace();
COLORREF GetSysColorBtnText();

#pragma once
// Owner-drawn push button or check box painted from a strip of state cells (normal, hover, pressed,
// disabled; a second row for the checked states). Tells its parent when the left button goes down
// (WM_COMMAND code 100) and when it comes up or the press is lost (code 101), besides BN_CLICKED.

#include "platform/win/message.h"
#include "platform/win/rect.h"
#include "ui/controls/bitmap_ex.h"

#include <QtWidgets/QAbstractButton>

// Button styles (the low byte is the button type) and messages.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_OWNERDRAW = 0x000B;
constexpr DWORD BS_LEFT = 0x0100;
constexpr DWORD BS_RIGHT = 0x0200;
constexpr DWORD BS_TOP = 0x0400;
constexpr DWORD BS_BOTTOM = 0x0800;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BN_PRESSED_CODE = 100;
constexpr UINT BN_RELEASED_CODE = 101;

// Text drawing flags of the caption.
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_NOPREFIX = 0x0800;

// Qt alignment of DT_ flags.
int AlignmentFromDrawTextFlags(UINT flags);

class CBitmapButtonEx : public QAbstractButton, public MessageTarget {
public:
    explicit CBitmapButtonEx(QWidget* parent = nullptr, int id = 0, DWORD style = BS_PUSHBUTTON);
    ~CBitmapButtonEx() override;

    // Gives the button its id and style (the button type is the style's low byte).
    void SubclassButton(int id, DWORD style);
    DWORD GetStyle() const { return m_style; }

    // imageCount 3 or 4 is one row, 6 or 8 two rows; other counts change nothing and give FALSE.
    BOOL SetBitmap(int imageCount, const QString& key);
    void SizeToBitmap();
    void GetIdealSize(SIZE* size) const;

    virtual void DrawButtonBitmap(QPainter* dc, const CRect& rect);
    virtual void DrawButtonText(QPainter* dc, const CRect& rect);

    BOOL GetCheck() const { return m_checked; }
    void SetCheck(BOOL checked);
    int GetDrawState() const { return m_drawState; }
    // Alignment flags of the caption from the style.
    UINT GetTextFlags() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Options, set by the owner.
    BOOL m_holdPressed = FALSE;
    BOOL m_autoSize = FALSE;
    BOOL m_drawCaption = FALSE;
    COLORREF m_textColors[8];
    int m_stretchMode = 0; // 0 plain, 1 vertical 3-slice, 2 horizontal 3-slice, 3 nine-slice
    const QFont* m_checkedFont = nullptr;
    CRect m_textMargins = CRect(1, 1, 1, 1);

    // State (read by tests and owners).
    CBitmapEx m_strip;
    int m_buttonType = 0;
    BOOL m_leftDown = FALSE;
    BOOL m_hover = FALSE;
    BOOL m_bitmapLoaded = FALSE;
    BOOL m_checked = FALSE;
    int m_drawState = 0;
    int m_rows = 0;
    int m_columns = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;

protected:
    // A click; TRUE when handled here (the parent then gets no BN_CLICKED).
    virtual BOOL OnClicked();
    void UpdateDrawState();
    // Top-left corner in the strip of the current draw state's cell (out-of-range columns and rows
    // fall back to the first).
    QPoint CellOrigin() const;
    void SendCommand(UINT code);
    void LoseCapture();
    QSize sizeHint() const override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    DWORD m_style = BS_PUSHBUTTON;
};

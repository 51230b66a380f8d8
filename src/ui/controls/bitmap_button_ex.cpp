/*
 * Draws a button from a strip of state pictures and reports presses, releases and clicks to its
 * parent as WM_COMMAND. Mouse, focus and enable events change the flags m_hover, m_leftDown and
 * m_checked; paintEvent turns them into m_drawState, which then selects the cell, the text colour
 * and the caption offset. SetBitmap has to succeed before cells are drawn, and until then a plain
 * style frame stands in. The check state lives in m_checked, not in Qt's own checked property.
 */
#include "ui/controls/bitmap_button_ex.h"

#include "ui/base_dialog.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/font_selector.h"
#include "ui/dialog_item.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionButton>

int AlignmentFromDrawTextFlags(UINT flags) {
    int align = 0;
    // DT_LEFT and the top alignment are what remains when no other flag is set. Centre is tested
    // before right, so it wins if both are given.
    if (flags & DT_CENTER)
        align |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        align |= Qt::AlignRight;
    else
        align |= Qt::AlignLeft;
    if (flags & DT_VCENTER)
        align |= Qt::AlignVCenter;
    else if (flags & DT_BOTTOM)
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    if (!(flags & DT_SINGLELINE))
        align |= Qt::TextWordWrap;
    return align;
}

CBitmapButtonEx::CBitmapButtonEx(QWidget* parent, int id, DWORD style) : QAbstractButton(parent) {
    for (COLORREF& c : m_textColors)
        c = 0;
    // Entries 3 and 7 are the disabled states, so a disabled caption is grey unless the owner sets
    // other colours.
    m_textColors[3] = m_textColors[7] = RGB(0x80, 0x80, 0x80);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    SubclassButton(id, style);
    AttachHandle();
    // OnClicked runs before the command is sent, so a parent that asks for the check state in
    // BN_CLICKED sees the new value.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (!OnClicked())
            SendCommand(BN_CLICKED);
    });
}

CBitmapButtonEx::~CBitmapButtonEx() {
    DetachHandle();
}

void CBitmapButtonEx::SubclassButton(int id, DWORD style) {
    SetDlgCtrlID(this, id);
    m_buttonType = static_cast<int>(style & 0xFF);
    // The type is kept apart in m_buttonType because its byte is overwritten here: style 0x2003
    // gives type 3 and m_style 0x200B.
    m_style = (style & ~0xFFu) | BS_OWNERDRAW;
}

BOOL CBitmapButtonEx::SetBitmap(int imageCount, const QString& key) {
    int rows = 0;
    if (imageCount == 3 || imageCount == 4)
        rows = 1;
    else if (imageCount == 6 || imageCount == 8)
        rows = 2;
    else
        return FALSE;
    m_bitmapLoaded = FALSE;
    m_rows = m_columns = 0;
    if (m_strip.LoadFromSkin(key)) {
        m_rows = rows;
        m_columns = imageCount / rows;
        // The strip is divided evenly, so the 28 x 30 placeholder with an imageCount of 4 gives
        // cells of 7 x 30.
        m_cellWidth = m_strip.GetWidth() / m_columns;
        m_cellHeight = m_strip.GetHeight() / m_rows;
        m_bitmapLoaded = TRUE;
    }
    if (m_autoSize)
        SizeToBitmap();
    update();
    return m_bitmapLoaded;
}

void CBitmapButtonEx::SizeToBitmap() {
    // Only a direction that is not stretched takes the cell's size; mode 3 stretches both ways and
    // leaves the button as it is.
    switch (m_stretchMode) {
    case 0:
        resize(m_cellWidth, m_cellHeight);
        break;
    case 1:
        resize(m_cellWidth, height());
        break;
    case 2:
        resize(width(), m_cellHeight);
        break;
    default:
        break;
    }
}

QSize CBitmapButtonEx::sizeHint() const {
    if (m_bitmapLoaded)
        return QSize(m_cellWidth, m_cellHeight);
    return QSize(75, 23);
}

UINT CBitmapButtonEx::GetTextFlags() const {
    // A multi-line caption starts without DT_VCENTER and DT_SINGLELINE, so it wraps and begins at
    // the top unless BS_BOTTOM is set.
    UINT flags = (m_style & BS_MULTILINE) ? DT_CENTER : (DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (m_style & BS_LEFT)
        flags &= ~DT_CENTER;
    if (m_style & BS_TOP)
        flags &= ~DT_VCENTER;
    // DT_CENTER must be cleared here, or AlignmentFromDrawTextFlags would still centre the
    // caption.
    if (m_style & BS_RIGHT)
        flags = (flags & ~DT_CENTER) | DT_RIGHT;
    if (m_style & BS_BOTTOM)
        flags = (flags & ~DT_VCENTER) | DT_BOTTOM;
    return flags;
}

void CBitmapButtonEx::GetIdealSize(SIZE* size) const {
    if (size == nullptr)
        return;
    const QFont captionFont = (m_checked && m_checkedFont != nullptr) ? *m_checkedFont : font();
    const QRect cell(0, 0, std::max(0, m_cellWidth - m_textMargins.left - m_textMargins.right),
                     std::max(0, m_cellHeight - m_textMargins.top - m_textMargins.bottom));
    const QRect measured =
        QFontMetrics(captionFont)
            .boundingRect(cell, AlignmentFromDrawTextFlags(GetTextFlags()), text().left(99));
    // The result never falls below one cell. With a cell 40 wide and margins of 1 on each side, a
    // caption 60 wide gives 62, and one 20 wide gives 40.
    size->cx = std::max<LONG>(m_cellWidth, measured.width() + m_textMargins.left + m_textMargins.right);
    size->cy = std::max<LONG>(m_cellHeight, measured.height() + m_textMargins.top + m_textMargins.bottom);
}

void CBitmapButtonEx::SetCheck(BOOL checked) {
    // Sends no command, so a parent can set the state while handling one without being called
    // again.
    m_checked = checked != FALSE;
    update();
}

LRESULT CBitmapButtonEx::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case BM_SETCHECK:
        SetCheck(wParam != 0);
        return 0;
    case BM_GETCHECK:
        return m_checked;
    default:
        return 0;
    }
}

// Disabled outranks pressed, and pressed outranks hover. m_holdPressed keeps the pressed look
// while the left button stays down, even after the pointer has left and isDown() is false. Checked
// adds 4, so a hovered checked button is 1 + 4 = 5.
void CBitmapButtonEx::UpdateDrawState() {
    int state;
    if (!isEnabled())
        state = 3;
    else if (isDown() || (m_holdPressed && m_leftDown))
        state = 2;
    else
        state = m_hover ? 1 : 0;
    if (m_checked)
        state += 4;
    m_drawState = state;
}

QPoint CBitmapButtonEx::CellOrigin() const {
    // State 7 is column 3, row 1. A strip of 6 has columns 0 to 2, so it falls back to column 0 of
    // row 1; a strip of 3 has one row as well and gives the very first cell.
    int column = m_drawState % 4, row = m_drawState / 4;
    if (column >= m_columns)
        column = 0;
    if (row >= m_rows)
        row = 0;
    return QPoint(column * m_cellWidth, row * m_cellHeight);
}

void CBitmapButtonEx::DrawButtonBitmap(QPainter* dc, const CRect& rect) {
    const QPoint origin = CellOrigin();
    const RECT cell{origin.x(), origin.y(), origin.x() + m_cellWidth, origin.y() + m_cellHeight};
    switch (m_stretchMode) {
    case 0:
        // Nothing is scaled in this mode: a cell 40 wide in a button 30 wide shows its left 30
        // pixels.
        BlitBitmap(dc, m_strip, rect.left, rect.top, std::min(rect.Width(), m_cellWidth),
                   std::min(rect.Height(), m_cellHeight), cell.left, cell.top);
        break;
    case 1:
        StretchBitmap3V(dc, m_strip, rect, cell);
        break;
    case 2:
        StretchBitmap3H(dc, m_strip, rect, cell);
        break;
    default:
        StretchBitmap9(dc, m_strip, rect, cell);
        break;
    }
}

void CBitmapButtonEx::DrawButtonText(QPainter* dc, const CRect& rect) {
    CRect r = rect;
    r.DeflateRect(m_textMargins.left, m_textMargins.top, m_textMargins.right, m_textMargins.bottom);
    // States 2 and 6 are the pressed ones; the caption moves one pixel down and right with the
    // press.
    if (m_drawState == 2 || m_drawState == 6)
        r.OffsetRect(1, 1);
    // m_checkedFont is not owned and must outlive its use here, as each caption paint of a checked
    // button reads it.
    CFontSelector selector(dc, (m_checked && m_checkedFont != nullptr) ? *m_checkedFont : font());
    dc->setPen(ColorFromRef(m_textColors[m_drawState]));
    dc->drawText(r.ToQRect(), AlignmentFromDrawTextFlags(GetTextFlags()), text().left(99));
}

void CBitmapButtonEx::paintEvent(QPaintEvent*) {
    UpdateDrawState();
    QPainter painter(this);
    const CRect client(rect());
    if (m_bitmapLoaded) {
        DrawButtonBitmap(&painter, client);
    } else {
        // A plain push-button frame whose look follows the state.
        QStyleOptionButton option;
        option.initFrom(this);
        // initFrom takes its flags from the widget; these are cleared so that m_drawState alone
        // decides the look. State 4, checked and at rest, is drawn sunken.
        option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Raised);
        if (m_drawState == 1 || m_drawState == 5)
            option.state |= QStyle::State_MouseOver | QStyle::State_Raised;
        else if (m_drawState == 2 || m_drawState == 4 || m_drawState == 6)
            option.state |= QStyle::State_Sunken | QStyle::State_On;
        else
            option.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    }
    if (m_drawCaption)
        DrawButtonText(&painter, client);
}

void CBitmapButtonEx::SendCommand(UINT code) {
    SendMessage(GetParentHwnd(this), WM_COMMAND,
                MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(this)), static_cast<WORD>(code)),
                static_cast<LPARAM>(m_hWnd));
}

BOOL CBitmapButtonEx::OnClicked() {
    if (m_buttonType == static_cast<int>(BS_AUTOCHECKBOX)) {
        // Only the automatic check box toggles itself; for the other types the owner calls
        // SetCheck.
        m_checked = !m_checked;
        update();
    }
    return FALSE;
}

void CBitmapButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_leftDown = TRUE;
        SendCommand(BN_PRESSED_CODE);
    }
    QAbstractButton::mousePressEvent(event);
}

void CBitmapButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    // The base class emits clicked in here, so BN_CLICKED reaches the parent before the released
    // code. If its handler disables or hides the button, LoseCapture has already sent that code
    // and cleared m_leftDown, and the test below keeps it from going out twice.
    QAbstractButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_leftDown) {
        m_leftDown = FALSE;
        SendCommand(BN_RELEASED_CODE);
    }
    update();
}

void CBitmapButtonEx::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click counts as a click unless the style asks for double clicks.
    if (m_style & 0x4004) {
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void CBitmapButtonEx::LoseCapture() {
    // Several events can end the same press, such as disabling and then hiding; clearing
    // m_leftDown lets only the first one send the released code.
    if (!m_leftDown)
        return;
    m_leftDown = FALSE;
    setDown(false);
    SendCommand(BN_RELEASED_CODE);
    update();
}

void CBitmapButtonEx::enterEvent(QEnterEvent* event) {
    m_hover = TRUE;
    update();
    QAbstractButton::enterEvent(event);
}

void CBitmapButtonEx::leaveEvent(QEvent* event) {
    m_hover = FALSE;
    update();
    QAbstractButton::leaveEvent(event);
}

void CBitmapButtonEx::changeEvent(QEvent* event) {
    // A disabled widget gets no mouse release, so the press has to be ended here.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        LoseCapture();
    QAbstractButton::changeEvent(event);
}

void CBitmapButtonEx::hideEvent(QHideEvent* event) {
    LoseCapture();
    QAbstractButton::hideEvent(event);
}

void CBitmapButtonEx::focusOutEvent(QFocusEvent* event) {
    // A pop-up taking the mouse ends the press like a lost capture.
    if (event->reason() == Qt::PopupFocusReason)
        LoseCapture();
    QAbstractButton::focusOutEvent(event);
}

bool CBitmapButtonEx::hitButton(const QPoint& pos) const {
    // An empty mask means none is set, and then the whole rectangle takes clicks.
    return mask().isEmpty() ? rect().contains(pos) : mask().contains(pos);
}

/*
 * Shows a text in a box sized to it, through DoModal, which waits for the box to end, or
 * ShowModeless, which returns at once. Both prepare the box in OnInitDialog, so the text, font and
 * button state must be set before either call. m_modal tells OnOK and Close how to end the box,
 * and m_open tells closeEvent whether to refuse a close request.
 */
#include "ui/tip_box_dlg.h"

#include "ui/appearance_manager.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include "platform/win/message_box.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPushButton>

namespace {
// AutoSize measures and paintEvent draws with the same flags; if they differed, the text might not
// fit its box.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
}

CTipBoxDlg::CTipBoxDlg()
    : QDialog(nullptr), m_backgroundColor(GetSysColorBtnFace()), m_textColor(GetSysColorBtnText()) {
    m_okButton = new QPushButton(this);
    SetDlgCtrlID(m_okButton, 1);
    m_okButton->resize(80, 26);
    QObject::connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
}

CTipBoxDlg::~CTipBoxDlg() {
    // A modeless box destroyed while shown must not leave the main window disabled.
    ReenableDisabledWindow();
}

void CTipBoxDlg::OnInitDialog(QWidget* owner) {
    // The font comes first, since AutoSize measures with it at the end of this method.
    if (m_pFont != nullptr)
        setFont(*m_pFont);
    setWindowTitle(QStringLiteral("Orvik"));
    m_okButton->setEnabled(m_okEnabled != FALSE);
    m_okButton->setText(CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_btn_OK")));
    // A modeless box is a tool window: no task-bar entry.
    setWindowFlags(MessageBoxWindowFlags(m_modal ? Qt::Dialog : Qt::Tool));
    SetMessageBoxOwner(this, owner);
    AutoSize();
}

int CTipBoxDlg::DoModal() {
    // Set before OnInitDialog, which picks the window flags from it.
    m_modal = TRUE;
    m_open = true;
    setWindowModality(Qt::ApplicationModal);
    OnInitDialog(MessageBoxOwnerWindow());
    const int result = exec();
    m_open = false;
    m_modal = FALSE;
    return result;
}

BOOL CTipBoxDlg::ShowModeless(QWidget* parent) {
    m_disabledWindow = GetThreadMainWindow();
    // Only a window that was enabled is disabled and remembered, so one disabled by other code is
    // not enabled when this box ends.
    if (!m_modal && m_disabledWindow != nullptr && m_disabledWindow->isEnabled()) {
        m_disabledWindow->setEnabled(false);
        m_mainWindowDisabled = TRUE;
    }
    QWidget* owner =
        parent != nullptr && parent->window()->isVisible() ? parent->window() : MessageBoxOwnerWindow();
    m_open = true;
    OnInitDialog(owner);
    m_okButton->hide();
    show();
    // Paints at once instead of waiting for the event loop, which the caller may keep busy.
    repaint();
    return TRUE;
}

void CTipBoxDlg::AutoSize() {
    const QFontMetrics metrics(font());
    const QRect measured = metrics.boundingRect(QRect(0, 0, 0, 0), kTextFlags, m_text);
    m_textRect = CRect(15, 10, 15 + measured.width(), 10 + measured.height());
    const int buttonWidth = m_okButton->width(), buttonHeight = m_okButton->height();
    const int w = std::max(measured.width(), buttonWidth);
    // A text of 200 by 40 with the 80 by 26 button gives a client area 230 wide, or more if the
    // title needs it, and 96 high. The button's top is at 60, which leaves 10 pixels above and
    // below it.
    const int clientWidth = std::max(w + 30, MessageBoxTitleWidth(this));
    const int clientHeight = measured.height() + buttonHeight + 30;
    m_okButton->move((clientWidth - buttonWidth) / 2, measured.height() + 20);
    setFixedSize(clientWidth, clientHeight);
    CentreMessageBox(this);
    update();
}

void CTipBoxDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_backgroundColor));
    painter.setFont(font());
    painter.setPen(ColorFromRef(m_textColor));
    painter.drawText(m_textRect.ToQRect(), kTextFlags, m_text);
}

void CTipBoxDlg::ReenableDisabledWindow() {
    // The flag makes a repeated call harmless, for example from the destructor after OnOK.
    if (m_mainWindowDisabled && m_disabledWindow != nullptr)
        m_disabledWindow->setEnabled(true);
    m_mainWindowDisabled = FALSE;
}

void CTipBoxDlg::OnOK() {
    if (!m_modal) {
        // The main window is enabled before the box hides, because a disabled window cannot take
        // the focus.
        ReenableDisabledWindow();
        m_open = false;
        hide();
        return;
    }
    // Ends exec, so DoModal returns 1.
    done(1);
}

void CTipBoxDlg::Close() {
    if (!m_open)
        return;
    if (!m_modal) {
        ReenableDisabledWindow();
        m_open = false;
        hide();
        return;
    }
    done(0);
}

// The user closes the box only through its OK button.
void CTipBoxDlg::keyPressEvent(QKeyEvent* event) {
    // A modeless box hides its button, so Enter does nothing there.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_okButton->isEnabled() &&
        m_okButton->isVisible()) {
        OnOK();
        return;
    }
    // Other keys stop here and do not reach QDialog, which would take Escape as a rejection.
    event->accept();
}

void CTipBoxDlg::closeEvent(QCloseEvent* event) {
    if (m_open)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// QDialog calls this for Escape and for close requests, and the empty body keeps both from ending
// the box; done() does not pass through it.
void CTipBoxDlg::reject() {}

/*
 * Builds the video pane's child window. InitControls creates the one output control over the
 * dialog's whole area, and DrawBackground fills the dialog in the colour that the control's own
 * palette uses.
 */
#include "media/players/stream_player_dlg.h"

#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QPainter>

CVideoOutputCtrl::CVideoOutputCtrl(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // Sharing the dialog's colour keeps control and dialog looking alike wherever no picture is
    // drawn.
    palette.setColor(QPalette::Window, ColorFromRef(CStreamPlayerDlg::kBackgroundColor));
    setPalette(palette);
    // The picture covers the whole control; mouse and keys reach the player's overlay.
    setMouseTracking(true);
    AttachHandle();
}

CStreamPlayerDlg::CStreamPlayerDlg() : CBaseDialog(IDD, nullptr, BACKGROUND_OPAQUE) {}

CStreamPlayerDlg::~CStreamPlayerDlg() = default;

void CStreamPlayerDlg::InitControls() {
    // Qt deletes the control with its parent dialog, so m_output needs no delete.
    m_output = new CVideoOutputCtrl(this);
    SetDlgCtrlID(m_output, IDC_OUTPUT);
    m_output->setGeometry(rect());
    m_output->show();
}

void CStreamPlayerDlg::DrawBackground(QPainter* dc, const CRect& client) {
    dc->fillRect(QRect(client.left, client.top, client.Width(), client.Height()),
                 ColorFromRef(kBackgroundColor));
}

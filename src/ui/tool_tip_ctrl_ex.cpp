/*
 * Shows tool tips for registered widgets, with a text that is either stored or asked of the owner
 * each time. The object is an event filter on its tools: a tool tip event reaches eventFilter,
 * GetToolText finds the text, and QToolTip shows it. TrackActivate and TrackPosition instead show
 * a tip at a point the caller gives. Create must come before AddTool, which does nothing without
 * an owner.
 */
#include "ui/tool_tip_ctrl_ex.h"

#include "ui/dialog_item.h"

#include <QtGui/QHelpEvent>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

// GetToolText compares this by value, so any tool text equal to it makes the tip ask the owner.
const QString LPSTR_TEXTCALLBACK = QStringLiteral("\x01callback");

CToolTipCtrlEx::~CToolTipCtrlEx() {
    DestroyWindow();
}

BOOL CToolTipCtrlEx::Create(QWidget* owner) {
    DestroyWindow();
    m_owner = owner;
    m_active = TRUE;
    return owner != nullptr;
}

void CToolTipCtrlEx::DestroyWindow() {
    // The filters go first, because m_tools is the only record of which widgets carry one.
    for (auto& [tool, text] : m_tools)
        tool->removeEventFilter(this);
    m_tools.clear();
    m_tracking = nullptr;
    m_owner = nullptr;
}

void CToolTipCtrlEx::AddTool(QWidget* tool, const QString& text) {
    if (tool == nullptr || m_owner == nullptr)
        return;
    // Adding a tool again only replaces its text.
    if (m_tools.find(tool) == m_tools.end())
        tool->installEventFilter(this);
    m_tools[tool] = text;
    // Forgets a destroyed widget, so that DestroyWindow does not call into it later.
    QObject::connect(tool, &QObject::destroyed, this, [this, tool] {
        m_tools.erase(tool);
        if (m_tracking == tool)
            m_tracking = nullptr;
    });
}

void CToolTipCtrlEx::DelTool(QWidget* tool) {
    if (m_tools.erase(tool) != 0)
        tool->removeEventFilter(this);
}

QString CToolTipCtrlEx::GetToolText(QWidget* tool) const {
    const auto it = m_tools.find(tool);
    if (it == m_tools.end())
        return QString();
    if (it->second != LPSTR_TEXTCALLBACK)
        return it->second.left(kToolTipTextMax);
    // The request lives on the stack, so the owner must fill in the text before WindowProc
    // returns, as CSidePane::OnNotify does.
    NMTTDISPINFO info;
    info.hdr.hwndFrom = 0;
    info.hdr.idFrom = GetWidgetHwnd(tool);
    info.hdr.code = TTN_GETDISPINFO;
    if (auto* target = dynamic_cast<MessageTarget*>(m_owner.data()))
        target->WindowProc(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(tool)),
                           reinterpret_cast<LPARAM>(&info));
    return info.text.left(kToolTipTextMax);
}

bool CToolTipCtrlEx::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_active) {
        auto* tool = static_cast<QWidget*>(watched);
        const QString text = GetToolText(tool);
        if (!text.isEmpty())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, tool);
        else
            QToolTip::hideText();
        // Stops the event, so the widget's own tool tip does not appear as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CToolTipCtrlEx::TrackActivate(QWidget* tool, BOOL activate) {
    if (activate) {
        // Nothing is shown yet; the tip appears with the next TrackPosition.
        m_tracking = tool;
    } else {
        m_tracking = nullptr;
        QToolTip::hideText();
    }
}

void CToolTipCtrlEx::TrackPosition(const QPoint& screenPoint) {
    if (m_tracking == nullptr || !m_active)
        return;
    const QString text = GetToolText(m_tracking);
    if (!text.isEmpty())
        QToolTip::showText(screenPoint + QPoint(12, 16), text, m_tracking);
}

#pragma once
// Tool tip of a skinned dialog or control. Tools are child widgets; a tool's text is fixed or asked
// from the owner when the tip is about to show (TTN_GETDISPINFO through WM_NOTIFY), and at most 79
// characters are shown. A tracking tip follows a position given by its owner (the slider's value).

#include "platform/win/message.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <map>

class QWidget;

constexpr UINT TTN_GETDISPINFO = static_cast<UINT>(-530);
constexpr int kToolTipTextMax = 79;

// TTN_GETDISPINFO record: the header names the tool (idFrom = the tool's window handle) and the
// receiver fills the text.
struct NMTTDISPINFO {
    NMHDR hdr;
    QString text;
};

// The text of a tool that is asked for when the tip shows.
extern const QString LPSTR_TEXTCALLBACK;

class CToolTipCtrlEx : public QObject {
public:
    CToolTipCtrlEx() = default;
    ~CToolTipCtrlEx() override;

    // (Re)creates the tip for an owner; the owner receives TTN_GETDISPINFO.
    BOOL Create(QWidget* owner);
    void DestroyWindow();
    bool IsCreated() const { return m_owner != nullptr; }
    QWidget* GetOwner() const { return m_owner; }

    void AddTool(QWidget* tool, const QString& text = LPSTR_TEXTCALLBACK);
    void DelTool(QWidget* tool);
    void Activate(BOOL active) { m_active = active; }
    void SetInitialDelay(int milliseconds) { m_initialDelay = milliseconds; }
    int GetInitialDelay() const { return m_initialDelay; }

    // The text the tip would show for a tool now (asks the owner for callback texts).
    QString GetToolText(QWidget* tool) const;

    // Tracking: shows the tool's text at a screen position until deactivated.
    void TrackActivate(QWidget* tool, BOOL activate);
    void TrackPosition(const QPoint& screenPoint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_owner;
    std::map<QWidget*, QString> m_tools;
    BOOL m_active = TRUE;
    int m_initialDelay = 0;
    QWidget* m_tracking = nullptr;
};

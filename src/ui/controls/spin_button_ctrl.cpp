/*
 * Stacks two self-drawn arrow buttons whose clicks become steps of +1 and -1 on the buddy's
 * number. The current number is read from the edit's text at each step, so whatever the user typed
 * is the starting point. The buddy is not owned and must outlive its use here.
 */
#include "ui/controls/spin_button_ctrl.h"

#include "ui/dialog_item.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// One half of the spin: a flat button with its arrow drawn to fit whatever height it gets (a style's
// own arrow vanishes in a half of an edit's height).
class CSpinArrowButton : public QAbstractButton {
public:
    CSpinArrowButton(QWidget* parent, bool up) : QAbstractButton(parent), m_up(up) {
        setFocusPolicy(Qt::NoFocus);
        // Ignoring the height hint lets the layout squeeze both halves into a low edit.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    }
    QSize sizeHint() const override { return {16, 11}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& pal = palette();
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
        const QRect box = rect().adjusted(0, 0, -1, -1);
        painter.fillRect(rect(), pal.color(group, isDown() ? QPalette::Mid : QPalette::Button));
        painter.setPen(pal.color(group, QPalette::Mid));
        painter.drawRect(box);
        // The widest arrow that leaves a pixel or two around it, never less than three pixels wide.
        const double w = std::max(3.0, std::min(box.width() - 4.0, 2.0 * (box.height() - 3.0)));
        const double h = w / 2.0;
        const QPointF c = QRectF(box).center();
        const double tip = m_up ? c.y() - h / 2 : c.y() + h / 2;
        const double base = m_up ? c.y() + h / 2 : c.y() - h / 2;
        const QPolygonF arrow{QPointF(c.x() - w / 2, base), QPointF(c.x() + w / 2, base), QPointF(c.x(), tip)};
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pal.color(group, QPalette::ButtonText));
        painter.drawPolygon(arrow);
    }

private:
    bool m_up;
};

} // namespace

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent, int id)
    : QWidget(parent), m_up(new CSpinArrowButton(this, true)), m_down(new CSpinArrowButton(this, false)) {
    SetDlgCtrlID(this, id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    QObject::connect(m_up, &QAbstractButton::clicked, this, [this] { Step(1); });
    QObject::connect(m_down, &QAbstractButton::clicked, this, [this] { Step(-1); });
}

// The bounds are stored as given, even reversed, and the buddy's text is not touched until the
// next step.
void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

void CSpinButtonCtrl::Step(int delta) {
    if (!m_buddy)
        return;
    bool ok = false;
    const long long current = m_buddy->text().trimmed().toLongLong(&ok);
    // Step sorts the bounds itself, so a range of 100 to 0 works like 0 to 100 and up still adds.
    const int lo = std::min(m_lower, m_upper);
    const int hi = std::max(m_lower, m_upper);
    // With range 0 to 100, a text of 250 stepped down gives 249 and is clamped to 100, while "abc"
    // gives 0. The sum is a long long, so stepping up from the largest int does not wrap before
    // the clamp.
    const long long next = ok ? std::clamp<long long>(current + delta, lo, hi) : lo;
    m_buddy->setText(QString::number(next));
}

#include "ui/controls/spin_button_ctrl.h"

#include "ui/dialog_item.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent, int id)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    SetDlgCtrlID(this, id);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    QObject::connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    QObject::connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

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
    const int lo = std::min(m_lower, m_upper);
    const int hi = std::max(m_lower, m_upper);
    const long long next = ok ? std::clamp<long long>(current + delta, lo, hi) : lo;
    m_buddy->setText(QString::number(next));
}

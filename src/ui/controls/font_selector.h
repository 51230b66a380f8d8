#pragma once
// Selects a font into a painter for a scope and the previous one back when it ends.

#include <QtGui/QFont>
#include <QtGui/QPainter>

class CFontSelector {
public:
    CFontSelector(QPainter* dc, const QFont& font) : m_dc(dc), m_previous(dc->font()) { dc->setFont(font); }
    ~CFontSelector() { m_dc->setFont(m_previous); }
    CFontSelector(const CFontSelector&) = delete;
    CFontSelector& operator=(const CFontSelector&) = delete;

private:
    QPainter* m_dc;
    QFont m_previous;
};

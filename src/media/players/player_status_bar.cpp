/*
 * Paints a one-line status strip: one text at the left, one at the right, and a row of state icons
 * packed against the right edge. Every paint asks the callbacks set by SetProviders for the state
 * bits and both texts, so a changed value shows only once a repaint happens, which Invalidate
 * requests. OnPaint places the icons first, because the width they leave over is what LayoutTexts
 * divides between the two texts.
 */
#include "media/players/player_status_bar.h"

#include "app/player_skin.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

CPlayerStatusBar::CPlayerStatusBar(QWidget* parent) : QWidget(parent) {
    SetDlgCtrlID(this, kControlId);
    // The bar paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CPlayerStatusBar::SetProviders(TextProvider text, StateBitsProvider stateBits, void* user) {
    m_textProvider = text;
    m_stateBitsProvider = stateBits;
    m_user = user;
    // The next paint rebuilds the icon list, whatever bits the new provider returns.
    m_bitsKnown = false;
    Invalidate();
}

void CPlayerStatusBar::Invalidate(int dirty) {
    m_dirty |= dirty;
    update();
}

// Bit numbers become icon indexes in ascending order: bits 0b101 give 0, 2 and a count of 2. When
// more than kMaxIcons bits are set, the highest ones are dropped. Unused slots hold -1.
int CPlayerStatusBar::BuildIconList(unsigned bits, std::array<int, kMaxIcons>& icons) {
    icons.fill(-1);
    int count = 0;
    for (int bit = 0; bit < CPlayerSkin::kStatusIconCount && count < kMaxIcons; ++bit) {
        if (bits & (1u << bit))
            icons[size_t(count++)] = bit;
    }
    return count;
}

// Fills places from the right so that the last icon sits at the edge, and returns the right limit
// for the texts. For a bar 200 by 20 with two 16 by 16 icons, the margin is 2, the icons span 182
// to 198 and 165 to 181, and the result is 163.
int CPlayerStatusBar::LayoutIcons(const CRect& bar, int count, int iconWidth, int iconHeight,
                                  std::array<CRect, kMaxIcons>& places) {
    if (count <= 0)
        return bar.right;
    const int margin = (bar.Height() - iconHeight) / 2;
    const int top = bar.top + margin;
    int right = bar.right - margin;
    for (int i = count - 1; i >= 0; --i) {
        places[size_t(i)] = CRect(right - iconWidth, top, right, top + iconHeight);
        right -= iconWidth + 1;
    }
    return places[0].left - 2;
}

CPlayerStatusBar::TextPlaces CPlayerStatusBar::LayoutTexts(const QFont& font, const QRect& area,
                                                           const QString& left, const QString& right) {
    TextPlaces places;
    const QRect inner = area.adjusted(kTextPadding, 0, -kTextPadding, 0);
    if (inner.width() <= 0)
        return places;
    // Whole pixels, rounded up: a text is cut only when it does not fit.
    const QFontMetricsF metrics(font);
    const auto widthOf = [&](const QString& text) {
        return text.isEmpty() ? 0 : int(std::ceil(metrics.horizontalAdvance(text)));
    };
    const int leftWidth = widthOf(left);
    const int rightWidth = widthOf(right);
    // The gap is reserved only when both texts are present, so a lone text can use the whole inner
    // width.
    const int gap = leftWidth > 0 && rightWidth > 0 ? kTextPadding : 0;
    const int room = std::max(inner.width() - gap, 0);
    int leftRoom = leftWidth;
    int rightRoom = rightWidth;
    if (leftWidth + rightWidth > room) {
        // The right text keeps its full width unless that would push the left below half the room.
        // With room 100, widths 80 and 30 become 70 and 30, while 80 and 90 become 50 and 50.
        leftRoom = std::min(leftWidth, std::max(room - rightWidth, room / 2));
        rightRoom = room - leftRoom;
    }
    const auto cut = [&](const QString& text, int width) {
        if (widthOf(text) <= width)
            return text;
        const QString elided = metrics.elidedText(text, Qt::ElideRight, width);
        // Not even the ellipsis fits.
        return widthOf(elided) <= width ? elided : QString();
    };
    places.left = cut(left, leftRoom);
    places.right = cut(right, rightRoom);
    places.leftRect = QRect(inner.left(), inner.top(), leftRoom, inner.height());
    // QRect::right() is the last pixel inside, hence the + 1 before subtracting the width.
    places.rightRect = QRect(inner.right() + 1 - rightRoom, inner.top(), rightRoom, inner.height());
    return places;
}

QString CPlayerStatusBar::AskText(int part) const {
    QString text;
    if (m_textProvider != nullptr)
        m_textProvider(part, text, m_user);
    // Without a provider the text stays empty and takes no width.
    return text.left(kTextLength);
}

void CPlayerStatusBar::OnPaint(QPainter* dc) {
    const CPlayerSkin& skin = CPlayerSkin::GetInstance();
    const CRect bar(rect());
    const unsigned bits = m_stateBitsProvider != nullptr ? m_stateBitsProvider(m_user) : 0;
    // The first paint has no earlier bits to compare with, so the flag forces a build even when
    // the bits are 0.
    if (!m_bitsKnown || bits != m_lastBits) {
        m_lastBits = bits;
        m_bitsKnown = true;
        m_iconCount = BuildIconList(bits, m_icons);
    }

    dc->fillRect(bar.ToQRect(), ColorFromRef(skin.m_statusBarBackground));
    CRect textArea = bar;
    const int iconWidth = skin.GetStatusIconWidth();
    if (m_iconCount > 0 && iconWidth > 0) {
        std::array<CRect, kMaxIcons> places;
        const int iconHeight = skin.m_statusIcons.GetHeight();
        textArea.right = LayoutIcons(bar, m_iconCount, iconWidth, iconHeight, places);
        for (int i = 0; i < m_iconCount; ++i) {
            BlitBitmap(dc, skin.m_statusIcons, places[size_t(i)].left, places[size_t(i)].top, iconWidth,
                       iconHeight, m_icons[size_t(i)] * iconWidth, 0, TRUE);
        }
    }

    dc->setFont(skin.m_statusBarFont);
    dc->setPen(ColorFromRef(skin.m_statusBarText));
    const TextPlaces texts = LayoutTexts(dc->font(), textArea.ToQRect(), AskText(0), AskText(1));
    dc->drawText(texts.leftRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texts.left);
    dc->drawText(texts.rightRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, texts.right);
    m_dirty = kDirtyText | kDirtyIcons;
}

void CPlayerStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnPaint(&painter);
}

#pragma once
// The status line under a video pane: a text on the left, a text on the right and up to four state
// icons at the right end. The texts and the state bits come from providers the owner installs, so
// the bar asks for them only when it paints.

#include "platform/win/rect.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <array>

class CPlayerStatusBar : public QWidget {
public:
    // Fills text with the left part (0) or the right part (1); at most kTextLength characters
    // are shown.
    using TextProvider = void (*)(int part, QString& text, void* user);
    // The state bits whose set bits 0 to 7 pick icons from the skin's strip.
    using StateBitsProvider = unsigned (*)(void* user);

    static constexpr int kControlId = 1014;
    static constexpr int kTextLength = 48;
    static constexpr int kMaxIcons = 4;
    // Room kept free at each end of the text area, and between the two texts, so that a text
    // never meets the neighbouring pane's or the other text.
    static constexpr int kTextPadding = 4;
    enum : int { kDirtyText = 1, kDirtyIcons = 2 };

    explicit CPlayerStatusBar(QWidget* parent = nullptr);

    void SetProviders(TextProvider text, StateBitsProvider stateBits, void* user);
    // Marks parts as changed and repaints.
    void Invalidate(int dirty = kDirtyText | kDirtyIcons);

    // The icon indices of the set bits 0 to 7, lowest first, at most four; -1 fills the rest.
    // Returns their count.
    static int BuildIconList(unsigned bits, std::array<int, kMaxIcons>& icons);
    // Where each icon goes in a bar of that size, for icons of that size; the left edge of the icon
    // area (the text ends there) is returned.
    static int LayoutIcons(const CRect& bar, int count, int iconWidth, int iconHeight,
                           std::array<CRect, kMaxIcons>& places);

    // Where the two texts go in the text area, each cut short with an ellipsis when both do not fit:
    // the right part (the play state and time) keeps its width while the left keeps at least half
    // of the area; a part cut to nothing is emptied. The rectangles lie inside the area, apart.
    struct TextPlaces {
        QString left, right;
        QRect leftRect, rightRect;
    };
    static TextPlaces LayoutTexts(const QFont& font, const QRect& area, const QString& left,
                                  const QString& right);

    int GetIconCount() const { return m_iconCount; }
    const std::array<int, kMaxIcons>& GetIcons() const { return m_icons; }
    int GetDirty() const { return m_dirty; }

    void OnPaint(QPainter* dc);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString AskText(int part) const;

    int m_dirty = kDirtyText | kDirtyIcons;
    TextProvider m_textProvider = nullptr;
    StateBitsProvider m_stateBitsProvider = nullptr;
    void* m_user = nullptr;
    std::array<int, kMaxIcons> m_icons = {-1, -1, -1, -1};
    int m_iconCount = 0;
    unsigned m_lastBits = 0;
    bool m_bitsKnown = false;
};

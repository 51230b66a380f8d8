#include "media/players/player_status_bar.h"

#include "app/player_skin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

TEST(PlayerStatusBarTest, IconListTakesTheLowestFourSetBits) {
    struct Case {
        unsigned bits;
        std::array<int, 4> icons;
        int count;
    } const cases[] = {
        {0u, {-1, -1, -1, -1}, 0},
        {0x01u, {0, -1, -1, -1}, 1},
        {0x23u, {0, 1, 5, -1}, 3},
        {0xFFu, {0, 1, 2, 3}, 4},
        {0xF0u, {4, 5, 6, 7}, 4},
        // Bits above the strip's eight icons have no icon.
        {0x300u, {-1, -1, -1, -1}, 0},
        {0x180u, {7, -1, -1, -1}, 1},
    };
    for (const Case& c : cases) {
        std::array<int, 4> icons;
        EXPECT_EQ(CPlayerStatusBar::BuildIconList(c.bits, icons), c.count) << std::hex << c.bits;
        EXPECT_EQ(icons, c.icons) << std::hex << c.bits;
    }
}

TEST(PlayerStatusBarTest, IconsSitAtTheRightEndOnePixelApart) {
    std::array<CRect, 4> places;
    // A 20-pixel bar and 14-pixel icons: 3 pixels above and below, the last icon 3 from the edge.
    const int textEnd = CPlayerStatusBar::LayoutIcons(CRect(0, 0, 200, 20), 3, 14, 14, places);
    EXPECT_EQ(places[2], CRect(183, 3, 197, 17));
    EXPECT_EQ(places[1], CRect(168, 3, 182, 17));
    EXPECT_EQ(places[0], CRect(153, 3, 167, 17));
    EXPECT_EQ(textEnd, 151);
    EXPECT_EQ(CPlayerStatusBar::LayoutIcons(CRect(0, 0, 200, 20), 0, 14, 14, places), 200);
}

// Paints a bar with a strip of eight plain colours and checks what ends up where.
class PlayerStatusBarPaintTest : public ::testing::Test {
protected:
    static QRgb IconColor(int i) { return QColor::fromHsv(i * 40, 255, 255).rgb(); }

    void SetUp() override {
        CPlayerSkin& skin = CPlayerSkin::GetInstance();
        QImage strip(8 * 10, 10, QImage::Format_RGB32);
        QPainter p(&strip);
        for (int i = 0; i < 8; ++i)
            p.fillRect(i * 10, 0, 10, 10, IconColor(i));
        p.end();
        skin.m_statusIcons.Attach(strip);
        skin.m_statusBarBackground = RGB(10, 20, 30);
        skin.m_statusBarText = RGB(250, 250, 250);
        skin.m_statusBarFont = QFont(QStringLiteral("DejaVu Sans"), 9);
    }
    void TearDown() override { CPlayerSkin::GetInstance().m_statusIcons.DeleteObject(); }

    QImage Paint(CPlayerStatusBar& bar) {
        QImage image(bar.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        bar.OnPaint(&painter);
        return image;
    }

    // Whether any pixel of the column range has the text colour's brightness.
    static bool HasTextPixels(const QImage& image, int fromX, int toX) {
        for (int x = fromX; x < toX; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) > 150)
                    return true;
        return false;
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
};

struct Texts {
    QString left;
    QString right;
    unsigned bits = 0;
};

void ProvideText(int part, QString& text, void* user) {
    const Texts* texts = static_cast<const Texts*>(user);
    text = part == 0 ? texts->left : texts->right;
}

unsigned ProvideBits(void* user) {
    return static_cast<const Texts*>(user)->bits;
}

TEST_F(PlayerStatusBarPaintTest, TextsLeftAndRightAndTheIconsOfTheStateBits) {
    Texts texts{QStringLiteral("Gate"), QStringLiteral("25F/4.00 Mbps"), 0x03};
    CPlayerStatusBar bar;
    bar.resize(300, 20);
    bar.SetProviders(ProvideText, ProvideBits, &texts);

    QImage image = Paint(bar);
    ASSERT_EQ(bar.GetIconCount(), 2);
    // Recording (0) and listening (1): the two icons end 5 pixels before the right edge.
    EXPECT_EQ(image.pixel(300 - 5 - 5, 10), IconColor(1));
    EXPECT_EQ(image.pixel(300 - 5 - 10 - 1 - 5, 10), IconColor(0));
    EXPECT_EQ(image.pixel(150, 1), qRgb(10, 20, 30));
    EXPECT_TRUE(HasTextPixels(image, 0, 60));
    EXPECT_TRUE(HasTextPixels(image, 180, 300 - 5 - 21 - 2));
    EXPECT_FALSE(HasTextPixels(image, 120, 160));

    // The bits change: the icons follow at the next paint; an empty right part leaves that side bare.
    texts.bits = 0x04;
    texts.right.clear();
    image = Paint(bar);
    ASSERT_EQ(bar.GetIconCount(), 1);
    EXPECT_EQ(image.pixel(300 - 5 - 5, 10), IconColor(2));
    EXPECT_FALSE(HasTextPixels(image, 180, 300 - 5 - 10 - 2));
}

// The two texts share the area left of the icons: inside it, kept off its ends and apart from each
// other, cut short with an ellipsis when both do not fit (the play state and time first, the
// channel's name keeping at least half).
TEST_F(PlayerStatusBarPaintTest, TextsStayInsideTheirAreaApartAndCutShortWhenNeeded) {
    const QFont& font = CPlayerSkin::GetInstance().m_statusBarFont;
    const QFontMetricsF metrics(font);
    const QString name = QStringLiteral("Front entrance camera 12 by the north gate");
    const QString time = QStringLiteral("Playing 00:00:03 / 01:00:16");
    const int pad = CPlayerStatusBar::kTextPadding;
    const int nameWidth = int(std::ceil(metrics.horizontalAdvance(name)));
    const int timeWidth = int(std::ceil(metrics.horizontalAdvance(time)));
    struct Case {
        int width;
        QString left, right;
        bool leftWhole, rightWhole;
    } const cases[] = {
        {nameWidth + timeWidth + 3 * pad, name, time, true, true},
        // The time whole, the name cut (it keeps more than half).
        {2 * timeWidth + 3 * pad + 10, name, time, false, true},
        // Not room for the time either: both cut, the name keeping half.
        {timeWidth, name, time, false, false},
        {90, QStringLiteral("4"), QString(), true, true},
        {90, QString(), time, true, false},
        // Narrower than the ellipsis: nothing.
        {2 * pad + 3, name, time, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QRect area(7, 0, c.width, 20);
        const CPlayerStatusBar::TextPlaces places = CPlayerStatusBar::LayoutTexts(font, area, c.left, c.right);
        const QRect inner = area.adjusted(pad, 0, -pad, 0);
        EXPECT_EQ(places.left == c.left, c.leftWhole) << places.left.toStdString();
        EXPECT_EQ(places.right == c.right, c.rightWhole) << places.right.toStdString();
        for (const auto& [text, place] : {std::pair{places.left, places.leftRect}, {places.right, places.rightRect}}) {
            if (text.isEmpty())
                continue;
            EXPECT_TRUE(inner.contains(place)) << place.x() << " " << place.width();
            EXPECT_LE(metrics.horizontalAdvance(text), place.width()) << text.toStdString();
            EXPECT_TRUE(text == c.left || text == c.right || text.endsWith(QChar(0x2026))) << text.toStdString();
        }
        if (!places.left.isEmpty() && !places.right.isEmpty()) {
            EXPECT_GE(places.rightRect.left() - places.leftRect.right() - 1, pad);
            if (!c.rightWhole)
                EXPECT_GE(places.leftRect.width(), (inner.width() - pad) / 2);
        }
    }
}

// Panes side by side, as the grid places them: one pane's time and the next pane's number each
// stay off their bar's ends, so they never read as one line.
TEST_F(PlayerStatusBarPaintTest, APanesTextsKeepOffItsEnds) {
    Texts playing{QStringLiteral("Camera 3"), QStringLiteral("Playing 00:00:03 / 01:00:16"), 0};
    Texts idle{QStringLiteral("4"), QString(), 0};
    for (const int width : {400, 160, 90}) {
        SCOPED_TRACE(width);
        CPlayerStatusBar bar;
        bar.resize(width, 20);
        bar.SetProviders(ProvideText, ProvideBits, &playing);
        const QImage image = Paint(bar);
        const int pad = CPlayerStatusBar::kTextPadding;
        EXPECT_FALSE(HasTextPixels(image, 0, pad - 1));
        EXPECT_FALSE(HasTextPixels(image, width - pad + 1, width));
        EXPECT_TRUE(HasTextPixels(image, 0, width / 2));
        EXPECT_TRUE(HasTextPixels(image, width / 2, width));

        bar.SetProviders(ProvideText, ProvideBits, &idle);
        const QImage number = Paint(bar);
        EXPECT_FALSE(HasTextPixels(number, 0, pad - 1));
        EXPECT_TRUE(HasTextPixels(number, pad - 1, pad + 12));
    }
}

TEST_F(PlayerStatusBarPaintTest, WithoutProvidersOnlyTheBackground) {
    CPlayerStatusBar bar;
    bar.resize(120, 20);
    const QImage image = Paint(bar);
    EXPECT_EQ(bar.GetIconCount(), 0);
    for (int x = 0; x < 120; x += 7)
        EXPECT_EQ(image.pixel(x, 10), qRgb(10, 20, 30)) << x;
}

} // namespace

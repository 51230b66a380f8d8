#include "media/players/player_status_bar.h"

#include "app/player_skin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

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

TEST_F(PlayerStatusBarPaintTest, WithoutProvidersOnlyTheBackground) {
    CPlayerStatusBar bar;
    bar.resize(120, 20);
    const QImage image = Paint(bar);
    EXPECT_EQ(bar.GetIconCount(), 0);
    for (int x = 0; x < 120; x += 7)
        EXPECT_EQ(image.pixel(x, 10), qRgb(10, 20, 30)) << x;
}

} // namespace

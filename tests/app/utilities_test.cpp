/*
 * Tests free helper functions for size texts, bitmap regions, rectangles, directories, host
 * lookup, colours, combo boxes and times. Inputs sit where a result changes, such as 1023 and 1024
 * bytes. In the directory test order counts, because later steps reuse the folders and the
 * blocking file that earlier ones made.
 */
#include "app/utilities.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/wnd_binder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cerrno>

namespace {

TEST(UtilitiesTest, FormatSizeTextTable) {
    // Decimals shrink as the number grows: 1.00, 10.0, 100. The value is cut, not rounded: 1048575
    // bytes is 1023.999 KB and shows as "1023 KB". Below 1024 the byte unit is used, or the suffix
    // alone when that is null, as in "500 Bps".
    struct Case {
        std::int64_t bytes;
        const char* byteUnit;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {0, "Bytes", "B", "0 Bytes"},
        {1023, "Bytes", "B", "1023 Bytes"},
        {1024, "Bytes", "B", "1.00 KB"},
        {10240, "Bytes", "B", "10.0 KB"},
        {102400, "Bytes", "B", "100 KB"},
        {1048575, "Bytes", "B", "1023 KB"},
        {1048576, "Bytes", "B", "1.00 MB"},
        {5LL * 1024 * 1024 * 1024, "Bytes", "B", "5.00 GB"},
        {200LL * 1024 * 1024 * 1024, "Bytes", "B", "200 GB"},
        {-5, "Bytes", "B", "-5 Bytes"},
        {500, nullptr, "Bps", "500 Bps"},
        {2048, nullptr, "bps", "2.00 Kbps"},
    };
    for (const Case& c : cases) {
        QString out;
        int n = FormatSizeText(c.bytes, c.byteUnit, c.suffix, 64, out);
        EXPECT_EQ(out, QString::fromUtf8(c.expected)) << c.bytes;
        EXPECT_EQ(n, out.size());
    }
    QString cut;
    // A limit of 5 leaves 4 characters of "1.00 MB", as if one place were kept for a terminating
    // zero. The return value is the length after cutting.
    EXPECT_EQ(FormatSizeText(1048576, "Bytes", "B", 5, cut), 4);
    EXPECT_EQ(cut, QStringLiteral("1.00"));
}

TEST(UtilitiesTest, RegionIncludesEveryNonMagentaPixelUpToTheRightEdge) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0x00, 0xFF));
    image.setPixel(0, 0, qRgb(1, 2, 3));
    // No magenta pixel follows to end this run, so it must be closed at the end of the row.
    image.setPixel(3, 0, qRgb(1, 2, 3)); // right-most column
    // One step from magenta in blue, yet still in the region: the comparison is exact.
    image.setPixel(1, 1, qRgb(0xFF, 0x00, 0xFE));
    image.setPixel(2, 1, qRgb(0, 0, 0));
    QRegion region = CreateRegionFromBitmap(image);
    EXPECT_TRUE(region.contains(QPoint(0, 0)));
    EXPECT_FALSE(region.contains(QPoint(1, 0)));
    EXPECT_TRUE(region.contains(QPoint(3, 0)));
    EXPECT_TRUE(region.contains(QPoint(1, 1)));
    EXPECT_TRUE(region.contains(QPoint(2, 1)));
    EXPECT_FALSE(region.contains(QPoint(3, 1)));
    EXPECT_TRUE(CreateRegionFromBitmap(QImage()).isEmpty());
}

TEST(UtilitiesTest, MapRectProportionalScalesAndRounds) {
    RECT out{};
    // The target is twice the source in both directions, so 10, 10, 60, 35 becomes 20, 20, 120,
    // 70.
    MapRectProportional(RECT{10, 10, 60, 35}, RECT{0, 0, 100, 50}, RECT{0, 0, 200, 100}, out);
    EXPECT_EQ(CRect(out), CRect(20, 20, 120, 70));
    // 1/3 rounds down to 100 and 2/3 up to 101; cutting both would leave an empty rectangle.
    MapRectProportional(RECT{1, 1, 2, 2}, RECT{0, 0, 3, 3}, RECT{100, 100, 101, 101}, out);
    EXPECT_EQ(CRect(out), CRect(100, 100, 101, 101));
}

TEST(UtilitiesTest, CreateAndDeleteDirectories) {
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("one/two/three/"));
    EXPECT_TRUE(CreateDirectoryRecursive(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(CreateDirectoryRecursive(nested)); // again: already there
    EXPECT_TRUE(CreateDirectoryRecursive(QStringLiteral("/")));
    EXPECT_FALSE(CreateDirectoryRecursive(QString()));
    EXPECT_FALSE(CreateDirectoryRecursive(QStringLiteral("relative")));

    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CreateDirectoryRecursive(dir.filePath(QStringLiteral("file/sub"))));

    // What a call made, outermost first, for an owner that removes it again; why one failed, and
    // which folder could not be made: the one in the way, not the one asked for.
    QStringList made;
    // The folder "one" already exists, so it is not listed and a later cleanup leaves it alone.
    EXPECT_TRUE(CreateDirectoryRecursive(dir.filePath(QStringLiteral("one/new/newer")), &made));
    EXPECT_EQ(made, (QStringList{dir.filePath(QStringLiteral("one/new")),
                                 dir.filePath(QStringLiteral("one/new/newer"))}));
    QFile inside(dir.filePath(QStringLiteral("one/new/file")));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    // The inner folder has to go first, since a folder that still holds another cannot be removed.
    RemoveMadeDirectories(made); // the one that holds a file stays
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("one/new/newer"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("one/new/file"))));
    made.clear();
    // Cleared here and read right after the call, so that EEXIST can only come from that call.
    errno = 0;
    QString failed;
    EXPECT_FALSE(CreateDirectoryRecursive(dir.filePath(QStringLiteral("file/sub/deeper")), &made, &failed));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(failed, dir.filePath(QStringLiteral("file")));

    // A link inside the tree goes, its target stays.
    QTemporaryDir outside;
    QFile keep(outside.filePath(QStringLiteral("keep")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // Following this link while deleting "one" would also remove the file outside the tree.
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("one/link"))));
    EXPECT_FALSE(DeleteDirectoryTree(dir.filePath(QStringLiteral("file"))));
    EXPECT_TRUE(DeleteDirectoryTree(dir.filePath(QStringLiteral("one"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("one"))));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep"))));
}

TEST(UtilitiesTest, ResolveHostIPv4GivesNetworkOrder) {
    EXPECT_EQ(ResolveHostIPv4(QStringLiteral("127.0.0.1")), htonl(0x7F000001));
    // Four different bytes, so any wrong order shows.
    EXPECT_EQ(ResolveHostIPv4(QStringLiteral("127.1.2.3")), htonl(0x7F010203));
    EXPECT_EQ(ResolveHostIPv4(QString()), 0u);
}

TEST(UtilitiesTest, BlendColorEnds) {
    const COLORREF from = RGB(10, 20, 30), to = RGB(200, 100, 0);
    EXPECT_EQ(BlendColor(0, from, to), from);
    EXPECT_EQ(BlendColor(255, from, to), to);
    // 255 * 128 / 255 is exactly 128. Dividing by 256 instead would give 127 here and miss the end
    // colour at 255.
    EXPECT_EQ(BlendColor(128, RGB(0, 0, 0), RGB(255, 255, 255)), RGB(128, 128, 128));
}

TEST(UtilitiesTest, SelectComboItemByData) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    // Qt needs the application object before any widget, and argc and argv must outlive it. The
    // combo box, declared later, is destroyed first.
    QApplication app(argc, argv);
    QComboBox combo;
    combo.addItem(QStringLiteral("a"), 5);
    combo.addItem(QStringLiteral("b"), 9);
    combo.addItem(QStringLiteral("c"), 9);
    combo.setCurrentIndex(0);
    SelectComboItemByData(combo, 9);
    // Two items hold 9 and the first one wins; a value that no item holds, like 42, leaves the
    // selection alone.
    EXPECT_EQ(combo.currentIndex(), 1);
    SelectComboItemByData(combo, 42);
    EXPECT_EQ(combo.currentIndex(), 1);
}

TEST(UtilitiesTest, LocalDateTimeToSeconds) {
    COleDateTime t(2024, 1, 15, 12, 0, 0);
    std::int64_t seconds = OleDateTimeToTime64AutoDst(t);
    // Converting there and back keeps the test independent of the machine's time zone. 30 February
    // is no date, which gives -1.
    EXPECT_EQ(COleDateTime(static_cast<std::time_t>(seconds)), t);
    EXPECT_EQ(OleDateTimeToTime64AutoDst(COleDateTime(2024, 2, 30, 0, 0, 0)), -1);
}

} // namespace

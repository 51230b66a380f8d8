// Every text key, skin key and bitmap name the code uses must resolve in the shipped Language.so
// and Skin.so, in every language.
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_ex.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace {

// Qt allows one application object per process, so an existing one is reused. Each test that needs
// it can therefore call this first, whichever tests run and in whatever order.
QApplication* EnsureApp() {
    // QApplication keeps a reference to argc and goes on using argv, so all three must outlive
    // this call; as plain locals they would dangle.
    static int argc = 1;
    static char name[] = "resources_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv); // never destroyed: static objects outlive it
    return qApp;
}

// Source files of the program and its tools.
QStringList SourceFiles() {
    QStringList files;
    for (const char* area : {"src", "tools"}) {
        // The walk includes subfolders but starts only at src and tools, so keys that appear just
        // in the tests are not demanded of the resources.
        QDirIterator it(QStringLiteral(TESSARON_SOURCE_DIR "/") + area, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

// Captures of a pattern over every source file: key -> first file that uses it.
QMap<QString, QString> Scan(const QRegularExpression& pattern, int group = 1) {
    // A QMap keeps its keys sorted, so failures are reported in key order whatever order the
    // directory walk takes.
    QMap<QString, QString> found;
    for (const QString& path : SourceFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto it = pattern.globalMatch(text);
        while (it.hasNext()) {
            const QString key = it.next().captured(group);
            // The path is stored relative to the source root: with root "/a/b" (4 characters),
            // mid(5) turns "/a/b/src/x.cpp" into "src/x.cpp". The + 1 skips the slash.
            if (!found.contains(key))
                found.insert(key, path.mid(QStringLiteral(TESSARON_SOURCE_DIR).size() + 1));
        }
    }
    return found;
}

TEST(ResourceKeys, EveryTextKeyHasATextInEveryLanguage) {
    EnsureApp();
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QStringLiteral("Language.so"));
    manager.ApplyLanguage();
    ASSERT_GE(manager.GetLanguageCount(), 2);
    // The quotes are in the pattern but outside the group, so only whole literals count and the
    // key comes back bare. A key put together at run time from pieces is not found.
    const QMap<QString, QString> keys = Scan(QRegularExpression(QStringLiteral("\"(ID_[Ss]tring_\\w+)\"")));
    // A floor on the number of keys: if the scan found few or no files, the loop below would pass
    // without checking much.
    ASSERT_GT(keys.size(), 250);
    for (int language = 0; language < manager.GetLanguageCount(); ++language) {
        // A false return from SetLanguage is accepted as long as the wanted language is the
        // current one.
        ASSERT_TRUE(manager.SetLanguage(language) || manager.GetCurrentLanguage() == language);
        for (auto it = keys.begin(); it != keys.end(); ++it)
            EXPECT_TRUE(manager.GetString(it.key()) != it.key())
                << it.key().toStdString() << " (used in " << it.value().toStdString() << ") has no text in "
                << manager.GetLanguageName(language).toStdString();
    }
}

// A key given twice in a language file keeps one of its texts and silently drops the other.
TEST(ResourceKeys, NoKeyIsGivenTwiceInALanguageFile) {
    // Only ini files directly in this folder are read, as no subdirectory flag is given.
    QDirIterator it(QStringLiteral(TESSARON_SOURCE_DIR "/resources/language"), {"*.ini"}, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        QSet<QString> keys;
        // Stays in force until the next header and is put in front of each key, so the same name
        // in two sections is no duplicate.
        QString section;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('[')))
                section = line.trimmed();
            if (line.startsWith(QLatin1Char(';')) || !line.contains(QLatin1Char('=')))
                continue;
            // Cuts at the first '=' only: under "[S]", the line "ID_x = a=b" gives "[S]ID_x", and
            // the text may itself contain '='.
            const QString key = section + line.left(line.indexOf(QLatin1Char('='))).trimmed();
            EXPECT_FALSE(keys.contains(key)) << file.fileName().toStdString() << ": " << line.toStdString();
            keys.insert(key);
        }
    }
    // Without this the test would pass when the folder is missing or empty.
    EXPECT_GE(files, 2);
}

TEST(ResourceKeys, ChineseIsStoredInCodePage936) {
    EnsureApp();
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QStringLiteral("Language.so"));
    manager.ApplyLanguage();
    // The language is found by its own displayed name, so its position in the list may change. -1
    // means not found and stops the test before it is used as an index.
    int chinese = -1;
    for (int i = 0; i < manager.GetLanguageCount(); ++i)
        if (manager.GetLanguageName(i) == QString::fromUtf16(u"\u7B80\u4F53\u4E2D\u6587"))
            chinese = i;
    ASSERT_GE(chinese, 0);
    ASSERT_TRUE(manager.SetLanguage(chinese) || manager.GetCurrentLanguage() == chinese);
    // Checked after the switch above, because the code page expected here is the one that goes
    // with the selected language.
    EXPECT_EQ(g_codePage, 936u);
    EXPECT_EQ(manager.GetString("ID_string_btn_OK"), QString::fromUtf16(u"\u786E\u5B9A"));
}

TEST(ResourceKeys, EverySkinKeyResolves) {
    EnsureApp();
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    ASSERT_TRUE(manager.LoadSkin(QStringLiteral("Skin.so")));
    // The colour passed to GetColor below is the fallback for an absent key, so getting it back
    // counts as missing. A skin colour of exactly 0x01020304 would be reported as missing too.
    const QMap<QString, QString> colors = Scan(QRegularExpression(QStringLiteral("\"(ID_color_\\w+)\"")));
    for (auto it = colors.begin(); it != colors.end(); ++it)
        EXPECT_NE(manager.GetColor(it.key(), 0x01020304), 0x01020304u)
            << it.key().toStdString() << " (used in " << it.value().toStdString() << ") is not in the skin";
    const QMap<QString, QString> layout = Scan(QRegularExpression(QStringLiteral("\"(ID_[Ll]ayout_\\w+)\"")));
    const QMap<QString, QString> fonts = Scan(QRegularExpression(QStringLiteral("\"(ID_font_\\w+)\"")));
    // Layout values may be 0 and fonts may look like the default, so these are checked as present.
    QFile ini(QStringLiteral(TESSARON_SOURCE_DIR "/resources/skin/skinlayout.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Keys are upper-cased as well before the search, so the comparison ignores case.
    const QString text = QString::fromUtf8(ini.readAll()).toUpper();
    // The newline before and '=' after force a match on the complete key: "ID_font_a" is not
    // satisfied by a line "ID_font_ab=1". The key must start its line, with no space before '='.
    for (const auto* map : {&layout, &fonts})
        for (auto it = map->begin(); it != map->end(); ++it)
            EXPECT_TRUE(text.contains(QLatin1Char('\n') + it.key().toUpper() + QLatin1Char('=')))
                << it.key().toStdString() << " (used in " << it.value().toStdString()
                << ") is not in the skin";
}

TEST(ResourceKeys, EveryBitmapNameResolvesWithTheShapeItsReaderNeeds) {
    EnsureApp();
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    ASSERT_TRUE(manager.LoadSkin(QStringLiteral("Skin.so")));
    // Names handed to the loaders: LoadFromSkin("x"), SetBitmap(n, "x"), SetBitmaps("x", "y") and
    // the skin names of tab strips and drop-down items, written as kSkin... constants or literals.
    const QString lit = QStringLiteral("(?:QStringLiteral\\()?\"([a-z0-9_]+)\"");
    QMap<QString, QString> names;
    // SetBitmaps needs two patterns, one for each argument, since a match yields a single name.
    // Merging overwrites equal names, so the file reported is the one from the last pattern that
    // found it.
    for (const QString& pattern :
         {QStringLiteral("LoadFromSkin\\(") + lit, QStringLiteral("SetBitmap\\(\\s*\\d+\\s*,\\s*") + lit,
          QStringLiteral("SetBitmaps\\(\\s*") + lit, QStringLiteral("SetBitmaps\\([^,]+,\\s*") + lit,
          QStringLiteral("SkinBitmapName\\(") + lit})
        names.insert(Scan(QRegularExpression(pattern)));
    ASSERT_FALSE(names.isEmpty());
    for (auto it = names.begin(); it != names.end(); ++it)
        EXPECT_TRUE(manager.GetSkinBitmapId(it.key()) != 0)
            << "bitmap " << it.key().toStdString() << " (used in " << it.value().toStdString()
            << ") is not in the skin";

    // Shapes: cells divide evenly, and 3- and 9-slice sources have odd sizes.
    struct Shape {
        const char* name;
        // Number of cells across and down the bitmap.
        int columns, rows;
        // These apply to one cell, not to the whole bitmap: four cells of 7 pixels make an even
        // width of 28, yet each cell is odd.
        bool oddWidth, oddHeight;
    };
    // A bitmap whose cell layout changes in the drawing code needs its row here changed to match.
    const Shape shapes[] = {{"app_icons", 5, 1, false, false},
                            {"pell_tree_icons", 19, 1, false, false},
                            {"header_pane", 1, 1, true, false},
                            {"auxiliary_toolbar", 1, 1, true, false},
                            {"side_pane_left", 1, 1, true, true},
                            {"side_pane_right", 1, 1, true, true},
                            {"btn_side_pane_handle_left", 4, 2, false, false},
                            {"btn_side_pane_handle_right", 4, 2, false, false},
                            {"btn_9_display", 3, 2, false, false},
                            {"chn_gen_para_ad_slider_thumb", 4, 1, false, false},
                            {"chn_gen_para_ad_slider_channel", 1, 3, true, false},
                            {"layout_tab_item", 4, 1, false, false},
                            {"layout_tab_bk", 1, 1, true, false},
                            {"layout_tab_scroll_btn", 4, 2, false, false}};
    for (const Shape& shape : shapes) {
        CBitmapEx bitmap;
        ASSERT_TRUE(bitmap.LoadFromSkin(shape.name));
        ASSERT_NE(manager.GetSkinBitmapId(shape.name), 0) << shape.name;
        // With 19 columns a width of 304 gives cells of 16 pixels; 305 would leave a remainder of
        // 1 and fail.
        EXPECT_EQ(bitmap.GetWidth() % shape.columns, 0) << shape.name;
        EXPECT_EQ(bitmap.GetHeight() % shape.rows, 0) << shape.name;
        const int cellWidth = bitmap.GetWidth() / shape.columns, cellHeight = bitmap.GetHeight() / shape.rows;
        // An odd size leaves one middle pixel to stretch between equal ends: 21 splits into 10, 1
        // and 10.
        if (shape.oddWidth)
            EXPECT_EQ(cellWidth % 2, 1) << shape.name;
        if (shape.oddHeight)
            EXPECT_EQ(cellHeight % 2, 1) << shape.name;
    }
    // Matches the five columns listed for app_icons above.
    EXPECT_EQ(manager.GetAppIcons().size(), 5u);
}

} // namespace

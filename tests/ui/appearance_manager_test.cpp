/*
 * Drives the appearance manager against small test libraries and checks the languages, texts,
 * colours, layout values, fonts and bitmap ids it hands out, then how it informs widgets of a
 * change. The manager and the system settings are singletons, so what one case loads or selects is
 * still there in the next; each case therefore loads what it needs first. A configured language
 * has to be set before the load, which reads it. Many cases concern malformed entries, where the
 * number of fields decides between a value, a default and leaving the output alone. The last case
 * records callbacks from a small widget tree to pin down the order of the walks.
 */
#include "ui/appearance_manager.h"

#include "app/system_settings.h"
#include "platform/win/message_box.h"
#include "ui/appearance_client.h"
#include "ui/controls/bitmap_painters.h"
#include "ui_test_support.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

namespace {

CAppearanceManager& Manager() {
    return CAppearanceManager::GetInstance();
}

TEST(AppearanceManager, OffersNamedLanguagesAndChoosesTheFirstWhenConfigIsUnknown) {
    // The configured id matches no language because of its case, so the load falls back to index 0
    // and writes that language's id back to the settings, as the last check shows.
    CSystemSettings::GetInstance().SetLanguage("EN-us"); // ids compare case-sensitively
    LoadTestAppearance();
    ASSERT_EQ(Manager().GetLanguageCount(), 3); // the nameless language is dropped
    EXPECT_EQ(Manager().GetLanguageName(0), "English");
    EXPECT_EQ(Manager().GetLanguageName(1), QString::fromUtf16(u"\u4E2D\u6587"));
    EXPECT_EQ(Manager().GetLanguageName(2), QString::fromUtf16(u"Fran\u00E7ais"));
    // Three languages give the indexes 0 to 2. One past either end returns a null string and does
    // not read outside the list.
    EXPECT_TRUE(Manager().GetLanguageName(3).isNull());
    EXPECT_TRUE(Manager().GetLanguageName(-1).isNull());
    EXPECT_EQ(Manager().GetCurrentLanguage(), 0);
    EXPECT_EQ(CSystemSettings::GetInstance().GetLanguage(), "en-US");
}

TEST(AppearanceManager, ConfiguredLanguageIsDecodedWithItsOwnCodePage) {
    CSystemSettings::GetInstance().SetLanguage("fr-FR");
    LoadTestAppearance();
    // fr-FR is the third language kept, so its index is 2.
    EXPECT_EQ(Manager().GetCurrentLanguage(), 2);
    EXPECT_EQ(Manager().GetString("ID_string_hello"), QString::fromUtf16(u"All\u00F4"));
    EXPECT_EQ(g_codePage, 1252u);
    // Switching from a code-page-1252 language to a code-page-936 one decodes with 936.
    EXPECT_TRUE(Manager().SetLanguage(1));
    EXPECT_EQ(Manager().GetString("ID_string_hello"), QString::fromUtf16(u"\u4F60\u597D"));
    EXPECT_EQ(g_codePage, 936u);
    EXPECT_EQ(CSystemSettings::GetInstance().GetLanguage(), "zh-CN");
    EXPECT_TRUE(Manager().SetLanguage(1));  // current: nothing to do
    // A refused index is told apart from the current language: selecting the current one again
    // succeeds without work, an index outside 0 to 2 returns false.
    EXPECT_FALSE(Manager().SetLanguage(3)); // out of range
    EXPECT_FALSE(Manager().SetLanguage(-1));
}

TEST(AppearanceManager, TextsFallBackToTheirKeysAndFormatSafely) {
    LoadTestAppearance();
    EXPECT_EQ(Manager().GetString("id_STRING_hello"), "Hello"); // keys are case-insensitive
    EXPECT_EQ(Manager().GetString("ID_string_unknown_key"), "ID_string_unknown_key");
    EXPECT_EQ(Manager().GetString("ID_string_channel_no"), "Channel [%d]");
    EXPECT_EQ(Manager().GetString("ID_string_btn_OK"), "OK");
    QString out;
    // The arguments are a and b, yet b comes out first: the text chooses its arguments by
    // position, so a translation may reorder them.
    EXPECT_EQ(*Manager().FormatString(&out, "ID_string_pair", QString("a"), QString("b")), "b - a");
    EXPECT_EQ(*Manager().FormatString(&out, "ID_string_channel_no"), "Channel [???]");
    EXPECT_EQ(Manager().LookupName(Manager().RecordTypeNames, 1), "Manual");
    // A value without a name keeps its number in the result, so an unknown type can still be
    // recognised on screen.
    EXPECT_EQ(Manager().LookupName(Manager().RecordTypeNames, 77), "??? (77)");
    EXPECT_EQ(Manager().LookupName(Manager().RecordEventNames, 0), "");
    EXPECT_EQ(Manager().ParamNames.size(), 251u);
    EXPECT_EQ(Manager().LookupName(Manager().ParamNames, 223), "ID_String_enable_email");
}

TEST(AppearanceManager, MissingLanguageLibraryLeavesKeys) {
    EnsureApp();
    // A failed load must also drop the texts of an earlier one: ID_string_hello has a text in the
    // test library, but gives its key here. ApplyLanguage still succeeds with no language, while
    // LoadSkin reports its failure.
    Manager().LoadLanguages("NoSuchLanguage.so");
    EXPECT_TRUE(Manager().ApplyLanguage());
    EXPECT_TRUE(Manager().GetLanguageName(0).isNull());
    EXPECT_EQ(Manager().GetString("ID_string_hello"), "ID_string_hello");
    EXPECT_FALSE(Manager().LoadSkin("NoSuchSkin.so"));
    // The test skin defines this colour, so getting the caller's default shows that no value of an
    // earlier skin is left.
    EXPECT_EQ(Manager().GetColor("ID_color_three", 0x123456), 0x123456u);
}

TEST(AppearanceManager, SkinValuesByFieldCount) {
    LoadTestAppearance();
    // A component above 255 keeps its low byte: 300 & 0xFF is 44, so the colour is RGB(10, 20,
    // 44). Two fields are too few and give the default 7; a fourth field is ignored.
    EXPECT_EQ(Manager().GetColor("ID_color_three", 7), RGB(10, 20, 300 & 0xFF));
    EXPECT_EQ(Manager().GetColor("ID_color_two", 7), 7u);
    EXPECT_EQ(Manager().GetColor("ID_color_four", 7), RGB(1, 2, 3));
    EXPECT_EQ(Manager().GetColor("ID_color_long", 7), RGB(100, 100, 100)); // cut at 19 characters
    EXPECT_EQ(Manager().GetColor("ID_color_missing", 7), 7u);

    EXPECT_EQ(Manager().GetLayoutInt("ID_Layout_int"), -42);
    EXPECT_EQ(Manager().GetLayoutInt("ID_layout_missing"), 0);
    // Starts at 9, 9 so that a write can be seen. An incomplete size is set to zero, unlike an
    // incomplete rectangle, which keeps what the caller had.
    SIZE size{9, 9};
    Manager().GetLayoutSize("ID_Layout_size", &size);
    EXPECT_EQ(CSize(size), CSize(7, 8));
    Manager().GetLayoutSize("ID_Layout_size1", &size);
    EXPECT_EQ(CSize(size), CSize(0, 0));
    RECT rect{9, 9, 9, 9};
    Manager().GetLayoutRect("ID_Layout_rect", &rect);
    EXPECT_EQ(CRect(rect), CRect(1, 2, 31, 42));
    Manager().GetLayoutRect("ID_Layout_rect3", &rect);
    EXPECT_EQ(CRect(rect), CRect(1, 2, 31, 42)); // unchanged

    // The rows depend on their order, because m is carried from one to the next: the three-field
    // row expects 1, 2, 3, 4 only because the four-field row before it left that. One field sets
    // all sides, two set the horizontal and vertical pairs, and a missing key clears them.
    const std::pair<const char*, CRect> margins[] = {{"ID_Layout_m1", CRect(5, 5, 5, 5)},
                                                     {"ID_Layout_m2", CRect(3, 4, 3, 4)},
                                                     {"ID_Layout_m4", CRect(1, 2, 3, 4)},
                                                     {"ID_Layout_m3", CRect(1, 2, 3, 4)}, // three: unchanged
                                                     {"ID_Layout_none", CRect(0, 0, 0, 0)}};
    RECT m{};
    for (const auto& [key, expected] : margins) {
        Manager().GetLayoutMargins(key, &m);
        EXPECT_EQ(CRect(m), expected) << key;
    }
}

TEST(AppearanceManager, FontsByFieldCount) {
    LoadTestAppearance();
    const QFont base = Manager().GetDefaultFont();
    // One font object is reused throughout, so each call must also replace what the one before
    // left. The last check relies on this: the font is bold before it and must equal the default
    // font after it.
    QFont font;
    ASSERT_TRUE(Manager().GetFont(&font, "ID_font_full"));
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), QFont::Bold);
    Manager().GetFont(&font, "ID_font_two");
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.weight(), QFont::Normal);
    // A face and a size are read as height and bold: height 0 keeps the size, bold is set.
    Manager().GetFont(&font, "ID_font_face_size");
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_EQ(font.family(), base.family());
    Manager().GetFont(&font, "ID_font_one");
    EXPECT_EQ(font, base);
}

TEST(AppearanceManager, BitmapIdsUseTheirLowSixteenBits) {
    LoadTestAppearance();
    EXPECT_EQ(Manager().GetSkinBitmapId("STRIP6"), 102);
    EXPECT_EQ(Manager().GetSkinBitmapId("missing"), 0);
    EXPECT_NE(Manager().GetSkinModule(), nullptr);
}

// Writes one line per callback, made of the kind and the owner's object name, such as "text a1".
// All the clients share one log, so the lines show the order across widgets. The log is not owned
// and must outlive them.
class RecordingClient : public CAppearanceClient {
public:
    RecordingClient(QWidget* owner, std::vector<QString>* log) : CAppearanceClient(owner), m_log(log) {}
    void OnAppearanceChanged() override { m_log->push_back("skin " + GetOwner()->objectName()); }
    void OnLanguageChanged() override { m_log->push_back("text " + GetOwner()->objectName()); }
    void RecalcLayout() override { m_log->push_back("layout " + GetOwner()->objectName()); }

private:
    std::vector<QString>* m_log;
};

// The exit question's box, as the default handler would show it.
std::unique_ptr<QMessageBox> ExitQuestion() {
    // The caller owns the box, which is built but not shown. MB_DEFBUTTON2 makes the second
    // button, Cancel, the default.
    return CreateMessageBox("Exit?", MB_OKCANCEL | MB_DEFBUTTON2);
}

TEST(AppearanceManager, QtsOwnTextsFollowTheLanguage) {
    CSystemSettings::GetInstance().SetLanguage("en-US");
    LoadTestAppearance();
    EXPECT_EQ(ExitQuestion()->button(QMessageBox::Cancel)->text(), "Cancel");
    ASSERT_TRUE(Manager().SetLanguage(1)); // zh-CN
    // Kept open across the next switch, to show that an existing box is translated again and not
    // just new ones.
    std::unique_ptr<QMessageBox> box = ExitQuestion();
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QString::fromUtf16(u"\u53D6\u6D88"));
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
    // Back in English, also on the box that is already open.
    ASSERT_TRUE(Manager().SetLanguage(0));
    // Qt posts the language change to open windows, so the box keeps its Chinese text until the
    // events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), "Cancel");
    EXPECT_EQ(ExitQuestion()->button(QMessageBox::Ok)->text(), "OK");
}

TEST(AppearanceManager, MessageBoxesWearTheSkin) {
    EnsureApp();
    Manager().LoadLanguages("TestLanguage.so");
    ASSERT_TRUE(Manager().LoadSkin("Skin.so"));
    const QColor background = ColorFromRef(Manager().GetColor("ID_color_dlg_bkgnd", 0));
    const QColor text = ColorFromRef(Manager().GetColor("ID_color_text", 0));
    // If the skin's background equalled the application's own, the palette and pixel checks below
    // would pass without any skin being applied.
    ASSERT_NE(background, QApplication::palette().color(QPalette::Window));
    QFont font;
    Manager().GetFont(&font, "ID_font_dialog");

    std::unique_ptr<QMessageBox> box = ExitQuestion();
    EXPECT_EQ(box->palette().color(QPalette::Window), background);
    EXPECT_EQ(box->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(box->palette().color(QPalette::ButtonText), text);
    EXPECT_EQ(box->font(), font);
    EXPECT_EQ(box->button(QMessageBox::Ok)->font(), font);
    // What is painted, not only what is set: the box's corner shows the skin's background.
    box->resize(300, 120);
    // grab paints the box into a pixmap, so it need not be on screen. The pixel lies near the
    // corner, away from text and buttons.
    const QImage picture = box->grab().toImage();
    EXPECT_EQ(picture.pixelColor(2, 2), background);
}

TEST(AppearanceManager, ClientWalksVisitChildrenBeforeParentsAndLayoutParentsFirst) {
    LoadTestAppearance();
    std::vector<QString> log;
    QWidget top;
    top.setObjectName("top");
    // The children are declared after their parent and so are destroyed before it, which takes
    // them off its child list; Qt does not then try to delete objects that live on the stack.
    QWidget a(&top), b(&top), a1(&a);
    a.setObjectName("a");
    b.setObjectName("b");
    a1.setObjectName("a1");
    // Declared last and therefore destroyed first, while their owner widgets still exist.
    RecordingClient ct(&top, &log), ca(&a, &log), cb(&b, &log), ca1(&a1, &log);
    // Only this client asks for a new layout on a language change, so the first log has "layout a"
    // straight after "text a" and no other layout line.
    ca.SetRelayoutOnLanguage(TRUE);
    EXPECT_EQ(Manager().FindClient(&a), &ca);

    // 1 announces a language change and 0, further down, a skin change. Both finish a subtree
    // before its parent: a1, a, b, top.
    Manager().NotifyClients(&top, 1);
    EXPECT_EQ(log, (std::vector<QString>{"text a1", "text a", "layout a", "text b", "text top"}));
    log.clear();
    // Layout runs the other way, top, a, a1, b, because a child's place depends on the size its
    // parent has just been given.
    Manager().RecalcLayoutAll(&top);
    EXPECT_EQ(log, (std::vector<QString>{"layout top", "layout a", "layout a1", "layout b"}));
    log.clear();
    Manager().NotifyClients(&top, 0);
    EXPECT_EQ(log, (std::vector<QString>{"skin a1", "skin a", "skin b", "skin top"}));
}

} // namespace

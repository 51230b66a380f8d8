#include "platform/win/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>

namespace {

TEST(MessageBoxTest, ScriptedHandlerRecordsAndAnswersInOrder) {
    ScriptedMessageBoxes boxes({IDNO});
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Delete?"), MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Close?"), MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Delete?"));
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_YESNO | MB_ICONQUESTION);
}

TEST(MessageBoxTest, HandlersNestAndRestore) {
    ScriptedMessageBoxes outer({IDRETRY});
    {
        ScriptedMessageBoxes inner({IDABORT});
        EXPECT_EQ(AfxMessageBox(QStringLiteral("x"), MB_ABORTRETRYIGNORE), IDABORT);
    }
    EXPECT_EQ(AfxMessageBox(QStringLiteral("y"), MB_ABORTRETRYIGNORE), IDRETRY);
    EXPECT_EQ(outer.Boxes().size(), 1u);
}

TEST(MessageBoxTest, DefaultHandlerNeverBlocksOffscreen) {
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv); // ctest runs with the offscreen platform
    EXPECT_EQ(AfxMessageBox(QStringLiteral("hello"), MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("hello")), IDOK);
}

// A box is titled with the application's display name (which falls back to the executable's name)
// until the program gives the title it wants.
TEST(MessageBoxTest, TheBoxCarriesTheTitleTheProgramSet) {
    int argc = 1;
    char arg0[] = "tsr_win_tests";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    EXPECT_EQ(CreateMessageBox(QStringLiteral("hello"), MB_OK)->windowTitle(),
              QStringLiteral("tsr_win_tests"));
    SetMessageBoxTitle(QStringLiteral("Tessaron"));
    EXPECT_EQ(CreateMessageBox(QStringLiteral("hello"), MB_YESNO)->windowTitle(), QStringLiteral("Tessaron"));
}

// A box's title bar offers only its close button, and the box is wide enough for the title beside
// it however short its text is, in either language; a longer title makes a wider box.
TEST(MessageBoxTest, TheTitleBarShowsTheWholeTitleAndOnlyAClose) {
    int argc = 1;
    char arg0[] = "tsr_win_tests";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    const QFontMetrics titleFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    const QString saved = QString::fromUtf16(u"\u672C\u5730\u8BBE\u7F6E\u5DF2\u4FDD\u5B58\u3002");
    for (const QString& title :
         {QStringLiteral("Tessaron"), QStringLiteral("Tessaron, a title longer than the text")}) {
        SetMessageBoxTitle(title);
        for (const QString& text : {QStringLiteral("OK"), saved}) {
            SCOPED_TRACE((title + " / " + text).toStdString());
            std::unique_ptr<QMessageBox> box = CreateMessageBox(text, MB_OK);
            const Qt::WindowFlags flags = box->windowFlags();
            EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint))
                << "the window system's own buttons are not wanted";
            EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
            EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
            box->show();
            QCoreApplication::processEvents();
            // The title, and room for the close button beside it at least.
            const int closeButton = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
            EXPECT_GE(box->minimumWidth(), titleFont.horizontalAdvance(title) + 2 * closeButton);
            EXPECT_GE(box->width(), box->minimumWidth());
            // For a look by eye: the box's own window (the title bar is the window manager's).
            const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
            if (!folder.isEmpty() && QDir().mkpath(folder))
                EXPECT_TRUE(box->grab().save(QStringLiteral("%1/message_box_%2_%3.png")
                                                 .arg(folder)
                                                 .arg(title.size())
                                                 .arg(text.size())));
            box->hide();
        }
    }
    SetMessageBoxTitle(QStringLiteral("Tessaron"));
}

} // namespace

#include "platform/win/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QWindow>

namespace {

// A widget application named as the test program, for the cases that make boxes.
class TestApplication {
private:
    int m_argc = 1;
    char m_name[14] = "tsr_win_tests";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_app{m_argc, m_argv};
};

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
    TestApplication app; // ctest runs with the offscreen platform
    EXPECT_EQ(AfxMessageBox(QStringLiteral("hello"), MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("hello")), IDOK);
}

// A box is titled with the application's display name (which falls back to the executable's name)
// until the program gives the title it wants.
TEST(MessageBoxTest, TheBoxCarriesTheTitleTheProgramSet) {
    TestApplication app;
    EXPECT_EQ(CreateMessageBox(QStringLiteral("hello"), MB_OK)->windowTitle(),
              QStringLiteral("tsr_win_tests"));
    SetMessageBoxTitle(QStringLiteral("Tessaron"));
    EXPECT_EQ(CreateMessageBox(QStringLiteral("hello"), MB_YESNO)->windowTitle(), QStringLiteral("Tessaron"));
}

// A box's title bar offers only its close button, and the box is wide enough for the title beside
// it however short its text is, in either language; a longer title makes a wider box.
TEST(MessageBoxTest, TheTitleBarShowsTheWholeTitleAndOnlyAClose) {
    TestApplication app;
    QFont bold = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    bold.setBold(true);
    const QFontMetrics boldTitleFont(bold);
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
            // The title in the bar's bold font, and room beside it for the icon, close, and the
            // minimise and maximise buttons that some window managers draw all the same.
            const int button = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
            EXPECT_GE(box->minimumWidth(), boldTitleFont.horizontalAdvance(title) + 4 * button);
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

// A box belongs to the window it speaks for: the active window, else the main window. The window
// manager keeps it above that window and minimises it with it; a disabled main window (a long
// operation runs) leaves the box usable.
TEST(MessageBoxTest, TheBoxIsTransientForTheWindowItSpeaksFor) {
    TestApplication app;
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("main"));
    QWidget dialog(&mainWindow, Qt::Dialog);
    dialog.setWindowTitle(QStringLiteral("dialog"));
    enum Shown { kNothing, kMain, kMainAndDialog };
    struct Case {
        const char* name;
        Shown shown;
        QWidget* active;
        bool mainDisabled;
        QWidget* owner;
    };
    const Case cases[] = {
        {"a dialog is active", kMainAndDialog, &dialog, false, &dialog},
        {"the main window is active", kMainAndDialog, &mainWindow, false, &mainWindow},
        {"no window is active", kMainAndDialog, nullptr, false, &mainWindow},
        {"the main window is disabled", kMain, nullptr, true, &mainWindow},
        {"nothing is shown yet", kNothing, nullptr, false, nullptr},
    };
    SetThreadMainWindow(&mainWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainWindow.setVisible(c.shown != kNothing);
        dialog.setVisible(c.shown == kMainAndDialog);
        mainWindow.setEnabled(!c.mainDisabled);
        QApplication::setActiveWindow(c.active);
        ASSERT_EQ(QApplication::activeWindow(), c.active);
        std::unique_ptr<QMessageBox> box = CreateMessageBox(QStringLiteral("hello"), MB_OK);
        ASSERT_NE(box->windowHandle(), nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), c.owner ? c.owner->windowHandle() : nullptr);
        EXPECT_TRUE(box->isWindow());
        EXPECT_TRUE(box->isEnabled());
        // Shown, it stays so, centred over its owner.
        box->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->windowHandle()->transientParent(), c.owner ? c.owner->windowHandle() : nullptr);
        if (c.owner != nullptr)
            EXPECT_TRUE(c.owner->frameGeometry().contains(box->geometry().center()));
    }
    SetThreadMainWindow(nullptr);
}

} // namespace

#include "platform/win/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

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

} // namespace

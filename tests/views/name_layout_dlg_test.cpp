// The layout name dialog: trimmed names of at most 28 characters, empty ones refused.
#include "app/appearance_test_support.h"
#include "support/thread_context_fixture.h"

#include "platform/win/message_box.h"
#include "views/name_layout_dlg.h"

#include <QtWidgets/QLineEdit>

namespace {

// Drives the layout name dialog without a user, by filling its edit box and calling OnOK directly
// while message boxes are scripted. One dialog serves both attempts, so the refused name must
// leave it usable for the accepted one.
class NameLayoutDlgTest : public ThreadContextFixture {
protected:
    void SetUp() override { LoadShippedAppearance(); }
};

TEST_F(NameLayoutDlgTest, NamesAreTrimmedAndAnEmptyOneIsRefused) {
    CNameLayoutDlg dialog;
    dialog.m_name = QStringLiteral("Layout3");
    dialog.Create();
    EXPECT_EQ(QStringLiteral("Layout3"), dialog.m_nameEdit->text());
    EXPECT_EQ(CNameLayoutDlg::kMaxNameLength, dialog.m_nameEdit->maxLength());

    ScriptedMessageBoxes boxes;
    dialog.m_nameEdit->setText(QStringLiteral("    "));
    dialog.OnOK();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(QStringLiteral("Please enter a name for the layout."), boxes.Boxes()[0].text);
    // A refusal leaves the result at 0 and m_name at the value set before Create.
    EXPECT_EQ(0, dialog.result());
    EXPECT_EQ(QStringLiteral("Layout3"), dialog.m_name);

    // Just the outer blanks go; those between the words stay.
    dialog.m_nameEdit->setText(QStringLiteral("  Gate and yard  "));
    dialog.OnOK();
    EXPECT_EQ(1, dialog.result());
    EXPECT_EQ(QStringLiteral("Gate and yard"), dialog.m_name);
}

} // namespace

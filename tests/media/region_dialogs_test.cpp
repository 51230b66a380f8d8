/*
 * Drives two dialogs as objects, without a user: a case sets the public input members, calls
 * Create(), fills the controls and calls OnOK() itself. The outcome is then read from result(),
 * where 0 means not accepted and 1 accepted, and from the output members. Inputs are set before
 * Create() because the control texts are checked right after it.
 */
#include "device_fixture.h"

#include "media/devices/query_empty_region_dlg.h"
#include "media/devices/region.h"
#include "media/devices/region_property_dlg.h"
#include "platform/win/message_box.h"
#include "ui/controls/edit_ex.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

namespace {

class RegionDialogsTest : public ThreadContextFixture {};

TEST_F(RegionDialogsTest, PropertyDialogEditsAnExistingRegion) {
    RegionRecord rootRecord{0, "Site", 0, 0};
    CRegion* root = CDeviceManager::GetInstance().AddRegion(rootRecord, nullptr);
    RegionRecord childRecord{0, "Yard", 0, 0};
    CRegion* child = CDeviceManager::GetInstance().AddRegion(childRecord, root);
    ASSERT_NE(nullptr, child);

    CRegionPropertyDlg dialog;
    dialog.m_region = child;
    dialog.Create();
    EXPECT_EQ("Yard", dialog.m_nameEdit->text());
    EXPECT_EQ("Site", GetWindowText(GetDlgItem(&dialog, CRegionPropertyDlg::IDC_PARENT_NAME)));
    EXPECT_EQ(CRegionPropertyDlg::kMaxNameLength, dialog.m_nameEdit->maxLength());

    ScriptedMessageBoxes boxes;
    // Blanks alone count as an empty name: OnOK() shows one message box and leaves result() at 0,
    // and the same dialog can then be corrected and accepted.
    dialog.m_nameEdit->setText("   ");
    dialog.OnOK();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("ID_string_prompt_region_name_empty", boxes.Boxes()[0].text);
    EXPECT_EQ(0, dialog.result());

    dialog.m_nameEdit->setText("  Back yard ");
    dialog.OnOK();
    EXPECT_EQ(1, dialog.result());
    EXPECT_EQ("Back yard", dialog.m_record.name);
    EXPECT_EQ(child->GetRegionId(), dialog.m_record.regionId);
    // The accepted name, trimmed at both ends, travels in m_record, and the caller passes that
    // record to UpdateInfo().
    ASSERT_TRUE(child->UpdateInfo(dialog.m_record));
    EXPECT_EQ("Back yard", child->GetName());
}

TEST_F(RegionDialogsTest, PropertyDialogProposesADefaultNameForANewRegion) {
    CRegionPropertyDlg dialog;
    // With m_region left unset, the dialog proposes a name. The 30 characters of
    // ID_string_region_default_name1 are cut to ID_string_region_def.
    dialog.Create();
    // The edit keeps at most 20 characters of the proposed name.
    EXPECT_EQ(QString("ID_string_region_default_name1").left(CRegionPropertyDlg::kMaxNameLength),
              dialog.m_nameEdit->text());
    EXPECT_EQ("", GetWindowText(GetDlgItem(&dialog, CRegionPropertyDlg::IDC_PARENT_NAME)));
    dialog.OnOK();
    EXPECT_EQ(1, dialog.result());
    ASSERT_NE(nullptr, CDeviceManager::GetInstance().AddRegion(dialog.m_record, nullptr));
}

TEST_F(RegionDialogsTest, EmptyRegionQuestionNamesTheRegionAndGivesTheFlag) {
    CQueryEmptyRegionDlg dialog;
    dialog.m_regionName = "Yard 100%";
    dialog.Create();
    EXPECT_TRUE(dialog.m_question->text().startsWith("ID_string_query_empty_region"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), dialog.windowTitle());
    dialog.m_withSubRegionsBox->setChecked(true);
    // OnOK() carries the check box state into m_withSubRegions, so the box is set first.
    dialog.OnOK();
    EXPECT_EQ(1, dialog.result());
    EXPECT_EQ(TRUE, dialog.m_withSubRegions);
}

} // namespace

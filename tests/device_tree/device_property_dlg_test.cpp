// The device property dialog: what it shows for new and edited devices, the order of its checks
// with the focus each refusal leaves, the port range, and the model it remembers.
#include "setup/setup_devices_fixture.h"

#include "device_tree/device_property_dlg.h"
#include "media/devices/channel.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

namespace {

// Drives the dialog without a modal loop: a test creates it, sets its controls, sends by hand the
// command a click would send, and calls OnOK. OnOK then either ends with IDOK, leaving the entered
// values in m_info and m_channel, or raises a message box and leaves result() at 0. A
// ScriptedMessageBoxes object stands ready before OnOK and records the boxes. A null m_device
// gives a new device; setting it before Create gives an edit of that device. The remembered model
// is static and outlives the dialogs, so it is the one piece of dialog state that tests could pass
// on to each other.
class DevicePropertyDlgTest : public setuptest::SetupDevicesFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so this reset runs before every one of
    // them. Without it, a test that left "SETUPTEST" behind would change the defaults that
    // NewDialog starts from.
    DevicePropertyDlgTest() { CDevicePropertyDlg::RememberedModel() = QStringLiteral("IPC"); }

    // A new device's dialog, shown, filled with valid values.
    std::unique_ptr<CDevicePropertyDlg> NewDialog() {
        auto dialog = std::make_unique<CDevicePropertyDlg>();
        dialog->Create();
        dialog->show();
        dialog->m_nameEdit->setText(QStringLiteral("front door"));
        dialog->m_ipAddress->setText(QStringLiteral("10.1.2.3"));
        dialog->m_ptzBox->setChecked(true);
        // setChecked is not a click, so the command is sent by hand to let the dialog react to the
        // new state. The same pair of calls with the box cleared disables the preset edit further
        // down.
        dialog->OnCommand(CDevicePropertyDlg::IDC_PTZ_SUPPORTED, 0);
        return dialog;
    }
};

TEST_F(DevicePropertyDlgTest, ChecksRunInOrderAndFocusTheControlThatFailed) {
    // Supplies the name and the address for the two duplicate cases. Neither equals what NewDialog
    // fills in, so the other cases cannot trip over this device.
    AddTestDevice(QStringLiteral("taken"), kDeviceDVR, 1, QStringLiteral("10.9.9.9"));
    struct Case {
        const char* what;
        std::function<void(CDevicePropertyDlg&)> edit;
        QString message;
        int focus;
    };
    const QString ports = QStringLiteral("Please enter an integer between 1 and 65535.");
    // The cases with two faults are the ones that prove the order: the message expected is that of
    // the check that must run first. A case with a single fault shows just the text and the focus
    // of its own check.
    const Case cases[] = {
        {"empty message port before an empty name",
         [](CDevicePropertyDlg& d) {
             d.m_msgPortEdit->clear();
             d.m_nameEdit->clear();
         },
         ports, CDevicePropertyDlg::IDC_MSG_PORT},
        {"stream port 0", [](CDevicePropertyDlg& d) { d.m_streamPortEdit->setText("0"); }, ports,
         CDevicePropertyDlg::IDC_STREAM_PORT},
        {"preset 257 before a blank name",
         [](CDevicePropertyDlg& d) {
             // One above the upper limit of 256, while the blank name set next would be refused as
             // well if its check came first.
             d.m_presetEdit->setText("257");
             d.m_nameEdit->setText("   ");
         },
         "Please enter an integer between 0 and 256.", CDevicePropertyDlg::IDC_PRESET_NUMBER},
        {"OSD command 0", [](CDevicePropertyDlg& d) { d.m_osdEdit->setText("0"); },
         "Please enter an integer between 1 and 256.", CDevicePropertyDlg::IDC_OSD_CMD_NO},
        {"blank name", [](CDevicePropertyDlg& d) { d.m_nameEdit->setText("   "); },
         "ID_string_prompt_dev_name_empty", CDevicePropertyDlg::IDC_NAME},
        {"another device's name before an empty address",
         [](CDevicePropertyDlg& d) {
             // The spaces matter: the name must be trimmed before it is compared, or " taken "
             // would pass as different from "taken".
             d.m_nameEdit->setText(" taken ");
             d.m_ipAddress->clear();
         },
         "ID_string_prompt_dev_name_reduplicate", CDevicePropertyDlg::IDC_NAME},
        {"address 0.0.0.0", [](CDevicePropertyDlg& d) { d.m_ipAddress->setText("0.0.0.0"); },
         "ID_string_prompt_ip_empty", CDevicePropertyDlg::IDC_IP_ADDRESS},
        {"another device's address", [](CDevicePropertyDlg& d) { d.m_ipAddress->setText("10.9.9.9"); },
         "ID_string_prompt_dev_addr_reduplicate", CDevicePropertyDlg::IDC_IP_ADDRESS},
        {"blank domain",
         [](CDevicePropertyDlg& d) {
             d.m_addressKindCombo->setCurrentIndex(d.m_addressKindCombo->findData(kAddressDomain));
             // Selecting the entry in code is followed by the command, so that the dialog handles
             // the change of address kind before the domain is filled in.
             d.OnCommand(CDevicePropertyDlg::IDC_ADDRESS_KIND, 0);
             d.m_domainEdit->setText("  ");
         },
         "ID_string_prompt_domain_empty", CDevicePropertyDlg::IDC_DOMAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for every case keeps the edits of one case from causing the refusal of
        // the next.
        auto dialog = NewDialog();
        c.edit(*dialog);
        ScriptedMessageBoxes boxes;
        dialog->OnOK();
        // Exactly one box means that the checks stop at the first failure; a case with two faults
        // would otherwise report both.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        // Language texts show as their keys' texts; compare through the same lookup.
        const QString expected =
            c.message.startsWith("ID_") ? AppText(c.message.toLatin1().constData()) : c.message;
        EXPECT_EQ(boxes.Boxes()[0].text, expected);
        // QWidget::focusWidget gives the child that last asked for focus within the dialog, so
        // this does not depend on the window being active on the desktop.
        EXPECT_EQ(GetDlgCtrlID(dialog->focusWidget()), c.focus);
        EXPECT_EQ(dialog->result(), 0);
    }
}

TEST_F(DevicePropertyDlgTest, PortsTakeTheWholeSixteenBitRange) {
    struct Case {
        const char* value;
        bool accepted;
    };
    // The values sit on both sides of each limit. The two above it also catch a check made after
    // narrowing to 16 bits: 65536 would become 0 and still be refused, but 70000 would become 4464
    // and pass.
    const Case cases[] = {{"0", false}, {"1", true}, {"65535", true}, {"65536", false}, {"70000", false}};
    for (const Case& c : cases) {
        // Changes one port at a time and leaves the other at its model default, so a refusal can
        // be put down to the edit under test.
        for (bool message : {true, false}) {
            SCOPED_TRACE(std::string(message ? "message port " : "stream port ") + c.value);
            auto dialog = NewDialog();
            (message ? dialog->m_msgPortEdit : dialog->m_streamPortEdit)->setText(c.value);
            ScriptedMessageBoxes boxes;
            dialog->OnOK();
            EXPECT_EQ(dialog->result() == IDOK, c.accepted);
            if (c.accepted)
                EXPECT_EQ(message ? dialog->m_info.messagePort : dialog->m_info.streamPort,
                          QString(c.value).toUInt());
            else
                EXPECT_EQ(GetDlgCtrlID(dialog->focusWidget()),
                          message ? CDevicePropertyDlg::IDC_MSG_PORT : CDevicePropertyDlg::IDC_STREAM_PORT);
        }
    }
}

TEST_F(DevicePropertyDlgTest, NewCameraStartsFromTheModelAndStoresTrimmedValues) {
    auto dialog = NewDialog();
    EXPECT_EQ(dialog->m_modelCombo->currentText(), "IPC");
    EXPECT_TRUE(dialog->m_modelCombo->isEnabled());
    EXPECT_EQ(dialog->m_addressKindCombo->currentData().toInt(), kAddressIPv4);
    // NewDialog sets neither the port nor the account, so both values come from the defaults of
    // the model.
    EXPECT_EQ(dialog->m_msgPortEdit->text(), "8088");
    EXPECT_EQ(dialog->m_accountEdit->text(), "super");
    // A camera: the PTZ group and the full height, the lower OK and Cancel.
    EXPECT_EQ(dialog->height(), CDevicePropertyDlg::kFullHeight);
    // isVisibleTo asks whether the control would show when the dialog does, so the answer does not
    // depend on the dialog being on screen.
    EXPECT_TRUE(dialog->m_ptzGroup->isVisibleTo(dialog.get()));
    EXPECT_TRUE(dialog->m_okButton->isVisibleTo(dialog.get()));
    EXPECT_FALSE(dialog->m_okShortButton->isVisibleTo(dialog.get()));

    // The PTZ box enables the numbers; unchecked it keeps them in the record.
    dialog->m_ptzBox->setChecked(false);
    dialog->OnCommand(CDevicePropertyDlg::IDC_PTZ_SUPPORTED, 0);
    EXPECT_FALSE(dialog->m_presetEdit->isEnabled());
    // setText works on a disabled edit too, which lets the test tell a kept number from one that
    // was reset.
    dialog->m_presetEdit->setText("12");
    dialog->m_nameEdit->setText("  gate  ");
    dialog->m_msgPortEdit->setText("65000");
    ScriptedMessageBoxes boxes;
    dialog->OnOK();
    ASSERT_EQ(dialog->result(), IDOK);
    EXPECT_EQ(dialog->m_info.name, "gate");
    EXPECT_EQ(dialog->m_info.address, "10.1.2.3");
    EXPECT_EQ(dialog->m_info.messagePort, 65000);
    // Support for PTZ is carried by the lowest bit of caps alone. The preset count stays 12 beside
    // it, so a count above zero does not mean that the device has PTZ.
    EXPECT_EQ(dialog->m_channel.caps & 1, 0);
    EXPECT_EQ(dialog->m_channel.presetCount, 12);
    EXPECT_EQ(dialog->m_channel.streamType, 1);
}

TEST_F(DevicePropertyDlgTest, RecordersGetTheShortDialogWithoutPtz) {
    CDevice* dvr = AddTestDevice(QStringLiteral("recorder"));
    CDevicePropertyDlg dialog;
    // Must come before Create, which fills the controls from this device and locks the model.
    dialog.m_device = dvr;
    dialog.Create();
    EXPECT_EQ(dialog.height(), CDevicePropertyDlg::kFullHeight - CDevicePropertyDlg::kShortening);
    EXPECT_FALSE(dialog.m_ptzGroup->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.m_okShortButton->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.m_okButton->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.m_modelCombo->isEnabled());
    // Its own name and address are no duplicates.
    ScriptedMessageBoxes boxes;
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(DevicePropertyDlgTest, SerialNumberDevicesKeepTheirAddressAndLogin) {
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "serial", 1, "SETUPTEST");
    record.info.addressKind = kAddressSerialNo;
    record.info.address = "SN-0042";
    // Port 0 is refused for a device with an IP address, as the cases above show. Here OnOK has to
    // accept it, because the user cannot edit the port of a serial number device.
    record.info.messagePort = 0;
    record.info.password = "pw";
    CDevice* device = CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops());
    ASSERT_NE(device, nullptr);
    CDevicePropertyDlg dialog;
    dialog.m_device = device;
    dialog.Create();
    EXPECT_EQ(dialog.m_serialEdit->text(), "SN-0042");
    EXPECT_TRUE(dialog.m_serialEdit->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.m_ipAddress->isVisibleTo(&dialog));
    for (QWidget* control : std::initializer_list<QWidget*>{dialog.m_addressKindCombo, dialog.m_msgPortEdit,
                                                            dialog.m_streamPortEdit, dialog.m_accountEdit,
                                                            dialog.m_passwordEdit})
        EXPECT_FALSE(control->isEnabled());
    // Disabling an edit stops the user but not setText. OnOK must therefore take the password from
    // the stored record and not from the control, which the last check confirms.
    dialog.m_passwordEdit->setText("changed behind the disabled edit");
    ScriptedMessageBoxes boxes;
    dialog.OnOK();
    ASSERT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_info.address, "SN-0042");
    EXPECT_EQ(dialog.m_info.messagePort, 0);
    EXPECT_EQ(dialog.m_info.password, "pw");
}

TEST_F(DevicePropertyDlgTest, AnAddressThatDoesNotParseShowsEmpty) {
    DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "odd", 1, "SETUPTEST");
    record.info.address = "not an address";
    // Valid ports let OnOK get past the port checks, which run earlier, and reach the address.
    record.info.messagePort = 5000;
    record.info.streamPort = 5001;
    CDevice* device = CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops());
    ASSERT_NE(device, nullptr);
    CDevicePropertyDlg dialog;
    dialog.m_device = device;
    dialog.Create();
    dialog.show();
    // Starts at a value other than the expected 0, so the check below proves that GetAddress wrote
    // to it.
    DWORD address = 1;
    dialog.m_ipAddress->GetAddress(address);
    EXPECT_EQ(address, 0u);
    ScriptedMessageBoxes boxes;
    dialog.OnOK();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, AppText("ID_string_prompt_ip_empty"));
}

TEST_F(DevicePropertyDlgTest, RemembersTheModelOfTheLastNewDevice) {
    // An unregistered model falls back to the camera defaults and is remembered as "IPC".
    CDevicePropertyDlg::RememberedModel() = QStringLiteral("NO-SUCH-MODEL");
    auto first = NewDialog();
    EXPECT_EQ(first->m_modelCombo->currentText(), "IPC");
    ScriptedMessageBoxes boxes;
    first->OnOK();
    ASSERT_EQ(first->result(), IDOK);
    // OK stores the model the combo really showed, not the unknown name the dialog was opened
    // with.
    EXPECT_EQ(CDevicePropertyDlg::RememberedModel(), "IPC");

    // Choosing another model loads its defaults; after OK the next new device starts from it.
    auto second = NewDialog();
    second->m_modelCombo->setCurrentIndex(second->m_modelCombo->findText("SETUPTEST"));
    // The command is what loads the defaults of the chosen model; the port and the shorter height
    // checked next follow from it.
    second->OnCommand(CDevicePropertyDlg::IDC_MODEL, 0);
    EXPECT_EQ(second->m_msgPortEdit->text(), "5000");
    EXPECT_EQ(second->height(), CDevicePropertyDlg::kFullHeight - CDevicePropertyDlg::kShortening);
    second->m_ipAddress->setText("10.1.2.4");
    second->OnOK();
    ASSERT_EQ(second->result(), IDOK);
    EXPECT_EQ(CDevicePropertyDlg::RememberedModel(), "SETUPTEST");
    auto third = NewDialog();
    EXPECT_EQ(third->m_modelCombo->currentText(), "SETUPTEST");
}

} // namespace

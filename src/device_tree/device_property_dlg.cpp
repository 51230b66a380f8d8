/*
 * Edits the properties of an existing device, or collects those of a new one when m_device is
 * null. OnInitDialog loads a working copy into m_info and, for an IP camera, into m_channel;
 * ShowRecord puts both into the controls, and the combo handlers change the copy and refresh what
 * depends on it. OnOK checks the entries before it writes them back to the two records, then
 * closes the dialog; the device object itself is not changed here. m_filling is set while the code
 * fills the controls, so that this does not count as user input.
 */
#include "device_tree/device_property_dlg.h"

#include "app/system_settings.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "platform/win/codepage.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/data_exchange.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <arpa/inet.h>

namespace {

constexpr int kDevPropLabelX = 14;
constexpr int kDevPropLabelWidth = 120;
constexpr int kDevPropFieldX = 140;
constexpr int kDevPropFieldWidth = 186;
constexpr int kDevPropRowTop = 14;
constexpr int kDevPropRowStep = 30;
constexpr int kDevPropRowHeight = 22;
constexpr int kDevPropNameMax = 20;
constexpr int kDevPropDomainMax = 64;
constexpr int kDevPropPortDigits = 5;
constexpr int kDevPropAccountMax = 20;
constexpr int kDevPropCountDigits = 2;
constexpr int kDevPropPresetMax = 256;
constexpr int kDevPropOsdMin = 1;
constexpr int kDevPropOsdMax = 256;
constexpr int kDevPropPortMin = 1;
constexpr int kDevPropPortMax = 65535;

// Top edge of a form row, with rows counted from 0: row 3 gives 14 + 3 * 30 = 104.
int DevPropRowY(int row) {
    return kDevPropRowTop + row * kDevPropRowStep;
}

// Selects by item data, not by position. findData gives -1 for a value the combo does not hold,
// and index -1 clears the selection, so an unmatched value shows as no choice.
void SelectDevPropItem(QComboBox* combo, int data) {
    combo->setCurrentIndex(combo->findData(data));
}

} // namespace

// The static is read from the settings once, on the first call. The returned reference lets OnOK
// overwrite it, so the next new device in the same run starts with the model last accepted.
QString& CDevicePropertyDlg::RememberedModel() {
    static QString model = CSystemSettings::GetInstance().m_defaultDeviceModel;
    return model;
}

// Builds the controls for both heights of the dialog, including two pairs of OK and Cancel buttons
// of which ShowRecord shows one. The dialog is the parent and owns them. The IDs are needed
// because texts, visibility and enabling reach the controls through GetDlgItem.
CDevicePropertyDlg::CDevicePropertyDlg(QWidget* parent)
    : CPopupDialog(IDD, parent), m_modelCombo(new QComboBox(this)), m_typeCombo(new QComboBox(this)),
      m_nameEdit(new CEditEx(this, IDC_NAME)), m_addressKindCombo(new QComboBox(this)),
      m_ipAddress(new CIPAddressCtrl(this, IDC_IP_ADDRESS)), m_domainEdit(new CEditEx(this, IDC_DOMAIN)),
      m_serialEdit(new CEditEx(this, IDC_SERIAL_NO)), m_msgPortEdit(new CEditEx(this, IDC_MSG_PORT)),
      m_streamPortEdit(new CEditEx(this, IDC_STREAM_PORT)), m_accountEdit(new CEditEx(this, IDC_ACCOUNT)),
      m_passwordEdit(new CEditEx(this, IDC_PASSWORD)), m_inputPortsEdit(new CEditEx(this, IDC_INPUT_PORTS)),
      m_outputPortsEdit(new CEditEx(this, IDC_OUTPUT_PORTS)), m_ptzGroup(new QGroupBox(this)),
      m_ptzBox(new QCheckBox(this)), m_presetEdit(new CEditEx(this, IDC_PRESET_NUMBER)),
      m_osdEdit(new CEditEx(this, IDC_OSD_CMD_NO)), m_okButton(new QPushButton(this)),
      m_cancelButton(new QPushButton(this)), m_okShortButton(new QPushButton(this)),
      m_cancelShortButton(new QPushButton(this)) {
    SetDlgCtrlID(m_modelCombo, IDC_MODEL);
    SetDlgCtrlID(m_typeCombo, IDC_TYPE);
    SetDlgCtrlID(m_addressKindCombo, IDC_ADDRESS_KIND);
    SetDlgCtrlID(m_ptzGroup, IDC_PTZ_GROUP);
    SetDlgCtrlID(m_ptzBox, IDC_PTZ_SUPPORTED);
    SetDlgCtrlID(m_okButton, 1);
    SetDlgCtrlID(m_cancelButton, 2);
    SetDlgCtrlID(m_okShortButton, IDC_OK_SHORT);
    SetDlgCtrlID(m_cancelShortButton, IDC_CANCEL_SHORT);
    resize(kFullWidth, kFullHeight);

    struct Row {
        int labelId;
        QWidget* field;
        int row;
    };
    // The address controls share one row; the type row is hidden by the template.
    const Row rows[] = {{IDC_MODEL_LABEL, m_modelCombo, 0},
                        {IDC_TYPE_LABEL, m_typeCombo, 0},
                        {IDC_NAME_LABEL, m_nameEdit, 1},
                        {IDC_ADDRESS_KIND_LABEL, m_addressKindCombo, 2},
                        {IDC_IP_LABEL, m_ipAddress, 3},
                        {IDC_DOMAIN_LABEL, m_domainEdit, 3},
                        {IDC_SERIAL_LABEL, m_serialEdit, 3},
                        {IDC_MSG_PORT_LABEL, m_msgPortEdit, 4},
                        {IDC_STREAM_PORT_LABEL, m_streamPortEdit, 5},
                        {IDC_ACCOUNT_LABEL, m_accountEdit, 6},
                        {IDC_PASSWORD_LABEL, m_passwordEdit, 7},
                        {IDC_INPUT_LABEL, m_inputPortsEdit, 8},
                        {IDC_OUTPUT_LABEL, m_outputPortsEdit, 9}};
    for (const Row& row : rows) {
        AddLabel(row.labelId, row.row);
        row.field->setGeometry(kDevPropFieldX, DevPropRowY(row.row), kDevPropFieldWidth, kDevPropRowHeight);
    }
    // The type combo stays out of sight but is still filled and selected, which is why it can
    // share row 0 with the model combo.
    GetDlgItem(this, IDC_TYPE_LABEL)->hide();
    m_typeCombo->hide();
    m_serialEdit->setReadOnly(true);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    // The digit limit alone does not bound a port, since five digits reach 99999; OnOK therefore
    // checks the range 1 to 65535 as well.
    AllowDigitsOnly(m_msgPortEdit, kDevPropPortDigits);
    AllowDigitsOnly(m_streamPortEdit, kDevPropPortDigits);
    AllowDigitsOnly(m_inputPortsEdit, kDevPropCountDigits);
    AllowDigitsOnly(m_outputPortsEdit, kDevPropCountDigits);
    AllowDigitsOnly(m_presetEdit, 3);
    AllowDigitsOnly(m_osdEdit, 3);

    // The PTZ group below the common rows; the shortened dialog ends where it begins.
    const int groupTop = DevPropRowY(10);
    // Row 10 begins at 14 + 10 * 30 = 314, just below the output row, which covers 284 to 306.
    m_ptzGroup->setGeometry(kDevPropLabelX, groupTop, kFullWidth - 2 * kDevPropLabelX, 104);
    m_ptzBox->setGeometry(kDevPropLabelX + 12, groupTop + 20, 280, kDevPropRowHeight);
    auto* presetLabel = new QLabel(this);
    SetDlgCtrlID(presetLabel, IDC_PRESET_LABEL);
    presetLabel->setGeometry(kDevPropLabelX + 12, groupTop + 46, kDevPropLabelWidth - 12, kDevPropRowHeight);
    m_presetEdit->setGeometry(kDevPropFieldX, groupTop + 46, 80, kDevPropRowHeight);
    auto* osdLabel = new QLabel(this);
    SetDlgCtrlID(osdLabel, IDC_OSD_LABEL);
    osdLabel->setGeometry(kDevPropLabelX + 12, groupTop + 74, kDevPropLabelWidth - 12, kDevPropRowHeight);
    m_osdEdit->setGeometry(kDevPropFieldX, groupTop + 74, 80, kDevPropRowHeight);
    m_okButton->setGeometry(kFullWidth - 194, kFullHeight - 40, 84, 26);
    m_cancelButton->setGeometry(kFullWidth - 100, kFullHeight - 40, 84, 26);
    // The short pair sits kShortening pixels higher, the same amount ShowRecord takes off the
    // height, so either pair starts 40 pixels above the bottom edge.
    m_okShortButton->setGeometry(kFullWidth - 194, kFullHeight - kShortening - 40, 84, 26);
    m_cancelShortButton->setGeometry(kFullWidth - 100, kFullHeight - kShortening - 40, 84, 26);

    for (QPushButton* button : {m_okButton, m_okShortButton})
        QObject::connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
    for (QPushButton* button : {m_cancelButton, m_cancelShortButton})
        QObject::connect(button, &QPushButton::clicked, this, [this] { OnCancel(); });
    // Makes a slot that passes a control's ID to OnCommand. The ID is captured by value because
    // the slot outlives this call. The signals connected below come from user actions, not from
    // setCurrentIndex or setChecked; the m_filling test is a second guard for the time the code
    // fills the controls.
    auto command = [this](int id) {
        return [this, id] {
            if (!m_filling)
                OnCommand(id, 0);
        };
    };
    QObject::connect(m_modelCombo, &QComboBox::activated, this, command(IDC_MODEL));
    QObject::connect(m_addressKindCombo, &QComboBox::activated, this, command(IDC_ADDRESS_KIND));
    QObject::connect(m_typeCombo, &QComboBox::activated, this, command(IDC_TYPE));
    QObject::connect(m_ptzBox, &QCheckBox::clicked, this, command(IDC_PTZ_SUPPORTED));
}

QLabel* CDevicePropertyDlg::AddLabel(int id, int row) {
    auto* label = new QLabel(this);
    SetDlgCtrlID(label, id);
    label->setGeometry(kDevPropLabelX, DevPropRowY(row), kDevPropLabelWidth, kDevPropRowHeight);
    return label;
}

// m_device must be set before this runs, because it decides between editing and adding. The
// records are loaded first, then InitDialogSteps fills the combos, and ShowRecord comes last since
// it can only select entries that already exist.
BOOL CDevicePropertyDlg::OnInitDialog() {
    CDeviceManager& manager = CDeviceManager::GetInstance();
    if (m_device != nullptr) {
        m_info = m_device->GetInfo();
    } else {
        // A new device starts from the defaults of the remembered model, or from a blank record
        // when the manager has none. The kind is then forced to IPv4, whatever the defaults say.
        if (!manager.GetModelDefaults(RememberedModel(), m_info))
            m_info = DeviceInfoRecord{};
        m_info.addressKind = kAddressIPv4;
    }
    if (m_info.deviceType == kDeviceIPCamera) {
        // An existing camera shows the values of its first channel; a new one, or a device without
        // channels, takes those of the model's prototype.
        if (m_device != nullptr && m_device->GetChannelCount() > 0)
            m_channel = m_device->GetChannel(0)->GetInfo();
        else
            LoadPrototypeChannel();
    }
    InitDialogSteps(); // applies the texts, which fill the combos
    m_nameEdit->setMaxLength(kDevPropNameMax);
    m_domainEdit->setMaxLength(kDevPropDomainMax);
    m_accountEdit->setMaxLength(kDevPropAccountMax);
    m_passwordEdit->setMaxLength(kDevPropAccountMax);
    if (m_device != nullptr) {
        // The model of an existing device is fixed. Greying the combo also keeps OnModelChanged
        // from loading model defaults over the device's own values.
        GetDlgItem(this, IDC_MODEL_LABEL)->setEnabled(false);
        m_modelCombo->setEnabled(false);
    }
    ShowRecord();
    return TRUE;
}

// Reads m_info.model, so the record must hold the chosen model before the call. Without a
// prototype, or with one that has no channels, m_channel gets the default record for channel 0.
void CDevicePropertyDlg::LoadPrototypeChannel() {
    CDevice* prototype = CDeviceManager::GetInstance().GetModelPrototype(m_info.model);
    if (prototype != nullptr && prototype->GetChannelCount() > 0)
        m_channel = prototype->GetChannel(0)->GetInfo();
    else
        m_channel = ChannelInfoRecord::Default(0);
}

void CDevicePropertyDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_dev_property_dlg_caption"));
    struct Text {
        int id;
        const char* key;
    };
    static constexpr Text kTexts[] = {{IDC_MODEL_LABEL, "ID_string_dev_model"},
                                      {IDC_TYPE_LABEL, "ID_string_dev_type"},
                                      {IDC_NAME_LABEL, "ID_string_dev_name"},
                                      {IDC_ADDRESS_KIND_LABEL, "ID_string_address_type"},
                                      {IDC_IP_LABEL, "ID_string_ip_address"},
                                      {IDC_DOMAIN_LABEL, "ID_string_domain_name"},
                                      {IDC_SERIAL_LABEL, "ID_string_dev_serial_no"},
                                      {IDC_MSG_PORT_LABEL, "ID_string_msg_port"},
                                      {IDC_STREAM_PORT_LABEL, "ID_string_stream_port"},
                                      {IDC_ACCOUNT_LABEL, "ID_string_user_account"},
                                      {IDC_PASSWORD_LABEL, "ID_string_password"},
                                      {IDC_INPUT_LABEL, "ID_string_input_port_number"},
                                      {IDC_OUTPUT_LABEL, "ID_string_output_port_number"},
                                      {IDC_PRESET_LABEL, "ID_string_preset_number"},
                                      {IDC_OSD_LABEL, "ID_string_osd_cmd_no"},
                                      {IDC_PTZ_SUPPORTED, "ID_string_support_ptz"},
                                      {1, "ID_string_btn_OK"},
                                      {IDC_OK_SHORT, "ID_string_btn_OK"},
                                      {2, "ID_string_btn_Cancel"},
                                      {IDC_CANCEL_SHORT, "ID_string_btn_Cancel"}};
    for (const Text& text : kTexts)
        SetDlgItemTextFromKey(this, text.id, QString::fromLatin1(text.key));
    m_ptzGroup->setTitle(AppText("ID_string_group_ptz_cap"));
    // Combo entries are translated texts too, so they are rebuilt together with the labels;
    // FillCombos carries the current selections over.
    FillCombos();
}

void CDevicePropertyDlg::FillCombos() {
    m_filling = true;
    // The selections are remembered as item data, because clearing the combos loses them and the
    // texts may change. -1 stands for no selection: on the first call the combos are still empty,
    // all three values are -1, and ShowRecord makes the real choice afterwards.
    const int model = m_modelCombo->currentData().isValid() ? m_modelCombo->currentData().toInt() : -1;
    const int type = m_typeCombo->currentData().isValid() ? m_typeCombo->currentData().toInt() : -1;
    const int kind =
        m_addressKindCombo->currentData().isValid() ? m_addressKindCombo->currentData().toInt() : -1;

    m_modelCombo->clear();
    const CDeviceManager& manager = CDeviceManager::GetInstance();
    // GetModelName returns null past the last model, which ends the loop. The item data is the
    // manager's index and not the row: if model 1 is hidden and skipped, model 2 stands in row 1
    // but still carries 2. An empty name is a valid entry, shown as the unknown model.
    for (int i = 0; const QString* name = manager.GetModelName(i); ++i) {
        // Hidden models stay reachable only for devices that already have them.
        if (m_device == nullptr && name->startsWith(QLatin1Char('*')))
            continue;
        m_modelCombo->addItem(name->isEmpty() ? AppText("ID_string_dev_model_unknown") : *name, i);
    }
    m_typeCombo->clear();
    m_typeCombo->addItem(AppText("ID_string_dev_type_DVS"), kDeviceDVS);
    m_typeCombo->addItem(AppText("ID_string_dev_type_DVR"), kDeviceDVR);
    m_typeCombo->addItem(AppText("ID_string_dev_type_IP_camera"), kDeviceIPCamera);
    m_addressKindCombo->clear();
    m_addressKindCombo->addItem(AppText("ID_string_IP_address"), kAddressIPv4);
    m_addressKindCombo->addItem(AppText("ID_string_domain_name"), kAddressDomain);
    // The serial number is an address kind of found devices only; it is never chosen by hand.
    if (m_device != nullptr && m_device->GetInfo().addressKind == kAddressSerialNo)
        m_addressKindCombo->addItem(AppText("ID_string_dev_serial_no"), kAddressSerialNo);

    SelectDevPropItem(m_modelCombo, model);
    SelectDevPropItem(m_typeCombo, type);
    SelectDevPropItem(m_addressKindCombo, kind);
    m_filling = false;
}

// Shows m_info and, for a camera, m_channel, and fits the dialog to the device type. It runs at
// the start and after a model change, and replaces whatever was typed before. The combos must
// already be filled.
void CDevicePropertyDlg::ShowRecord() {
    m_filling = true;
    CDeviceManager& manager = CDeviceManager::GetInstance();
    SelectDevPropItem(m_modelCombo, manager.GetModelIndex(m_info.model));
    // Only a new device of the unknown model leaves the type and the port counts open. OnOK later
    // looks at the enabled state of the input count edit to learn whether the counts come from the
    // user.
    const bool freeType = m_device == nullptr && m_info.model.isEmpty();
    for (int id : {int(IDC_TYPE), int(IDC_INPUT_PORTS), int(IDC_OUTPUT_PORTS)})
        GetDlgItem(this, id)->setEnabled(freeType);
    SelectDevPropItem(m_typeCombo, m_info.deviceType);

    const bool camera = m_info.deviceType == kDeviceIPCamera;
    for (int id : {int(IDC_PTZ_GROUP), int(IDC_PTZ_SUPPORTED), int(IDC_PRESET_LABEL), int(IDC_PRESET_NUMBER),
                   int(IDC_OSD_LABEL), int(IDC_OSD_CMD_NO)})
        GetDlgItem(this, id)->setVisible(camera);
    m_okButton->setVisible(camera);
    m_cancelButton->setVisible(camera);
    m_okShortButton->setVisible(!camera);
    m_cancelShortButton->setVisible(!camera);
    setFixedSize(kFullWidth, camera ? kFullHeight : kFullHeight - kShortening);

    m_nameEdit->setText(m_info.name);
    SelectDevPropItem(m_addressKindCombo, m_info.addressKind);
    ShowAddressControls(m_info.addressKind);
    const bool serial = m_info.addressKind == kAddressSerialNo;
    // A device known by its serial number keeps its connection data. With these controls greyed
    // the kind cannot be switched, and OnOK, which tests the message port edit, leaves ports,
    // account and password as they were.
    for (QWidget* control : std::initializer_list<QWidget*>{m_addressKindCombo, m_msgPortEdit,
                                                            m_streamPortEdit, m_accountEdit, m_passwordEdit})
        control->setEnabled(!serial);

    // Only the field of the current kind receives the address. The others are emptied, so a switch
    // to another kind does not offer text that belongs to the first.
    m_domainEdit->setText(m_info.addressKind == kAddressDomain ? m_info.address : QString());
    m_serialEdit->setText(serial ? m_info.address : QString());
    uint32_t address = 0;
    if (m_info.addressKind == kAddressIPv4) {
        // An address that does not parse shows as empty, so that OK asks for one.
        in_addr parsed{};
        // inet_pton needs a byte string and delivers network order. After ntohl the first octet is
        // in the top byte, for example 10 as 0x0A in bits 24 to 31, which is the layout OnOK takes
        // apart again.
        const std::string bytes = UnicodeToCodePage(g_codePage, m_info.address);
        if (inet_pton(AF_INET, bytes.c_str(), &parsed) == 1)
            address = ntohl(parsed.s_addr);
    }
    m_ipAddress->SetAddress(address);

    m_msgPortEdit->setText(QString::number(m_info.messagePort));
    m_streamPortEdit->setText(QString::number(m_info.streamPort));
    m_accountEdit->setText(m_info.account);
    m_passwordEdit->setText(m_info.password);
    m_inputPortsEdit->setText(QString::number(m_info.alarmInputCount));
    m_outputPortsEdit->setText(QString::number(m_info.alarmOutputCount));
    if (camera) {
        // Bit 0 of caps is the PTZ flag; the other bits have no control here and must survive the
        // edit.
        m_ptzBox->setChecked(m_channel.caps & 1);
        m_presetEdit->setText(QString::number(m_channel.presetCount));
        m_osdEdit->setText(QString::number(m_channel.osdCmdNo));
        EnablePtzEdits();
    } else {
        // OnOK checks the range of these edits even while they are hidden. 0 and 1 are the lowest
        // values it accepts, so a device that is not a camera is not held up by fields the user
        // cannot see.
        m_presetEdit->setText(QStringLiteral("0"));
        m_osdEdit->setText(QStringLiteral("1"));
    }
    m_filling = false;
}

// The three kinds share row 3, so only the label and field of the given kind may be visible. A
// kind missing from the table hides all of them.
void CDevicePropertyDlg::ShowAddressControls(int kind) {
    const struct {
        int label;
        int field;
        int kind;
    } kControls[] = {{IDC_IP_LABEL, IDC_IP_ADDRESS, kAddressIPv4},
                     {IDC_DOMAIN_LABEL, IDC_DOMAIN, kAddressDomain},
                     {IDC_SERIAL_LABEL, IDC_SERIAL_NO, kAddressSerialNo}};
    for (const auto& c : kControls) {
        GetDlgItem(this, c.label)->setVisible(c.kind == kind);
        GetDlgItem(this, c.field)->setVisible(c.kind == kind);
    }
}

// Unchecking the box greys the numbers without clearing them, and OnOK still checks and stores
// them for a camera.
void CDevicePropertyDlg::EnablePtzEdits() {
    const bool on = m_ptzBox->isChecked();
    for (int id : {int(IDC_PRESET_LABEL), int(IDC_OSD_LABEL), int(IDC_PRESET_NUMBER), int(IDC_OSD_CMD_NO)})
        GetDlgItem(this, id)->setEnabled(on);
}

// The constructor's connections arrive here with the control's ID in the low word. An ID without a
// handler returns FALSE.
BOOL CDevicePropertyDlg::OnCommand(WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
    case IDC_MODEL:
        OnModelChanged();
        return TRUE;
    case IDC_ADDRESS_KIND:
        OnAddressKindChanged();
        return TRUE;
    case IDC_TYPE:
        OnTypeChanged();
        return TRUE;
    case IDC_PTZ_SUPPORTED:
        EnablePtzEdits();
        return TRUE;
    default:
        return FALSE;
    }
}

// The item data is the manager's model index, so it can be passed on directly. If the index or its
// defaults are not found, the controls are not refreshed. Otherwise the kind returns to IPv4, and
// a camera gets its prototype channel before ShowRecord, which reads m_channel.
void CDevicePropertyDlg::OnModelChanged() {
    const QString* model = CDeviceManager::GetInstance().GetModelName(m_modelCombo->currentData().toInt());
    if (model == nullptr || !CDeviceManager::GetInstance().GetModelDefaults(*model, m_info))
        return;
    m_info.addressKind = kAddressIPv4;
    if (m_info.deviceType == kDeviceIPCamera)
        LoadPrototypeChannel();
    ShowRecord();
}

// The address texts stay untouched: each kind has its own field, and OnOK reads the one that
// matches the kind stored here.
void CDevicePropertyDlg::OnAddressKindChanged() {
    m_info.addressKind = m_addressKindCombo->currentData().toInt();
    ShowAddressControls(m_info.addressKind);
}

// The name made for the new type replaces whatever the name edit contains, including a name typed
// by hand.
void CDevicePropertyDlg::OnTypeChanged() {
    m_info.deviceType = m_typeCombo->currentData().toInt();
    m_info.name = CDeviceManager::GetInstance().MakeDefaultDeviceName(m_info.deviceType);
    m_nameEdit->setText(m_info.name);
}

// The focus moves after the message box has closed. Callers return right away, so the dialog stays
// open with the entries intact.
void CDevicePropertyDlg::Refuse(const QString& text, QWidget* control) {
    AfxMessageBox(text, MB_OK);
    control->setFocus();
}

// Values are gathered in locals and the records are written only after the last check has passed,
// so a refused entry leaves m_info and m_channel unchanged.
void CDevicePropertyDlg::OnOK() {
    // The values as entered; ports take the whole 16-bit range, nothing outside it.
    const bool portsEditable = m_msgPortEdit->isEnabled();
    // For a serial number device the ports are neither read nor checked. Both stay 0 and go
    // unused, because the write below depends on the same flag.
    int msgPort = 0, streamPort = 0;
    if (portsEditable &&
        (!ExchangeIntegerInRange(m_msgPortEdit, msgPort, kDevPropPortMin, kDevPropPortMax) ||
         !ExchangeIntegerInRange(m_streamPortEdit, streamPort, kDevPropPortMin, kDevPropPortMax)))
        return;
    // The counts are the model's unless the model leaves them to the user.
    int inputs = m_info.alarmInputCount, outputs = m_info.alarmOutputCount;
    if (m_inputPortsEdit->isEnabled() &&
        (!ExchangeInteger(m_inputPortsEdit, inputs) || !ExchangeInteger(m_outputPortsEdit, outputs)))
        return;
    int preset = 0, osd = 0;
    if (!ExchangeIntegerInRange(m_presetEdit, preset, 0, kDevPropPresetMax) ||
        !ExchangeIntegerInRange(m_osdEdit, osd, kDevPropOsdMin, kDevPropOsdMax))
        return;

    CDeviceManager& manager = CDeviceManager::GetInstance();
    // Trimming comes before the test, so a name made only of spaces counts as empty.
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        Refuse(AppText("ID_string_prompt_dev_name_empty"), m_nameEdit);
        return;
    }
    const CDevice* sameName = manager.FindDeviceByName(name);
    // A device edited under its unchanged name finds itself, which is no duplicate. For a new
    // device m_device is null, so a match with any device refuses the name.
    if (sameName != nullptr && sameName != m_device) {
        Refuse(AppText("ID_string_prompt_dev_name_reduplicate"), m_nameEdit);
        return;
    }
    QString address;
    // Follows the address kind, so that a duplicate address puts the focus on the field the user
    // can see.
    QWidget* addressControl = m_ipAddress;
    switch (m_info.addressKind) {
    case kAddressIPv4: {
        DWORD ip = 0;
        m_ipAddress->GetAddress(ip);
        // 0 is also what ShowRecord sets for an address it could not parse, so such a device
        // cannot be confirmed until an IP is entered.
        if (ip == 0) {
            Refuse(AppText("ID_string_prompt_ip_empty"), m_ipAddress);
            return;
        }
        // Takes the octets from the top byte down: 0x01020304 gives 1, 2, 3 and 4. They have no
        // leading zeros, so one value has one spelling in the duplicate search and in the record.
        address = QStringLiteral("%1.%2.%3.%4")
                      .arg((ip >> 24) & 0xFF)
                      .arg((ip >> 16) & 0xFF)
                      .arg((ip >> 8) & 0xFF)
                      .arg(ip & 0xFF);
        break;
    }
    case kAddressDomain:
        address = m_domainEdit->text().trimmed();
        addressControl = m_domainEdit;
        if (address.isEmpty()) {
            Refuse(AppText("ID_string_prompt_domain_empty"), m_domainEdit);
            return;
        }
        break;
    default:
        // The serial edit is read-only, so this hands back the address ShowRecord put there.
        address = m_serialEdit->text();
        addressControl = m_serialEdit;
        break;
    }
    const CDevice* sameAddress = manager.FindDeviceByAddress(m_info.addressKind, address);
    // As with names, finding the edited device itself is allowed, so its address may stay as it
    // is.
    if (sameAddress != nullptr && sameAddress != m_device) {
        Refuse(AppText("ID_string_prompt_dev_addr_reduplicate"), addressControl);
        return;
    }

    m_info.name = name;
    m_info.address = address;
    if (portsEditable) {
        // The range check above has limited both ports to 65535, so the casts lose nothing.
        m_info.messagePort = static_cast<uint16_t>(msgPort);
        m_info.streamPort = static_cast<uint16_t>(streamPort);
        m_info.account = m_accountEdit->text();
        m_info.password = m_passwordEdit->text();
    }
    m_info.auxPort = 0;
    m_info.alarmInputCount = inputs;
    m_info.alarmOutputCount = outputs;
    // Only adding a device changes the model offered next time; editing one does not.
    if (m_device == nullptr)
        RememberedModel() = m_info.model;
    if (m_info.deviceType == kDeviceIPCamera) {
        m_channel.streamType = 1;
        // Just bit 0 follows the box: caps 6 becomes 7 when it is checked, and 7 becomes 6 when it
        // is not.
        m_channel.caps = m_ptzBox->isChecked() ? (m_channel.caps | 1) : (m_channel.caps & ~1);
        m_channel.presetCount = preset;
        m_channel.osdCmdNo = osd;
    }
    EndDialog(IDOK);
}

/*
 * Shows a channel's properties and lets its name, stream type, PTZ support, preset count and OSD
 * command number be edited. OnInitDialog copies the channel's info into m_record and fills the
 * controls from that copy, so m_channel must be set before the dialog opens. OnOK checks the
 * input, stores it in m_record and ends the dialog; it does not write to the channel. The control
 * ids given in the constructor are what ApplyTexts and EnablePtzEdits use to find their controls.
 */
#include "setup/devices/channel_property_dlg.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/region.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/controls/edit_ex.h"
#include "ui/data_exchange.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

constexpr int kChannelNameMax = 20;
constexpr int kChannelPresetMax = 256;
constexpr int kChannelOsdMax = 256;

// Fills the stream list from what the device declares: each item's data is its stream type.
class CStreamItems : public IDeclareSupportStreamType {
public:
    explicit CStreamItems(QComboBox* combo) : m_combo(combo) {}
    // streamValue is what findData later matches against m_record.streamType, so the order in
    // which a device declares its streams does not matter. The first argument is not used.
    void Declare(int, int streamValue, const char* nameKey) override {
        m_combo->addItem(AppText(nameKey), streamValue);
    }

private:
    QComboBox* m_combo;
};

} // namespace

CChannelPropertyDlg::CChannelPropertyDlg(QWidget* parent)
    : CPopupDialog(IDD, parent), m_ownerEdit(new CEditEx(this, IDC_OWNER_DEVICE)),
      m_regionEdit(new CEditEx(this, IDC_REGION)), m_channelNoEdit(new CEditEx(this, IDC_CHANNEL_NO)),
      m_nameEdit(new CEditEx(this, IDC_NAME)), m_streamCombo(new QComboBox(this)),
      m_ptzGroup(new QGroupBox(this)), m_ptzBox(new QCheckBox(this)),
      m_presetEdit(new CEditEx(this, IDC_PRESET_NUMBER)), m_osdEdit(new CEditEx(this, IDC_OSD_CMD_NO)),
      m_okButton(new QPushButton(this)), m_cancelButton(new QPushButton(this)) {
    SetDlgCtrlID(m_streamCombo, IDC_STREAM);
    SetDlgCtrlID(m_ptzGroup, IDC_PTZ_GROUP);
    SetDlgCtrlID(m_ptzBox, IDC_PTZ_SUPPORTED);
    // 1 and 2 are the Win32 values of IDOK and IDCANCEL; ApplyTexts labels the buttons by the same
    // numbers.
    SetDlgCtrlID(m_okButton, 1);
    SetDlgCtrlID(m_cancelButton, 2);
    // Must come before the buttons are placed, since they take their top from height(): 330 - 40 =
    // 290.
    setFixedSize(320, 330);
    const struct {
        int label;
        QWidget* field;
    } rows[] = {{IDC_OWNER_LABEL, m_ownerEdit},
                {IDC_REGION_LABEL, m_regionEdit},
                {IDC_CHANNEL_NO_LABEL, m_channelNoEdit},
                {IDC_NAME_LABEL, m_nameEdit},
                {IDC_STREAM_LABEL, m_streamCombo}};
    // The five rows start at 14, 44, 74, 104 and 134, which leaves y at 164 for the PTZ group. The
    // group ends at 268, above the buttons, and its two number rows lie at 210 and 238.
    int y = 14;
    for (const auto& row : rows) {
        // The dialog as parent deletes the label, so no member is kept; its text comes later
        // through the id.
        auto* label = new QLabel(this);
        SetDlgCtrlID(label, row.label);
        label->setGeometry(14, y, 110, 22);
        row.field->setGeometry(130, y, 176, 22);
        y += 30;
    }
    // Shown for information; OnOK reads none of these three.
    for (CEditEx* edit : {m_ownerEdit, m_regionEdit, m_channelNoEdit})
        edit->setEnabled(false);
    m_nameEdit->setMaxLength(kChannelNameMax);
    m_ptzGroup->setGeometry(14, y, 292, 104);
    m_ptzBox->setGeometry(26, y + 20, 270, 22);
    const struct {
        int label;
        CEditEx* edit;
        int top;
    } numbers[] = {{IDC_PRESET_LABEL, m_presetEdit, y + 46}, {IDC_OSD_LABEL, m_osdEdit, y + 74}};
    for (const auto& number : numbers) {
        auto* label = new QLabel(this);
        SetDlgCtrlID(label, number.label);
        label->setGeometry(26, number.top, 98, 22);
        number.edit->setGeometry(130, number.top, 80, 22);
        AllowDigitsOnly(number.edit, 3);
    }
    m_okButton->setGeometry(126, height() - 40, 84, 26);
    m_cancelButton->setGeometry(220, height() - 40, 84, 26);
    QObject::connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(m_ptzBox, &QCheckBox::clicked, this, [this] { EnablePtzEdits(); });
}

BOOL CChannelPropertyDlg::OnInitDialog() {
    InitDialogSteps();
    // Without a channel the dialog still opens, with its fields left unfilled.
    if (m_channel == nullptr)
        return TRUE;
    m_record = m_channel->GetInfo();
    m_ownerEdit->setText(m_channel->GetDevice()->GetName());
    m_regionEdit->setText(m_channel->GetRegion() != nullptr ? m_channel->GetRegion()->GetName() : QString());
    // Channel numbers are stored from 0 and shown from 1, so channel 0 appears as 1.
    m_channelNoEdit->setText(QString::number(m_record.channelNo + 1));
    m_nameEdit->setText(m_record.name);
    // The stream list must be filled by now. A type the device does not declare gives index -1,
    // leaving nothing selected, and OnOK then keeps the stored type.
    m_streamCombo->setCurrentIndex(m_streamCombo->findData(m_record.streamType));
    m_ptzBox->setChecked(m_record.caps & 1);
    // setChecked does not emit clicked, so the edits have to be brought in line with the box here.
    EnablePtzEdits();
    m_presetEdit->setText(QString::number(m_record.presetCount));
    m_osdEdit->setText(QString::number(m_record.osdCmdNo));
    return TRUE;
}

void CChannelPropertyDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_chn_property_dlg_caption"));
    const struct {
        int id;
        const char* key;
    } texts[] = {{IDC_OWNER_LABEL, "ID_string_owner_device"},
                 {IDC_REGION_LABEL, "ID_string_in_region"},
                 {IDC_CHANNEL_NO_LABEL, "ID_string_channel_no"},
                 {IDC_NAME_LABEL, "ID_string_channel_name"},
                 {IDC_STREAM_LABEL, "ID_string_code_stream"},
                 {IDC_PRESET_LABEL, "ID_string_preset_number"},
                 {IDC_OSD_LABEL, "ID_string_osd_cmd_no"},
                 {IDC_PTZ_SUPPORTED, "ID_string_support_ptz"},
                 {1, "ID_string_btn_OK"},
                 {2, "ID_string_btn_Cancel"}};
    for (const auto& text : texts)
        SetDlgItemTextFromKey(this, text.id, QString::fromLatin1(text.key));
    m_ptzGroup->setTitle(AppText("ID_string_group_ptz_cap"));
    // The item texts come from AppText too, so the list is rebuilt along with the other texts.
    FillStreams();
}

void CChannelPropertyDlg::FillStreams() {
    // clear() loses the selection, so the stream type is remembered and looked up again in the new
    // list.
    const QVariant selected = m_streamCombo->currentData();
    m_streamCombo->clear();
    if (m_channel != nullptr) {
        CStreamItems items(m_streamCombo);
        m_channel->GetDevice()->EnumStreamTypes(&items);
    }
    // Qt selects the first item added to an empty combo box; the explicit -1 undoes that when
    // nothing was selected before.
    m_streamCombo->setCurrentIndex(selected.isValid() ? m_streamCombo->findData(selected) : -1);
}

void CChannelPropertyDlg::EnablePtzEdits() {
    const bool on = m_ptzBox->isChecked();
    for (int id : {int(IDC_PRESET_LABEL), int(IDC_OSD_LABEL), int(IDC_PRESET_NUMBER), int(IDC_OSD_CMD_NO)})
        GetDlgItem(this, id)->setEnabled(on);
}

BOOL CChannelPropertyDlg::OnCommand(WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) != IDC_PTZ_SUPPORTED)
        return FALSE;
    EnablePtzEdits();
    return TRUE;
}

void CChannelPropertyDlg::OnOK() {
    int preset = 0, osd = 0;
    // The checks run before m_record is touched, so a refused input leaves it unchanged. The lower
    // bounds differ: 0 presets are accepted, while the OSD number starts at 1. A failed preset
    // check skips the second one.
    if (!ExchangeIntegerInRange(m_presetEdit, preset, 0, kChannelPresetMax) ||
        !ExchangeIntegerInRange(m_osdEdit, osd, 1, kChannelOsdMax))
        return;
    // Trimmed first, so a name of nothing but spaces is refused as empty.
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        AfxMessageBox(AppText("ID_string_prompt_chn_name_empty"));
        m_nameEdit->setFocus();
        return;
    }
    m_record.name = name;
    // No stream chosen keeps the stored one.
    if (m_streamCombo->currentIndex() >= 0)
        m_record.streamType = m_streamCombo->currentData().toInt();
    // Bit 0 of caps marks PTZ support and the other bits are kept: 6 becomes 7 when the box is
    // ticked, and 7 becomes 6 when it is not.
    m_record.caps = m_ptzBox->isChecked() ? (m_record.caps | 1) : (m_record.caps & ~1);
    m_record.presetCount = preset;
    m_record.osdCmdNo = osd;
    EndDialog(IDOK);
}

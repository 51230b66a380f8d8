/*
 * Edits a region's name in a small dialog that shows the parent region's name beside it for
 * reference. Opening it fills m_record, either from the region being modified or with defaults for
 * a new one, and accepting it puts the trimmed name into that record. Neither the region tree nor
 * the database is changed here, so the caller reads m_record after the dialog has ended with 1.
 */
#include "media/devices/region_property_dlg.h"

#include "media/devices/device_manager.h"
#include "media/devices/region.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/controls/edit_ex.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

CRegionPropertyDlg::CRegionPropertyDlg(QWidget* parent)
    : CPopupDialog(IDD, parent), m_nameEdit(new CEditEx(this, IDC_REGION_NAME)),
      m_parentName(new QLabel(this)), m_parentLabel(new QLabel(this)), m_nameLabel(new QLabel(this)),
      m_okButton(new QPushButton(this)), m_cancelButton(new QPushButton(this)) {
    // ApplyTexts addresses the labels and buttons by these IDs, so each control needs its ID
    // before the texts are set.
    SetDlgCtrlID(m_nameEdit, IDC_REGION_NAME);
    SetDlgCtrlID(m_parentName, IDC_PARENT_NAME);
    SetDlgCtrlID(m_parentLabel, IDC_PARENT_LABEL);
    SetDlgCtrlID(m_nameLabel, IDC_NAME_LABEL);
    SetDlgCtrlID(m_okButton, 1);
    SetDlgCtrlID(m_cancelButton, 2);
    setFixedSize(300, 128);
    m_parentLabel->setGeometry(14, 14, 90, 22);
    m_parentName->setGeometry(110, 14, 176, 22);
    m_nameLabel->setGeometry(14, 46, 90, 22);
    m_nameEdit->setGeometry(110, 46, 176, 22);
    m_nameEdit->setMaxLength(kMaxNameLength);
    m_okButton->setGeometry(116, 88, 80, 26);
    m_cancelButton->setGeometry(206, 88, 80, 26);
    QObject::connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

BOOL CRegionPropertyDlg::OnInitDialog() {
    InitDialogSteps();
    if (m_region != nullptr) {
        m_record = m_region->GetRecord();
        // For an existing region this replaces whatever parent the caller had set.
        m_parentRegion = m_region->GetParent();
    } else {
        m_record = RegionRecord{0, CDeviceManager::GetInstance().MakeDefaultRegionName(), 0, 0};
    }
    m_nameEdit->setText(m_record.name);
    m_parentName->setText(m_parentRegion != nullptr ? m_parentRegion->GetName() : QString());
    return TRUE;
}

void CRegionPropertyDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_region_property_dlg_caption"));
    SetDlgItemTextFromKey(this, IDC_PARENT_LABEL, QStringLiteral("ID_string_parent_region"));
    SetDlgItemTextFromKey(this, IDC_NAME_LABEL, QStringLiteral("ID_string_region_name"));
    SetDlgItemTextFromKey(this, 1, QStringLiteral("ID_string_btn_OK"));
    SetDlgItemTextFromKey(this, 2, QStringLiteral("ID_string_btn_Cancel"));
}

void CRegionPropertyDlg::OnOK() {
    const QString name = m_nameEdit->text().trimmed();
    // A name of nothing but spaces is empty once trimmed; the dialog then stays open and m_record
    // keeps its old name.
    if (name.isEmpty()) {
        AfxMessageBox(
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_prompt_region_name_empty")),
            MB_OK);
        m_nameEdit->setFocus();
        return;
    }
    // Only the name changes, so an existing region's other fields go back to the caller as they
    // were loaded.
    m_record.name = name;
    EndDialog(1);
}

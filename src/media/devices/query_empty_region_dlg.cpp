/*
 * Builds the controls of a yes-or-no question with one check box and fills their texts from
 * language keys. The caller sets m_regionName before the texts are applied; m_withSubRegions goes
 * into the box in OnInitDialog and comes back in OnOK.
 */
#include "media/devices/query_empty_region_dlg.h"

#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

CQueryEmptyRegionDlg::CQueryEmptyRegionDlg(QWidget* parent)
    : CPopupDialog(IDD, parent), m_question(new QLabel(this)), m_withSubRegionsBox(new QCheckBox(this)),
      m_okButton(new QPushButton(this)), m_cancelButton(new QPushButton(this)) {
    SetDlgCtrlID(m_question, IDC_QUESTION);
    SetDlgCtrlID(m_withSubRegionsBox, IDC_WITH_SUB_REGIONS);
    // 1 and 2 are the standard IDOK and IDCANCEL values; ApplyTexts addresses the buttons by these
    // ids.
    SetDlgCtrlID(m_okButton, 1);
    SetDlgCtrlID(m_cancelButton, 2);
    setFixedSize(320, 130);
    m_question->setGeometry(14, 12, 292, 40);
    m_question->setWordWrap(true);
    m_withSubRegionsBox->setGeometry(14, 58, 292, 20);
    m_okButton->setGeometry(136, 92, 80, 26);
    m_cancelButton->setGeometry(226, 92, 80, 26);
    QObject::connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

BOOL CQueryEmptyRegionDlg::OnInitDialog() {
    InitDialogSteps();
    // Comparing with FALSE makes any non-zero BOOL count as checked.
    m_withSubRegionsBox->setChecked(m_withSubRegions != FALSE);
    return TRUE;
}

void CQueryEmptyRegionDlg::ApplyTexts() {
    setWindowTitle(QGuiApplication::applicationDisplayName());
    QString question;
    // The region name is only an argument of the language's format.
    CAppearanceManager::GetInstance().FormatString(&question, QStringLiteral("ID_string_query_empty_region"),
                                                   m_regionName);
    m_question->setText(question);
    SetDlgItemTextFromKey(this, IDC_WITH_SUB_REGIONS, QStringLiteral("ID_string_empty_child_region"));
    SetDlgItemTextFromKey(this, 1, QStringLiteral("ID_string_btn_OK"));
    SetDlgItemTextFromKey(this, 2, QStringLiteral("ID_string_btn_Cancel"));
}

void CQueryEmptyRegionDlg::OnOK() {
    // Stored before the dialog ends, because the caller reads the flag afterwards. Cancelling does
    // not pass here, so the caller's value stays.
    m_withSubRegions = m_withSubRegionsBox->isChecked() ? TRUE : FALSE;
    EndDialog(1);
}

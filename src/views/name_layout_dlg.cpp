/*
 * Builds a fixed-size prompt with one line edit, and passes the text in and out through m_name.
 * OnInitDialog copies m_name into the edit, and OnOK is the one place here that writes it back,
 * after the check for an empty name.
 */
#include "views/name_layout_dlg.h"

#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

CNameLayoutDlg::CNameLayoutDlg(QWidget* parent)
    : CPopupDialog(IDD, parent), m_label(new QLabel(this)), m_nameEdit(new QLineEdit(this)),
      m_okButton(new QPushButton(this)), m_cancelButton(new QPushButton(this)) {
    // ApplyTexts finds the label and the buttons by these ids; 1 and 2 are the standard IDOK and
    // IDCANCEL.
    SetDlgCtrlID(m_label, IDC_LABEL_NAME);
    SetDlgCtrlID(m_nameEdit, IDC_EDIT_NAME);
    SetDlgCtrlID(m_okButton, 1);
    SetDlgCtrlID(m_cancelButton, 2);
    m_nameEdit->setMaxLength(kMaxNameLength);
    setFixedSize(320, 100);
    m_label->setGeometry(14, 16, 100, 24);
    m_nameEdit->setGeometry(118, 16, 188, 24);
    m_okButton->setGeometry(136, 60, 80, 26);
    m_cancelButton->setGeometry(226, 60, 80, 26);
    m_okButton->setDefault(true);
    QObject::connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });
}

BOOL CNameLayoutDlg::OnInitDialog() {
    InitDialogSteps();
    m_nameEdit->setText(m_name.left(kMaxNameLength));
    // Selected so that typing replaces the proposed name at once.
    m_nameEdit->selectAll();
    m_nameEdit->setFocus();
    return TRUE;
}

void CNameLayoutDlg::ApplyTexts() {
    SetCaptionFromKey(this, QStringLiteral("ID_string_layout_name"));
    SetDlgItemTextFromKey(this, IDC_LABEL_NAME, QStringLiteral("ID_string_layout_name"));
    SetDlgItemTextFromKey(this, 1, QStringLiteral("ID_string_btn_OK"));
    SetDlgItemTextFromKey(this, 2, QStringLiteral("ID_string_btn_Cancel"));
}

void CNameLayoutDlg::OnOK() {
    // Cut first and trimmed second: 28 characters that end in two spaces are stored as 26.
    const QString name = m_nameEdit->text().left(kMaxNameLength).trimmed();
    if (name.isEmpty()) {
        AfxMessageBox(
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_layout_name_empty")));
        m_nameEdit->setFocus();
        // Leaves without EndDialog, so m_name keeps its old value.
        return;
    }
    m_name = name;
    EndDialog(1);
}

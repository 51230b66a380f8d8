/*
 * Lays out a fixed-size pop-up with a label, a progress bar and a button, and moves the bar
 * through SetPos. The text given to the constructor waits in m_text until OnInitDialog copies it
 * to the label.
 */
#include "ui/progress_box.h"

#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

CProgressBox::CProgressBox(const QString& text, QWidget* parent)
    : CPopupDialog(IDD, parent, BACKGROUND_OPAQUE), m_text(text), m_progress(new QProgressBar(this)),
      m_label(new QLabel(this)), m_button(new QPushButton(this)) {
    SetDlgCtrlID(m_progress, IDC_PROGRESS);
    SetDlgCtrlID(m_label, IDC_TEXT);
    SetDlgCtrlID(m_button, 1);
    setFixedSize(320, 112);
    m_label->setGeometry(14, 12, 292, 20);
    m_progress->setGeometry(14, 40, 292, 18);
    m_progress->setTextVisible(false);
    m_button->setGeometry(226, 72, 80, 26);
}

BOOL CProgressBox::OnInitDialog() {
    InitDialogSteps();
    UpdateData(false);
    // QProgressBar ignores a value outside its range, so SetPos(101) leaves the bar where it was.
    m_progress->setRange(0, 100);
    m_button->setEnabled(false);
    return TRUE;
}

void CProgressBox::ApplyTexts() {
    setWindowTitle(QStringLiteral("TSR"));
    SetDlgItemTextFromKey(this, 1, QStringLiteral("ID_string_btn_ok"));
}

// True copies from the label to m_text and false the other way, so a new m_text shows only after
// UpdateData(false).
void CProgressBox::UpdateData(bool saveAndValidate) {
    if (saveAndValidate)
        m_text = m_label->text();
    else
        m_label->setText(m_text);
}

void CProgressBox::SetPos(int position) {
    m_progress->setValue(position);
}

int CProgressBox::GetPos() const {
    return m_progress->value();
}

#pragma once
// Asks for the name of a saved layout: the caller sets the name before and reads it after OK.

#include "ui/popup_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CNameLayoutDlg : public CPopupDialog {
public:
    enum { IDD = 162, IDC_EDIT_NAME = 1554, IDC_LABEL_NAME = 1784 };
    static constexpr int kMaxNameLength = 28;

    explicit CNameLayoutDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    // Trims the name; an empty one is refused and the edit keeps the focus.
    void OnOK() override;

    QString m_name;
    QLabel* m_label;
    QLineEdit* m_nameEdit;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

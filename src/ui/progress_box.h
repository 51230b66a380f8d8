#pragma once
// Pop-up with a text and a progress bar for the one-at-a-time device operations of the setup pages.

#include "ui/popup_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressBox : public CPopupDialog {
public:
    enum { IDD = 315, IDC_PROGRESS = 1945, IDC_TEXT = 2327 };

    CProgressBox(const QString& text, QWidget* parent);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void UpdateData(bool saveAndValidate);

    void SetPos(int position);
    int GetPos() const;

    QString m_text;
    QProgressBar* m_progress;
    QLabel* m_label;
    QPushButton* m_button;
};

#pragma once
// Asks before a region is emptied of its channels, and whether its sub-regions are emptied too.

#include "ui/popup_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

class CQueryEmptyRegionDlg : public CPopupDialog {
public:
    enum { IDD = 129, IDC_QUESTION = 1116, IDC_WITH_SUB_REGIONS = 1137 };

    explicit CQueryEmptyRegionDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void OnOK() override;

    QString m_regionName;
    BOOL m_withSubRegions = FALSE; // the flag for CRegion::RemoveAllChannels, read after OK

    QLabel* m_question;
    QCheckBox* m_withSubRegionsBox;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

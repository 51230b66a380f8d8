#pragma once
// Adds a region or renames one: the caller sets the region to modify, or the parent of a new region,
// runs the dialog and, on OK, hands the record to CDeviceManager::AddRegion or CRegion::UpdateInfo.

#include "app/region_record.h"
#include "ui/popup_dialog.h"

class CEditEx;
class CRegion;
class QLabel;
class QPushButton;

class CRegionPropertyDlg : public CPopupDialog {
public:
    enum {
        IDD = 127,
        IDC_REGION_NAME = 1133,
        IDC_PARENT_NAME = 1135,
        IDC_PARENT_LABEL = 1168,
        IDC_NAME_LABEL = 1131,
    };
    static constexpr int kMaxNameLength = 20;

    explicit CRegionPropertyDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void OnOK() override;

    CRegion* m_region = nullptr;       // the region to modify, or null for a new one
    CRegion* m_parentRegion = nullptr; // the parent of a new region
    RegionRecord m_record;

    CEditEx* m_nameEdit;
    QLabel* m_parentName;
    QLabel* m_parentLabel;
    QLabel* m_nameLabel;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};

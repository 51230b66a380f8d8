#pragma once
// The two permission pages of the user management view: the system permits of administrators and
// the channel operating permits of operators.

#include "device_tree/group_list_tree_ctrl.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/wnd_binder.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>

#include <array>

class CChannel;
class CUserInfo;

// A check box of a permit bit; bit 0 marks a box that only switches the others.
struct PermitBox {
    int id;
    const char* key;
    int bit;
};

class CUserTabSysDlg : public CBaseDialog {
public:
    enum { IDD = 151, IDC_ALL_PERMIT = 1233 };
    static constexpr int kBoxCount = 7;
    static const PermitBox kBoxes[kBoxCount];

    explicit CUserTabSysDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void RecalcLayout() override;

    // Checks the six permit boxes by the bits (the all box unchecked), or every box.
    void ShowBits(int bits);
    void CheckAll(bool check);
    // The OR of the checked permit boxes' bits.
    int GetBits() const;
    // Boxes of bits outside grantable cannot be changed here.
    void LimitTo(int grantable);
    QCheckBox* GetBox(int id);

    std::array<QCheckBox*, kBoxCount> m_boxes{};

private:
    CWndBinder m_binder;
};

class CUserTabDeviceDlg : public CBaseDialog {
public:
    enum {
        IDD = 152,
        IDC_TREE = 1746,
        IDC_GROUP_DEVICES = 1756,
        IDC_GROUP_PERMITS = 1759,
        IDC_GROUP_BOXES = 2007,
        IDC_ALL = 1240,
        IDC_TO_GROUP = 1243,
        IDC_TO_ALL = 1248,
        IDC_BTN_APPLY = 1622,
    };
    static constexpr int kBoxCount = 10;
    static const PermitBox kBoxes[kBoxCount];

    explicit CUserTabDeviceDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void RecalcLayout() override;

    // The user whose permits the page edits; null drops it (the page forgets a user that may go).
    void SetUser(CUserInfo* user);
    CUserInfo* GetUser() const { return m_pUser; }
    void OnTreeSelChanged();
    // Stores the checked permit for the selected channel and, by the boxes, its region or every
    // channel; false when refused or failed.
    bool OnApplyPermit();
    CChannel* GetSelectedChannel();
    QCheckBox* GetBox(int id);

    CGroupListTreeCtrl m_tree;
    QGroupBox m_groupDevices, m_groupPermits, m_groupBoxes;
    std::array<QCheckBox*, kBoxCount> m_boxes{};
    CBitmapButtonEx m_btnApply;

private:
    void ShowPermitControls(bool show);
    int CheckedPermit() const;

    CUserInfo* m_pUser = nullptr;
    CWndBinder m_binder;
};

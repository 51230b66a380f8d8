#pragma once
// The bar across the top of the setup worktable: check-style buttons that select the worktable's
// pages, each after the current user's system permit for it.

#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"

#include <QtGui/QFont>

#include <array>

class CDialogPageSwitcher;

class CSetupAuxToolBarDlg : public CContainerBar {
public:
    enum {
        IDD = 336,
        IDC_BTN_DEVICE_MANAGE = 2373,
        IDC_BTN_DEVICE_CONFIG = 2374,
        IDC_BTN_LOCAL_CONFIG = 2375
    };

    explicit CSetupAuxToolBarDlg(CDialogPageSwitcher* switcher, QWidget* parent = nullptr);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The button of a page id, or null.
    CBitmapButtonEx* GetPageButton(int id);
    // Shows the buttons whose pages the switcher holds and lays them out.
    void ShowPageButtons();
    // The bar's height: that of the other auxiliary tool bars.
    int GetBarHeight() const;

    CBitmapButtonEx m_btnDeviceManage;
    CBitmapButtonEx m_btnDeviceConfig;
    CBitmapButtonEx m_btnLocalConfig;

private:
    // Left to right as they stand on the bar.
    std::array<CBitmapButtonEx*, 3> Buttons();
    void SelectPermittedPage(int id, int permitMask);

    CDialogPageSwitcher* m_pSwitcher;
    QFont m_textFont;
    CPoint m_btnStartPos;
    int m_btnSpace = 0;
};

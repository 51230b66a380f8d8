#pragma once
// The Wi-Fi sub-page of the IP camera network page, the list of the networks the camera sees, and
// the pass-phrase prompt for a secured network.

#include "setup/ipc/ipc_network_para_dlg.h"
#include "ui/popup_dialog.h"

#include <array>
#include <cstdint>
#include <vector>

class CDeviceParamCache;
class CListCtrlEx;
class CParamDir;

class CWifiParamDlg : public CNetworkSubPage {
public:
    enum { IDD = 329, IDC_BTN_VIEW_NETWORKS = 222 };

    explicit CWifiParamDlg(QWidget* parent = nullptr);

    void BindControls() override;
    int GetCustomButtonState(ParamFuncButton* button) override;
    int OnFuncButton(ParamFuncButton* button) override;
    void OnViewNetworks();

    ParamFuncButton& GetViewButton() { return m_viewButton; }

private:
    ParamFuncButton m_viewButton;
};

// A network as the camera reports it: 64 bytes.
struct WifiNetworkRecord {
    std::array<uint8_t, 64> bytes{};
    // The name, at most 32 bytes in the process code page, with or without a terminating zero.
    QString Name() const;
    int Security() const { return bytes[34]; }
    int Quality() const { return bytes[35]; }
};

class CWifiNetworkDlg : public CPopupDialog {
public:
    enum { IDD = 330, IDC_LIST = 219, IDC_BTN_REFRESH = 8 };

    CWifiNetworkDlg(CDeviceParamCache* cache, CParamDir* dir, QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void RefreshList();
    void FillList();
    // A listed network's mode and security cells in the current language.
    void ShowModeAndSecurity(int row);
    void OnListSelChanged();
    void OnSelect();
    static void WifiListCallback(int, const void* records, int count, int recordSize, void* user);

    // The list's text of a security code, and the icon of a signal quality.
    static QString SecurityText(int code);
    static int SignalIcon(int quality) { return (quality + 19) / 20; }

    CListCtrlEx* GetList() const { return m_list; }
    const std::vector<WifiNetworkRecord>& GetNetworks() const { return m_networks; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CDeviceParamCache* m_cache;
    CParamDir* m_dir;
    CListCtrlEx* m_list = nullptr;
    std::vector<QPixmap> m_icons;
    std::vector<WifiNetworkRecord> m_networks;
};

class CWifiPasswordDlg : public CPopupDialog {
public:
    enum { IDD = 331, IDC_EDIT = 1095 };

    explicit CWifiPasswordDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    QString m_password;
    int m_maxLength = 15;
};

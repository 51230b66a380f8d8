#pragma once
// The network page of the IP camera sheet: service ports, registration server, DDNS and ONVIF, and
// a tab sheet with one sub-page per network directory of the camera (Ethernet, Wi-Fi, FTP, e-mail).

#include "params/ipc_page_template.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "params/param_dir_page.h"
#include "params/param_func_button.h"

// The shape of a network sub-page: a tab page bound to one network directory, with its controls
// laid out again in proportion when it is resized.
class CNetworkSubPage : public CParamDirPage {
public:
    CNetworkSubPage(UINT templateId, int index, std::span<const PageCtrl> controls,
                    std::span<const PageBinding> bindings, QWidget* parent);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void OnSize() override;
    virtual void BindControls();

    CParamCtrlBinder* FindBinding(int controlId) const { return m_bindings.Find(controlId); }

protected:
    CWndBinder m_resizer;
    CPageBindings m_bindings;

private:
    std::span<const PageCtrl> m_controls;
    std::span<const PageBinding> m_bindingRows;
};

class CEthernetParamDlg : public CNetworkSubPage {
public:
    enum { IDD = 311 };
    explicit CEthernetParamDlg(QWidget* parent = nullptr);
};

class FtpParamdlg : public CNetworkSubPage {
public:
    enum { IDD = 367 };
    explicit FtpParamdlg(QWidget* parent = nullptr);
    void ApplyTexts() override;
};

class EmailParamDlg : public CNetworkSubPage {
public:
    enum { IDD = 368 };
    explicit EmailParamDlg(QWidget* parent = nullptr);
    void ApplyTexts() override;
};

class CIPCNetworkParaDlg : public CIpcSheetPage {
public:
    enum { IDD = 320, IDC_SHEET = 2359, IDC_BTN_SAVE = 2156 };

    explicit CIPCNetworkParaDlg(QWidget* parent = nullptr);
    ~CIPCNetworkParaDlg() override;

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    int GetCustomButtonState(ParamFuncButton*) override { return 5; }
    void BindControls();

    CParamDirSheet* GetSheet() const { return m_sheet; }
    CNetworkSubPage* GetSubPage(int index) const;
    CParamCtrlBinder* FindBinding(int controlId) const { return m_bindings.Find(controlId); }

private:
    CParamDirSheet* m_sheet = nullptr;
    std::vector<std::unique_ptr<CNetworkSubPage>> m_subPages;
    CPageBindings m_bindings;
    ParamFuncButton m_save;
};

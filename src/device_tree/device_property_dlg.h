#pragma once
// Enters a new device or edits one: model, name, address, ports, login and alarm port counts, and
// for an IP camera the PTZ capability of its channel. The dialog works on copies; on OK the caller
// stores them through the device manager.

#include "app/device_record.h"
#include "ui/popup_dialog.h"

class CDevice;
class CEditEx;
class CIPAddressCtrl;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDevicePropertyDlg : public CPopupDialog {
public:
    enum {
        IDD = 123,
        IDC_MODEL = 1110,
        IDC_TYPE = 1078,
        IDC_NAME = 1080,
        IDC_ADDRESS_KIND = 1098,
        IDC_IP_ADDRESS = 1082,
        IDC_DOMAIN = 1102,
        IDC_SERIAL_NO = 1120,
        IDC_MSG_PORT = 1084,
        IDC_STREAM_PORT = 1087,
        IDC_ACCOUNT = 1093,
        IDC_PASSWORD = 1095,
        IDC_INPUT_PORTS = 1112,
        IDC_OUTPUT_PORTS = 1115,
        IDC_PTZ_GROUP = 1128,
        IDC_PTZ_SUPPORTED = 1129,
        IDC_PRESET_NUMBER = 1130,
        IDC_OSD_CMD_NO = 1196,
        IDC_MODEL_LABEL = 1108,
        IDC_TYPE_LABEL = 1077,
        IDC_NAME_LABEL = 1079,
        IDC_ADDRESS_KIND_LABEL = 1096,
        IDC_IP_LABEL = 1081,
        IDC_DOMAIN_LABEL = 1100,
        IDC_SERIAL_LABEL = 1122,
        IDC_MSG_PORT_LABEL = 1083,
        IDC_STREAM_PORT_LABEL = 1085,
        IDC_ACCOUNT_LABEL = 1092,
        IDC_PASSWORD_LABEL = 1094,
        IDC_INPUT_LABEL = 1114,
        IDC_OUTPUT_LABEL = 1117,
        IDC_PRESET_LABEL = 1132,
        IDC_OSD_LABEL = 1208,
        IDC_OK_SHORT = 6,
        IDC_CANCEL_SHORT = 9,
    };
    // Dialogs of devices without the PTZ group are this much shorter.
    static constexpr int kShortening = 120;
    static constexpr int kFullWidth = 340;
    static constexpr int kFullHeight = 480;

    explicit CDevicePropertyDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    // The model a new device starts from: the DefaultDeviceModel setting until a new device is
    // entered, then that device's model, for the rest of the run.
    static QString& RememberedModel();

    CDevice* m_device = nullptr; // the device to edit, or null for a new one
    DeviceInfoRecord m_info;
    ChannelInfoRecord m_channel; // the IP camera's channel (device type 2 only)

    QComboBox* m_modelCombo;
    QComboBox* m_typeCombo;
    CEditEx* m_nameEdit;
    QComboBox* m_addressKindCombo;
    CIPAddressCtrl* m_ipAddress;
    CEditEx* m_domainEdit;
    CEditEx* m_serialEdit;
    CEditEx* m_msgPortEdit;
    CEditEx* m_streamPortEdit;
    CEditEx* m_accountEdit;
    CEditEx* m_passwordEdit;
    CEditEx* m_inputPortsEdit;
    CEditEx* m_outputPortsEdit;
    QGroupBox* m_ptzGroup;
    QCheckBox* m_ptzBox;
    CEditEx* m_presetEdit;
    CEditEx* m_osdEdit;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QPushButton* m_okShortButton;
    QPushButton* m_cancelShortButton;

private:
    void FillCombos();
    void ShowRecord();
    void ShowAddressControls(int kind);
    void EnablePtzEdits();
    void OnModelChanged();
    void OnAddressKindChanged();
    void OnTypeChanged();
    // The channel record of a new IP camera: its model's prototype's first channel.
    void LoadPrototypeChannel();
    // Refuses a field: the message, focus on the control.
    void Refuse(const QString& text, QWidget* control);

    QLabel* AddLabel(int id, int row);
    bool m_filling = false;
};

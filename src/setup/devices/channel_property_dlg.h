#pragma once
// Edits one channel of a multi-channel device: its name, the stream it opens with and its PTZ
// capability. Works on a copy; on OK the caller stores it with CChannel::UpdateInfo.

#include "app/device_record.h"
#include "ui/popup_dialog.h"

class CChannel;
class CEditEx;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

class CChannelPropertyDlg : public CPopupDialog {
public:
    enum {
        IDD = 126,
        IDC_OWNER_DEVICE = 1118,
        IDC_REGION = 1086,
        IDC_CHANNEL_NO = 1125,
        IDC_NAME = 1121,
        IDC_STREAM = 1605,
        IDC_PTZ_GROUP = 1128,
        IDC_PTZ_SUPPORTED = 1129,
        IDC_PRESET_NUMBER = 1130,
        IDC_OSD_CMD_NO = 1196,
        IDC_OWNER_LABEL = 1119,
        IDC_REGION_LABEL = 1088,
        IDC_CHANNEL_NO_LABEL = 1127,
        IDC_NAME_LABEL = 1123,
        IDC_STREAM_LABEL = 1152,
        IDC_PRESET_LABEL = 1132,
        IDC_OSD_LABEL = 1208,
    };

    explicit CChannelPropertyDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    CChannel* m_channel = nullptr; // set by the caller
    ChannelInfoRecord m_record;

    CEditEx* m_ownerEdit;
    CEditEx* m_regionEdit;
    CEditEx* m_channelNoEdit;
    CEditEx* m_nameEdit;
    QComboBox* m_streamCombo;
    QGroupBox* m_ptzGroup;
    QCheckBox* m_ptzBox;
    CEditEx* m_presetEdit;
    CEditEx* m_osdEdit;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;

private:
    void FillStreams();
    void EnablePtzEdits();
};

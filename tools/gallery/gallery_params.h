#pragma once
// The gallery's parameter page: every control kind a configuration page binds, in its four looks
// (editable, read-only, disabled, unsupported), bound to a camera simulated in the gallery's process.

#include "media/devices/corvia20_device.h"
#include "params/param_config_page.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir_binder.h"
#include "platform/win/message.h"
#include "tools/devsim/devsim_server.h"

#include <array>
#include <memory>
#include <string>

class QLabel;

class CGalleryParamView : public CParamConfigBaseDlg {
public:
    explicit CGalleryParamView(QWidget* parent);
    ~CGalleryParamView() override;

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void ApplySkin() override;
    void OnSize() override;

    // Starts the simulated camera, logs in to it and shows its parameters; false with the reason when
    // the camera does not come online.
    bool Open(std::string* error);

    static constexpr int kLooks = 4;
    static constexpr int kRows = 7;

private:
    void ShowLooks();

    // Hands the device library's posted events to their receivers, as the program's main window does.
    class CEventWindow : public MessageTarget {
    public:
        LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override;
    };

    CEventWindow m_events;
    devsim::CDevSimServer m_server;
    std::unique_ptr<CCorvia20Device> m_device;
    CParamDirBinder m_channel;
    CParamDirBinder m_motion;
    // One row per control kind, one column per look; the spin's edits beside it.
    CParamCtrlBinder m_binders[kRows][kLooks];
    CParamCtrlBinder m_spinEdits[kLooks];
    std::array<QLabel*, kLooks> m_headings{};
};

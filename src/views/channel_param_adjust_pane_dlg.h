#pragma once
// The foldable picture settings section of the live-view side pane; the settings themselves are
// its inner pane.

#include "ui/folding_pane_dlg.h"
#include "views/general_channel_param_pane_dlg.h"

class CChannelParamAdjustPaneDlg : public CFoldingPaneDlg {
public:
    enum { IDD = 111 };

    explicit CChannelParamAdjustPaneDlg(QWidget* parent = nullptr);
    ~CChannelParamAdjustPaneDlg() override;

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;

    CGeneralChannelParamPaneDlg& GetParamPane() { return m_paramPane; }

private:
    CGeneralChannelParamPaneDlg m_paramPane;
};

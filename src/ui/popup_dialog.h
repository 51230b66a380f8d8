#pragma once
// Modal pop-up dialogs: Enter and Esc close them with OK and Cancel.

#include "ui/base_dialog.h"

class CPopupDialog : public CBaseDialog {
public:
    CPopupDialog(UINT templateId, QWidget* parent, int backgroundMode = BACKGROUND_OPAQUE);

    void OnOK() override { EndDialog(1); }
    void OnCancel() override { EndDialog(2); }

    static void SetCaptionFromKey(CPopupDialog* dialog, const QString& key);
};

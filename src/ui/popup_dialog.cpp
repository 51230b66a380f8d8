/*
 * Sets up a base dialog as a non-child window and titles it with a string looked up by key.
 */
#include "ui/popup_dialog.h"

#include "ui/appearance_manager.h"

CPopupDialog::CPopupDialog(UINT templateId, QWidget* parent, int backgroundMode)
    : CBaseDialog(templateId, parent, backgroundMode) {
    SetChildWindow(false);
}

void CPopupDialog::SetCaptionFromKey(CPopupDialog* dialog, const QString& key) {
    dialog->setWindowTitle(CAppearanceManager::GetInstance().GetString(key));
}

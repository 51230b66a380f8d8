/*
 * Creates the controls of login dialogs, colours them from the skin and links a combo box to the
 * language list. The dialog is passed as parent to each control, and ApplyLoginDialogSkin later
 * finds them by type among its direct children, so they must be created first and not nested in
 * other widgets. The language functions rely on a combo index being the language index.
 */
#include "shell/login_dialog_support.h"

#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>

namespace {

COLORREF SkinColor(const char* key, COLORREF fallback) {
    return CAppearanceManager::GetInstance().GetColor(QString::fromLatin1(key), fallback);
}

} // namespace

CBitmapButtonEx* CreateLoginDialogButton(QWidget* dialog, int id) {
    auto* button = new CBitmapButtonEx(dialog, id, BS_PUSHBUTTON);
    button->m_drawCaption = TRUE;
    button->m_stretchMode = 2;
    button->SetBitmap(4, QStringLiteral("general_btn"));
    return button;
}

// Masking changes only what is displayed; the edit's text is still what was typed.
CEditEx* CreateLoginDialogEdit(QWidget* dialog, int id, bool masked) {
    auto* edit = new CEditEx(dialog, id);
    edit->setMaxLength(kLoginFieldMaxChars);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* CreateLoginDialogLabel(QWidget* dialog, int id) {
    auto* label = new QLabel(dialog);
    SetDlgCtrlID(label, id);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

CSpComboBox* CreateLanguageCombo(QWidget* dialog, int id) {
    return new CSpComboBox(dialog, id);
}

void RefuseLoginField(const QString& key, QWidget* field) {
    AfxMessageBox(CAppearanceManager::GetInstance().GetString(key));
    // Runs once the message box is closed, so the user can correct the refused field at once.
    field->setFocus();
}

void ApplyLoginDialogSkin(QWidget* dialog) {
    const COLORREF textRef = SkinColor("ID_color_text", RGB(0, 0, 0));
    const COLORREF dimRef = SkinColor("ID_color_text_dim", RGB(128, 128, 128));
    const QColor text = ColorFromRef(textRef);
    const QColor dim = ColorFromRef(dimRef);
    const COLORREF field = SkinColor("ID_color_edit_bkgnd", RGB(255, 255, 255));
    // Searching direct children only leaves alone the inner widgets that a control builds for
    // itself.
    for (QLabel* label : dialog->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, text);
        label->setPalette(pal);
    }
    for (CEditEx* edit : dialog->findChildren<CEditEx*>(Qt::FindDirectChildrenOnly)) {
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, text);
        // Setting Text without a group writes it for all groups, so the disabled colour has to
        // come second.
        pal.setColor(QPalette::Disabled, QPalette::Text, dim);
        edit->setPalette(pal);
        edit->SetBackgroundColor(field);
    }
    for (CSpComboBox* combo : dialog->findChildren<CSpComboBox*>(Qt::FindDirectChildrenOnly)) {
        QPalette pal = combo->palette();
        pal.setColor(QPalette::Text, text);
        // Whether a combo box is painted with the button or the text roles depends on its style,
        // so both pairs get the same colours.
        pal.setColor(QPalette::ButtonText, text);
        pal.setColor(QPalette::Base, ColorFromRef(field));
        pal.setColor(QPalette::Button, ColorFromRef(field));
        combo->setPalette(pal);
    }
    for (CBitmapButtonEx* button : dialog->findChildren<CBitmapButtonEx*>(Qt::FindDirectChildrenOnly)) {
        for (COLORREF& color : button->m_textColors)
            color = textRef;
        // Must follow the loop, which has just given every state the normal colour.
        button->m_textColors[3] = dimRef; // disabled
        button->SetBitmap(4, QStringLiteral("general_btn"));
        button->update();
    }
}

void FillLanguageCombo(QComboBox* combo) {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // Clearing, adding and selecting would each signal an index change and could start another
    // language switch. The signals come back when the function returns.
    const QSignalBlocker quiet(combo);
    // Refilled only when the list changed: this also runs inside the combo's own selection change.
    if (combo->count() != manager.GetLanguageCount()) {
        combo->clear();
        for (int i = 0; i < manager.GetLanguageCount(); ++i)
            combo->addItem(manager.GetLanguageName(i));
    }
    // Runs even when the list was kept, so the combo follows a language that was changed
    // elsewhere.
    combo->setCurrentIndex(manager.GetCurrentLanguage());
}

void SwitchLanguageFromCombo(const QComboBox* combo) {
    const int index = combo->currentIndex();
    // The index is -1 when the combo is empty or has no selection, and the language then stays.
    if (index >= 0)
        CAppearanceManager::GetInstance().SetLanguage(index);
}

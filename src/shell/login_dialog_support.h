#pragma once
// Controls shared by the first-run and login dialogs: skinned push buttons, masked edits of at most
// 20 characters, and the language combo box that switches the program's language at once.

#include "platform/win/types.h"

#include <QtCore/QString>

class CBitmapButtonEx;
class CEditEx;
class CSpComboBox;
class QComboBox;
class QLabel;
class QWidget;

// The longest text an account or password edit accepts.
constexpr int kLoginFieldMaxChars = 20;

CBitmapButtonEx* CreateLoginDialogButton(QWidget* dialog, int id);
CEditEx* CreateLoginDialogEdit(QWidget* dialog, int id, bool masked);
QLabel* CreateLoginDialogLabel(QWidget* dialog, int id);
CSpComboBox* CreateLanguageCombo(QWidget* dialog, int id);

// Shows the refusal text of key in a message box and puts the caret in the field to correct.
void RefuseLoginField(const QString& key, QWidget* field);

// Colours and fonts of the skin on every label, edit and button of the dialog.
void ApplyLoginDialogSkin(QWidget* dialog);

// Lists the display names of the available languages in their order and selects the current one.
void FillLanguageCombo(QComboBox* combo);
// Switches to the selected language; every open window re-reads its texts and the choice is stored.
void SwitchLanguageFromCombo(const QComboBox* combo);

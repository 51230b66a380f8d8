#pragma once
// Menus carry language keys as their item texts; this replaces them by the texts before showing.

class QMenu;

// Every string item, recursively into sub-menus; separators keep their place; texts are cut to 99
// characters.
void TranslateMenu(QMenu* menu);

#pragma once
// The skin of the setup worktable's tab strips: the preferences page's and the IP camera sheet's.

#include "ui/controls/bitmap_tab_ctrl.h"

// The two font keys differ in the case of "Font", as the skin writes them.
inline constexpr TabSkinKeys kSetupTabSkinKeys = {
    "setup_tab_item",
    "setup_tab_bk",
    "setup_tab_scroll_btn",
    "ID_Layout_setup_tab_margin",
    "ID_Layout_setup_tab_overlap",
    "ID_Layout_setup_tab_border",
    "ID_Font_setup_tab_font_normal",
    "ID_font_setup_tab_font_selected",
    "ID_color_setup_tab_text_normal",
    "ID_color_setup_tab_text_selected",
};

/*
 * Copies the layout sizes, colours, status bar font and bitmaps used by the video grids and panes
 * out of the appearance manager into one object for the whole process. Load overwrites the public
 * members in place, so a later Load changes what their users read next. The background picture is
 * the exception: its path comes from CSystemSettings and not from the skin.
 */
#include "app/player_skin.h"

#include "app/system_settings.h"
#include "ui/appearance_manager.h"

CPlayerSkin& CPlayerSkin::GetInstance() {
    static CPlayerSkin instance;
    return instance;
}

void CPlayerSkin::Load() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_windowSpace = manager.GetLayoutInt(QStringLiteral("ID_Layout_player_wnd_space"));
    m_windowBorderSize = manager.GetLayoutInt(QStringLiteral("ID_Layout_player_wnd_border_size"));
    m_activeBorderSize = manager.GetLayoutInt(QStringLiteral("ID_Layout_player_active_border_size"));
    m_statusBarHeight = manager.GetLayoutInt(QStringLiteral("ID_Layout_player_status_bar_height"));
    m_gridBackground = manager.GetColor(QStringLiteral("ID_color_multi_display_bkgnd"), 0);
    m_windowBorder = manager.GetColor(QStringLiteral("ID_color_player_border"), 0);
    m_activeBorder = manager.GetColor(QStringLiteral("ID_color_player_active_border"), 0);
    m_playerBackground = manager.GetColor(QStringLiteral("ID_color_player_bkgnd"), 0);
    m_statusBarBackground = manager.GetColor(QStringLiteral("ID_color_player_status_bar_bkgnd"), 0);
    m_statusBarText = manager.GetColor(QStringLiteral("ID_color_player_status_bar_text"), 0);
    manager.GetFont(&m_statusBarFont, QStringLiteral("ID_font_player_status_bar_text"));
    m_statusIcons.LoadFromSkin(QStringLiteral("Player_status_icons"));
    const QString& file = CSystemSettings::GetInstance().m_playerBkBitmap;
    // The old picture goes before the path is tested, so an empty setting ends with no background
    // bitmap instead of the one from the previous load.
    m_playerBackgroundBitmap.DeleteObject();
    if (!file.isEmpty())
        m_playerBackgroundBitmap.LoadFromFile(file);
}

#include "views/playback_main_view_pane_dlg.h"

#include "app/message.h"
#include "app/system_settings.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/translate_menu.h"
#include "views/grid_layout.h"

#include <QtWidgets/QMenu>

CPlaybackMainViewPaneDlg::CPlaybackMainViewPaneDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_grid(&m_worktableId) {
    m_grid.SetLayouts(GetPlaybackLayoutStrings());
}

CPlaybackMainViewPaneDlg::~CPlaybackMainViewPaneDlg() {
    Unsubscribe();
}

BOOL CPlaybackMainViewPaneDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    m_grid.Create(this);
    m_grid.show();
    BuildMenu();
    // A count that no playback layout has leaves the grid on its first layout.
    m_grid.SelectLayoutByCount(0, CSystemSettings::GetInstance().m_playbackWindowCount, true);
    Subscribe(CDeviceMessage::GetList());
    Subscribe(CWorktableMessage::GetList());
    RecalcLayout();
    return TRUE;
}

void CPlaybackMainViewPaneDlg::ApplySkin() {
    LoadPaneSkin(QStringLiteral("main_container_pane"),
                 QStringLiteral("ID_Layout_main_container_pane_border"));
    m_frameOnly = 1;
}

void CPlaybackMainViewPaneDlg::ApplyTexts() {
    BuildMenu();
}

void CPlaybackMainViewPaneDlg::BuildMenu() {
    m_menu = std::make_unique<QMenu>();
    auto add = [this](QMenu* menu, const char* key, UINT id, bool checkable = false) {
        QAction* action = menu->addAction(QString::fromLatin1(key));
        action->setData(id);
        action->setCheckable(checkable);
        QObject::connect(action, &QAction::triggered, this,
                         [this, id] { OnCommand(MAKEWPARAM(id, BN_CLICKED), 0); });
    };
    add(m_menu.get(), "ID_string_snapshot", ID_SNAPSHOT);
    QMenu* scale = m_menu->addMenu(QStringLiteral("ID_string_image_scale"));
    add(scale, "ID_string_keep_aspect_ratio", ID_KEEP_ASPECT_RATIO, true);
    add(scale, "ID_string_fit_window", ID_FIT_WINDOW, true);
    m_menu->addSeparator();
    add(m_menu.get(), "ID_string_close", ID_CLOSE);
    add(m_menu.get(), "ID_string_close_all", ID_CLOSE_ALL);
    TranslateMenu(m_menu.get());

    SetUpdateHandler(ID_SNAPSHOT, [this](CCmdUI* ui) {
        CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
        ui->Enable(p != nullptr && p->IsOperationEnabled(kPlayerOpSnapshot));
    });
    SetUpdateHandler(ID_KEEP_ASPECT_RATIO,
                     [](CCmdUI* ui) { ui->SetCheck(CSystemSettings::GetInstance().m_imageScale == 0); });
    SetUpdateHandler(ID_FIT_WINDOW,
                     [](CCmdUI* ui) { ui->SetCheck(CSystemSettings::GetInstance().m_imageScale == 1); });
    SetUpdateHandler(ID_CLOSE, [this](CCmdUI* ui) {
        CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
        ui->Enable(p != nullptr && p->GetSource() != nullptr);
    });
    SetUpdateHandler(ID_CLOSE_ALL, [](CCmdUI* ui) { ui->Enable(TRUE); });
    SetUpdateHandler(ID_FULL_SCREEN, [this](CCmdUI* ui) { ui->Enable(m_mapMode == 0); });
}

void CPlaybackMainViewPaneDlg::UpdateContextMenu() {
    UpdateMenuCmdUI(m_menu.get());
}

void CPlaybackMainViewPaneDlg::RecalcLayout() {
    CRect inner = GetInnerRect();
    // In map mode the grid keeps the bottom quarter.
    if (m_mapMode != 0 && m_grid.GetDisplayMode() == 0)
        inner.top += inner.Height() * 3 / 4;
    m_grid.setGeometry(inner.ToQRect());
}

BOOL CPlaybackMainViewPaneDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    CStreamMediaPlayer* player = m_grid.GetFocusPlayer();
    switch (LOWORD(wParam)) {
    case ID_SNAPSHOT:
        if (player != nullptr)
            player->TakeSnapshot();
        return TRUE;
    case ID_KEEP_ASPECT_RATIO:
        CMultiDisplayDlg::SetAspectModeAll(0);
        return TRUE;
    case ID_FIT_WINDOW:
        CMultiDisplayDlg::SetAspectModeAll(1);
        return TRUE;
    case ID_CLOSE:
        m_grid.CloseWindow(m_grid.GetFocusIndex());
        return TRUE;
    case ID_CLOSE_ALL:
        for (int i = 0; i < m_grid.GetWindowCount(); ++i)
            m_grid.CloseWindow(i);
        return TRUE;
    case ID_FULL_SCREEN:
        if (m_mapMode == 0)
            m_grid.SetDisplayMode(2);
        return TRUE;
    default:
        return CContainerPane::OnCommand(wParam, lParam);
    }
}

BOOL CPlaybackMainViewPaneDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom != m_grid.GetSafeHwnd())
        return CContainerPane::OnNotify(wParam, lParam, result);
    const auto* click = reinterpret_cast<const NMGRIDCLICK*>(lParam);
    if (header->code == NM_RCLICK) {
        if (click->index >= 0)
            OnContextMenu(click->x, click->y);
        *result = 0;
        return TRUE;
    }
    if (header->code == NM_DBLCLK) {
        const int mode = m_grid.GetDisplayMode();
        if (mode == 0) {
            CStreamMediaPlayer* p = m_grid.GetFocusPlayer();
            if (p != nullptr && p->GetSource() != nullptr) {
                m_grid.MaximizeFocusWindow();
                RecalcLayout();
            }
            *result = 1;
        } else if (mode == 1) {
            m_grid.RestoreNormalMode();
            RecalcLayout();
            m_grid.update();
            *result = 1;
        } else {
            *result = 0; // full screen: the grid handles it
        }
        return TRUE;
    }
    return CContainerPane::OnNotify(wParam, lParam, result);
}

void CPlaybackMainViewPaneDlg::OnContextMenu(int x, int y) {
    m_menuOpen = 1;
    // The menu follows the focused player while it is open.
    if (CStreamMediaPlayer* p = m_grid.GetFocusPlayer())
        Subscribe(CMediaPlayerMessage::GetList(), p);
    UpdateContextMenu();
    m_menu->exec(QPoint(x, y));
    Unsubscribe(CMediaPlayerMessage::GetList());
    m_menuOpen = 0;
}

void CPlaybackMainViewPaneDlg::OnMediaPlayerMessage(const CMediaPlayerMessage& message) {
    // 0 source changed, 1 play started, 3 play stopped.
    if (m_menuOpen && (message.m_code == 0 || message.m_code == 1 || message.m_code == 3))
        UpdateContextMenu();
}

void CPlaybackMainViewPaneDlg::OnDeviceMessage(const CDeviceMessage& message) {
    if (message.m_kind == CDeviceMessage::kDeviceDeleting && message.m_device != nullptr)
        m_grid.CloseDeviceWindows(message.m_device);
}

void CPlaybackMainViewPaneDlg::OnWorktableMessage(const CWorktableMessage& message) {
    m_grid.FollowWorktableSwitch(message, kWorktableId);
}

/*
 * Runs a grid of video panes: it creates a pane for each window of the largest layout, maps the
 * current layout's cells to rectangles and shows as many panes as that layout has. Panes report
 * mouse, drag and drop events to WindowProc with their index; the grid moves the focus, swaps
 * panes or opens streams, and lets its parent answer double-clicks and drags first. The panes work
 * on the grid's operation flags, source bindings and sync play group, so they are destroyed before
 * these. Full-screen modes turn the grid or one pane into a top-level window and keep the earlier
 * mode for the way back.
 */
#include "views/multi_display_dlg.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/message_box.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/sequence_tour.h"
#include "media/players/single_player_dlg.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"
#include "ui/wnd_binder.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace {

// Created on first use, so a grid may register however early it is constructed. The pointers are
// not owned: the constructor adds a grid and the destructor takes it out.
std::vector<CMultiDisplayDlg*>& Grids() {
    static std::vector<CMultiDisplayDlg*> grids;
    return grids;
}

// Keeps the low 16 bits of each coordinate. Left of or above the primary screen coordinates are
// negative: -10 is packed as 0xFFF6, and PointX gets -10 back through the cast to short, where the
// plain word would read 65526.
LPARAM ScreenPointParam(const QPoint& screen) {
    return MAKELPARAM(WORD(screen.x() & 0xFFFF), WORD(screen.y() & 0xFFFF));
}

// The signed screen coordinates of a point packed as two words.
int PointX(LPARAM point) {
    return short(LOWORD(point));
}
int PointY(LPARAM point) {
    return short(HIWORD(point));
}

// A frame of the given width just outside the rectangle, drawn inside the rectangle grown by it.
void DrawFrame(QPainter& painter, const CRect& rect, int width, COLORREF color) {
    if (width <= 0)
        return;
    const QColor c = ColorFromRef(color);
    // A rectangle from 100,100 to 200,180 with width 2 gives an outer one at 98,98 of 104 by 84.
    const QRect outer(rect.left - width, rect.top - width, rect.Width() + 2 * width,
                      rect.Height() + 2 * width);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), c);
    // QRect's bottom and right are the last pixels inside, hence the + 1.
    painter.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), c);
    // The side strips leave out the corners, which the top and bottom strips have already filled.
    painter.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), c);
    painter.fillRect(QRect(outer.right() - width + 1, outer.top() + width, width, outer.height() - 2 * width),
                     c);
}

// The work area of the screen a widget is on; the primary screen's when it is on none.
QRect WorkAreaOf(const QWidget* widget) {
    // Ask before the widget or its window is hidden or moved, while its screen is still the one
    // the user sees it on.
    QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Takes a widget out of its parent as a frameless top-level window filling the work area of the
// screen it was on.
void MakeFullScreenWindow(QWidget* widget, const QRect& workArea) {
    // Read before the widget leaves its parent, since the new top-level window need not start on
    // the same screen.
    QScreen* screen = widget->screen();
    widget->setUpdatesEnabled(false);
    widget->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Where the screens are separate desktops the work area alone does not tell the screen.
    widget->setScreen(screen);
    widget->move(workArea.topLeft());
    widget->setGeometry(workArea);
    widget->showMaximized();
    widget->setUpdatesEnabled(true);
    // Without activation and focus, Esc would not reach the new window.
    widget->activateWindow();
    widget->setFocus();
}

// Puts a full-screen widget back into its parent at its old place, hidden.
void RestoreChildWindow(QWidget* widget, QWidget* parent, const CRect& rect) {
    widget->hide();
    widget->setUpdatesEnabled(false);
    // Clears the maximised state that full screen set. It also shows the window, which is why it
    // is hidden a second time before it goes back.
    widget->showNormal();
    widget->hide();
    widget->setParent(parent, Qt::Widget);
    // Set after the parent, because the saved rectangle is in the parent's coordinates. The caller
    // shows the widget once its parent is visible again.
    widget->setGeometry(rect.ToQRect());
    widget->setUpdatesEnabled(true);
}

} // namespace

// The worktable id is kept as a pointer and handed on to the panes, so the integer behind it has
// to outlive the grid.
CMultiDisplayDlg::CMultiDisplayDlg(const int* worktableId, QWidget* parent)
    : QWidget(parent), m_worktableId(worktableId) {
    // The panes cover their rectangles; the grid paints only between them.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    hide();
    Grids().push_back(this);
}

CMultiDisplayDlg::~CMultiDisplayDlg() {
    DestroyWindow();
    FreeLayouts();
    // Needed again here because DestroyWindow returns at once when the grid has no handle.
    m_syncPlayGroup.Stop();
    auto& grids = Grids();
    grids.erase(std::remove(grids.begin(), grids.end(), this), grids.end());
    DetachHandle();
}

const std::vector<CMultiDisplayDlg*>& CMultiDisplayDlg::GetAllGrids() {
    return Grids();
}

BOOL CMultiDisplayDlg::Create(QWidget* parent) {
    // FALSE means the grid already has its window; after DestroyWindow it can be created again.
    if (m_hWnd != 0)
        return FALSE;
    if (parent != nullptr)
        setParent(parent, Qt::Widget);
    AttachHandle();
    OnInitDialog();
    show();
    return TRUE;
}

void CMultiDisplayDlg::OnInitDialog() {
    // Remembered now because a full-screen grid has no parent: LeaveDisplayMode needs both
    // pointers to put it back, and notifications keep going to the same parent handle.
    m_parent = parentWidget();
    m_parentHwnd = GetParentHwnd(this);
    m_topLevel = m_parent != nullptr ? m_parent->window() : nullptr;
    CreateWindows();
    // Set after the panes exist, so earlier resize events are ignored. From here on SetLayouts
    // builds the panes itself; before this it just stores the layouts for CreateWindows.
    m_initialised = true;
    // Channels and video windows are not asked for here: those drops arrive as WM_PANE_DROP with
    // the index of the pane they hit.
    RegisterDropTarget(this, kDragKindDevice | kDragKindRegion);
    SendDisplayMessage(kDisplayInitialised);
}

void CMultiDisplayDlg::DestroyWindow() {
    if (m_hWnd == 0)
        return;
    // Comes first, while the parent is still there to take back a grid or pane that is a window of
    // its own.
    RestoreNormalMode();
    m_dropTarget.Revoke();
    DestroyWindows();
    m_initialised = false;
    hide();
    DetachHandle();
}

void CMultiDisplayDlg::FreeLayouts() {
    m_layouts.clear();
    // Points into m_layouts, so it has to go together with the entries.
    m_currentLayout = nullptr;
    m_maxWindowCount = 0;
}

// Layouts.

void CMultiDisplayDlg::SetLayouts(std::span<const LayoutString> layouts) {
    // An empty list leaves the present layouts and panes as they are.
    if (layouts.empty())
        return;
    // Read before FreeLayouts drops the current layout, so that a new layout with the same number
    // of windows can be chosen again. The streams are not kept: the panes are destroyed and made
    // anew.
    const int remembered = GetWindowCount();
    DestroyWindows();
    FreeLayouts();
    for (const LayoutString& bytes : layouts) {
        GridLayout layout = ParseLayoutString(bytes);
        m_maxWindowCount = std::max(m_maxWindowCount, layout.windowCount);
        m_layouts.emplace(layout.windowCount, std::move(layout));
    }
    m_currentLayout = FindLayout(remembered, 0);
    if (m_currentLayout == nullptr && !m_layouts.empty())
        m_currentLayout = &m_layouts.begin()->second;
    m_windows.assign(size_t(m_maxWindowCount), WindowEntry{});
    if (m_initialised) {
        CreateWindows();
        SendDisplayMessage(kDisplayWindowsRecreated);
    }
}

// Several layouts may have the same window count, and nth picks among them. Too high an nth gives
// the last: with two layouts of nine windows, 0 is the first, and 1 or 5 the second. Null means
// that no layout has the count, which callers also use as a test.
const GridLayout* CMultiDisplayDlg::FindLayout(int windowCount, int nth) const {
    if (nth < 0)
        return nullptr;
    auto [first, last] = m_layouts.equal_range(windowCount);
    if (first == last)
        return nullptr;
    const GridLayout* found = nullptr;
    for (int i = 0; first != last && i <= nth; ++first, ++i)
        found = &first->second;
    return found;
}

void CMultiDisplayDlg::SelectLayoutByCount(int nth, int windowCount, bool packStreams) {
    const GridLayout* layout = FindLayout(windowCount, nth);
    // An unknown layout, or the one already in use, changes nothing, not even a maximised pane.
    if (layout == nullptr || layout == m_currentLayout)
        return;
    // The new layout lays every pane out again.
    if (m_displayMode == kModeMaximized)
        m_displayMode = kModeNormal;
    // Must come before SetLayout, because packing compares the new count with the layout still in
    // use.
    if (packStreams && windowCount != GetWindowCount())
        PackStreams(windowCount);
    SetLayout(layout);
    // The focus may not stay on a pane the new layout hides.
    if (m_focusIndex >= windowCount)
        SetFocusWindow(0);
    update();
}

void CMultiDisplayDlg::SetLayout(const GridLayout* layout) {
    if (layout == m_currentLayout)
        return;
    m_currentLayout = layout;
    // ArrangeWindows fills only the windows the layout has; the others are left with an empty
    // rectangle instead of an outdated one.
    for (WindowEntry& entry : m_windows)
        entry.rect = CRect();
    ArrangeWindows(layout);
    ShowWindows(GetWindowCount());
    // Sent last, so that listeners already find the new rectangles and visible panes.
    SendDisplayMessage(kDisplayLayoutChanged);
}

void CMultiDisplayDlg::CreateWindows() {
    const int imageScale = CSystemSettings::GetInstance().m_imageScale;
    m_windows.resize(size_t(m_maxWindowCount));
    // Each binding has its own allocation, so the pointer a pane holds stays valid while the
    // vector grows.
    while (m_bindings.size() < m_windows.size()) {
        m_bindings.push_back(std::make_unique<MediaPlayerSourceBinding>());
        m_bindings.back()->map = &m_sourceMap;
    }
    for (int j = 0; j < m_maxWindowCount; ++j) {
        WindowEntry& entry = m_windows[size_t(j)];
        // Only missing panes are created; one that exists keeps its object.
        if (entry.window == nullptr)
            entry.window = new CSinglePlayerDlg(&m_operation, m_bindings[size_t(j)].get(), this);
        CSinglePlayerDlg* pane = entry.window;
        pane->SetWorktableId(m_worktableId);
        SetPaneIndex(pane, j);
        pane->Create(this);
        // Its keys come to the grid first, also while it is a window of its own.
        pane->installEventFilter(this);
        // New panes take over the grid's present state, so a suspension set before they existed is
        // not lost.
        pane->SetSuspended(m_suspended);
        pane->SetImageScale(imageScale != 0);
    }
    ArrangeWindows(m_currentLayout);
    ShowWindows(GetWindowCount());
}

void CMultiDisplayDlg::DestroyWindows() {
    // Stays in force until the end of the function, so whatever the panes report on their way out
    // is checked against the destroy mask.
    CGridOperationScope scope(&m_operation, kGridMaskDestroy);
    // Also needed when SetLayouts calls this directly, without DestroyWindow before it.
    RestoreNormalMode();
    // The players leave the group before they go.
    m_syncPlayGroup.Stop();
    for (WindowEntry& entry : m_windows) {
        // A tour outlives the grid: it must not keep pointing at it.
        if (entry.window != nullptr && entry.window->IsTourRunning() && entry.window->GetTour() != nullptr)
            entry.window->GetTour()->Stop();
        if (entry.window != nullptr) {
            // A pane going away tells its listeners, which may look through the grid again:
            // the panes already gone must not be found there.
            entry.window->DestroyWindow();
            delete entry.window;
            entry.window = nullptr;
        }
    }
    // Panes hold pointers to their bindings and the bindings point to the source map, so they are
    // cleared in that order.
    m_windows.clear();
    m_bindings.clear();
    m_sourceMap.clear();
}

void CMultiDisplayDlg::ArrangeWindows(const GridLayout* layout) {
    if (layout == nullptr)
        return;
    setUpdatesEnabled(false);
    const CRect client(0, 0, width(), height());
    const int count = std::min<int>(layout->windowCount, int(m_windows.size()));
    // A single window fills the whole client area, without border or margin.
    if (count < 2) {
        if (!m_windows.empty())
            m_windows[0].rect = client;
    } else {
        const CPlayerSkin& skin = CPlayerSkin::GetInstance();
        const int b = skin.m_windowBorderSize;
        const int g = skin.m_windowSpace;
        const int f = skin.m_activeBorderSize;
        // Makes the outer margin max(b + g, f), wide enough for the focus frame. With b = 1, g =
        // 2, f = 3 and a client 802 wide, e is 2 and the area runs from 2 to 802. Two columns
        // become 3 to 399 and 403 to 799: margins of 3 on both sides and a gap of 2b + g = 4.
        const int e = std::max(b + g, f) - b;
        const CRect area(client.left + e, client.top + e, client.right - (e - g), client.bottom - (e - g));
        const CRect frame(0, 0, layout->columns, layout->rows);
        for (int i = 0; i < count; ++i) {
            const CRect& cell = layout->cells[size_t(i)];
            CRect mapped;
            MapRectProportional(cell, frame, area, mapped);
            // Each cell gives up the spacing at its right and bottom. The area reaches g further
            // on those sides, so the last column and row do not end up with a wider margin.
            mapped.right -= g;
            mapped.bottom -= g;
            mapped.DeflateRect(b, b);
            m_windows[size_t(i)].rect = mapped;
        }
    }
    for (const WindowEntry& entry : m_windows) {
        // A pane that is full screen has no parent and keeps its size; just its entry's rectangle
        // is brought up to date.
        if (entry.window != nullptr && entry.window->IsWindowCreated() &&
            entry.window->parentWidget() == this)
            entry.window->setGeometry(entry.rect.ToQRect());
    }
    setUpdatesEnabled(true);
}

// Hiding a pane does not close its stream, and a pane that is a window of its own is left alone.
void CMultiDisplayDlg::ShowWindows(int count) {
    for (size_t i = 0; i < m_windows.size(); ++i) {
        CSinglePlayerDlg* pane = m_windows[i].window;
        if (pane != nullptr && pane->parentWidget() == this)
            pane->setVisible(int(i) < count);
    }
}

// Panes and streams.

CSinglePlayerDlg* CMultiDisplayDlg::GetWindow(int index) const {
    // Out-of-range indexes give null, so callers may pass -1 or a focus index that no longer
    // exists.
    if (index < 0 || index >= int(m_windows.size()))
        return nullptr;
    return m_windows[size_t(index)].window;
}

CRect CMultiDisplayDlg::GetWindowRect(int index) const {
    if (index < 0 || index >= int(m_windows.size()))
        return CRect();
    return m_windows[size_t(index)].rect;
}

CStreamMediaPlayer* CMultiDisplayDlg::GetPlayer(int index) const {
    CSinglePlayerDlg* pane = GetWindow(index);
    return pane != nullptr ? pane->GetPlayer(false) : nullptr;
}

bool CMultiDisplayDlg::HasStream(int index) const {
    CStreamMediaPlayer* player = GetPlayer(index);
    return player != nullptr && player->GetSource() != nullptr;
}

// A tour keeps the window index itself, so it has to be told whenever its pane takes another
// place.
void CMultiDisplayDlg::SetPaneIndex(CSinglePlayerDlg* pane, int index) {
    pane->SetIndex(index);
    if (CSequenceTour* tour = pane->GetTour())
        tour->SetWindowIndex(index);
}

void CMultiDisplayDlg::InvalidateFrame(int index) {
    if (index < 0 || index >= int(m_windows.size()))
        return;
    CRect area = m_windows[size_t(index)].rect;
    const int f = CPlayerSkin::GetInstance().m_activeBorderSize;
    // The focus frame lies outside the pane's rectangle, so the area is grown by its width;
    // otherwise the old frame would remain on screen.
    area.InflateRect(f, f);
    update(area.ToQRect());
}

int CMultiDisplayDlg::SetFocusWindow(int index) {
    // Focusing the same window again counts as success but sends no message.
    if (index == m_focusIndex)
        return 1;
    const int old = m_focusIndex;
    // The sound follows the focus.
    if (CStreamMediaPlayer* player = GetPlayer(old))
        player->SetMute(true);
    if (CStreamMediaPlayer* player = GetPlayer(index))
        player->SetMute(false);
    InvalidateFrame(old);
    InvalidateFrame(index);
    m_focusIndex = index;
    // The message carries the new index first, then the old one, and goes out once m_focusIndex is
    // already changed.
    SendDisplayMessage(kDisplayFocusMoved, index, old);
    return 1;
}

// Exchanges the panes, not their streams, so playback goes on. The rectangles belong to the
// positions and stay; each pane moves into the one of its new position.
void CMultiDisplayDlg::SwapWindows(int a, int b, bool focusB) {
    if (a == b || GetWindow(a) == nullptr || GetWindow(b) == nullptr)
        return;
    WindowEntry& first = m_windows[size_t(a)];
    WindowEntry& second = m_windows[size_t(b)];
    std::swap(first.window, second.window);
    for (WindowEntry* entry : {&first, &second}) {
        if (entry->window->parentWidget() == this)
            entry->window->setGeometry(entry->rect.ToQRect());
    }
    SetPaneIndex(first.window, a);
    SetPaneIndex(second.window, b);
    first.window->GetStatusBar().Invalidate();
    second.window->GetStatusBar().Invalidate();
    SendDisplayMessage(kDisplayWindowsSwapped, a, b);
    if (focusB)
        SetFocusWindow(b);
}

// The map leads from a source to its binding, and the pane whose player uses that binding is the
// answer. Since a binding stays with its pane, swaps need no change to the map. Windows hidden by
// the layout are searched as well; -1 means not shown.
int CMultiDisplayDlg::FindSourceWindow(CMediaStreamSource* source) const {
    const auto it = m_sourceMap.find(source);
    if (it == m_sourceMap.end())
        return -1;
    for (size_t i = 0; i < m_windows.size(); ++i) {
        CStreamMediaPlayer* player = GetPlayer(int(i));
        if (player != nullptr && player->GetSourceBinding() == it->second)
            return int(i);
    }
    return -1;
}

int CMultiDisplayDlg::OpenStream(int index, CMediaStreamSource* source, float speed) {
    CSinglePlayerDlg* pane = GetWindow(index);
    if (pane == nullptr)
        return 0;
    // Callers pass what a device's stream lookup found, which may be nothing.
    if (source == nullptr) {
        GetLastErrorText() =
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_stream_not_exist"));
        return 0;
    }
    // The hook is optional. When it refuses, nothing has changed yet: no tour is stopped and no
    // pane moved.
    if (OpenStreamPermitHook != nullptr && !OpenStreamPermitHook(source))
        return 0;
    // A running tour would soon replace the stream opened here.
    if (pane->IsTourRunning() && pane->GetTour() != nullptr)
        pane->GetTour()->Stop();
    // A source already shown in another window is brought here by swapping the two panes. A window
    // on tour is excepted, as it shows the source only for its turn.
    const int shownIn = FindSourceWindow(source);
    if (shownIn >= 0 && shownIn != index && !GetWindow(shownIn)->IsTourRunning()) {
        SwapWindows(shownIn, index, true);
        // The pane may come from a position the layout hides, and swapping does not change what is
        // visible.
        ShowWindows(GetWindowCount());
    }
    CGridOperationScope scope(&m_operation, kGridMaskOpen);
    // The pane is looked up again because the swap may have put another one at this index; the
    // pointer from the start would then name the wrong window.
    return GetWindow(index)->OpenStream(&m_syncPlayGroup, source, speed) ? 1 : 0;
}

void CMultiDisplayDlg::CloseWindow(int index) {
    CSinglePlayerDlg* pane = GetWindow(index);
    if (pane == nullptr)
        return;
    // On a touring pane the call ends with the tour stopped, and the close below is not reached.
    if (pane->IsTourRunning()) {
        if (pane->GetTour() != nullptr)
            pane->GetTour()->Stop();
        return;
    }
    CStreamMediaPlayer* player = pane->GetPlayer(false);
    if (player == nullptr || player->GetSource() == nullptr)
        return;
    CGridOperationScope scope(&m_operation, kGridMaskClose);
    player->CloseStream();
    player->ShowVideoWindow(false);
}

void CMultiDisplayDlg::CloseAllWindows() {
    // Goes over hidden windows too, not just those of the current layout.
    for (int i = 0; i < int(m_windows.size()); ++i)
        CloseWindow(i);
}

void CMultiDisplayDlg::CloseDeviceWindows(CDevice* device) {
    CGridOperationScope scope(&m_operation, kGridMaskClose);
    for (int i = 0; i < int(m_windows.size()); ++i) {
        CStreamMediaPlayer* player = GetPlayer(i);
        if (player == nullptr)
            continue;
        CMediaStreamSource* source = player->GetSource();
        if (source != nullptr && source->GetDevice() == device)
            player->CloseStream();
        // Also covers players that had no source before; for those just the video window is
        // hidden.
        if (player->GetSource() == nullptr)
            player->ShowVideoWindow(false);
    }
}

int CMultiDisplayDlg::FindFreeWindow(int from) const {
    for (int i = std::max(from, 0); i < int(m_windows.size()); ++i) {
        // A window beyond the current layout counts as free even when it has a stream. The result
        // can therefore lie outside the visible ones, so PackStreams checks it against the new
        // count.
        if (i >= GetWindowCount() || !HasStream(i))
            return i;
    }
    return -1;
}

// Moves streams that would be hidden into free windows of the new layout. Going from 9 windows to
// 4 with streams in 0, 2, 5 and 6: window 5 swaps with 1, then 6 with 3, and the next free window
// is 4, which ends the loop. Streams that find no room stay where they are, hidden but open.
void CMultiDisplayDlg::PackStreams(int newCount) {
    int free = FindFreeWindow(0);
    for (int i = std::min(newCount, GetWindowCount()); i < m_maxWindowCount; ++i) {
        if (free < 0 || free >= newCount)
            break;
        if (HasStream(i)) {
            SwapWindows(i, free, false);
            free = FindFreeWindow(free + 1);
        }
    }
}

// Display modes.

QWidget* CMultiDisplayDlg::GetTopLevel() const {
    // Null when the grid has no window above it, so that it does not hide itself when going full
    // screen.
    return m_topLevel != nullptr && m_topLevel != this ? m_topLevel : nullptr;
}

void CMultiDisplayDlg::SetDisplayMode(int mode) {
    if (mode == m_displayMode)
        return;
    if (mode == kModeGridFullScreen) {
        // A maximised or full-screen pane goes back to its cell first, so the rectangle saved
        // below is the grid's own place in its parent.
        RestoreNormalMode();
        m_previousMode = kModeNormal;
        const QRect workArea = WorkAreaOf(this);
        m_savedRect = CRect(geometry());
        if (QWidget* top = GetTopLevel())
            top->hide();
        MakeFullScreenWindow(this, workArea);
        update();
        m_displayMode = kModeGridFullScreen;
    } else if (mode == kModeWindowFullScreen) {
        CSinglePlayerDlg* pane = GetWindow(m_focusIndex);
        if (pane == nullptr)
            return;
        // Taken before anything is hidden, while the grid still tells which screen is meant.
        const QRect workArea = WorkAreaOf(this);
        // The way back depends on this: a pane can go full screen from the normal, the maximised
        // or the grid full-screen mode. Leaving later looks the pane up by m_focusIndex, so the
        // focus has to stay on it meanwhile.
        m_previousMode = m_displayMode;
        // Kept apart from the grid's own place, which a grid full screen still needs afterwards.
        m_savedWindowRect = CRect(pane->geometry());
        // Above a full-screen grid the main window is hidden already, and the grid itself is what
        // has to disappear.
        if (m_displayMode == kModeGridFullScreen)
            hide();
        else if (QWidget* top = GetTopLevel())
            top->hide();
        MakeFullScreenWindow(pane, workArea);
        m_displayMode = kModeWindowFullScreen;
    } else {
        m_displayMode = mode;
    }
}

QWidget* CMultiDisplayDlg::GetFullScreenWindow() const {
    if (m_displayMode == kModeGridFullScreen)
        return const_cast<CMultiDisplayDlg*>(this);
    if (m_displayMode == kModeWindowFullScreen)
        return GetWindow(m_focusIndex);
    return nullptr;
}

void CMultiDisplayDlg::MaximizeFocusWindow() {
    if (m_displayMode != kModeNormal)
        return;
    CSinglePlayerDlg* pane = GetWindow(m_focusIndex);
    if (pane == nullptr)
        return;
    // The entry takes the whole client area too, so painting finds no background left to fill.
    // ArrangeWindows later restores it from the layout.
    m_windows[size_t(m_focusIndex)].rect = CRect(0, 0, width(), height());
    pane->setGeometry(rect());
    pane->show();
    for (int i = 0; i < GetWindowCount(); ++i) {
        if (i != m_focusIndex && GetWindow(i) != nullptr)
            GetWindow(i)->hide();
    }
    m_previousMode = kModeNormal;
    m_displayMode = kModeMaximized;
    update();
}

void CMultiDisplayDlg::LeaveDisplayMode() {
    switch (m_displayMode) {
    case kModeMaximized:
        // Computing the cells afresh undoes the enlarged rectangle, so none had to be saved.
        ArrangeWindows(m_currentLayout);
        ShowWindows(GetWindowCount());
        update();
        break;
    case kModeGridFullScreen:
        RestoreChildWindow(this, m_parent, m_savedRect);
        if (QWidget* top = GetTopLevel())
            top->show();
        show();
        break;
    case kModeWindowFullScreen: {
        CSinglePlayerDlg* pane = GetWindow(m_focusIndex);
        if (pane != nullptr)
            RestoreChildWindow(pane, this, m_savedWindowRect);
        // The grid or the window around it is shown before the pane, so the pane reappears inside
        // a visible parent. After a maximised start the saved rectangle is the whole grid, and the
        // pane comes back maximised.
        if (m_previousMode == kModeGridFullScreen)
            show();
        else if (QWidget* top = GetTopLevel())
            top->show();
        if (pane != nullptr)
            pane->show();
        break;
    }
    default:
        break;
    }
    // One earlier mode is remembered. From a pane full screen above a full-screen grid, the first
    // call returns to the grid and the second to normal.
    m_displayMode = m_previousMode;
    m_previousMode = kModeNormal;
}

void CMultiDisplayDlg::RestoreNormalMode() {
    // Each step goes back at least one mode; mode 0 has no earlier one.
    for (int steps = 0; m_displayMode != kModeNormal && steps < 4; ++steps)
        LeaveDisplayMode();
}

// Esc goes all the way back to normal, however many modes were stacked.
void CMultiDisplayDlg::OnCancel() {
    LeaveDisplayMode();
    if (m_displayMode != kModeNormal)
        RestoreNormalMode();
}

// With a stream, double-clicks lead from normal to maximised to full screen and back to normal. In
// a layout of one window the maximised step would change nothing and is skipped. An empty pane
// does not enlarge, and one whose stream ended while maximised goes back.
void CMultiDisplayDlg::DefaultDoubleClickAction() {
    const bool stream = HasStream(m_focusIndex);
    switch (m_displayMode) {
    case kModeNormal:
        if (!stream)
            break;
        if (GetWindowCount() >= 2)
            MaximizeFocusWindow();
        else
            SetDisplayMode(kModeWindowFullScreen);
        break;
    case kModeMaximized:
        if (stream)
            SetDisplayMode(kModeWindowFullScreen);
        else
            RestoreNormalMode();
        break;
    default:
        RestoreNormalMode();
        break;
    }
}

// Synchronous play and tours.

int CMultiDisplayDlg::StartSyncPlay() {
    CGridOperationScope scope(&m_operation, kGridMaskOpen);
    std::vector<CMediaPlayer*> players;
    for (int i = 0; i < int(m_windows.size()); ++i) {
        if (CStreamMediaPlayer* player = GetPlayer(i))
            players.push_back(player);
    }
    // When the group does not start, the caller gets 0 and no message is sent.
    if (!m_syncPlayGroup.Start(players))
        return 0;
    SendDisplayMessage(kDisplaySyncPlayStarted);
    for (const WindowEntry& entry : m_windows)
        entry.window->GetStatusBar().Invalidate();
    return 1;
}

void CMultiDisplayDlg::StopSyncPlay() {
    if (!m_syncPlayGroup.IsRunning())
        return;
    m_syncPlayGroup.Stop();
    SendDisplayMessage(kDisplaySyncPlayStopped);
    for (const WindowEntry& entry : m_windows)
        entry.window->GetStatusBar().Invalidate();
}

void CMultiDisplayDlg::StartWindowTour(int index) {
    CSinglePlayerDlg* pane = GetWindow(index);
    if (pane == nullptr || pane->GetTour() == nullptr)
        return;
    // Plays an item at once; with the timer alone the pane would wait a full dwell time first.
    pane->PlayNextTourItem();
    // Remembers the dwell time and runs timer 2 with it.
    pane->StartTour(pane->GetTour());
}

void CMultiDisplayDlg::SetAspectModeAll(int mode) {
    CSystemSettings& settings = CSystemSettings::GetInstance();
    if (mode == settings.m_imageScale)
        return;
    // Stored before the panes are updated, and CreateWindows reads it, so panes made later get the
    // same scaling. The loop reaches every registered grid, the secondary monitor's included.
    settings.SetImageScale(mode);
    for (CMultiDisplayDlg* grid : Grids()) {
        for (const WindowEntry& entry : grid->m_windows) {
            if (entry.window != nullptr)
                entry.window->SetImageScale(mode != 0);
        }
    }
}

void CMultiDisplayDlg::SetSuspended(bool suspended) {
    // Kept for panes that CreateWindows makes later.
    m_suspended = suspended;
    for (const WindowEntry& entry : m_windows) {
        if (entry.window != nullptr)
            entry.window->SetSuspended(suspended);
    }
}

void CMultiDisplayDlg::FollowWorktableSwitch(const CWorktableMessage& message, int worktableId) {
    if (message.m_flag != 0)
        return;
    // With id 1007, a switch to 1007 resumes the players and one away from it suspends them; a
    // switch between two other worktables does nothing. The new id is tested first, so a switch
    // from 1007 to itself resumes.
    if (message.m_newWorktable == worktableId)
        SetSuspended(false);
    else if (message.m_oldWorktable == worktableId)
        SetSuspended(true);
}

// Nonzero means the notification is to be held back. Without a grid or a running operation nothing
// is. An operation with no mask bits besides kRunning holds back everything, otherwise just the
// kinds in its mask: with mask 4, bit 4 returns 4 and bit 2 returns 0.
int CMultiDisplayDlg::IsPlayerNotifySuppressed(int notificationBit, const CMultiDisplayDlg* grid) {
    if (grid == nullptr || grid->m_operation == 0)
        return 0;
    const int mask = grid->m_operation & ~CGridOperationScope::kRunning;
    if (mask == 0)
        return 1;
    return notificationBit & mask;
}

// Messages.

void CMultiDisplayDlg::SendDisplayMessage(int kind, int value1, int value2) {
    SendBusMessage(CDisplayMessage(this, kind, value1, value2));
}

// Returns the parent's answer, which a pane's double-click needs. The index is -1 for clicks
// beside the panes. The record lives on the stack, which works because SendMessage returns only
// after it was handled.
LRESULT CMultiDisplayDlg::NotifyClick(UINT code, LPARAM screenPoint, int index) {
    NMGRIDCLICK record;
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.idFrom = 0;
    record.hdr.code = code;
    record.x = PointX(screenPoint);
    record.y = PointY(screenPoint);
    record.index = index;
    return SendMessage(m_parentHwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
}

LRESULT CMultiDisplayDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The pane messages carry the index in wParam. lParam is the packed screen point for clicks
    // and a record pointer for a drop.
    const int index = int(wParam);
    switch (message) {
    case WM_PANE_LBUTTONDOWN:
    case WM_PANE_RBUTTONDOWN:
        // The right button moves the focus on the press, so by the time its release reaches the
        // parent, commands on the focused pane apply to the one clicked.
        SetFocusWindow(index);
        return 0;
    case WM_PANE_RBUTTONUP:
        NotifyClick(NM_RCLICK, lParam, index);
        return 0;
    case WM_PANE_LBUTTONDBLCLK:
        OnPaneDoubleClick(index, lParam);
        return 0;
    case WM_PANE_DROP:
        OnPaneDrop(index, reinterpret_cast<const DragDropRecord*>(lParam));
        return 0;
    case WM_PANE_PLAYER_CREATED:
        SendDisplayMessage(kDisplayPlayerCreated, index);
        return 0;
    case WM_PANE_DRAG_START:
        OnPaneDragStart(index);
        return 0;
    default:
        return 0;
    }
}

void CMultiDisplayDlg::OnPaneDoubleClick(int index, LPARAM screenPoint) {
    SetFocusWindow(index);
    // A nonzero answer means the parent has dealt with the double-click, and the default action is
    // left out.
    if (NotifyClick(NM_DBLCLK, screenPoint, index) == 0)
        DefaultDoubleClickAction();
}

void CMultiDisplayDlg::OnPaneDragStart(int index) {
    CSinglePlayerDlg* pane = GetWindow(index);
    if (pane == nullptr)
        return;
    NMGRIDDRAG record;
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.code = kGridNotifyDragStart;
    record.index = index;
    // The parent can call the drag off by answering nonzero.
    if (SendMessage(m_parentHwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&record)) != 0)
        return;
    DragDropRecord drag;
    drag.kind = kDragKindVideoWindow;
    // The drop finds the pane by this id, not by its index, since positions can change before the
    // drop.
    drag.sourceId = pane->GetOwnId();
    drag.windowIndex = index;
    DoDragDropRecord(pane, &drag);
}

void CMultiDisplayDlg::OnPaneDrop(int index, const DragDropRecord* record) {
    if (record == nullptr || GetWindow(index) == nullptr)
        return;
    // The record names its objects by id: they are looked up now, and what is gone is not opened.
    DragDropObjects objects;
    if (!LookupDragDropObjects(*record, objects))
        return;
    if (record->kind == kDragKindVideoWindow) {
        // Only a pane of this grid moves here; its position is the one it holds now.
        int from = -1;
        for (int i = 0; i < int(m_windows.size()); ++i) {
            if (m_windows[size_t(i)].window == objects.source)
                from = i;
        }
        // A pane that belongs to another grid is not found and leaves from at -1, so nothing
        // moves.
        if (from >= 0)
            SwapWindows(from, index, true);
        return;
    }
    if (record->kind != kDragKindChannel || objects.channel == nullptr)
        return;
    CChannel* channel = objects.channel;
    CMediaStreamSource* source = channel->GetDevice()->FindStreamSource(channel->GetChannelNo(), 1);
    // A channel without this stream comes back as a failure too, with its own reason in the text.
    if (!OpenStream(index, source, 1.0f)) {
        MessageBoxFormat(
            MB_OK, QStringLiteral("%s\r\n%s"),
            CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_open_video_failed")),
            GetLastErrorText());
    }
    SetFocusWindow(index);
}

DROPEFFECT CMultiDisplayDlg::OnDragEnter(const DragDropRecord*, DWORD, const CPoint*) {
    return DROPEFFECT_MOVE;
}

DROPEFFECT CMultiDisplayDlg::OnDragOver(const DragDropRecord*, DWORD, const CPoint*) {
    return DROPEFFECT_MOVE;
}

BOOL CMultiDisplayDlg::OnDrop(const DragDropRecord*, DROPEFFECT, const CPoint*) {
    return TRUE;
}

// Qt events.

bool CMultiDisplayDlg::eventFilter(QObject* watched, QEvent* event) {
    // Esc on a pane, also on one that is a window of its own: the grid's pre-translation.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && watched != this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Qt sends ShortcutOverride before the key press. It is accepted so that no shortcut
            // takes Esc, but only the press acts; otherwise one key would cancel twice.
            if (event->type() == QEvent::KeyPress)
                OnCancel();
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CMultiDisplayDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CMultiDisplayDlg::mouseReleaseEvent(QMouseEvent* event) {
    // Mouse events reach the grid itself only between the panes, hence the index -1; the panes
    // report theirs through WindowProc.
    if (event->button() == Qt::RightButton)
        NotifyClick(NM_RCLICK, ScreenPointParam(event->globalPosition().toPoint()), -1);
    event->accept();
}

void CMultiDisplayDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        NotifyClick(NM_DBLCLK, ScreenPointParam(event->globalPosition().toPoint()), -1);
    event->accept();
}

void CMultiDisplayDlg::resizeEvent(QResizeEvent*) {
    OnSize();
}

void CMultiDisplayDlg::OnSize() {
    if (!m_initialised)
        return;
    if (m_displayMode == kModeMaximized) {
        if (CSinglePlayerDlg* pane = GetWindow(m_focusIndex)) {
            // Just the maximised pane follows the new size. The hidden ones are laid out when the
            // mode ends.
            m_windows[size_t(m_focusIndex)].rect = CRect(rect());
            pane->setGeometry(rect());
        }
        return;
    }
    ArrangeWindows(m_currentLayout);
}

void CMultiDisplayDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const CPlayerSkin& skin = CPlayerSkin::GetInstance();
    // The background only between the panes: the video areas are never painted over.
    QRegion background(rect());
    // Before the panes are created there can be fewer entries than the layout has windows.
    const int count = std::min<int>(GetWindowCount(), int(m_windows.size()));
    for (int i = 0; i < count; ++i)
        background -= QRegion(m_windows[size_t(i)].rect.ToQRect());
    painter.setClipRegion(background);
    painter.fillRect(rect(), ColorFromRef(skin.m_gridBackground));
    painter.setClipping(false);
    // While one pane is maximised or full screen, the plain borders of the others are left out.
    if (m_displayMode != kModeMaximized && m_displayMode != kModeWindowFullScreen) {
        for (int i = 0; i < count; ++i) {
            if (i != m_focusIndex)
                DrawFrame(painter, m_windows[size_t(i)].rect, skin.m_windowBorderSize, skin.m_windowBorder);
        }
    }
    // Drawn last because the focus frame may be wider than the gap leaves room for and then has to
    // cover its neighbours' borders.
    if (m_focusIndex >= 0 && m_focusIndex < count)
        DrawFrame(painter, m_windows[size_t(m_focusIndex)].rect, skin.m_activeBorderSize,
                  skin.m_activeBorder);
}

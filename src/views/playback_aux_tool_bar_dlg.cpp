/*
 * Supplies a split tool bar with the playback layouts, places five buttons in a row and turns
 * their clicks into actions. A command goes first to the split handling of the base class; full
 * screen, snapshot and record are then forwarded, while open file is carried out here on the
 * grid's focused pane. Skin and text changes both end in RecalcLayout, which measures the buttons
 * afresh.
 */
#include "views/playback_aux_tool_bar_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "media/playback/local_record_file_device.h"
#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/popup_menu.h"
#include "views/multi_display_dlg.h"
#include "views/playback_main_view_pane_dlg.h"

namespace {

// This table and the menu table below use the same two command ids, so a layout has one command
// whether it is chosen from the button or from its menu.
constexpr SplitToolBarItem kPlaybackSplitItems[] = {
    {1, "ID_string_tooltip_1_display", "btn_1_display", CPlaybackAuxToolBarDlg::ID_SPLIT_ONE,
     "menu_1_display"},
    {4, "ID_string_tooltip_4_display", "btn_4_display", CPlaybackAuxToolBarDlg::ID_SPLIT_FOUR,
     "menu_4_display"},
};

// The second sub-menu of menu 334.
constexpr MenuRow kPlaybackSplitMenu[] = {
    {CPlaybackAuxToolBarDlg::ID_SPLIT_ONE, "ID_string_tooltip_1_display"},
    {CPlaybackAuxToolBarDlg::ID_SPLIT_FOUR, "ID_string_tooltip_4_display"},
};

// MFC filter form: a description and a pattern separated by a bar, with a double bar at the end.
const QString kRecordFileFilter = QStringLiteral("Rcd Files (*.rcd)|*.rcd||");

} // namespace

CPlaybackAuxToolBarDlg::CPlaybackAuxToolBarDlg(QWidget* parent)
    : CSplitToolBarDlg(IDD, kPlaybackSplitItems, kPlaybackSplitMenu, BS_CHECKBOX, parent),
      m_btnFullScreen(this, IDC_BTN_FULL_SCREEN), m_btnSnapshot(this, IDC_BTN_SNAPSHOT),
      m_btnRecord(this, IDC_BTN_RECORD, BS_CHECKBOX), m_btnOpenFile(this, IDC_BTN_OPEN_FILE) {
    // Created hidden by the template, and nothing shows them.
    m_btnMapDisplay.hide();
    m_btnSidePaneDock.hide();
}

void CPlaybackAuxToolBarDlg::SetViewPane(CPlaybackMainViewPaneDlg* viewPane) {
    m_pViewPane = viewPane;
    // Without a worktable record the bar follows the view pane's grid.
    if (m_pGrid == nullptr && viewPane != nullptr)
        m_pGrid = &viewPane->GetGrid();
}

CBaseDialog* CPlaybackAuxToolBarDlg::GetViewPaneDialog() const {
    return m_pViewPane;
}

bool CPlaybackAuxToolBarDlg::IsMapMode() const {
    return m_pViewPane != nullptr && m_pViewPane->m_mapMode != 0;
}

// Needs a view pane, so SetViewPane must have been given one before. The mode is stored first
// because the layout that follows has to see the new value.
void CPlaybackAuxToolBarDlg::SetViewMapMode(bool on) {
    m_pViewPane->m_mapMode = on ? 1 : 0;
    m_pViewPane->RecalcLayout();
}

void CPlaybackAuxToolBarDlg::InitControls() {
    for (CBitmapButtonEx* button : {&m_btnFullScreen, &m_btnSidePaneDock, &m_btnMapDisplay, &m_btnSnapshot,
                                    &m_btnRecord, &m_btnOpenFile})
        button->m_autoSize = TRUE;
}

void CPlaybackAuxToolBarDlg::ApplySkin() {
    ApplySplitSkin({});
    m_btnSnapshot.SetBitmap(4, QStringLiteral("btn_snapshot"));
    m_btnFullScreen.SetBitmap(4, QStringLiteral("btn_full_screen"));
    m_btnOpenFile.SetBitmap(4, QStringLiteral("btn_open_file"));
    m_btnRecord.SetBitmap(8, QStringLiteral("btn_record"));
    RecalcLayout();
}

void CPlaybackAuxToolBarDlg::ApplyTexts() {
    ApplySplitTexts(&m_btnFullScreen, &m_btnSnapshot, &m_btnRecord);
    RecalcLayout();
}

BOOL CPlaybackAuxToolBarDlg::OnInitDialog() {
    InitDialogSteps();
    // The same command ids that OnCommand forwards, so a button's state and its action belong to
    // one command. Open file is not bound here, as the bar handles it itself.
    AddCommandButton(CPlaybackMainViewPaneDlg::ID_FULL_SCREEN, &m_btnFullScreen);
    AddCommandButton(CPlaybackMainViewPaneDlg::ID_SNAPSHOT, &m_btnSnapshot);
    AddCommandButton(CPlaybackMainViewPaneDlg::ID_MANUAL_RECORD, &m_btnRecord);
    InitSplitToolBar();
    return TRUE;
}

void CPlaybackAuxToolBarDlg::RecalcLayout() {
    // From the left: split, snapshot, record, open file, full screen, each at its ideal size.
    int x = m_btnStartPos.x;
    const int y = m_btnStartPos.y;
    for (CBitmapButtonEx* button : {static_cast<CBitmapButtonEx*>(&m_btnSplitScreen), &m_btnSnapshot,
                                    &m_btnRecord, &m_btnOpenFile, &m_btnFullScreen}) {
        // With a start of 4, a space of 2 and widths of 30 and 24, the first three buttons begin
        // at 4, 36 and 62.
        SIZE size{0, 0};
        button->GetIdealSize(&size);
        button->setGeometry(x, y, size.cx, size.cy);
        x += size.cx + m_btnSpace;
    }
    update();
}

BOOL CPlaybackAuxToolBarDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Asked before the click test, so a command that the split handling takes does not reach the
    // switch below.
    if (OnSplitCommand(wParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerBar::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_FULL_SCREEN:
        ForwardCommand(CPlaybackMainViewPaneDlg::ID_FULL_SCREEN);
        return TRUE;
    case IDC_BTN_SNAPSHOT:
        ForwardCommand(CPlaybackMainViewPaneDlg::ID_SNAPSHOT);
        return TRUE;
    case IDC_BTN_RECORD:
        ForwardCommand(CPlaybackMainViewPaneDlg::ID_MANUAL_RECORD);
        return TRUE;
    case IDC_BTN_OPEN_FILE:
        OnOpenFile();
        return TRUE;
    default:
        return CContainerBar::OnCommand(wParam, lParam);
    }
}

void CPlaybackAuxToolBarDlg::OnOpenFile() {
    CFileDialogEx dialog(QStringLiteral("rcd"), QString(), kRecordFileFilter, this, true);
    // A cancelled dialog or a missing grid ends here, before a source is opened, so there is no
    // reference to give back.
    if (dialog.DoModal() != IDOK || m_pGrid == nullptr)
        return;
    CMediaStreamSource* source = CLocalRecordFileDevice::GetInstance().OpenRecordFile(dialog.GetPathName());
    // A null source skips OpenStream. A file that does not open and a pane that does not take the
    // stream lead to the same message, whose error text is read before the source is released.
    const bool opened = source != nullptr && m_pGrid->OpenStream(m_pGrid->GetFocusIndex(), source, 1.0f) != 0;
    if (!opened)
        MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_open_video_failed"),
                         GetLastErrorText());
    // The pane keeps its own reference.
    if (source != nullptr)
        source->Release();
}

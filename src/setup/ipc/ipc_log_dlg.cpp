/*
 * Puts the log page together from a table of rows, a tab strip and two child dialogs. InitControls
 * creates the rows and the strip, then OnInitDialog creates the children, connects the rows to
 * their parameters and picks the first tab. The children come later than the strip, so OnSize and
 * OnTabSelChange return early until m_flashLog is set and take it to mean that both exist. The
 * rows are fed from two binders, the sheet's root binder and m_typeBinder, which the log type
 * combo steers.
 */
#include "setup/ipc/ipc_log_dlg.h"

#include "params/param_ctrl_binder.h"
#include "params/param_dir.h"
#include "setup/ipc/backup_log_dlg.h"
#include "setup/ipc/flash_log_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QTabBar>

namespace {

using LogCtrl = PageCtrl;

// Template 323 (580 x 420); the tabs fill the area under the tab strip.
constexpr LogCtrl kLogControls[] = {
    {CIPCLogDlg::IDC_STATIC_TITLE, LogCtrl::kCaption, "ID_string_log_setup", 6, 4, 568, 110},
    {CIPCLogDlg::IDC_STATIC_LOG_TYPE, LogCtrl::kLabel, nullptr, 16, 26, 110, 20},
    {CIPCLogDlg::IDC_COMBO_LOG_TYPE, LogCtrl::kCombo, nullptr, 130, 24, 150, 22},
    {CIPCLogDlg::IDC_CHECK_LOCK, LogCtrl::kCheck, nullptr, 300, 24, 200, 22},
    {CIPCLogDlg::IDC_STATIC_HOLD, LogCtrl::kLabel, nullptr, 16, 56, 110, 20},
    {CIPCLogDlg::IDC_COMBO_HOLD, LogCtrl::kCombo, nullptr, 130, 54, 150, 22},
    {CIPCLogDlg::IDC_STATIC_REPEAT, LogCtrl::kLabel, nullptr, 300, 56, 110, 20},
    {CIPCLogDlg::IDC_COMBO_REPEAT, LogCtrl::kCombo, nullptr, 414, 54, 150, 22},
    {CIpcSheetPage::IDC_BTN_REFRESH, LogCtrl::kButton, "ID_string_refresh", 370, 84, 96, 24},
    {CIPCLogDlg::IDC_BTN_SAVE, LogCtrl::kButton, nullptr, 472, 84, 96, 24},
};
// Parameters 88, 89 and 90 of the selected log type (binder 1).
constexpr PageBinding kLogBindings[] = {
    {CIPCLogDlg::IDC_CHECK_LOCK, 4, 88, 0, 1},
    {CIPCLogDlg::IDC_COMBO_HOLD, 2, 89, CIPCLogDlg::IDC_STATIC_HOLD, 1},
    {CIPCLogDlg::IDC_COMBO_REPEAT, 2, 90, CIPCLogDlg::IDC_STATIC_REPEAT, 1},
};
const CRect kLogTabRect(6, 118, 574, 142);
constexpr int kLogTabMargin = 6;

} // namespace

CIPCLogDlg::CIPCLogDlg(QWidget* parent) : CIpcSheetPage(IDD, parent) {
    resize(580, 420);
}

CIPCLogDlg::~CIPCLogDlg() = default;

void CIPCLogDlg::InitControls() {
    CreatePageControls(this, kLogControls);
    m_tabs = new QTabBar(this);
    SetDlgCtrlID(m_tabs, IDC_TAB);
    m_tabs->setGeometry(kLogTabRect.ToQRect());
    m_tabs->setExpanding(false);
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    // Connected after the tabs are added: QTabBar makes the first added tab current and signals
    // it, which would reach the handler before the children exist. OnInitDialog picks tab 0 itself
    // instead.
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { OnTabSelChange(tab); });
}

BOOL CIPCLogDlg::OnInitDialog() {
    CIpcSheetPage::OnInitDialog();
    for (int id : {int(IDC_STATIC_TITLE), int(IDC_TAB)})
        if (CWndBinder::EdgeBinding* edges = m_resizer.FindBinding(GetDlgItem(this, id)))
            for (int edge = 0; edge < 4; ++edge)
                edges[edge].mode = CWndBinder::PROPORTIONAL;
    m_flashLog = std::make_unique<CFlashLogDlg>(this, this);
    m_flashLog->Create(this);
    m_backupLog = std::make_unique<CBackupLogDlg>(this);
    m_backupLog->Create(this);
    m_typeBinder.InitForKind(GetRootBinder(), kParamDirLogType);
    m_typeBinder.BindSelectorCombo(IDC_STATIC_LOG_TYPE, IDC_COMBO_LOG_TYPE);
    // Order counts: a binding row names its binder by position here, and the closing 1 in the rows
    // of kLogBindings stands for m_typeBinder.
    CParamDirBinder* const binders[] = {GetRootBinder(), &m_typeBinder};
    m_bindings.Bind(kLogBindings, binders);
    m_saveButton.Init({IDC_BTN_SAVE, ParamFuncButton::kSave, 0}, GetRootBinder());
    OnTabSelChange(0);
    OnSize();
    return TRUE;
}

void CIPCLogDlg::ApplyTexts() {
    ApplyPageTexts(this, kLogControls);
    if (m_tabs != nullptr) {
        m_tabs->setTabText(0, AppText("ID_string_flash_log"));
        m_tabs->setTabText(1, AppText("ID_string_backup_log"));
    }
}

void CIPCLogDlg::OnSize() {
    CIpcSheetPage::OnSize();
    if (m_tabs == nullptr || !m_flashLog)
        return;
    const QRect strip = m_tabs->geometry();
    // QRect::bottom() is the last row inside the strip, hence the + 1. With a bottom of 141 on a
    // page 420 high, the children start at 142 and get 420 - 141 - 1 - 6 = 272; a page too short
    // gives 0, not a negative height.
    const QRect area(strip.left(), strip.bottom() + 1, strip.width(),
                     std::max(0, height() - strip.bottom() - 1 - kLogTabMargin));
    m_flashLog->setGeometry(area);
    m_backupLog->setGeometry(area);
}

void CIPCLogDlg::OnDestroy() {
    if (m_flashLog)
        m_flashLog->DestroyWindow();
    if (m_backupLog)
        m_backupLog->DestroyWindow();
    CIpcSheetPage::OnDestroy();
}

// A load that comes for m_typeBinder, as opposed to the root, leaves the flash log alone.
int CIPCLogDlg::CanLoadParams(CParamDirBinder* binder) {
    // A load for another device or a Refresh: the flash log shown belongs to the old one.
    if (binder == GetRootBinder() && m_flashLog)
        m_flashLog->Clear();
    return 1;
}

void CIPCLogDlg::OnTabSelChange(int tab) {
    if (!m_flashLog)
        return;
    m_flashLog->setVisible(tab == 0);
    m_backupLog->setVisible(tab == 1);
}

/*
 * Presents the local settings as an editable page and copies them to and from the CSystemSettings
 * singleton. InitControls fills the language and file size combos, ApplyTexts sets the translated
 * texts and refills the two log combos, and LoadValues shows the stored folders, times and size.
 * Browsing changes only the edits; OnSet checks the input, makes the folders and then stores
 * everything in one pass. The watchdog commands go another way: each runs an external program,
 * reads the service state back into the buttons and opens or closes the link. OnCommand turns
 * button clicks into these calls.
 */
#include "setup/preferences/local_config_dlg.h"

#include "app/message_box.h"
#include "app/system_settings.h"
#include "app/utilities.h"
#include "app/watchdog_block.h"
#include "app/watchdog_link.h"
#include "platform/vidora/vidora.h"
#include "platform/win/service.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/data_exchange.h"
#include "ui/dialog_item.h"

#include <QtCore/QProcess>
#include <QtGui/QIntValidator>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QFileDialog>

namespace {

// One choice of record file size: the text is shown untranslated, and the value in bytes travels
// as the combo item's data.
struct RecFileSizeItem {
    const char* text;
    std::uint32_t value;
};
// Each value is a multiple of 0x8000, which FileSizeItemFor needs because it clears the low 15
// bits before comparing. The type must be unsigned: 2GB is 0x80000000, one more than a 32-bit int
// can hold.
constexpr RecFileSizeItem kFileSizeItems[] = {
    {"32MB", 0x2000000u},   {"64MB", 0x4000000u}, {"128MB", 0x8000000u}, {"256MB", 0x10000000u},
    {"512MB", 0x20000000u}, {"1GB", 0x40000000u}, {"2GB", 0x80000000u},
};

// The key is translated when a combo is filled, so the table holds for every language; the number
// of days is what gets stored.
struct LogDaysItem {
    const char* key;
    int days;
};
constexpr LogDaysItem kLogSaveTimeItems[] = {
    {"ID_string_one_week", 7}, {"ID_string_half_month", 15}, {"ID_string_one_month", 30}};
constexpr LogDaysItem kLogClearPeriodItems[] = {
    {"ID_string_every_day", 1}, {"ID_string_every_three_day", 3}, {"ID_string_every_week", 7}};

// Both limits are themselves accepted: OnSet takes 10 and 300 and refuses 9 and 301.
constexpr int kDwellTimeMin = 10;
constexpr int kDwellTimeMax = 300;
constexpr int kVideoDelayMax = 1000;

// Clears first, so it can run again on each change of texts without doubling the items. The
// selection comes from the setting passed in, not from what was selected before: 15 with the save
// time items selects index 1, while 10 matches nothing and findData gives -1.
void FillLogDaysCombo(QComboBox& combo, std::span<const LogDaysItem> items, int setting) {
    combo.clear();
    for (const LogDaysItem& item : items)
        combo.addItem(AppText(item.key), item.days);
    // A stored value no item carries leaves the combo without selection.
    combo.setCurrentIndex(combo.findData(setting));
}

} // namespace

// The controls are members and also Qt children of the page. That works because members are
// destroyed before the QWidget base, and each removes itself from its parent as it goes, so Qt
// does not delete them a second time.
CLocalConfigDlg::CLocalConfigDlg(QWidget* parent)
    : CContainerPane(IDD, parent, BACKGROUND_OPAQUE), m_labelPictureDir(this), m_labelRecordDir(this),
      m_labelDwell(this), m_labelDwellRange(this), m_labelFileSize(this), m_labelLanguage(this),
      m_labelLogSaveTime(this), m_labelLogClearPeriod(this), m_labelDelay(this), m_labelDelayUnit(this),
      m_labelVersion(this), m_version(this), m_editPictureDir(this, IDC_EDIT_PICTURE_DIR),
      m_editRecordDir(this, IDC_EDIT_RECORD_DIR), m_editDwellTime(this, IDC_EDIT_DWELL_TIME),
      m_editVideoDelay(this, IDC_EDIT_VIDEO_DELAY), m_comboFileSize(this, IDC_COMBO_FILE_SIZE),
      m_comboLogSaveTime(this, IDC_COMBO_LOG_SAVE_TIME),
      m_comboLogClearPeriod(this, IDC_COMBO_LOG_CLEAR_PERIOD), m_comboLanguage(this, IDC_COMBO_LANGUAGE),
      m_btnPictureDir(this, IDC_BTN_PICTURE_DIR), m_btnRecordDir(this, IDC_BTN_RECORD_DIR),
      m_btnSet(this, IDC_BTN_SET), m_groupWatchdog(this),
      m_btnWatchdogInstall(this, IDC_BTN_WATCHDOG_INSTALL),
      m_btnWatchdogRemove(this, IDC_BTN_WATCHDOG_REMOVE), m_btnWatchdogStart(this, IDC_BTN_WATCHDOG_START),
      m_btnWatchdogStop(this, IDC_BTN_WATCHDOG_STOP) {
    CDialogPage::m_templateId = IDD;
    m_frameOnly = 1;
    m_fillCentre = 1;
    SetDlgCtrlID(&m_version, IDC_STATIC_VERSION);
    SetDlgCtrlID(&m_groupWatchdog, IDC_GROUP_WATCHDOG);
    // The template's rectangles.
    const std::pair<QWidget*, QRect> placed[] = {
        {&m_labelPictureDir, {20, 20, 150, 24}},
        {&m_editPictureDir, {175, 20, 300, 24}},
        {&m_btnPictureDir, {485, 18, 80, 27}},
        {&m_labelRecordDir, {20, 55, 150, 24}},
        {&m_editRecordDir, {175, 55, 300, 24}},
        {&m_btnRecordDir, {485, 53, 80, 27}},
        {&m_labelDwell, {20, 90, 150, 24}},
        {&m_editDwellTime, {175, 90, 60, 24}},
        {&m_labelDwellRange, {245, 90, 230, 24}},
        {&m_labelDelay, {20, 125, 150, 24}},
        {&m_editVideoDelay, {175, 125, 60, 24}},
        {&m_labelDelayUnit, {245, 125, 230, 24}},
        {&m_labelFileSize, {20, 160, 150, 24}},
        {&m_comboFileSize, {175, 160, 140, 24}},
        {&m_labelLogSaveTime, {20, 195, 150, 24}},
        {&m_comboLogSaveTime, {175, 195, 140, 24}},
        {&m_labelLogClearPeriod, {20, 230, 150, 24}},
        {&m_comboLogClearPeriod, {175, 230, 140, 24}},
        {&m_labelLanguage, {20, 265, 150, 24}},
        {&m_comboLanguage, {175, 265, 140, 24}},
        {&m_btnSet, {175, 310, 80, 27}},
        {&m_labelVersion, {20, 360, 150, 24}},
        {&m_version, {175, 360, 140, 24}},
        {&m_groupWatchdog, {590, 18, 180, 170}},
        {&m_btnWatchdogInstall, {605, 45, 150, 27}},
        {&m_btnWatchdogRemove, {605, 80, 150, 27}},
        {&m_btnWatchdogStart, {605, 115, 150, 27}},
        {&m_btnWatchdogStop, {605, 150, 150, 27}},
    };
    // Places the controls before OnInitDialog hands them to the binder; the coordinates belong to
    // the 800 by 420 page size set below.
    for (const auto& [control, rect] : placed)
        control->setGeometry(rect);
    resize(800, 420);
    // The folder edits cannot be typed into, so a new path comes in through OnBrowse, which gives
    // it the trailing '/'.
    m_editPictureDir.setReadOnly(true);
    m_editRecordDir.setReadOnly(true);
    // Hidden by the template; the commands behind them work all the same.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{&m_groupWatchdog, &m_btnWatchdogInstall, &m_btnWatchdogRemove,
                                         &m_btnWatchdogStart, &m_btnWatchdogStop})
        hidden->hide();
}

// The one list that InitControls and ApplySkin both walk: a new button missing here would get
// neither the caption drawing nor the skin. The pointers refer to members and pass no ownership.
std::vector<CBitmapButtonEx*> CLocalConfigDlg::Buttons() {
    return {&m_btnPictureDir,     &m_btnRecordDir,     &m_btnSet,         &m_btnWatchdogInstall,
            &m_btnWatchdogRemove, &m_btnWatchdogStart, &m_btnWatchdogStop};
}

void CLocalConfigDlg::InitControls() {
    // Joined without a separator, so m_programDirectory has to end with one.
    m_watchdogPath = CSystemSettings::GetInstance().m_programDirectory + QStringLiteral("wardel");
    // Three digits are enough for the upper limit of 300 but still admit 999 or 5, so OnSet has to
    // check the range as well.
    m_editDwellTime.setMaxLength(3);
    // The star lets an edit be empty while the user retypes a number; a plus would reject that
    // state.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // The validators are children of their edits, and Qt deletes them together.
    m_editDwellTime.setValidator(new QRegularExpressionValidator(digits, &m_editDwellTime));
    m_editVideoDelay.setValidator(new QRegularExpressionValidator(digits, &m_editVideoDelay));
    for (CBitmapButtonEx* button : Buttons()) {
        button->m_drawCaption = TRUE;
        button->m_stretchMode = 2;
    }
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // Items are added in the manager's order, so a combo position is the language index. OnSet
    // passes that position straight to SetLanguage; sorting the combo would break this.
    for (int i = 0; i < manager.GetLanguageCount(); ++i)
        m_comboLanguage.addItem(manager.GetLanguageName(i));
    m_comboLanguage.setCurrentIndex(manager.GetCurrentLanguage());
    // Filled once here, since these texts do not depend on the language; the log combos do and are
    // filled from ApplyTexts.
    for (const RecFileSizeItem& item : kFileSizeItems)
        m_comboFileSize.addItem(QString::fromLatin1(item.text), item.value);
    m_version.setText(QStringLiteral("V1.7.5"));
}

BOOL CLocalConfigDlg::OnInitDialog() {
    CContainerPane::OnInitDialog();
    // Widths scale with the page, heights stay; the watchdog group scales on every edge.
    m_binder.Attach(this);
    // The children may include objects that are not widgets, and widgets that are windows of their
    // own; neither has a place in this page's layout.
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow())
            continue;
        CWndBinder::EdgeBinding* edges = m_binder.AddWindow(child);
        if (edges == nullptr)
            continue;
        // The edges are indexed left, top, right, bottom. Only the group box also gets its bottom
        // edge scaled.
        edges[0].mode = CWndBinder::PROPORTIONAL;
        edges[1].mode = CWndBinder::PROPORTIONAL;
        edges[2].mode = CWndBinder::PROPORTIONAL;
        if (child == &m_groupWatchdog)
            edges[3].mode = CWndBinder::PROPORTIONAL;
    }
    // Needs the file size items from InitControls to be in the combo already, as an index set on
    // an empty combo selects nothing.
    LoadValues();
    return TRUE;
}

void CLocalConfigDlg::ApplySkin() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // The preferences page's background replaces the page's own.
    LoadPaneSkin(QStringLiteral("Setup_tab_pane"), QStringLiteral("ID_Layout_setup_tab_pane_border"));
    // LoadPaneSkin comes before this line, and the colour held at that point is passed along as
    // the default. The palette below must then be built from the final value.
    m_backgroundColor =
        manager.GetColor(QStringLiteral("ID_color_local_config_panel_bkgnd"), m_backgroundColor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromRef(m_backgroundColor));
    setPalette(pal);
    for (CBitmapButtonEx* button : Buttons()) {
        // The bitmap is set before the resize below, which reads m_cellHeight.
        button->SetBitmap(4, QStringLiteral("general_btn"));
        // One text colour is used for all the button states, so the whole array is filled with it.
        const COLORREF text = manager.GetColor(QStringLiteral("ID_color_text"), GetSysColorBtnText());
        std::fill(std::begin(button->m_textColors), std::end(button->m_textColors), text);
        // A strip cell's height; the width is the template's.
        button->resize(button->width(), button->m_cellHeight);
    }
}

void CLocalConfigDlg::ApplyTexts() {
    const struct {
        QWidget* control;
        const char* key;
    } texts[] = {
        {&m_labelPictureDir, "ID_string_local_snapshot_route"},
        {&m_labelRecordDir, "ID_string_local_record_route"},
        {&m_labelDwell, "ID_string_local_cruise"},
        {&m_labelDwellRange, "ID_string_local_time_range"},
        {&m_labelFileSize, "ID_string_local_filepackagesize"},
        {&m_labelLanguage, "ID_string_language"},
        {&m_labelLogSaveTime, "ID_string_log_save_time"},
        {&m_labelLogClearPeriod, "ID_string_log_clear_period"},
        {&m_labelDelay, "ID_string_delaytime"},
        {&m_labelDelayUnit, "ID_string_delaytime_unit"},
        {&m_labelVersion, "ID_string_client_version"},
        {&m_btnPictureDir, "ID_string_btn_browse"},
        {&m_btnRecordDir, "ID_string_btn_browse"},
        {&m_btnSet, "ID_string_set"},
        {&m_btnWatchdogInstall, "ID_string_watchdog_install"},
        {&m_btnWatchdogRemove, "ID_string_watchdog_remove"},
        {&m_btnWatchdogStart, "ID_string_watchdog_start"},
        {&m_btnWatchdogStop, "ID_string_watchdog_stop"},
    };
    // The group box is not in the table because its caption is set through setTitle.
    for (const auto& text : texts)
        SetWindowText(text.control, AppText(text.key));
    m_groupWatchdog.setTitle(AppText("ID_string_watchdog_service"));
    FillLogCombos();
}

// Reads the stored settings, so a choice in these two combos that was not yet confirmed with Set
// gives way to the stored value when the texts are applied again.
void CLocalConfigDlg::FillLogCombos() {
    const CSystemSettings& settings = CSystemSettings::GetInstance();
    FillLogDaysCombo(m_comboLogSaveTime, kLogSaveTimeItems, settings.m_logSaveTime);
    FillLogDaysCombo(m_comboLogClearPeriod, kLogClearPeriodItems, settings.m_logClearPeriod);
}

void CLocalConfigDlg::RecalcLayout() {
    m_binder.RecalcLayout();
}

// A chosen "D:/rec" becomes "D:/rec/", while a root such as "D:/" already ends with the separator
// and stays as it is. Qt's folder dialog returns forward slashes, so only '/' is tested.
QString CLocalConfigDlg::FolderWithSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

int CLocalConfigDlg::FileSizeItemFor(std::uint32_t size) {
    // Clears the low 15 bits, so a size up to 0x7FFF above an item still finds it: 0x4001234
    // becomes 0x4000000, which is index 1 (64MB). 0x4008000 keeps its bit 15 and gives -1, and so
    // does a size just below an item, such as 0x3FFFFFF.
    const std::uint32_t rounded = size & ~0x7FFFu;
    for (size_t i = 0; i < std::size(kFileSizeItems); ++i)
        if (kFileSizeItems[i].value == rounded)
            return static_cast<int>(i);
    return -1;
}

// Leaves the language combo alone, which InitControls has set, and the log combos, which
// FillLogCombos sets.
void CLocalConfigDlg::LoadValues() {
    const CSystemSettings& settings = CSystemSettings::GetInstance();
    // An empty path means no folder is configured and is skipped. The result of the creation is
    // not looked at here; OnSet creates the folders again and does report a failure.
    for (const QString& folder : {settings.m_pictureDirectory, settings.m_localRecordDirectory})
        if (!folder.isEmpty())
            CreateDirectoryRecursive(folder);
    m_editPictureDir.setText(settings.m_pictureDirectory);
    m_editRecordDir.setText(settings.m_localRecordDirectory);
    m_editDwellTime.setText(QString::number(settings.m_layoutTourStayTime));
    // The setting is a signed int, so 2GB is held as a negative number; the cast brings back
    // 0x80000000 for the comparison. A result of -1 clears the selection, and OnSet then keeps the
    // stored size.
    m_comboFileSize.setCurrentIndex(FileSizeItemFor(static_cast<std::uint32_t>(settings.m_recFileSize)));
    // The clamp comes before the cast, because a stored -1 would otherwise turn into 4294967295.
    m_videoDelay = static_cast<unsigned>(std::max(0, settings.m_videoDelayTime));
    m_editVideoDelay.setText(QString::number(m_videoDelay));
    RefreshWatchdogButtons();
}

// Blocks in a modal dialog, which returns an empty string on cancel. Being virtual, it lets a
// subclass supply the folder without showing one.
QString CLocalConfigDlg::BrowseForFolder(const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
}

// An id other than the picture edit's selects the record edit. The browser starts at the folder
// now shown, and the choice lands only in the edit until Set stores it.
void CLocalConfigDlg::OnBrowse(int editId, const char* titleKey) {
    auto* edit = editId == IDC_EDIT_PICTURE_DIR ? &m_editPictureDir : &m_editRecordDir;
    const QString chosen = BrowseForFolder(AppText(titleKey), edit->text());
    if (!chosen.isEmpty())
        edit->setText(FolderWithSeparator(chosen));
}

// Runs in two phases: the checks and folder creation, which can return false, and then the
// storing, which has no early exit. A new check belongs in the first phase, or a refusal would
// leave the settings half stored.
bool CLocalConfigDlg::OnSet() {
    unsigned delay = 0;
    // The delay is read into a local, so m_videoDelay keeps its old value when either step
    // refuses.
    if (!ExchangeUnsigned(&m_editVideoDelay, delay) ||
        !ValidateRange(&m_editVideoDelay, delay, 0, kVideoDelayMax))
        return false;
    m_videoDelay = delay;
    // An empty edit counts as 0, so it is refused with the others.
    const int dwell = m_editDwellTime.text().toInt();
    if (dwell < kDwellTimeMin || dwell > kDwellTimeMax) {
        AfxMessageBox(AppText("ID_string_local_cruise_time_over_range"));
        m_editDwellTime.setFocus();
        return false;
    }
    // Folders first: one that cannot be made stops Set before anything is stored.
    const QString recordDir = m_editRecordDir.text();
    const QString pictureDir = m_editPictureDir.text();
    // Stops at the first folder that fails and names it in the message; a folder made just before
    // stays on disk.
    for (const QString& folder : {recordDir, pictureDir}) {
        if (!CreateDirectoryRecursive(folder)) {
            MessageBoxFormat(0, QStringLiteral("%s\r\n%s"), AppText("ID_string_create_folder_failed"),
                             folder);
            return false;
        }
    }
    CSystemSettings& settings = CSystemSettings::GetInstance();
    settings.SetLayoutTourStayTime(dwell);
    settings.SetLocalRecordDirectory(recordDir);
    settings.SetPictureDirectory(pictureDir);
    // A stored size that matches no item is kept.
    if (m_comboFileSize.currentIndex() >= 0)
        settings.SetRecFileSize(static_cast<int>(m_comboFileSize.currentData().toUInt()));
    // The delay goes to SetDelaytime and into the settings, from which LoadValues reads it back.
    SetDelaytime(static_cast<int>(m_videoDelay));
    settings.SetVideoDelayTime(static_cast<int>(m_videoDelay));
    // An empty selection means the stored number of days matched no item. The stored value is then
    // passed on unchanged, so pressing Set does not replace it with 0.
    const int saveTime = m_comboLogSaveTime.currentIndex() >= 0 ? m_comboLogSaveTime.currentData().toInt()
                                                                : settings.m_logSaveTime;
    const int clearPeriod = m_comboLogClearPeriod.currentIndex() >= 0
                                ? m_comboLogClearPeriod.currentData().toInt()
                                : settings.m_logClearPeriod;
    settings.SetLogRetention(saveTime, clearPeriod);
    // The success message is looked up after this call, so its text is fetched with the new
    // language already set.
    CAppearanceManager::GetInstance().SetLanguage(m_comboLanguage.currentIndex());
    AfxMessageBox(AppText("ID_string_local_set_success"));
    return true;
}

// Enables the buttons according to the service's state. If the service manager cannot be opened,
// they keep the state they had.
void CLocalConfigDlg::RefreshWatchdogButtons() {
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr)
        return;
    SC_HANDLE service = OpenService(manager, WatchdogBlock::kServiceName, SERVICE_ALL_ACCESS);
    // Install, remove, start, stop.
    auto enable = [this](bool install, bool remove, bool start, bool stop) {
        m_btnWatchdogInstall.setEnabled(install);
        m_btnWatchdogRemove.setEnabled(remove);
        m_btnWatchdogStart.setEnabled(start);
        m_btnWatchdogStop.setEnabled(stop);
    };
    // Without a service handle the service is taken as not installed, which leaves Install as the
    // only command.
    if (service == nullptr) {
        enable(true, false, false, false);
    } else {
        SERVICE_STATUS status;
        // Only stopped and running change the buttons. During a transition, or when the query
        // fails, they keep their previous state, which is why RunWatchdog waits for its program
        // before this is called.
        if (QueryServiceStatus(service, &status)) {
            if (status.dwCurrentState == SERVICE_STOPPED)
                enable(false, true, true, false);
            else if (status.dwCurrentState == SERVICE_RUNNING)
                enable(false, true, false, true);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

// True says only that the program was launched; its exit code is not examined, and a run killed at
// the timeout counts as well. The three waits of up to 10 seconds each can hold the caller for
// about 30 seconds per option.
bool CLocalConfigDlg::RunWatchdog(const QString& option) {
    // Waiting for the program to finish replaces a fixed pause: the service state is settled then.
    QProcess process;
    process.setProgram(m_watchdogPath);
    process.setArguments({option});
    // Nothing here reads the program's output, so both streams are discarded.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kWatchdogCommandTimeoutMs))
        return false;
    if (!process.waitForFinished(kWatchdogCommandTimeoutMs))
        process.kill();
    // After a kill this waits for the process to be gone before the QProcess is destroyed. After a
    // normal finish it returns at once.
    process.waitForFinished(kWatchdogCommandTimeoutMs);
    return true;
}

// The pointer comparison in the loop singles out the first option. With "-p", "-r", a failed
// launch of "-p" returns false and leaves buttons and link alone; if only "-r" fails to launch,
// the buttons are still refreshed, the link is closed and the result is true.
bool CLocalConfigDlg::RunWatchdogCommand(std::initializer_list<const char*> options, bool openLink) {
    // A first launch that fails ends the command with nothing changed; the later options run only
    // after it launched.
    for (const char* option : options)
        if (!RunWatchdog(QString::fromLatin1(option)) && option == *options.begin())
            return false;
    RefreshWatchdogButtons();
    if (openLink)
        CWatchdogLink::GetInstance().Open();
    else
        CWatchdogLink::GetInstance().Close();
    return true;
}

bool CLocalConfigDlg::OnWatchdogInstall() {
    return RunWatchdogCommand({"-i"}, true);
}

bool CLocalConfigDlg::OnWatchdogRemove() {
    // "-p" is the option OnWatchdogStop sends, so the service is told to stop before "-r" removes
    // it.
    return RunWatchdogCommand({"-p", "-r"}, false);
}

bool CLocalConfigDlg::OnWatchdogStart() {
    return RunWatchdogCommand({"-s"}, true);
}

bool CLocalConfigDlg::OnWatchdogStop() {
    return RunWatchdogCommand({"-p"}, false);
}

// The high word of wParam carries the notification code and the low word the control id. TRUE
// means that the click was handled, even when the action itself refused or failed.
BOOL CLocalConfigDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED)
        return CContainerPane::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BTN_PICTURE_DIR:
        OnBrowse(IDC_EDIT_PICTURE_DIR, "ID_string_local_snapshot_route");
        return TRUE;
    case IDC_BTN_RECORD_DIR:
        OnBrowse(IDC_EDIT_RECORD_DIR, "ID_string_local_record_route");
        return TRUE;
    case IDC_BTN_SET:
        OnSet();
        return TRUE;
    case IDC_BTN_WATCHDOG_INSTALL:
        OnWatchdogInstall();
        return TRUE;
    case IDC_BTN_WATCHDOG_REMOVE:
        OnWatchdogRemove();
        return TRUE;
    case IDC_BTN_WATCHDOG_START:
        OnWatchdogStart();
        return TRUE;
    case IDC_BTN_WATCHDOG_STOP:
        OnWatchdogStop();
        return TRUE;
    default:
        return CContainerPane::OnCommand(wParam, lParam);
    }
}

#pragma once
// The local settings page: snapshot and record folders, the layout tour's dwell time, the video
// delay, the record file size, how long the operation log is kept and how often it is cleared, and
// the language, stored together by Set. Its watchdog controls (hidden) install, remove, start and
// stop the watchdog program and open or close the program's link to it.

#include "ui/container_pane.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/edit_ex.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_page_switcher.h"
#include "ui/wnd_binder.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>

#include <cstdint>
#include <initializer_list>
#include <vector>

class CLocalConfigDlg : public CContainerPane, public CDialogPage {
public:
    enum {
        IDD = 179,
        IDC_EDIT_PICTURE_DIR = 1576,
        IDC_BTN_PICTURE_DIR = 1626,
        IDC_EDIT_RECORD_DIR = 1577,
        IDC_BTN_RECORD_DIR = 1653,
        IDC_EDIT_DWELL_TIME = 1671,
        IDC_EDIT_VIDEO_DELAY = 1551,
        IDC_COMBO_FILE_SIZE = 1990,
        IDC_COMBO_LOG_SAVE_TIME = 1966,
        IDC_COMBO_LOG_CLEAR_PERIOD = 1967,
        IDC_COMBO_LANGUAGE = 1935,
        IDC_BTN_SET = 1686,
        IDC_STATIC_VERSION = 2412,
        IDC_GROUP_WATCHDOG = 2060,
        IDC_BTN_WATCHDOG_INSTALL = 1972,
        IDC_BTN_WATCHDOG_REMOVE = 1978,
        IDC_BTN_WATCHDOG_START = 1982,
        IDC_BTN_WATCHDOG_STOP = 1987,
    };
    // How long a watchdog command may take before the page looks at the service again.
    static constexpr int kWatchdogCommandTimeoutMs = 10000;

    explicit CLocalConfigDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void RecalcLayout() override;

    // Shows the settings' values (creating missing folders).
    void LoadValues();
    void OnBrowse(int editId, const char* titleKey);
    // Stores everything; false when a check refused or a folder could not be made.
    bool OnSet();
    void RefreshWatchdogButtons();
    // The watchdog commands; false when the watchdog program could not run.
    bool OnWatchdogInstall();
    bool OnWatchdogRemove();
    bool OnWatchdogStart();
    bool OnWatchdogStop();

    // The path a chosen folder is stored with: one trailing '/'.
    static QString FolderWithSeparator(const QString& folder);
    // The record file size item that stands for a size; its low 15 bits do not count. -1 for none.
    static int FileSizeItemFor(std::uint32_t size);

    QString m_watchdogPath;
    unsigned m_videoDelay = 0;

    QLabel m_labelPictureDir, m_labelRecordDir, m_labelDwell, m_labelDwellRange, m_labelFileSize,
        m_labelLanguage, m_labelLogSaveTime, m_labelLogClearPeriod, m_labelDelay, m_labelDelayUnit,
        m_labelVersion, m_version;
    CEditEx m_editPictureDir, m_editRecordDir, m_editDwellTime, m_editVideoDelay;
    CSpComboBox m_comboFileSize, m_comboLogSaveTime, m_comboLogClearPeriod, m_comboLanguage;
    CBitmapButtonEx m_btnPictureDir, m_btnRecordDir, m_btnSet;
    QGroupBox m_groupWatchdog;
    CBitmapButtonEx m_btnWatchdogInstall, m_btnWatchdogRemove, m_btnWatchdogStart, m_btnWatchdogStop;

protected:
    // The folder browser; an empty result means nothing was chosen.
    virtual QString BrowseForFolder(const QString& title, const QString& start);
    // Runs the watchdog program with one option; false when it could not be started.
    virtual bool RunWatchdog(const QString& option);

private:
    std::vector<CBitmapButtonEx*> Buttons();
    // Runs the options in order, then refreshes the buttons and opens or closes the link.
    bool RunWatchdogCommand(std::initializer_list<const char*> options, bool openLink);
    void FillLogCombos();

    CWndBinder m_binder;
};

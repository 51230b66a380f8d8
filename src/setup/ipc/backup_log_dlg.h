#pragma once
// The log backup tab of the device log page: opens a log backup file, reads every record once,
// then pages through the records that match a type and time span, 100 a page. The file is opened
// again for each query and each page, so it may change between them.

#include "setup/ipc/log_backup_file.h"
#include "setup/ipc/log_tab_dlg.h"

class QLineEdit;

class CBackupLogDlg : public CLogTabDlg {
public:
    enum {
        IDD = 356,
        IDC_STATIC_FILE_PATH = 1954,
        IDC_EDIT_FILE_PATH = 1569,
        IDC_BTN_OPEN_FILE = 2223,
    };
    static constexpr int kPageSize = 100;

    explicit CBackupLogDlg(QWidget* parent = nullptr);
    ~CBackupLogDlg() override;

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnOpenFile();
    // The steps after the open-file dialog's OK: show the path, read every record, enable the filter.
    void OpenFile(const QString& path);
    void OnQuery();
    bool QueryLogFile(bool allRecords);
    bool ShowLogPage(int page);
    void EnableLogFilter();

    const QString& GetFilePath() const { return m_filePath; }
    BOOL IsFileLoaded() const { return m_fileLoaded; }

protected:
    void OnQueryClicked() override { OnQuery(); }
    bool ShowPage(int page) override { return ShowLogPage(page); }

private:
    QString m_filePath;
    BOOL m_fileLoaded = FALSE;
    LogBackupQuery m_query; // of the last query, which the pages are read again with
    LogBackupPages m_pages;

    QLabel* m_pathLabel;
    QLineEdit* m_pathEdit;
    QPushButton* m_openButton;
};

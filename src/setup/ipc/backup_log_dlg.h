#pragma once
// The log backup tab of the device log page: opens a log backup file, reads every record once,
// then pages through the records that match a type and time span, 100 a page. The file is opened
// again for each query and each page, so it may change between them.

#include "ui/base_dialog.h"
#include "ui/list_column_sizer.h"
#include "ui/wnd_binder.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <tuple>
#include <vector>

class CDateTimeCtrl;
class CListCtrlEx;
class CSpComboBox;
class COleDateTime;

// "%Y-%m-%d %H:%M:%S" of seconds of a device's wall clock (taken as UTC, so the time shows as the
// device had it).
QString DeviceWallClockText(uint32_t seconds);
// A picked local date-time as seconds of the wall clock (its fields read as UTC), low 32 bits.
uint32_t WallClockSeconds(const COleDateTime& time);

// What the two tabs of the device log page share. Each control gets its id and template rectangle;
// buttons send their clicks to the page's OnCommand.
void PlaceLogTabControls(CBaseDialog* page, std::span<const std::tuple<QWidget*, int, CRect>> placed);
// Every control scales with the page at its left, top and right edges; the bottom row and the list's
// bottom edge keep their distance to the page's bottom (pageRect, updated by the page's layout).
void BindLogTabLayout(CWndBinder& binder, QWidget* page, CRect* pageRect,
                      std::initializer_list<QWidget*> bottomRow, QWidget* list);
// The record list's columns (number, time, description, type); the description takes what the list gains.
void InsertLogColumns(CListCtrlEx& list, CListColumnSizer& sizer);
void RetextLogColumns(CListCtrlEx& list);
// The picker's format, set to today at the given time.
void PresetLogDay(CDateTimeCtrl* picker, int hour, int minute, int second);

class CBackupLogDlg : public CBaseDialog {
public:
    enum {
        IDD = 356,
        IDC_STATIC_FILE_PATH = 1954,
        IDC_EDIT_FILE_PATH = 1569,
        IDC_BTN_OPEN_FILE = 2223,
        IDC_STATIC_LOG_TYPE = 1951,
        IDC_COMBO_LOG_TYPE = 1636,
        IDC_STATIC_START_TIME = 1514,
        IDC_START_TIME = 1527,
        IDC_STATIC_END_TIME = 1516,
        IDC_END_TIME = 1543,
        IDC_BTN_QUERY = 2221,
        IDC_LIST_LOG = 1749,
        IDC_STATIC_TOTAL = 1956,
        IDC_STATIC_PAGE = 1958,
        IDC_BTN_PREV_PAGE = 2225,
        IDC_BTN_NEXT_PAGE = 2229,
    };
    static constexpr int kPageSize = 100;

    explicit CBackupLogDlg(QWidget* parent = nullptr);
    ~CBackupLogDlg() override;

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnOpenFile();
    // The steps after the open-file dialog's OK: show the path, read every record, enable the filter.
    void OpenFile(const QString& path);
    void OnQuery();
    void OnPrevPage();
    void OnNextPage();
    bool QueryLogFile(bool allRecords);
    bool ShowLogPage(int page);
    void EnableLogFilter();

    const QString& GetFilePath() const { return m_filePath; }
    BOOL IsFileLoaded() const { return m_fileLoaded; }
    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_currentPage; }
    const std::vector<int64_t>& GetOffsets() const { return m_offsets; }
    CListCtrlEx& GetList() { return *m_list; }
    CSpComboBox& GetTypeCombo() { return *m_typeCombo; }
    CDateTimeCtrl& GetStartTime() { return *m_startTime; }
    CDateTimeCtrl& GetEndTime() { return *m_endTime; }

private:
    void FillTypeCombo();
    void ShowPageButtons();

    CWndBinder m_binder;
    CListColumnSizer m_columnSizer;
    QString m_filePath;
    BOOL m_fileLoaded = FALSE;
    std::vector<int64_t> m_offsets;
    int m_pageCount = 0;
    int m_currentPage = 0;
    // The page's size as laid out; the bottom row and the list's bottom edge follow its bottom.
    CRect m_pageRect;

    QLabel* m_pathLabel;
    QLineEdit* m_pathEdit;
    QPushButton* m_openButton;
    QLabel* m_typeLabel;
    CSpComboBox* m_typeCombo;
    QLabel* m_startLabel;
    CDateTimeCtrl* m_startTime;
    QLabel* m_endLabel;
    CDateTimeCtrl* m_endTime;
    QPushButton* m_queryButton;
    CListCtrlEx* m_list;
    QLabel* m_totalText;
    QLabel* m_pageText;
    QPushButton* m_prevButton;
    QPushButton* m_nextButton;
};

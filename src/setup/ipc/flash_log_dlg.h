#pragma once
// The flash log tab of the device log page: counts the records the camera keeps in its flash for a
// time span, then pages through them 50 at a time, each page asked of the camera when it is shown.

#include "ui/base_dialog.h"
#include "ui/list_column_sizer.h"
#include "ui/wnd_binder.h"

#include <cstdint>
#include <string>
#include <vector>

class CDateTimeCtrl;
class CListCtrlEx;
class CParamConfigPage;
class CSpComboBox;
class QLabel;
class QPushButton;

class CFlashLogDlg : public CBaseDialog {
public:
    enum {
        IDD = 282,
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
    static constexpr int kPageSize = 50;

    // One record of a page: the device's wall-clock time, two bytes kept as they came, the text in
    // the code page.
    struct Record {
        uint32_t time = 0;
        uint16_t kept = 0;
        std::string text;
    };

    // The owner page's device is the one asked.
    explicit CFlashLogDlg(CParamConfigPage* owner, QWidget* parent = nullptr);
    ~CFlashLogDlg() override;

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void Query();
    bool LoadPage(int page);
    void Clear();
    void OnPrevPage();
    void OnNextPage();

    int GetTotal() const { return m_total; }
    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_currentPage; }
    CListCtrlEx& GetList() { return *m_list; }
    CDateTimeCtrl& GetStartTime() { return *m_startTime; }
    CDateTimeCtrl& GetEndTime() { return *m_endTime; }
    // The 16-byte query as last sent.
    const uint8_t* GetQuery() const { return m_query; }

private:
    static void OnRecords(int handle, const void* records, int count, int recordSize, void* user);
    int Session() const;
    void ShowPageState();
    void ShowQueryFailed(const char* call, int code);

    CParamConfigPage* m_owner;
    CWndBinder m_binder;
    CListColumnSizer m_columnSizer;
    std::vector<Record> m_records;
    int m_total = 0;
    int m_pageCount = 0;
    int m_currentPage = 0;
    uint8_t m_query[16] = {};
    CRect m_pageRect;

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

#pragma once
// A tab of the device log page that pages through log records: a type selector, a start and an end
// time, a query button, the record list (number, time, description, type) and a bottom row with the
// total, the page and the previous/next buttons. The tab keeps the current page and the page count;
// what a query and a page read is the derived tab's.

#include "ui/base_dialog.h"
#include "ui/list_column_sizer.h"
#include "ui/wnd_binder.h"

#include <cstdint>
#include <span>

class CDateTimeCtrl;
class CListCtrlEx;
class COleDateTime;
class CSpComboBox;
class QLabel;
class QPushButton;

// "%Y-%m-%d %H:%M:%S" of seconds of a device's wall clock (taken as UTC, so the time shows as the
// device had it).
QString DeviceWallClockText(uint32_t seconds);
// A picked local date-time as seconds of the wall clock (its fields read as UTC), low 32 bits.
uint32_t WallClockSeconds(const COleDateTime& time);

class CLogTabDlg : public CBaseDialog {
public:
    enum {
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
    // A choice of the type selector: the code a query uses and its text's key.
    struct TypeChoice {
        int code;
        const char* key;
    };

    ~CLogTabDlg() override;

    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The page before or after the current one, kept only when it could be read.
    void OnPrevPage();
    void OnNextPage();

    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_currentPage; }
    CListCtrlEx& GetList() { return *m_list; }
    CSpComboBox& GetTypeCombo() { return *m_typeCombo; }
    CDateTimeCtrl& GetStartTime() { return *m_startTime; }
    CDateTimeCtrl& GetEndTime() { return *m_endTime; }

protected:
    // The tab is 560 x 298; its filter rows start filterTop pixels below the first row, under what the
    // derived tab places there. The selector offers types in this order, the last one selected.
    CLogTabDlg(UINT templateId, int filterTop, std::span<const TypeChoice> types, QWidget* parent);

    // Gives a control its id and template rectangle; a button's click goes to OnCommand.
    void PlaceControl(QWidget* control, int id, const CRect& rect);
    // The layout, the list's columns, the times preset to today's whole day and the type choices; the
    // derived tab's OnInitDialog calls it after CBaseDialog::OnInitDialog.
    void InitLogTab();
    // "page/count" (empty without pages) and the previous/next buttons for the given page.
    void ShowPageState(int page);

    virtual void OnQueryClicked() = 0;
    // Shows a page of the last query's records; false leaves the current page as it was.
    virtual bool ShowPage(int page) = 0;

    int m_pageCount = 0;
    int m_currentPage = 0;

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

private:
    std::span<const TypeChoice> m_types;
    CWndBinder m_binder;
    CListColumnSizer m_columnSizer;
    // The tab's size as laid out; the bottom row and the list's bottom edge follow its bottom.
    CRect m_pageRect;
};

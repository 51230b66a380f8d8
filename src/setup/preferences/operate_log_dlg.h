#pragma once
// The operation log page: the entries of a time range, of all users or one, listed in time order.
// The page keeps the rows; the list asks only for the cells it shows and learns of the rows in
// one batch when the query ends.

#include "ui/container_pane.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/list_ctrl_owner_data.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/dialog_page_switcher.h"
#include "ui/list_column_sizer.h"
#include "ui/wnd_binder.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtWidgets/QLabel>

#include <vector>

class COperateLogDlg : public CContainerPane {
public:
    enum {
        IDD = 182,
        IDC_START_DATE = 1950,
        IDC_START_TIME = 1534,
        IDC_END_DATE = 1528,
        IDC_END_TIME = 1544,
        IDC_COMBO_USER = 1629,
        IDC_BTN_QUERY = 1947,
        IDC_LIST = 1749,
    };
    enum {
        COLUMN_NO,
        COLUMN_TIME,
        COLUMN_ACCOUNT,
        COLUMN_DESCRIPTION,
        COLUMN_DEVICE,
        COLUMN_CHANNEL,
        COLUMN_REGION
    };

    struct LogRow {
        QDateTime time;
        QString account, description, device, channel, region;
    };

    explicit COperateLogDlg(QWidget* parent = nullptr);

    void InitControls() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void RecalcLayout() override;

    // Runs the query of the pickers and the filter; false when refused or failed.
    bool OnQuery();
    // The query's row callback: appends only.
    static void AddLogRow(const QString& deviceName, const QString& channelName, const QDateTime& time,
                          int row, COperateLogDlg* viewer, const QString& account, const QString& description,
                          const QString& regionName);

    void SetRange(const QDateTime& start, const QDateTime& end);
    QString CellText(int row, int column) const;
    const std::vector<LogRow>& GetRows() const { return m_rows; }

    CDateTimeCtrl m_startDate, m_startTime, m_endDate, m_endTime;
    CSpComboBox m_comboUser;
    CBitmapButtonEx m_btnQuery;
    CListCtrlOwnerData m_list;
    QLabel m_labelStart, m_labelEnd, m_labelUser;

private:
    // One shared copy of each repeated text (accounts, devices, channels, regions).
    QString Shared(const QString& text);

    std::vector<LogRow> m_rows;
    QSet<QString> m_sharedTexts;
    CWndBinder m_binder;
    CListColumnSizer m_columnSizer;
};

// The log tab of the preferences page: the viewer, filling the page.
class CLocalLogMainDlg : public CContainerPane, public CDialogPage {
public:
    enum { IDD = 217 };
    // The viewer starts this far below the top margin.
    static constexpr int kViewerTopGap = 5;

    explicit CLocalLogMainDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void RecalcLayout() override;

    COperateLogDlg& GetViewer() { return m_viewer; }

private:
    COperateLogDlg m_viewer;
};

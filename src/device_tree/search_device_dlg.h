#pragma once
// Searches the LAN for devices and lets the user choose some of them; the caller adds the chosen
// records. The search runs on the UI thread.

#include "media/playback/device_searcher.h"
#include "ui/popup_dialog.h"

#include <memory>
#include <vector>

class CListCtrlEx;
class QLabel;
class QPushButton;

class CSearchDeviceDlg : public CPopupDialog, public CDeviceSearcher {
public:
    enum {
        IDD = 125,
        IDC_LIST = 1109,
        IDC_BTN_ADD_ALL = 1111,
        IDC_BTN_SEARCH = 1113,
        IDC_STATUS = 1116,
        IDC_BTN_ADD = 3,
        IDC_BTN_CLOSE = 2,
    };

    explicit CSearchDeviceDlg(QWidget* parent = nullptr);
    ~CSearchDeviceDlg() override;

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

    void OnSearch();
    // Add and a double click: the selected rows.
    void OnAdd();
    void OnAddAll();

    // The records of the last search, in the order found, and those chosen, in the order chosen;
    // valid while the dialog object lives.
    std::vector<std::unique_ptr<DeviceRecord>> m_results;
    std::vector<const DeviceRecord*> m_chosen;

    CListCtrlEx* m_list;
    QLabel* m_status;
    QPushButton* m_searchButton;
    QPushButton* m_addButton;
    QPushButton* m_addAllButton;
    QPushButton* m_closeButton;

protected:
    void OnDeviceFound(int index, DeviceRecord& record) override;

private:
    // A column's heading in the current language, the column widened to show it whole.
    void ShowHeading(int column);
    // A found device's cells, the translated ones in the current language.
    void ShowRowTexts(int row, const DeviceInfoRecord& info);
};

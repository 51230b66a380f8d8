#pragma once
// The weekly schedule editor: four periods for every day (one row for all days, one per weekday)
// of the two schedule tables of a parameter directory, edited in the page's view cache.

#include "ui/popup_dialog.h"

#include <array>

class CDateTimeCtrl;
class CDeviceParamCache;
class CParamDir;
class CParamItem;

class CFourPeriodScheduleDlg : public CPopupDialog {
public:
    enum { IDD = 283 };
    static constexpr int kRows = 8;
    static constexpr int kCells = 8;
    // Picker ids by row (every day, Monday .. Sunday) and cell (period start, end, ...).
    static const int kPickerIds[kRows][kCells];

    CFourPeriodScheduleDlg(CParamDir* dir, CDeviceParamCache* cache, const QString& captionKey,
                           QWidget* parent = nullptr);

    void InitControls() override;
    void ApplyTexts() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void LoadSchedule();
    // Writes the periods into the items when every period starts no later than it ends; false
    // (with the message, the offending end picker focused and nothing written) otherwise.
    bool StoreSchedule();

    CDateTimeCtrl* GetPicker(int row, int cell) const { return m_pickers[size_t(row)][size_t(cell)]; }

private:
    CParamItem* RowItem(int row) const { return row == 0 ? m_everyDay : m_weekdays; }
    int PackedTime(int row, int cell) const;

    QString m_captionKey;
    CParamDir* m_dir;
    CDeviceParamCache* m_cache;
    CParamItem* m_everyDay = nullptr;
    CParamItem* m_weekdays = nullptr;
    std::array<std::array<CDateTimeCtrl*, kCells>, kRows> m_pickers{};
    // The pickers show hours and minutes; the seconds loaded stay with them and are written back.
    std::array<std::array<int, kCells>, kRows> m_seconds{};
};

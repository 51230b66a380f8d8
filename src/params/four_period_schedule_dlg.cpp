/*
 * Edits two schedule tables through a grid of eight rows by eight time pickers: the first row
 * works on item 195 and the other seven on successive rows of item 196. Opening the dialog loads
 * both items through the cache and fills the pickers, while the seconds, which the pickers do not
 * show, go into a parallel array. OK first checks every period, then packs each picker with its
 * kept seconds, writes the cells into the cached items and announces the changed ones. No save
 * function of the cache is called here.
 */
#include "params/four_period_schedule_dlg.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "params/device_param_cache.h"
#include "ui/appearance_manager.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

const int CFourPeriodScheduleDlg::kPickerIds[kRows][kCells] = {
    {1521, 1529, 1766, 1768, 1536, 1545, 1833, 1836}, {1770, 1772, 1774, 1775, 1838, 1841, 1844, 1847},
    {1777, 1779, 1781, 1783, 1850, 1854, 1856, 1860}, {1785, 1787, 1790, 1795, 1862, 1864, 1866, 1868},
    {1800, 1803, 1805, 1807, 1870, 1872, 1874, 1876}, {1809, 1811, 1813, 1815, 1878, 1880, 1882, 1884},
    {1817, 1819, 1821, 1823, 1886, 1888, 1890, 1892}, {1825, 1827, 1829, 1831, 1894, 1896, 1898, 1900},
};

namespace {

struct ScheduleRowLabel {
    int id;
    const char* key;
};
constexpr ScheduleRowLabel kScheduleRowLabels[CFourPeriodScheduleDlg::kRows] = {
    {2055, "ID_string_everyday"},  {2057, "ID_string_monday"},   {2059, "ID_string_tuesday"},
    {2062, "ID_string_wednesday"}, {2067, "ID_string_thursday"}, {2070, "ID_string_friday"},
    {2074, "ID_string_saturday"},  {2077, "ID_string_sunday"},
};
constexpr int kSchedulePeriodHeaders[4] = {2231, 2234, 2236, 2238};
constexpr int kScheduleLabelWidth = 90, kSchedulePickerWidth = 62, kScheduleRowHeight = 28, kScheduleTop = 36;

// Left edge of a picker. Cell 1 starts at 164 and ends at 226, cell 2 starts at 238: 12 pixels
// between periods against 2 inside one. Cell 8 does not exist, but its 652 serves as the right
// edge for the buttons and the dialog width.
int SchedulePickerX(int cell) {
    // A small gap between the periods.
    return 10 + kScheduleLabelWidth + cell * (kSchedulePickerWidth + 2) + (cell / 2) * 10;
}

} // namespace

CFourPeriodScheduleDlg::CFourPeriodScheduleDlg(CParamDir* dir, CDeviceParamCache* cache,
                                               const QString& captionKey, QWidget* parent)
    : CPopupDialog(IDD, parent), m_captionKey(captionKey), m_dir(dir), m_cache(cache) {
    // Without a cache or a directory both items stay null, and LoadSchedule then shows 00:00 in
    // every picker.
    if (m_cache && m_dir) {
        m_everyDay = m_cache->FindParam(m_dir, 195);
        m_weekdays = m_cache->FindParam(m_dir, 196);
    }
}

void CFourPeriodScheduleDlg::InitControls() {
    for (int p = 0; p < 4; ++p) {
        auto* header = new QLabel(this);
        SetDlgCtrlID(header, kSchedulePeriodHeaders[p]);
        // One header spans the start and end pickers of its period: 62 + 2 + 62 = 126 pixels.
        header->setGeometry(SchedulePickerX(2 * p), 10, 2 * kSchedulePickerWidth + 2, 22);
        header->setAlignment(Qt::AlignCenter);
    }
    for (int r = 0; r < kRows; ++r) {
        auto* label = new QLabel(this);
        SetDlgCtrlID(label, kScheduleRowLabels[r].id);
        label->setGeometry(10, kScheduleTop + r * kScheduleRowHeight + 2, kScheduleLabelWidth - 4, 22);
        for (int c = 0; c < kCells; ++c) {
            auto* picker = new CDateTimeCtrl(this, kPickerIds[r][c], true);
            picker->setGeometry(SchedulePickerX(c), kScheduleTop + r * kScheduleRowHeight,
                                kSchedulePickerWidth, 24);
            m_pickers[size_t(r)][size_t(c)] = picker;
        }
    }
    const int bottom = kScheduleTop + kRows * kScheduleRowHeight + 10;
    for (int id : {1, 2}) {
        auto* button = new QPushButton(this);
        SetDlgCtrlID(button, id);
        button->setGeometry(SchedulePickerX(kCells) - (id == 1 ? 190 : 95), bottom, 85, 26);
        QObject::connect(button, &QPushButton::clicked, this, [this, id] { id == 1 ? OnOK() : OnCancel(); });
    }
    resize(SchedulePickerX(kCells) + 10, bottom + 36);
}

void CFourPeriodScheduleDlg::ApplyTexts() {
    SetCaptionFromKey(this, m_captionKey);
    for (const ScheduleRowLabel& row : kScheduleRowLabels)
        SetDlgItemText(this, row.id, AppText(row.key));
    for (int p = 0; p < 4; ++p)
        SetDlgItemText(this, kSchedulePeriodHeaders[p],
                       FormatTextV(QStringLiteral("%s%d"), AppText("ID_string_schedule_period"), p + 1));
    SetDlgItemText(this, 1, AppText("ID_string_btn_OK"));
    SetDlgItemText(this, 2, AppText("ID_string_btn_cancel"));
}

BOOL CFourPeriodScheduleDlg::OnInitDialog() {
    CPopupDialog::OnInitDialog();
    // The format leaves the seconds out, which is why LoadSchedule keeps them in m_seconds.
    for (const auto& row : m_pickers)
        for (CDateTimeCtrl* picker : row)
            picker->setDisplayFormat(QStringLiteral("HH':'mm"));
    LoadSchedule();
    return TRUE;
}

void CFourPeriodScheduleDlg::LoadSchedule() {
    for (int r = 0; r < kRows; ++r) {
        CParamItem* item = RowItem(r);
        bool loaded = false;
        if (!item)
            GetLastErrorText() = QStringLiteral("Invalid param handle!");
        else
            loaded = !ParamFailed(m_cache->LoadParam(item));
        for (int c = 0; c < kCells; ++c) {
            int value = 0;
            if (loaded) {
                const int columns = item->GetKindData().columns;
                // The list is flat, row after row. With 8 columns, Wednesday (r = 3) cell 2 is
                // entry 2 * 8 + 2 = 18. An entry beyond the list's end leaves the value 0.
                const size_t index = size_t(r == 0 ? c : (r - 1) * columns + c);
                if (index < item->GetList().size()) {
                    VARIANT cell = item->GetList()[index];
                    if (cell.ChangeType(VT_I4) >= 0)
                        value = cell.lVal;
                }
            }
            // A packed time holds the hour from bit 16, the minute from bit 8 and the second in
            // the low byte: 08:30:15 is 0x081E0F.
            m_seconds[size_t(r)][size_t(c)] = value & 0xFF;
            // The date is a mere carrier; PackedTime reads back just the hour and minute.
            GetPicker(r, c)->SetTime(
                COleDateTime(2009, 1, 1, value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF));
        }
    }
}

// The hour sits in the highest bits, so packed times compare as plain integers in time order.
int CFourPeriodScheduleDlg::PackedTime(int row, int cell) const {
    const COleDateTime time = GetPicker(row, cell)->GetTime();
    return time.GetHour() << 16 | time.GetMinute() << 8 | m_seconds[size_t(row)][size_t(cell)];
}

// Equal start and end pass, but 22:00 to 06:00 is refused, so a period cannot cross midnight. The
// kept seconds take part in the comparison.
bool CFourPeriodScheduleDlg::StoreSchedule() {
    // Every period is checked before anything is written, so a refusal leaves the items as they were.
    for (int r = 0; r < kRows; ++r)
        for (int p = 0; p < kCells / 2; ++p)
            if (PackedTime(r, 2 * p) > PackedTime(r, 2 * p + 1)) {
                AfxMessageBox(AppText("ID_string_invalid_period"), MB_OK);
                GetPicker(r, 2 * p + 1)->setFocus();
                return false;
            }
    for (int r = 0; r < kRows; ++r) {
        CParamItem* item = RowItem(r);
        for (int c = 0; c < kCells; ++c) {
            if (ParamFailed(m_cache->PrepareParamWrite(item)))
                continue;
            // Monday is row 0 of the weekday table, hence r - 1. Dependents are notified once per
            // changed cell; an unchanged cell notifies nobody.
            if (item->SetCellInt(r == 0 ? 0 : r - 1, c, PackedTime(r, c)) == kParamChanged)
                m_cache->NotifyParamChanged(item);
        }
    }
    return true;
}

void CFourPeriodScheduleDlg::OnOK() {
    // A refused schedule keeps the dialog open with the edits still in the pickers.
    if (StoreSchedule())
        EndDialog(IDOK);
}

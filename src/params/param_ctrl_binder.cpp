/*
 * Moves values between one dialog control and one parameter item. Bind finds the widgets and
 * registers the binder, ResolveParam looks up the item, ShowValue loads and displays it, and
 * StoreValue or OnControlNotify writes the user's input back. StoreValue refuses input unless the
 * display state is editable or read-only. Item and binder point at each other, and SetItem and
 * UnlinkItem keep the two ends in step.
 */
#include "params/param_ctrl_binder.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "params/binder_container.h"
#include "params/device_param_cache.h"
#include "params/param_dir_binder.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/controls/quad_grid_ctrl.h"
#include "ui/controls/spin_button_ctrl.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace {

// The cleared look of a date-time picker.
const COleDateTime kClearedDate(1970, 1, 1, 0, 0, 0);
// Times of day are shown on a fixed date.
constexpr int kTimeOfDayYear = 2009;

QString ParamName(int id) {
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    return appearance.LookupName(appearance.ParamNames, static_cast<UINT>(id));
}

} // namespace

CParamCtrlBinder::~CParamCtrlBinder() {
    // Unlinking comes first so that the item keeps no pointer to a binder that is going away. The
    // notification routes and the container's map entry are then undone for the same reason.
    SetItem(nullptr);
    for (const auto& route : m_routes)
        QObject::disconnect(route);
    if (m_container)
        m_container->UnmapControl(m_controlHwnd, this);
}

// The container and the cache both come from the directory binder, so without one no control or
// label is found and the later calls have nothing to show. A missing control alone still leaves
// the binder registered and its label captioned.
void CParamCtrlBinder::Bind(int paramId, CParamDirBinder* dirBinder, int labelId, int kind, int controlId,
                            const QString& labelKey) {
    m_paramId = paramId;
    m_dirBinder = dirBinder;
    m_container = dirBinder ? dirBinder->GetContainer() : nullptr;
    m_cache = dirBinder ? dirBinder->GetCache() : nullptr;
    m_kind = kind;
    m_state = kStateNew;
    QWidget* dialog = m_container ? m_container->GetDialog() : nullptr;
    m_control = dialog ? GetDlgItem(dialog, controlId) : nullptr;
    // A pass-through directory binder is not told of this binder, so it cannot reach it through
    // its own list.
    if (dirBinder && dirBinder->GetMode() != CParamDirBinder::kModePassThrough)
        dirBinder->AddCtrlBinder(paramId, this);
    if (labelId != 0 && dialog) {
        m_labelKey = labelKey;
        m_label = GetDlgItem(dialog, labelId);
    }
    ApplyTexts();
    if (!m_control)
        return;
    // The handle is mapped before the routes are made, so no notification from them can arrive
    // ahead of the mapping.
    m_controlHwnd = ::GetControlHwnd(m_control);
    if (m_container)
        m_container->MapControl(m_controlHwnd, this);
    m_routes = RouteControlNotifications(m_control);
}

void CParamCtrlBinder::ApplyTexts() {
    if (m_label)
        SetWindowText(m_label, m_labelKey.isEmpty() ? ParamName(m_paramId)
                                                    : CAppearanceManager::GetInstance().GetString(m_labelKey));
    // A check box carries its own caption, which is the parameter's name even when a label key was
    // given.
    if (m_kind == kCheckBox) {
        if (auto* box = qobject_cast<QAbstractButton*>(m_control))
            box->setText(ParamName(m_paramId));
    }
    // An enum's choices shown are taken again in place: the choice made stays, stored or not.
    auto* combo = m_kind == kCombo ? qobject_cast<QComboBox*>(m_control) : nullptr;
    if (combo && m_item && m_cache && m_item->GetKind() == kParamEnum) {
        QString text;
        // Stops at the last row shown or at the first index the cache has no text for, whichever
        // comes first, so rows are neither added nor removed.
        for (int i = 0; i < combo->count() && m_cache->GetEnumEntryText(m_item, i, nullptr, &text); ++i)
            combo->setItemText(i, text);
    }
}

// The early return keeps an item from being linked twice. Otherwise the old item drops this binder
// before the new one takes it, so at most one item is linked through here at a time.
void CParamCtrlBinder::SetItem(CParamItem* item) {
    if (m_item == item)
        return;
    if (m_item)
        m_item->UnlinkBinder(this);
    m_item = item;
    if (m_item)
        m_item->LinkBinder(this);
}

// Called from the item's side, so it only forgets the pointer and does not call back into the
// item. The comparison keeps a call for a former item from dropping the present one.
void CParamCtrlBinder::UnlinkItem(CParamItem* item) {
    if (m_item == item)
        m_item = nullptr;
}

void CParamCtrlBinder::RefillCheckList() {
    auto* list = dynamic_cast<CCheckListBox*>(m_control);
    if (!list)
        return;
    // Emptied before the device is looked at, so a list without a device ends up with no rows
    // rather than those of an earlier device.
    list->ResetContent();
    CDevice* device = m_cache ? m_cache->GetDevice() : nullptr;
    if (!device)
        return;
    // Offer only what the item's device record can hold: a camera's alarm record has four record
    // channels and two alarm outputs, whatever counts the device reports.
    const int limit = m_item ? m_item->GetKindData().listValues : 0;
    // A limit of zero or less means no cap. With a limit of 4, a device reporting 16 channels
    // offers 4 rows; with a limit of 0 it offers all 16.
    auto offered = [limit](int count) { return limit > 0 ? std::min(count, limit) : count; };
    if (m_paramId == 178) {
        // A missing channel still gets an empty row. Row numbers must stay equal to channel
        // indexes, because the row number is what StoreValue writes.
        for (int i = 0; i < offered(device->GetInfo().channelCount); ++i) {
            CChannel* channel = device->GetChannel(i);
            list->AddString(channel ? channel->GetDisplayName() : QString());
        }
    } else if (m_paramId == 183) {
        const QString port = CAppearanceManager::GetInstance().GetString("ID_string_output_port");
        // Ports are numbered from 1 in the text but rows count from 0, so the row for port 3 is
        // stored as 2.
        for (int i = 1; i <= offered(device->GetInfo().alarmOutputCount); ++i)
            list->AddString(FormatTextV("%s%d", port, i).left(259));
    }
}

void CParamCtrlBinder::ResolveParam() {
    CParamDir* dir = m_dirBinder ? m_dirBinder->GetEffectiveDir() : nullptr;
    SetItem(m_cache && dir ? m_cache->FindParam(dir, m_paramId) : nullptr);
    // SetDisplayState ignores a state that is already set. Going back to new makes the next call
    // apply its look again, even when an unsupported parameter turns out unsupported once more.
    m_state = kStateNew;
    // Must follow SetItem, since the number of rows offered depends on the item's own limit.
    if (m_kind == kCheckList)
        RefillCheckList();
    if (!m_item)
        SetDisplayState(kStateUnsupported);
}

// A failure other than unsupported leaves the display state as it was, so after ResolveParam the
// binder stays in the new state and StoreValue refuses it.
int CParamCtrlBinder::ShowValue() {
    if (!m_item || !m_cache)
        return kParamUnsupported;
    // An item already loaded and known to be disabled is not loaded or shown again. An item that
    // is not valid goes on, because its flags count only after a load.
    if (m_item->IsValid() && !m_item->IsEnabled()) {
        SetDisplayState(kStateDisabled);
        return 0;
    }
    const int result = ShowByKind();
    // The enabled flag is read afresh here because ShowByKind may just have loaded the item.
    if (!ParamFailed(result)) {
        if (!m_item->IsEnabled())
            SetDisplayState(kStateDisabled);
        else
            SetDisplayState(m_item->IsReadOnly() ? kStateReadOnly : kStateEditable);
    } else if (result == kParamUnsupported) {
        SetDisplayState(kStateUnsupported);
    }
    return result;
}

// Each case needs both the right widget class and a value kind that suits it. A mismatch breaks
// out of the switch to kParamFailed with the control untouched, and a failed load returns before
// the widget is changed.
int CParamCtrlBinder::ShowByKind() {
    CParamItem* item = m_item;
    const int valueKind = item->GetKind();
    switch (m_kind) {
    case kEdit: {
        auto* edit = qobject_cast<QLineEdit*>(m_control);
        if (!edit)
            break;
        QString text;
        int r = kParamFailed;
        if (valueKind == kParamText) {
            r = m_cache->GetParamText(item, &text);
            // The limit is set before the text because QLineEdit cuts text to the limit in force,
            // and one left from an earlier item could be shorter. An item without a limit gets
            // 32767, the widget's default.
            if (!ParamFailed(r))
                edit->setMaxLength(item->GetKindData().maxLength > 0 ? item->GetKindData().maxLength : 32767);
        } else if (valueKind == kParamRange) {
            r = m_cache->GetParamString(item, &text);
            // At least one character stays possible, even if the item reports a text length of
            // zero.
            if (!ParamFailed(r))
                edit->setMaxLength(std::max(item->GetMaxTextLength(), 1));
        } else {
            break;
        }
        if (!ParamFailed(r))
            edit->setText(text);
        return r;
    }
    case kCombo: {
        auto* combo = qobject_cast<QComboBox*>(m_control);
        if (!combo || (valueKind != kParamEnum && valueKind != kParamText))
            break;
        const int r = m_cache->LoadParam(item);
        if (ParamFailed(r))
            return r;
        combo->clear();
        QString text;
        if (valueKind == kParamEnum) {
            unsigned value = 0;
            // Rows are added in index order without gaps, so a combo row equals the enum index.
            // Both the selection below and the write in OnControlNotify rely on that.
            for (int i = 0; m_cache->GetEnumEntryText(item, i, &value, &text); ++i)
                combo->addItem(text);
            combo->setCurrentIndex(item->GetEnumIndex());
        } else {
            for (int i = 0; m_cache->GetTextChoice(item, i, &text); ++i)
                combo->addItem(text);
            // An editable combo can show a text that is not among its choices. A fixed one then
            // shows no selection, because findText gives -1.
            if (combo->isEditable())
                combo->setEditText(item->GetTextValue());
            else
                combo->setCurrentIndex(combo->findText(item->GetTextValue()));
        }
        return r;
    }
    case kSpin: {
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(m_control);
        if (!spin || valueKind != kParamRange)
            break;
        const int r = m_cache->LoadParam(item);
        if (ParamFailed(r))
            return r;
        // A spin control receives only the item's range. Its number is neither set here nor read
        // by StoreValue.
        int lo = 0, hi = 0;
        item->GetIntRange(&lo, &hi);
        spin->SetRange32(lo, hi);
        return r;
    }
    case kCheckBox: {
        auto* box = qobject_cast<QAbstractButton*>(m_control);
        if (!box || valueKind != kParamPlain)
            break;
        int value = 0;
        const int r = m_cache->GetParamInt(item, &value);
        if (!ParamFailed(r))
            box->setChecked(value != 0);
        return r;
    }
    case kIpAddress: {
        auto* address = qobject_cast<QLineEdit*>(m_control);
        if (!address || valueKind != kParamText)
            break;
        QString text;
        const int r = m_cache->GetParamText(item, &text);
        if (!ParamFailed(r))
            address->setText(text);
        return r;
    }
    case kDateTime: {
        auto* picker = dynamic_cast<CDateTimeCtrl*>(m_control);
        if (!picker)
            break;
        if (valueKind == kParamDateTime) {
            COleDateTime value;
            const int r = m_cache->GetParamDateTime(item, &value);
            if (ParamFailed(r))
                return r;
            // The range goes in before the value. If either bound does not convert to a number,
            // the picker keeps the range it had.
            VARIANT lo = item->GetKindData().curMin, hi = item->GetKindData().curMax;
            if (lo.ChangeType(VT_R8) >= 0 && hi.ChangeType(VT_R8) >= 0)
                picker->SetRange(COleDateTime(lo.dblVal), COleDateTime(hi.dblVal));
            picker->SetTime(value);
            return r;
        }
        if (valueKind == kParamTimeOfDay) {
            const int r = m_cache->LoadParam(item);
            if (ParamFailed(r))
                return r;
            // The time is packed one byte each: hour in bits 16 to 23, minute in bits 8 to 15,
            // second in bits 0 to 7. For example, 0x0D1E05 shows as 13:30:05.
            const int packed = item->GetLongValue();
            picker->SetTime(COleDateTime(kTimeOfDayYear, 1, 1, (packed >> 16) & 0xFF, (packed >> 8) & 0xFF,
                                         packed & 0xFF));
            return r;
        }
        break;
    }
    case kCheckList: {
        auto* list = dynamic_cast<CCheckListBox*>(m_control);
        if (!list || valueKind != kParamList)
            break;
        const int r = m_cache->LoadParam(item);
        if (ParamFailed(r))
            return r;
        // The item's list is the whole choice: entries it does not name show unchecked.
        for (int i = 0; i < list->GetCount(); ++i)
            list->SetCheck(i, 0);
        // Each list value is a row number: a list of 0 and 2 checks the first and third rows.
        for (size_t i = 0; i < item->GetList().size(); ++i) {
            int entry = -1;
            item->GetListInt(static_cast<int>(i), &entry);
            list->SetCheck(entry, 1);
        }
        return r;
    }
    case kQuadGrid: {
        auto* grid = dynamic_cast<CQuadGridCtrl*>(m_control);
        if (!grid || valueKind != kParamTable)
            break;
        const int r = m_cache->LoadParam(item);
        if (ParamFailed(r))
            return r;
        const int columns = item->GetKindData().columns;
        CDevice* device = m_cache->GetDevice();
        // All four cells are written each time, so nothing of an earlier item remains. With two
        // columns, cells 2 and 3 become 0, as does a cell that does not convert.
        for (int i = 0; i < 4; ++i) {
            unsigned value = 0;
            if (i < columns) {
                VARIANT cell = item->GetList()[static_cast<size_t>(i)];
                if (cell.ChangeType(VT_UI4) >= 0)
                    value = cell.ulVal;
            }
            grid->m_values[i].value = static_cast<int>(value);
            // Only for parameter 78 is a cell value used as a channel index and captioned with
            // that channel's name. Other parameters get an empty caption.
            CChannel* channel =
                m_paramId == 78 && device ? device->GetChannel(static_cast<int>(value)) : nullptr;
            grid->m_values[i].caption = channel ? channel->GetDisplayName() : QString();
        }
        grid->update();
        return r;
    }
    default:
        break;
    }
    return kParamFailed;
}

// Out-of-range text in a range edit is the one refused write that is reported. Otherwise kStored
// means that the binder had an item and a suitable state, not that the item changed.
int CParamCtrlBinder::StoreValue() {
    if (!m_item || !m_cache)
        return kStoreNoItem;
    if (m_state != kStateEditable && m_state != kStateReadOnly)
        return kStoreNotEditable;
    CParamItem* item = m_item;
    const int valueKind = item->GetKind();
    switch (m_kind) {
    case kEdit:
        if (auto* edit = qobject_cast<QLineEdit*>(m_control)) {
            if (valueKind == kParamText)
                m_cache->SetParamString(edit->text(), item);
            else if (valueKind == kParamRange &&
                     m_cache->SetParamFromText(item, edit->text()) == kParamOutOfRange)
                return kStoreOutOfRange;
        }
        break;
    // Only text combos are stored here. Enum combos and check boxes are written by OnControlNotify
    // as soon as the user changes them.
    case kCombo:
        if (auto* combo = qobject_cast<QComboBox*>(m_control); combo && valueKind == kParamText)
            m_cache->SetParamString(combo->currentText(), item);
        break;
    case kIpAddress:
        if (auto* address = qobject_cast<QLineEdit*>(m_control); address && valueKind == kParamText)
            m_cache->SetParamString(address->text(), item);
        break;
    case kDateTime: {
        auto* picker = dynamic_cast<CDateTimeCtrl*>(m_control);
        if (!picker)
            break;
        const COleDateTime time = picker->GetTime();
        if (valueKind == kParamDateTime) {
            // The date is set on the item directly and not through a typed write of the cache, so
            // the preparation before it and the change notice after it have to be made here. The
            // notice is sent only for a real change.
            if (ParamFailed(m_cache->PrepareParamWrite(item)) || time.GetStatus() != COleDateTime::valid)
                break;
            if (item->SetDateTimeValue(time.m_dt) == kParamChanged)
                m_cache->NotifyParamChanged(item);
        } else if (valueKind == kParamTimeOfDay && time.GetStatus() == COleDateTime::valid) {
            // The reverse of the unpacking in ShowByKind: 13:30:05 becomes 0x0D1E05.
            m_cache->SetParamTime(time.GetHour() << 16 | time.GetMinute() << 8 | time.GetSecond(), item);
        }
        break;
    }
    case kCheckList: {
        auto* list = dynamic_cast<CCheckListBox*>(m_control);
        if (!list || valueKind != kParamList)
            break;
        item->BeginList();
        // Row numbers are appended in ascending order, and only for rows whose check is exactly 1.
        // Checks on rows 0 and 2 append 0 and 2.
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetCheck(i) != 1)
                continue;
            if (item->IsReadOnly()) {
                GetLastErrorText() = "Param is read only!";
                continue;
            }
            item->AppendListValue(VARIANT(static_cast<int64_t>(i), VT_I4));
        }
        break;
    }
    case kQuadGrid: {
        auto* grid = dynamic_cast<CQuadGridCtrl*>(m_control);
        if (!grid || valueKind != kParamTable)
            break;
        // The grid has four cells, so columns beyond them are stored as 0: an item with six
        // columns gets 0 in columns 4 and 5. Each cell is stored on its own, and a notice goes out
        // for each one that changed.
        for (int i = 0; i < item->GetKindData().columns; ++i) {
            const unsigned value = i < 4 ? static_cast<unsigned>(grid->m_values[i].value) : 0;
            if (item->IsReadOnly()) {
                GetLastErrorText() = "Param is read only!";
                continue;
            }
            // An item that is not valid is loaded before a cell is written into it. If the load
            // fails the cell is skipped, and the next column tries the load again.
            if (!item->IsValid() && ParamFailed(m_cache->LoadParam(item)))
                continue;
            if (item->StoreCellUInt(i, value) == kParamChanged)
                m_cache->NotifyParamChanged(item);
        }
        break;
    }
    default:
        break;
    }
    return kStored;
}

// BN_CLICKED and CBN_SELCHANGE are just 0 and 1, and other controls use the same numbers, so the
// control kind is tested along with the code. The result depends on the code alone and is non-zero
// even when nothing was stored.
int CParamCtrlBinder::OnControlNotify(UINT code) {
    if (code == BN_CLICKED && m_kind == kCheckBox && m_item && m_item->GetKind() == kParamPlain) {
        if (auto* box = qobject_cast<QAbstractButton*>(m_control))
            m_cache->SetParamInt(box->isChecked() ? 1 : 0, m_item);
    } else if (code == CBN_SELCHANGE && m_kind == kCombo && m_item && m_item->GetKind() == kParamEnum) {
        if (auto* combo = qobject_cast<QComboBox*>(m_control))
            m_cache->SetParamEnumIndex(m_item, combo->currentIndex());
    }
    return code == BN_CLICKED || code == CBN_SELCHANGE ? 1 : 0;
}

// Spin controls, address fields and grids have no cleared look here and keep what they show.
void CParamCtrlBinder::ClearControl() {
    switch (m_kind) {
    case kEdit:
        if (auto* edit = qobject_cast<QLineEdit*>(m_control))
            edit->clear();
        break;
    case kCombo:
        if (auto* combo = qobject_cast<QComboBox*>(m_control)) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(QString());
        }
        break;
    case kCheckBox:
        if (auto* box = qobject_cast<QAbstractButton*>(m_control))
            box->setChecked(false);
        break;
    case kDateTime:
        if (auto* picker = dynamic_cast<CDateTimeCtrl*>(m_control))
            picker->SetTime(kClearedDate);
        break;
    case kCheckList:
        if (auto* list = dynamic_cast<CCheckListBox*>(m_control)) {
            for (int i = 0; i < list->GetCount(); ++i)
                list->SetCheck(i, 0);
        }
        break;
    default:
        break;
    }
}

void CParamCtrlBinder::SetDisplayState(int state) {
    // Besides saving work, this means that a control is cleared only on entering a state, not on
    // each refresh in it.
    if (state == m_state)
        return;
    m_state = state;
    const bool editable = state == kStateEditable;
    const bool readOnly = state == kStateReadOnly;
    if (m_label)
        m_label->setEnabled(editable || readOnly);
    if (!m_control)
        return;
    switch (m_kind) {
    case kEdit:
        if (auto* edit = qobject_cast<QLineEdit*>(m_control)) {
            if (editable || readOnly) {
                // A read-only edit stays enabled so that its text can still be selected and
                // copied. The other kinds have no such look and are disabled instead.
                edit->setReadOnly(readOnly);
                edit->setEnabled(true);
            } else {
                ClearControl();
                edit->setEnabled(false);
            }
        }
        break;
    case kCheckBox:
    case kCombo:
    case kDateTime:
    case kCheckList:
        // A read-only value stays visible in the disabled control. In any other state that is not
        // editable the value is cleared, so that no stale one is left on screen.
        if (!editable && !readOnly)
            ClearControl();
        m_control->setEnabled(editable);
        break;
    case kSpin:
    case kIpAddress:
        m_control->setEnabled(editable);
        break;
    case kQuadGrid:
        // One repaint for the change, not one per step.
        m_control->setUpdatesEnabled(false);
        m_control->setEnabled(editable);
        m_control->setUpdatesEnabled(true);
        m_control->update();
        break;
    default:
        break;
    }
}

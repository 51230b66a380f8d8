/*
 * Ties a dialog button to one fixed action on a directory of device parameters. Init resolves the
 * container, the cache and the window from the directory binder and registers the button with both
 * binder and container. From then on UpdateEnabled greys the button by current parameter values,
 * and OnClicked saves or opens the modal editor for the button's type. Both work from the pointers
 * Init stored, so Init has to run first.
 */
#include "params/param_func_button.h"

#include "app/last_error.h"
#include "params/alarm_linkage_dlg.h"
#include "params/binder_container.h"
#include "params/device_param_cache.h"
#include "params/four_period_schedule_dlg.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir_binder.h"
#include "params/rect_region_sel_dlg.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QWidget>

// The container is called here, so it must outlive this record. It is null when Init never found
// one, and then there is nothing to unmap.
ParamFuncButton::~ParamFuncButton() {
    for (const auto& route : m_routes)
        QObject::disconnect(route);
    if (container)
        container->UnmapButton(hwnd, this);
}

void ParamFuncButton::Init(const Def& init, CParamDirBinder* binder, const QString& key) {
    dirBinder = binder;
    container = binder ? binder->GetContainer() : nullptr;
    cache = container ? container->GetCache() : nullptr;
    type = init.type;
    captionKey = key;
    QWidget* dialog = container ? container->GetDialog() : nullptr;
    button = dialog ? GetDlgItem(dialog, init.controlId) : nullptr;
    ApplyText();
    // Registration happens even when the dialog has no such control, and hwnd is still 0 at this
    // point.
    if (binder)
        binder->AddFuncButton(this, init.enableParamId);
    if (button && container) {
        hwnd = GetControlHwnd(button);
        m_routes = RouteControlNotifications(button);
        container->MapButton(hwnd, this);
    }
}

void ParamFuncButton::ApplyText() {
    if (!button)
        return;
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    SetWindowText(button, captionKey.isEmpty() ? appearance.LookupName(appearance.FunctionButtonNames, type)
                                               : appearance.GetString(captionKey));
}

// Parameter 177 counts only where it is bound: a zero or a failed read then disables the alarm
// schedule, region and linkage buttons. Without a cache nothing can be read, so just the save
// button stays enabled.
bool ParamFuncButton::Enabled() {
    // The item of a parameter bound in the button's directory binder, loaded; null when not bound.
    auto bound = [this](int id) -> CParamItem* {
        CParamCtrlBinder* binder = dirBinder ? dirBinder->FindCtrlBinder(id) : nullptr;
        return binder ? binder->GetItem() : nullptr;
    };
    auto isBound = [this](int id) { return dirBinder && dirBinder->FindCtrlBinder(id); };
    auto readsNonZero = [this](CParamItem* item) {
        int value = 0;
        return item && cache->GetParamInt(item, &value) >= 0 && value != 0;
    };
    if (!cache)
        return type == kSave;
    switch (type) {
    case kSave:
        return true;
    case kAlarmSchedule: {
        if (isBound(177) && !readsNonZero(bound(177)))
            return false;
        CParamItem* mode = bound(193);
        if (!mode) {
            GetLastErrorText() = "Invalid param handle!";
            return false;
        }
        // The load comes first because GetUIntValue only converts what the item already holds. The
        // value must be exactly 2; 1 or 3 leaves the button disabled.
        return cache->LoadParam(mode) >= 0 && mode->GetUIntValue() == 2;
    }
    case kDetectionRegion: {
        if (isBound(177) && !readsNonZero(bound(177)))
            return false;
        // Unlike 177, parameter 197 disables the button only when it is read successfully as 0; a
        // failed read does not.
        if (CParamItem* region = bound(197)) {
            int value = 0;
            if (cache->GetParamInt(region, &value) >= 0 && value == 0)
                return false;
        }
        // Init takes the cache from the binder's container, so a cache implies a dirBinder.
        CParamDir* dir = dirBinder->GetEffectiveDir();
        return dir && cache->FindParam(dir, 198);
    }
    case kAlarmLinkage:
        return !isBound(177) || readsNonZero(bound(177));
    case kRecordSchedule: {
        CParamItem* record = bound(204);
        if (!record) {
            GetLastErrorText() = "Invalid param handle!";
            return false;
        }
        return readsNonZero(record);
    }
    case kCustom:
        return container && container->GetCustomButtonState(this) == 2;
    default:
        return false;
    }
}

void ParamFuncButton::UpdateEnabled() {
    const bool enabled = Enabled();
    if (button)
        button->setEnabled(enabled);
}

int ParamFuncButton::OnClicked(CBinderContainer* owner) {
    QWidget* parent = owner ? owner->GetDialog() : nullptr;
    CParamDir* dir = dirBinder ? dirBinder->GetEffectiveDir() : nullptr;
    switch (type) {
    case kSave:
        if (!owner)
            return 0;
        // The result 1 means the click was handled; it says nothing about how the save went.
        owner->SaveParams(owner->GetRootBinder());
        return 1;
    case kAlarmSchedule:
    case kRecordSchedule: {
        CFourPeriodScheduleDlg editor(dir, cache,
                                      type == kAlarmSchedule
                                          ? QStringLiteral("ID_string_alarm_schedule_dlg_caption")
                                          : QStringLiteral("ID_string_rec_schedule_dlg_caption"),
                                      parent);
        editor.DoModal();
        return 1;
    }
    case kDetectionRegion: {
        CRectRegionSelDlg selector(dir && cache ? cache->FindParam(dir, kParamRectId) : nullptr, cache,
                                   parent);
        selector.DoModal();
        return 1;
    }
    case kAlarmLinkage: {
        CAlarmLinkageDlg linkage(dirBinder, parent);
        linkage.DoModal();
        return 1;
    }
    default:
        // A custom button's page handles its own click.
        return 0;
    }
}

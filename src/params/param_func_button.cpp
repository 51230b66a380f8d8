#include "params/param_func_button.h"

#include "app/last_error.h"
#include "params/binder_container.h"
#include "params/device_param_cache.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir_binder.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QWidget>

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
    if (button) {
        CAppearanceManager& appearance = CAppearanceManager::GetInstance();
        SetWindowText(button, key.isEmpty() ? appearance.LookupName(appearance.FunctionButtonNames, type)
                                            : appearance.GetString(key));
    }
    if (binder)
        binder->AddFuncButton(this, init.enableParamId);
    if (button && container) {
        hwnd = GetControlHwnd(button);
        m_routes = RouteControlNotifications(button);
        container->MapButton(hwnd, this);
    }
}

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
        return cache->LoadParam(mode) >= 0 && mode->GetUIntValue() == 2;
    }
    case kDetectionRegion: {
        if (isBound(177) && !readsNonZero(bound(177)))
            return false;
        if (CParamItem* region = bound(197)) {
            int value = 0;
            if (cache->GetParamInt(region, &value) >= 0 && value == 0)
                return false;
        }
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
    if (type == kSave && owner) {
        owner->SaveParams(owner->GetRootBinder());
        return 1;
    }
    // The schedule editors, the region selector and the linkage dialog come with the IP camera
    // configuration pages; a custom button's page handles its own click.
    return 0;
}

/*
 * Connects a dialog's window messages to the parameter binders behind its controls. A process-wide
 * map leads from a dialog handle to its container, and the container's own maps lead from a
 * control handle to a selector, control binder or button. Loading walks the tree of directory
 * binders and shows values; saving walks the same tree to store the controls, then sends the
 * directory through the cache. HookDialog must come before messages can arrive, and the maps hold
 * plain pointers, so binders have to be unmapped before they die.
 */
#include "params/binder_container.h"

#include "app/last_error.h"
#include "app/message_box.h"
#include "app/operate_log.h"
#include "params/device_param_cache.h"
#include "params/param_ctrl_binder.h"
#include "params/param_func_button.h"
#include "platform/corvia/corvia.h"
#include "ui/appearance_manager.h"
#include "ui/base_dialog.h"

#include <QtCore/QLoggingCategory>
#include <QtWidgets/QWidget>

namespace {

// Traces which parameters a load shows; ids only, never a value.
Q_LOGGING_CATEGORY(lcParamLoad, "tessaron.params", QtWarningMsg)

std::map<HWND, CBinderContainer*>& ContainerMap() {
    // The function-local static is built on first use, so it does not depend on the initialization
    // order of other globals.
    static std::map<HWND, CBinderContainer*> map;
    return map;
}

} // namespace

CBinderContainer::CBinderContainer(CDeviceParamCache* cache) : m_cache(cache) {
    m_root.InitRoot(this);
}

// Unhooking first keeps later messages for the handle from finding a dead container.
CBinderContainer::~CBinderContainer() {
    Unhook();
    ClearMaps();
}

// The root binder is told as well, so both work on the same cache.
void CBinderContainer::SetCache(CDeviceParamCache* cache) {
    m_cache = cache;
    m_root.SetCache(cache);
}

QWidget* CBinderContainer::GetDialog() const {
    return m_dialog;
}

// Hooking again drops the earlier entry first. A null dialog leaves the container unhooked, with
// handle 0 and no map entry.
void CBinderContainer::HookDialog(CBaseDialog* dialog, WindowProcFn previous) {
    Unhook();
    m_dialog = dialog;
    m_dialogHwnd = dialog ? dialog->GetSafeHwnd() : 0;
    m_previous = std::move(previous);
    if (m_dialogHwnd)
        ContainerMap()[m_dialogHwnd] = this;
}

// The entry is erased only while it still points here, since another container may have hooked the
// same handle and replaced it.
void CBinderContainer::Unhook() {
    auto& map = ContainerMap();
    if (auto it = map.find(m_dialogHwnd); it != map.end() && it->second == this)
        map.erase(it);
    m_dialogHwnd = 0;
    m_dialog = nullptr;
}

void CBinderContainer::ClearMaps() {
    m_selectors.clear();
    m_controls.clear();
    m_buttons.clear();
}

void CBinderContainer::ApplyBinderTexts() {
    for (const auto& [hwnd, binder] : m_controls)
        binder->ApplyTexts();
    for (const auto& [hwnd, button] : m_buttons)
        button->ApplyText();
}

// The binder is compared because MapControl may since have given the handle to another binder,
// whose entry must stay.
void CBinderContainer::UnmapControl(HWND hwnd, CParamCtrlBinder* binder) {
    if (auto it = m_controls.find(hwnd); it != m_controls.end() && it->second == binder)
        m_controls.erase(it);
}

void CBinderContainer::UnmapButton(HWND hwnd, ParamFuncButton* button) {
    if (auto it = m_buttons.find(hwnd); it != m_buttons.end() && it->second == button)
        m_buttons.erase(it);
}

// Offers a message to OnCommand (for WM_COMMAND), then OnMessage, then the previous procedure, and
// stops at the first that handles it. A handle outside the map yields 0 with no further
// processing.
LRESULT BinderContainerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& map = ContainerMap();
    auto it = map.find(hwnd);
    if (it == map.end())
        return 0;
    CBinderContainer* container = it->second;
    // The previous procedure may destroy the container's dialog; keep what this call needs.
    CBinderContainer::WindowProcFn previous = container->m_previous;
    // The entry goes before the message is passed on, so nothing can reach the container through
    // the map once previous has run.
    if (message == WM_NCDESTROY) {
        map.erase(it);
        container->m_dialog = nullptr;
        container->m_dialogHwnd = 0;
    }
    if (message == WM_COMMAND && container->OnCommand(HIWORD(wParam), static_cast<HWND>(lParam)))
        return 0;
    LRESULT result = 0;
    if (container->OnMessage(message, wParam, lParam, &result))
        return result;
    return previous ? previous(message, wParam, lParam) : 0;
}

// Codes 0 and 1 cover BN_CLICKED and CBN_SELCHANGE; higher ones are left to the other handlers. A
// control binder's notification is processed but still reported as unhandled, so OnMessage and the
// previous procedure see it too.
int CBinderContainer::OnCommand(UINT code, HWND control) {
    if (code >= 2)
        return 0;
    if (auto it = m_selectors.find(control); it != m_selectors.end()) {
        if (code != CBN_SELCHANGE)
            return 0;
        it->second->OnSelectorChange();
        return 1;
    }
    if (auto it = m_controls.find(control); it != m_controls.end()) {
        CParamCtrlBinder* binder = it->second;
        if (binder->OnControlNotify(code))
            RefreshButtonsFor(binder);
    }
    if (auto it = m_buttons.find(control); it != m_buttons.end() && code == BN_CLICKED)
        return OnFuncButton(it->second);
    return 0;
}

int CBinderContainer::OnFuncButton(ParamFuncButton* button) {
    return button ? button->OnClicked(this) : 0;
}

// Parameter 177 refreshes the directory's whole set of function buttons; 193, 197 and 204 refresh
// one each. Custom buttons registered under the id follow in any case, so 204 updates the record
// schedule button and then those keyed 204. The lambda accepts null because a directory may lack
// the button looked up.
void CBinderContainer::RefreshButtonsFor(CParamCtrlBinder* binder) {
    CParamDirBinder* dir = binder ? binder->GetDirBinder() : nullptr;
    if (!dir)
        return;
    const int id = binder->GetParamId();
    auto refresh = [](ParamFuncButton* button) {
        if (button)
            button->UpdateEnabled();
    };
    if (id == 177) {
        for (auto& [type, button] : dir->GetFuncButtons())
            refresh(button);
    } else if (id == 193) {
        refresh(dir->FindFuncButton(ParamFuncButton::kAlarmSchedule));
    } else if (id == 197) {
        refresh(dir->FindFuncButton(ParamFuncButton::kDetectionRegion));
    } else if (id == 204) {
        refresh(dir->FindFuncButton(ParamFuncButton::kRecordSchedule));
    }
    auto [first, last] = dir->GetCustomButtons().equal_range(id);
    for (auto it = first; it != last; ++it)
        refresh(it->second);
}

void CBinderContainer::LoadParams(CParamDirBinder* binder) {
    if (!binder || !CanLoadParams(binder))
        return;
    // OnLoadBegin is asked first, so it runs even when there is no dialog to show the tip.
    const bool tip = OnLoadBegin() != 0 && m_dialog;
    if (tip)
        m_dialog->ShowTipBox("%s", AppText("ID_string_on_load_param"));
    const int ok = TraverseLoadDeviceParamData(binder);
    SetSendMode(2);
    if (m_dialog)
        m_dialog->CloseTipBox();
    // The tip is closed and OnLoadEnd has run before a failure message appears.
    OnLoadEnd();
    if (!ok) {
        // The failure acts on the controls from the root down, even when only a subtree was
        // loaded.
        m_root.DisableControls(false);
        MessageBoxFormat(0, "%s\r\n%s", AppText("ID_string_get_para_failed"), GetLastErrorText());
    }
}

int CBinderContainer::TraverseLoadDeviceParamData(CParamDirBinder* binder) {
    for (auto& [id, control] : binder->GetCtrlBinders()) {
        // The mode is read before ShowValue, so the failure test uses the one in force when the
        // value was requested. In mode 0 a negative result does not stop the walk.
        const int sendMode = GetSendMode();
        qCDebug(lcParamLoad, "TraverseLoadDeviceParamData PARAM_ID = %d  %s", id,
                sendMode == 0 ? "send mode" : "other mode");
        const int r = control->ShowValue();
        if (r < 0 && r != kParamUnsupported && sendMode != 0)
            return 0;
    }
    // Iterating over a copy keeps the loop valid if loading a child changes the list.
    const std::vector<CParamDirBinder*> children = binder->GetChildren();
    for (CParamDirBinder* child : children) {
        if (!TraverseLoadDeviceParamData(child))
            return 0;
    }
    for (auto& [type, button] : binder->GetFuncButtons())
        button->UpdateEnabled();
    return 1;
}

// Stops at the first value out of range; values stored before it stay stored. Without checkRanges
// the walk goes through the whole subtree and reports nothing.
int CBinderContainer::StoreControlValues(CParamDirBinder* binder, bool checkRanges) {
    for (auto& [id, control] : binder->GetCtrlBinders()) {
        const int r = control->StoreValue();
        if (checkRanges && r == CParamCtrlBinder::kStoreOutOfRange) {
            QString minimum, maximum;
            if (control->GetItem())
                control->GetItem()->GetRangeText(&minimum, &maximum);
            MessageBoxFormat(0, AppText("ID_string_limit_numeric"), minimum, maximum);
            if (control->GetControl())
                control->GetControl()->setFocus();
            return 0;
        }
    }
    for (CParamDirBinder* child : binder->GetChildren()) {
        if (!StoreControlValues(child, checkRanges))
            return 0;
    }
    return 1;
}

void CBinderContainer::SaveParams(CParamDirBinder* binder) {
    if (!binder || !m_cache || !StoreControlValues(binder, true))
        return;
    CParamDir* dir = binder->GetEffectiveDir();
    if (!dir)
        return;
    const int r = m_cache->SaveParamDir(dir);
    if (r < 0) {
        MessageBoxFormat(0, "%s\r\n%s", AppText("ID_string_set_para_failed"), GetLastErrorText());
        return;
    }
    // Success is reported for any non-negative result, but only a real change is logged.
    if (r == kParamChanged)
        COperateLogWriter::GetInstance().WriteOperateLog(nullptr, m_cache->GetDevice(),
                                                         AppText("ID_string_log_remote_dev_param_config"));
    AfxMessageBox(AppText("ID_string_set_para_success"), MB_OK);
}

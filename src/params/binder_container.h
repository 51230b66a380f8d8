#pragma once

#include "params/param_dir_binder.h"
#include "platform/win/message.h"

#include <functional>
#include <map>

class CBaseDialog;
class CDeviceParamCache;
class CParamCtrlBinder;
struct ParamFuncButton;

// The binding host of one dialog: its cache, its root directory binder and the maps from control
// handles to binders. It handles the dialog's messages (BinderContainerWndProc), loads everything
// bound, stores the controls with the range check and saves with its messages and log entry.
class CBinderContainer {
public:
    using WindowProcFn = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

    explicit CBinderContainer(CDeviceParamCache* cache);
    virtual ~CBinderContainer();
    CBinderContainer(const CBinderContainer&) = delete;
    CBinderContainer& operator=(const CBinderContainer&) = delete;

    virtual int GetCustomButtonState(ParamFuncButton*) { return 2; }
    virtual int OnFuncButton(ParamFuncButton* button);
    // Non-zero when handled, with the message's result in result.
    virtual int OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return 0; }
    virtual void OnDirBinderBound(CParamDirBinder*) {}
    virtual int CanLoadParams(CParamDirBinder*) { return 1; }
    // Non-zero: the load shows the progress tip.
    virtual int OnLoadBegin() { return 1; }
    virtual void OnLoadEnd() {}

    // The dialog's messages come to BinderContainerWndProc from now on; unhandled ones go to
    // previous. Enters the dialog in the process-wide map.
    void HookDialog(CBaseDialog* dialog, WindowProcFn previous);
    CBaseDialog* GetDialogWindow() const { return m_dialog; }
    QWidget* GetDialog() const;
    CDeviceParamCache* GetCache() const { return m_cache; }
    void SetCache(CDeviceParamCache* cache);
    CParamDirBinder* GetRootBinder() { return &m_root; }

    int OnCommand(UINT code, HWND control);
    void RefreshButtonsFor(CParamCtrlBinder* binder);
    void LoadParams(CParamDirBinder* binder);
    // 1 done, 0 stopped at a failure.
    int TraverseLoadDeviceParamData(CParamDirBinder* binder);
    // 1 done, 0 stopped at a value out of range (reported, focused).
    int StoreControlValues(CParamDirBinder* binder, bool checkRanges);
    void SaveParams(CParamDirBinder* binder);
    void ClearMaps();
    // The texts of the bound controls and buttons in the current language.
    void ApplyBinderTexts();

    void MapSelector(HWND hwnd, CParamDirBinder* binder) { m_selectors[hwnd] = binder; }
    void MapControl(HWND hwnd, CParamCtrlBinder* binder) { m_controls[hwnd] = binder; }
    void MapButton(HWND hwnd, ParamFuncButton* button) { m_buttons[hwnd] = button; }
    void UnmapControl(HWND hwnd, CParamCtrlBinder* binder);
    void UnmapButton(HWND hwnd, ParamFuncButton* button);
    const std::map<HWND, CParamCtrlBinder*>& GetControlMap() const { return m_controls; }

private:
    friend LRESULT BinderContainerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Unhook();

    CDeviceParamCache* m_cache;
    CBaseDialog* m_dialog = nullptr;
    HWND m_dialogHwnd = 0;
    CParamDirBinder m_root;
    WindowProcFn m_previous;
    std::map<HWND, CParamDirBinder*> m_selectors;
    std::map<HWND, CParamCtrlBinder*> m_controls;
    std::map<HWND, ParamFuncButton*> m_buttons;
};

// The window procedure of every binding dialog. WM_NCDESTROY removes the dialog from the map.
LRESULT BinderContainerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
constexpr UINT WM_NCDESTROY = 0x0082;

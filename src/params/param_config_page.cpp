/*
 * Shows the parameters of one selected device and channel through a private view cache that is
 * attached upstream to the device's own cache. LoadFor drives the page: it compares the new
 * selection with the old one, moves the channel selector or rebinds everything, loads the values
 * and passes the selection on to the subpages. Changes in the view cache come back through a
 * callback that refreshes the bound controls. The dialog class supplies the window and routes its
 * messages through the binder container.
 */
#include "params/param_config_page.h"

#include "media/devices/device.h"
#include "params/param_ctrl_binder.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QWidget>

CParamConfigPage::CParamConfigPage() : CBinderContainer(nullptr) {
    // The view cache is a member and is constructed after the base class, so the base starts with
    // null and gets the cache here.
    SetCache(&m_viewCache);
    m_viewCache.SetChangeFunction(&ParamConfigPageChangeCallback, this);
}

CParamConfigPage::~CParamConfigPage() {
    // Members are destroyed before the base class, so the binders must let go of the items while
    // the view cache still exists.
    GetRootBinder()->UnlinkAll();
    m_viewCache.DetachUpstream();
}

void ParamConfigPageChangeCallback(CParamItem* item, void* page) {
    if (!item || !page)
        return;
    // Works on a copy of the list, so links added or removed during the loop do not disturb it.
    // The cast relies on these links being control binders.
    const std::vector<CParamItemLink*> links = item->GetBinders();
    for (CParamItemLink* link : links) {
        auto* binder = static_cast<CParamCtrlBinder*>(link);
        binder->StoreValue();
        binder->ShowValue();
    }
}

int CParamConfigPage::OnMessage(UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == WM_DESTROY) {
        ClearMaps();
        GetRootBinder()->UnlinkAll();
        m_channelSelector = nullptr;
        m_viewCache.DetachUpstream();
    }
    return 0;
}

void CParamConfigPage::OnDirBinderBound(CParamDirBinder* binder) {
    if (binder && binder->GetKind() == kParamDirChannel)
        m_channelSelector = binder;
}

// Loads nothing itself: LoadFor ignores an inactive page, so it has to be called after this.
void CParamConfigPage::Show() {
    m_active = true;
    if (m_pageDialog)
        m_pageDialog->show();
    OnShow();
    for (CParamConfigPage* page : m_subPages)
        page->SetActive(true);
}

void CParamConfigPage::Hide() {
    m_active = false;
    if (m_pageDialog)
        m_pageDialog->hide();
    OnHide();
    for (CParamConfigPage* page : m_subPages)
        page->SetActive(false);
}

// Forgets the selection, so the next LoadFor with a device counts as a change. The page is also
// inactive afterwards and must be shown first.
void CParamConfigPage::Reset() {
    m_active = false;
    m_device = nullptr;
    m_channel = -1;
    m_viewCache.GetRoot()->InvalidateParams(false);
    for (CParamConfigPage* page : m_subPages)
        page->Reset();
}

void CParamConfigPage::LoadFor(CDevice* device, int channel, int channelFlag) {
    if (!m_active)
        return;
    const bool flagChanged = m_channelFlag != channelFlag;
    m_channelFlag = channelFlag;
    // Without a device the channel is always -1, so repeated calls with null are not taken for a
    // change.
    if (!device)
        channel = -1;
    if (device != m_device || channel != m_channel) {
        const int deviceChanged = device != m_device ? 1 : 0;
        // Pages without bound controls get no enabling from the binders, so their windows are
        // switched here, when a device appears or goes away.
        if (!HasBoundControls() && m_pageDialog) {
            if (!device)
                EnableChildWindows(m_pageDialog, FALSE);
            else if (!m_device)
                EnableChildWindows(m_pageDialog, TRUE);
        }
        // Called while m_device and m_channel still hold the old selection.
        OnSelectionChanging(deviceChanged);
        m_device = device;
        m_channel = channel;
        if (!deviceChanged) {
            if (m_channelSelector) {
                // The edits must be stored before SelectIndex, while the selector still points to
                // the old channel.
                StoreControlValues(m_channelSelector, false);
                m_channelSelector->SelectIndex(channel);
                LoadParams(m_channelSelector);
            }
        } else {
            GetRootBinder()->DisableControls(false);
            if (device) {
                if (CDeviceParamCache* deviceCache = device->GetParamCache())
                    m_viewCache.AttachUpstream(deviceCache);
                // The channel is selected before Rebind, so the controls bind to the right
                // directory before loading.
                if (m_channelSelector)
                    m_channelSelector->SelectIndex(channel);
                GetRootBinder()->Rebind();
                LoadParams(GetRootBinder());
            } else {
                m_viewCache.DetachUpstream();
            }
        }
        if (device) {
            OnDeviceLoaded(deviceChanged);
            OnSelectionLoaded(deviceChanged);
        }
        for (CParamConfigPage* page : m_subPages)
            page->LoadFor(device, channel, channelFlag);
    } else if (flagChanged && m_device) {
        OnSelectionLoaded(0);
    }
}

CParamConfigBaseDlg::CParamConfigBaseDlg(UINT templateId, QWidget* parent)
    : CBaseDialog(templateId, parent, BACKGROUND_OPAQUE) {}

CParamConfigBaseDlg::~CParamConfigBaseDlg() {
    // The window may go without DestroyWindow; the map must not keep a dead dialog.
    if (GetDialogWindow() == this)
        BinderContainerWndProc(m_hWnd, WM_NCDESTROY, 0, 0);
}

BOOL CParamConfigBaseDlg::OnInitDialog() {
    InitDialogSteps();
    // The handler names CBaseDialog explicitly; a virtual call would come back to WindowProc below
    // and loop.
    HookDialog(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return CBaseDialog::WindowProc(message, wParam, lParam);
    });
    SetPageDialog(this);
    m_resizer.Attach(this);
    m_resizer.BindAllChildren(CWndBinder::BIND_LEFT | CWndBinder::BIND_TOP | CWndBinder::BIND_RIGHT);
    return TRUE;
}

void CParamConfigBaseDlg::ApplySkin() {
    m_backgroundColor =
        CAppearanceManager::GetInstance().GetColor("ID_color_param_page_bkgnd_color", RGB(0, 0, 0));
    if (GetBackgroundMode() == BACKGROUND_OPAQUE) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(GetRValue(m_backgroundColor), GetGValue(m_backgroundColor),
                                              GetBValue(m_backgroundColor)));
        setPalette(pal);
    }
}

void CParamConfigBaseDlg::OnLanguageChanged() {
    CBaseDialog::OnLanguageChanged();
    ApplyBinderTexts();
}

LRESULT CParamConfigBaseDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Until the hook is in place, messages go straight to the base class.
    if (GetDialogWindow() == this)
        return BinderContainerWndProc(m_hWnd, message, wParam, lParam);
    return CBaseDialog::WindowProc(message, wParam, lParam);
}

void CParamConfigBaseDlg::OnSize() {
    CBaseDialog::OnSize();
    m_resizer.RecalcLayout();
}

void CParamConfigBaseDlg::OnDestroy() {
    // The handle is saved because the last call needs it after the base class has handled the
    // destruction. WM_DESTROY goes first so that bindings are released before that.
    const HWND hwnd = m_hWnd;
    BinderContainerWndProc(hwnd, WM_DESTROY, 0, 0);
    CBaseDialog::OnDestroy();
    BinderContainerWndProc(hwnd, WM_NCDESTROY, 0, 0);
}

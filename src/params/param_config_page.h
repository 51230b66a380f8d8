#pragma once

#include "params/binder_container.h"
#include "params/device_param_cache.h"
#include "ui/base_dialog.h"
#include "ui/wnd_binder.h"

#include <vector>

class CDevice;

// The binding host of one configuration page: owns the page's view cache, follows the device and
// channel selected in the device tree, attaches the view cache to that device's cache, reloads the
// controls and refreshes the controls of items that a dependency rule changed.
class CParamConfigPage : public CBinderContainer {
public:
    CParamConfigPage();
    ~CParamConfigPage() override;

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDirBinderBound(CParamDirBinder* binder) override;
    virtual void OnDeviceLoaded(int /*deviceChanged*/) {}
    virtual void OnSelectionLoaded(int /*deviceChanged*/) {}
    virtual void OnSelectionChanging(int /*deviceChanged*/) {}
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual int HasBoundControls() { return GetControlMap().empty() ? 0 : 1; }

    void Show();
    void Hide();
    void LoadFor(CDevice* device, int channel, int channelFlag);
    void Reset();
    void AddSubPage(CParamConfigPage* page) { m_subPages.push_back(page); }
    void SetPageDialog(QWidget* dialog) { m_pageDialog = dialog; }
    QWidget* GetPageDialog() const { return m_pageDialog; }

    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    CDevice* GetDevice() const { return m_device; }
    int GetChannel() const { return m_channel; }
    int GetChannelFlag() const { return m_channelFlag; }
    CDeviceParamCache* GetViewCache() { return &m_viewCache; }
    CParamDirBinder* GetChannelSelector() const { return m_channelSelector; }

private:
    std::vector<CParamConfigPage*> m_subPages;
    bool m_active = false;
    CDevice* m_device = nullptr;
    int m_channel = -1;
    QWidget* m_pageDialog = nullptr;
    int m_channelFlag = 0;
    CDeviceParamCache m_viewCache;
    CParamDirBinder* m_channelSelector = nullptr;
};

// For each control bound to the changed item: its value is stored, then shown again.
void ParamConfigPageChangeCallback(CParamItem* item, void* page);

// The dialog base of the configuration pages: a skinned dialog that is its own configuration page and
// lays its controls out again when it is resized.
class CParamConfigBaseDlg : public CBaseDialog, public CParamConfigPage {
public:
    explicit CParamConfigBaseDlg(UINT templateId, QWidget* parent = nullptr);
    ~CParamConfigBaseDlg() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    // The page's own texts, then those its binders set.
    void OnLanguageChanged() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    // The page's own layout, then its resize binder.
    void OnSize() override;

protected:
    CWndBinder m_resizer;
};

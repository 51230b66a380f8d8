#pragma once

#include "platform/win/message.h"

#include <QtCore/QMetaObject>
#include <QtGui/QFont>

#include <map>
#include <memory>
#include <vector>

class CBinderContainer;
class CDeviceParamCache;
class CParamCtrlBinder;
class CParamDir;
class CParamDirPage;
class CParamDirSheet;
class QComboBox;
class QWidget;
struct ParamFuncButton;

// Decides which directory of the parameter tree a part of a dialog shows, holds the control binders
// and function buttons bound under it, and may own a selector combo or a tab sheet through which the
// user picks the sub-directory. Directory binders form a tree that follows the dialog's layout.
class CParamDirBinder {
public:
    enum : int {
        kModeRoot = 1,
        kModeActiveChild = 2,
        kModeChild = 3,
        kModeFixed = 4,
        kModePassThrough = 5,
    };
    // Selector states.
    enum : int { kSelectorDisabled = 1, kSelectorEnabled = 2 };

    CParamDirBinder() = default;
    ~CParamDirBinder();
    CParamDirBinder(const CParamDirBinder&) = delete;
    CParamDirBinder& operator=(const CParamDirBinder&) = delete;

    // The container's root binder: the cache's root.
    void InitRoot(CBinderContainer* container);
    void InitPassThrough(CBinderContainer* container, CParamDirBinder* parent);
    void InitForKind(CParamDirBinder* parent, int kind);
    // A fixed directory; null stands for the cache's root.
    void InitForDir(CBinderContainer* container, CParamDir* dir);
    // The child (kind, index) of the parent's directory, not linked into the parent until Link.
    void InitForChild(CParamDirBinder* parent, int kind, int index, CParamDirPage* page);

    void BindSelectorCombo(int labelId, int comboId);
    void Rebind();
    void SetDir(CParamDir* dir);
    void SelectIndex(int index);
    void OnSelectorChange();
    void AddFuncButton(ParamFuncButton* button, int enableParamId);
    void AddCtrlBinder(int paramId, CParamCtrlBinder* binder) { m_ctrlBinders.emplace(paramId, binder); }
    CParamCtrlBinder* FindCtrlBinder(int paramId) const;
    ParamFuncButton* FindFuncButton(int type) const;
    void DisableControls(bool includeSelector);
    void UnlinkAll();
    // Joins or leaves the parent's children (tab pages while shown).
    void Link();
    void Unlink();

    CParamDirBinder* GetParent() const { return m_parent; }
    int GetKind() const { return m_kind; }
    int GetIndex() const { return m_index; }
    int GetMode() const { return m_mode; }
    CBinderContainer* GetContainer() const { return m_container; }
    CDeviceParamCache* GetCache() const { return m_cache; }
    void SetCache(CDeviceParamCache* cache) { m_cache = cache; }
    CParamDir* GetDir() const { return m_dir; }
    CParamDir* GetParentDir() const { return m_parentDir; }
    // The directory items are looked up in: a pass-through binder's is its nearest real ancestor's.
    CParamDir* GetEffectiveDir() const;
    bool IsLinked() const { return m_linked; }
    int GetSelectorState() const { return m_selectorState; }
    QComboBox* GetSelectorCombo() const { return m_selector; }
    void SetTabSheet(CParamDirSheet* sheet) { m_tabSheet = sheet; }
    CParamDirSheet* GetTabSheet() const { return m_tabSheet; }
    CParamDirPage* GetPage() const { return m_page; }
    const std::multimap<int, CParamCtrlBinder*>& GetCtrlBinders() const { return m_ctrlBinders; }
    const std::vector<CParamDirBinder*>& GetChildren() const { return m_children; }
    const std::multimap<int, ParamFuncButton*>& GetFuncButtons() const { return m_buttons; }
    const std::multimap<int, ParamFuncButton*>& GetCustomButtons() const { return m_customButtons; }

private:
    void SetSelectorState(int state);
    void FillSelector();
    // The nearest ancestor that is not a pass-through binder.
    const CParamDirBinder* RealAncestor() const;

    CParamDirBinder* m_parent = nullptr;
    int m_kind = 0;
    int m_index = 0;
    CBinderContainer* m_container = nullptr;
    CDeviceParamCache* m_cache = nullptr;
    int m_mode = kModeRoot;
    std::multimap<int, CParamCtrlBinder*> m_ctrlBinders;
    std::vector<CParamDirBinder*> m_children;
    std::multimap<int, ParamFuncButton*> m_buttons;
    std::multimap<int, ParamFuncButton*> m_customButtons;
    CParamDir* m_parentDir = nullptr;
    CParamDir* m_dir = nullptr;
    std::unique_ptr<QFont> m_selectorFont;
    QWidget* m_selectorLabel = nullptr;
    QComboBox* m_selector = nullptr;
    HWND m_selectorHwnd = 0;
    bool m_hasSelector = false;
    int m_selectorState = 0;
    CParamDirSheet* m_tabSheet = nullptr;
    CParamDirPage* m_page = nullptr;
    bool m_linked = false;
    std::vector<QMetaObject::Connection> m_routes;
};

/*
 * Keeps each part of a dialog pointed at the right directory of the parameter tree. An Init method
 * fixes how a binder finds its directory. Rebind then finds it, which for the active-child and
 * child modes is a lookup relative to the nearest ancestor that is not a pass-through. SetDir
 * stores the result, re-resolves the control binders and rebinds the linked children, so one
 * change runs down the linked subtree. A user's pick enters through OnSelectorChange, which stores
 * the shown values before moving and loads afterwards. Parents, children, controls and buttons are
 * plain pointers that the binder does not delete.
 */
#include "params/param_dir_binder.h"

#include "params/binder_container.h"
#include "params/device_param_cache.h"
#include "params/param_ctrl_binder.h"
#include "params/param_dir_page.h"
#include "params/param_func_button.h"
#include "ui/appearance_manager.h"
#include "ui/control_notify.h"
#include "ui/dialog_item.h"

#include <QtWidgets/QComboBox>

#include <algorithm>

// The binder is no QObject, so Qt does not drop the combo's connections along with it; they are
// cut by handle. Unlink then removes the pointer the parent still holds.
CParamDirBinder::~CParamDirBinder() {
    for (const auto& route : m_routes)
        QObject::disconnect(route);
    Unlink();
}

void CParamDirBinder::InitRoot(CBinderContainer* container) {
    m_container = container;
    m_cache = container ? container->GetCache() : nullptr;
    m_mode = kModeRoot;
    m_kind = 2;
    m_index = 0;
}

// Kind 1 is what RealAncestor tests to skip this binder, so it has to go with this mode. SetDir
// does not write m_dir in this mode.
void CParamDirBinder::InitPassThrough(CBinderContainer* container, CParamDirBinder* parent) {
    m_mode = kModePassThrough;
    m_kind = 1;
    m_index = 0;
    m_container = container;
    m_parent = parent;
    m_cache = parent ? parent->m_cache : nullptr;
    Link();
}

void CParamDirBinder::InitForKind(CParamDirBinder* parent, int kind) {
    m_mode = kModeActiveChild;
    m_kind = kind;
    m_parent = parent;
    m_container = parent ? parent->m_container : nullptr;
    m_cache = m_container ? m_container->GetCache() : nullptr;
    Link();
}

// No parent binder is set here, so Rebind finds no ancestor and keeps the m_parentDir taken below.
// With neither a directory nor a cache, kind and index fall back to 2 and 0.
void CParamDirBinder::InitForDir(CBinderContainer* container, CParamDir* dir) {
    m_mode = kModeFixed;
    m_container = container;
    m_cache = container ? container->GetCache() : nullptr;
    m_dir = dir ? dir : (m_cache ? m_cache->GetRoot() : nullptr);
    m_kind = m_dir ? m_dir->GetKind() : 2;
    m_index = m_dir ? m_dir->GetIndex() : 0;
    m_parentDir = m_dir ? m_dir->GetParent() : nullptr;
}

void CParamDirBinder::InitForChild(CParamDirBinder* parent, int kind, int index, CParamDirPage* page) {
    m_mode = kModeChild;
    m_parent = parent;
    m_kind = kind;
    m_index = index;
    m_container = parent ? parent->m_container : nullptr;
    m_cache = m_container ? m_container->GetCache() : nullptr;
    m_page = page;
}

// m_linked keeps a repeated call from listing this binder twice in its parent.
void CParamDirBinder::Link() {
    if (m_linked || !m_parent)
        return;
    m_parent->m_children.push_back(this);
    m_linked = true;
}

void CParamDirBinder::Unlink() {
    if (!m_linked || !m_parent)
        return;
    auto& siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_linked = false;
}

const CParamDirBinder* CParamDirBinder::RealAncestor() const {
    const CParamDirBinder* b = m_parent;
    while (b && b->m_kind == 1)
        b = b->m_parent;
    return b;
}

CParamDir* CParamDirBinder::GetEffectiveDir() const {
    if (m_mode != kModePassThrough)
        return m_dir;
    const CParamDirBinder* real = RealAncestor();
    return real ? real->m_dir : nullptr;
}

// Without a dialog nothing is bound. A missing label or combo is tolerated: m_hasSelector is still
// set, and later methods test each pointer separately.
void CParamDirBinder::BindSelectorCombo(int labelId, int comboId) {
    QWidget* dialog = m_container ? m_container->GetDialog() : nullptr;
    if (!dialog)
        return;
    if (!m_selectorFont) {
        m_selectorFont = std::make_unique<QFont>(dialog->font());
        m_selectorFont->setWeight(QFont::Bold);
    }
    m_selectorLabel = GetDlgItem(dialog, labelId);
    m_selector = qobject_cast<QComboBox*>(GetDlgItem(dialog, comboId));
    if (m_selectorLabel) {
        m_selectorLabel->setFont(*m_selectorFont);
        CAppearanceManager& appearance = CAppearanceManager::GetInstance();
        SetWindowText(m_selectorLabel, appearance.LookupName(appearance.ParamDirSelectorNames, m_kind));
    }
    if (m_selector) {
        m_selectorHwnd = GetControlHwnd(m_selector);
        m_routes = RouteControlNotifications(m_selector);
        m_container->MapSelector(m_selectorHwnd, this);
    }
    m_container->OnDirBinderBound(this);
    m_hasSelector = true;
}

// Example: a sheet binder of kind 3 sits below the root directory, and a page binder has kind 3
// and index 1. RealAncestor skips the page's pass-through binder and returns the sheet binder. The
// kinds match, so the page looks up (3, 1) below the root directory, not below the sheet's current
// channel.
void CParamDirBinder::Rebind() {
    // A tab page's binder names a sibling of the sheet binder's directory, so it looks up below
    // the sheet binder's parent directory.
    if (const CParamDirBinder* real = RealAncestor())
        m_parentDir = m_mode == kModeChild && real->m_kind == m_kind ? real->m_parentDir : real->m_dir;
    CParamDir* dir = nullptr;
    switch (m_mode) {
    case kModeRoot:
        dir = m_cache ? m_cache->GetRoot() : nullptr;
        break;
    case kModeActiveChild:
        dir = m_cache && m_parentDir ? m_cache->GetActiveChild(m_kind, m_parentDir) : nullptr;
        break;
    case kModeChild:
        dir = m_cache && m_parentDir ? m_cache->FindSubDir(m_kind, m_parentDir, m_index) : nullptr;
        break;
    case kModeFixed:
        dir = m_dir;
        break;
    // A pass-through binder ends here with a null dir; SetDir leaves its m_dir alone but still
    // rebinds its children.
    default:
        break;
    }
    // SetDir has to run before the fill: it may clear the combo while disabling it, and both
    // FillSelector and Refill read the new m_dir.
    SetDir(dir);
    if (m_hasSelector)
        FillSelector();
    else if (m_tabSheet)
        m_tabSheet->Refill();
}

void CParamDirBinder::FillSelector() {
    if (!m_selector)
        return;
    m_selector->clear();
    if (!m_cache || !m_parentDir)
        return;
    struct Fill {
        QComboBox* combo;
    } fill{m_selector};
    // The lambda captures nothing so that it can serve as a plain callback; the combo reaches it
    // through user. fill is a local, so its address is good only during this call.
    m_cache->EnumSubDirs(
        m_parentDir, m_kind,
        [](int, CParamDir* dir, int, int, const QString& name, void* user) {
            static_cast<Fill*>(user)->combo->addItem(name, QVariant::fromValue(static_cast<void*>(dir)));
        },
        &fill);
    // If m_dir is not among the listed directories, findData gives -1 and the combo shows no
    // selection.
    m_selector->setCurrentIndex(m_selector->findData(QVariant::fromValue(static_cast<void*>(m_dir))));
}

// m_selectorState starts at 0, which is neither state, so the first call always takes effect.
void CParamDirBinder::SetSelectorState(int state) {
    if (!m_hasSelector || m_selectorState == state)
        return;
    m_selectorState = state;
    const bool enabled = state == kSelectorEnabled;
    if (m_selectorLabel)
        m_selectorLabel->setEnabled(enabled);
    if (m_selector) {
        if (!enabled)
            m_selector->clear();
        m_selector->setEnabled(enabled);
    }
}

// m_dir is written first because the children's Rebind reads it through RealAncestor.
void CParamDirBinder::SetDir(CParamDir* dir) {
    if (m_mode != kModePassThrough)
        m_dir = dir;
    SetSelectorState(dir ? kSelectorEnabled : kSelectorDisabled);
    for (auto& [id, binder] : m_ctrlBinders)
        binder->ResolveParam();
    // A child may unlink itself while it rebinds (a tab page hidden by a refill).
    const std::vector<CParamDirBinder*> children = m_children;
    for (CParamDirBinder* child : children)
        child->Rebind();
}

// m_index takes the requested index even if no such sub-directory exists. SetDir then gets null,
// the selector is disabled, and the parent directory's active child stays as it was.
void CParamDirBinder::SelectIndex(int index) {
    CParamDir* dir = m_cache && m_parentDir ? m_cache->FindSubDir(m_kind, m_parentDir, index) : nullptr;
    m_index = index;
    SetDir(dir);
    if (m_hasSelector && m_selector) {
        m_selector->setCurrentIndex(m_selector->findData(QVariant::fromValue(static_cast<void*>(dir))));
        if (dir && dir->GetParent())
            dir->GetParent()->SetActiveChild(dir->GetKind(), dir);
    }
}

void CParamDirBinder::OnSelectorChange() {
    if (!m_selector || !m_container)
        return;
    auto* dir = static_cast<CParamDir*>(m_selector->currentData().value<void*>());
    // The edits shown so far stay in the view cache, to be saved with the next Save.
    m_container->StoreControlValues(this, false);
    // From here on the control binders resolve against the new directory, so their values had to
    // be stored before this call and the load has to come after it.
    SetDir(dir);
    if (dir) {
        if (dir->GetParent())
            dir->GetParent()->SetActiveChild(dir->GetKind(), dir);
        m_index = dir->GetIndex();
    }
    m_container->LoadParams(this);
}

void CParamDirBinder::AddFuncButton(ParamFuncButton* button, int enableParamId) {
    if (m_mode == kModePassThrough || !button)
        return;
    // Buttons of one type may be added repeatedly, as the maps are multimaps. A custom button with
    // a nonzero parameter id is also filed under that id.
    m_buttons.emplace(button->type, button);
    if (button->type == ParamFuncButton::kCustom && enableParamId != 0)
        m_customButtons.emplace(enableParamId, button);
}

// Several binders may share a parameter id; find then returns one of them, with no promise as to
// which.
CParamCtrlBinder* CParamDirBinder::FindCtrlBinder(int paramId) const {
    auto it = m_ctrlBinders.find(paramId);
    return it == m_ctrlBinders.end() ? nullptr : it->second;
}

// Searches this binder first, then its linked children depth first. The own binder of a hidden tab
// page is unlinked, so its buttons are not found.
ParamFuncButton* CParamDirBinder::FindFuncButton(int type) const {
    if (auto it = m_buttons.find(type); it != m_buttons.end())
        return it->second;
    for (const CParamDirBinder* child : m_children) {
        if (ParamFuncButton* button = child->FindFuncButton(type))
            return button;
    }
    return nullptr;
}

void CParamDirBinder::DisableControls(bool includeSelector) {
    for (auto& [id, binder] : m_ctrlBinders) {
        if (binder->GetDisplayState() != CParamCtrlBinder::kStateBlank)
            binder->SetDisplayState(CParamCtrlBinder::kStateBlank);
    }
    for (auto& [type, button] : m_buttons) {
        if (button->button)
            button->button->setEnabled(false);
    }
    if (includeSelector)
        SetSelectorState(kSelectorDisabled);
    // Selectors below stay usable after a failed load unless they are asked to go too.
    for (CParamDirBinder* child : m_children)
        child->DisableControls(includeSelector);
}

// The recursion runs while m_children is still filled. Clearing each child's m_linked makes its
// later Unlink return at once instead of reaching back into this binder.
void CParamDirBinder::UnlinkAll() {
    for (CParamDirBinder* child : m_children) {
        child->UnlinkAll();
        child->m_linked = false;
    }
    m_children.clear();
    m_ctrlBinders.clear();
    m_buttons.clear();
    m_customButtons.clear();
}

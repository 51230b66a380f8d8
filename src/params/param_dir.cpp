#include "params/param_dir.h"

#include "params/param_item.h"

#include <new>

CParamDir::CParamDir(CDeviceParamCache* owner, int kind, int index, const QString& name)
    : m_kind(kind), m_index(index), m_name(name), m_owner(owner) {}

CParamDir::~CParamDir() {
    Clear();
}

void CParamDir::Clear() {
    m_items.clear();
    for (auto& [key, child] : m_children)
        child->Clear();
    m_children.clear();
    m_activeChildren.clear();
    m_parent = nullptr;
    m_upstream = nullptr;
    m_availabilityItem = nullptr;
}

CParamDir* CParamDir::FindChild(int kind, int index) const {
    auto it = m_children.find({kind, index});
    return it == m_children.end() ? nullptr : it->second.get();
}

CParamDir* CParamDir::AddChild(int kind, int index, const QString& name) {
    auto& slot = m_children[{kind, index}];
    slot = std::make_unique<CParamDir>(m_owner, kind, index, name);
    slot->m_parent = this;
    return slot.get();
}

CParamDir* CParamDir::FindActiveChild(int kind) const {
    auto it = m_activeChildren.find(kind);
    return it == m_activeChildren.end() ? nullptr : it->second;
}

CParamItem* CParamDir::FindItem(int id, CParamItem* hint, CParamDir* dir) const {
    if (hint && hint->GetId() == id && hint->GetDir() == dir)
        return hint;
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

CParamItem* CParamDir::AddPlainItem(int id) {
    auto& slot = m_items[id];
    slot = std::make_unique<CParamItem>(id);
    slot->SetDir(this);
    return slot.get();
}

void CParamDir::MirrorChildren(CParamDir* upstream) {
    if (!upstream)
        return;
    for (auto& [key, child] : upstream->m_children) {
        CParamDir* mirror = AddChild(key.first, key.second, QString());
        mirror->m_upstream = child.get();
        mirror->MirrorChildren(child.get());
    }
}

CParamDir::Path CParamDir::BuildPath(const CParamDir* stop) const {
    Path path;
    for (const CParamDir* d = this; d && d != stop; d = d->m_parent)
        path.insert(path.begin(), Key{d->m_kind, d->m_index});
    return path;
}

CParamDir* CParamDir::ResolvePath(const Path& path) {
    CParamDir* d = this;
    for (const Key& key : path) {
        d = d->FindChild(key.first, key.second);
        if (!d)
            return nullptr;
    }
    return d;
}

void CParamDir::InvalidateParams(bool includeUpstream) {
    for (auto& [id, item] : m_items) {
        item->Invalidate();
        if (includeUpstream && item->GetUpstream())
            item->GetUpstream()->Invalidate();
    }
    for (auto& [key, child] : m_children)
        child->InvalidateParams(includeUpstream);
}

CParamDir* CParamDir::Topmost() {
    CParamDir* d = this;
    while (d->m_upstream)
        d = d->m_upstream;
    return d;
}

const CParamDir* CParamDir::Topmost() const {
    return const_cast<CParamDir*>(this)->Topmost();
}

void* CParamDir::GetScratchBuffer(int key, size_t size) {
    auto& scratch = Topmost()->m_scratch;
    auto it = scratch.find(key);
    if (it != scratch.end() && it->second.first == size)
        return it->second.second.get();
    if (it != scratch.end())
        scratch.erase(it);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (!buffer)
        return nullptr;
    void* data = buffer.get();
    scratch.emplace(key, std::make_pair(size, std::move(buffer)));
    return data;
}

void* CParamDir::FindScratchBuffer(int key) const {
    const auto& scratch = Topmost()->m_scratch;
    auto it = scratch.find(key);
    return it == scratch.end() ? nullptr : it->second.second.get();
}

CParamItem* FindGroupItem(int id, ParamRequest* request) {
    if (!request || !request->dir)
        return nullptr;
    if (CParamItem* item = request->dir->FindItem(id, request->item, request->dir)) {
        request->items.push_back(item);
        return item;
    }
    if (CParamDir* upstream = request->dir->GetUpstream())
        return upstream->FindItem(id, nullptr, upstream);
    return nullptr;
}

CParamItem* FindValidGroupItem(int id, ParamRequest* request) {
    if (!request || !request->dir)
        return nullptr;
    if (CParamItem* item = request->dir->FindItem(id, request->item, request->dir); item && item->IsValid()) {
        request->items.push_back(item);
        return item;
    }
    if (CParamDir* upstream = request->dir->GetUpstream()) {
        CParamItem* item = upstream->FindItem(id, nullptr, upstream);
        return item && item->IsValid() ? item : nullptr;
    }
    return nullptr;
}

/*
 * Keeps a tree of parameter directories, each owning its items by id and its children by kind and
 * index. A directory can point to an upstream one, and MirrorChildren builds a second tree whose
 * nodes point at the matching nodes of the first. Item lookups for a request fall back one step
 * upstream, while scratch buffers live at the far end of the chain. Parent, upstream and
 * active-child links own nothing, so their targets must outlive their use.
 */
#include "params/param_dir.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "params/device_param_cache.h"
#include "params/param_item.h"
#include "ui/appearance_manager.h"

#include <new>

CParamDir::CParamDir(CDeviceParamCache* owner, int kind, int index, const QString& name)
    : m_kind(kind), m_index(index), m_name(name), m_owner(owner) {}

CParamDir::~CParamDir() {
    Clear();
}

// Pointers to items and children handed out earlier are dead after this. The scratch buffers and
// the name are left as they are.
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

// An existing child with the same kind and index is destroyed with its whole subtree and replaced,
// so pointers to it must not be used afterwards.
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

// A hint that matches both the id and the directory saves the map lookup. Nothing is created for
// an id that is not there.
CParamItem* CParamDir::FindItem(int id, CParamItem* hint, CParamDir* dir) const {
    if (hint && hint->GetId() == id && hint->GetDir() == dir)
        return hint;
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.get();
}

// Takes ownership and replaces any item with the same id, which is destroyed. The id is read
// before the item is moved into its slot.
CParamItem* CParamDir::Insert(std::unique_ptr<CParamItem> item) {
    auto& slot = m_items[item->GetId()];
    slot = std::move(item);
    slot->SetDir(this);
    return slot.get();
}

CParamItem* CParamDir::AddPlainItem(int id) {
    return Insert(CParamItem::CreatePlain(id));
}

CParamItem* CParamDir::AddEnumItem(int id, const ParamEnumEntry* table, int count) {
    return Insert(CParamItem::CreateEnum(id, table, count));
}

CParamItem* CParamDir::AddTextItem(int id, int maxLength, const char* const* keys, int keyCount) {
    return Insert(CParamItem::CreateText(id, maxLength, keys, keyCount));
}

CParamItem* CParamDir::AddRangeItem(int id, int minimum, int maximum) {
    return Insert(CParamItem::CreateRange(id, minimum, maximum));
}

CParamItem* CParamDir::AddUShortRangeItem(int id) {
    return Insert(CParamItem::CreateUShortRange(id));
}

CParamItem* CParamDir::AddDateTimeItem(int id, double minimum, double maximum) {
    return Insert(CParamItem::CreateDateTime(id, minimum, maximum));
}

CParamItem* CParamDir::AddListItem(int id, int kind) {
    return Insert(CParamItem::CreateList(id, kind));
}

CParamItem* CParamDir::AddTableItem(int id, int rows, int columns) {
    return Insert(CParamItem::CreateTable(id, rows, columns));
}

CParamItem* CParamDir::AddRectItem(const RECT& bounds) {
    return Insert(CParamItem::CreateRect(bounds));
}

// Without an upstream item nothing is inserted and the result is null.
CParamItem* CParamDir::AddMirrorItem(CParamItem* upstream) {
    return upstream ? Insert(CParamItem::CreateMirror(upstream)) : nullptr;
}

CParamItem* CParamDir::AddAliasItem(int id, CParamItem* target) {
    return Insert(CParamItem::CreateAlias(id, target));
}

// A name of its own wins. Otherwise the name is worked out from the kind and the upstream
// directory, then kept for later calls; an empty result is worked out again next time.
QString CParamDir::GetDisplayName() {
    if (!m_name.isEmpty() || !m_upstream)
        return m_name;
    const CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    switch (m_kind) {
    case kParamDirChannel: {
        CDevice* device = m_owner ? m_owner->GetDevice() : nullptr;
        CChannel* channel = device ? device->GetChannel(m_index) : nullptr;
        m_name = channel ? channel->GetDisplayName() : QString();
        break;
    }
    case kParamDirAlarmInput: {
        const QString upstreamName = m_upstream->GetDisplayName();
        // An upstream name is used as a text key. Without one the port is numbered from 1, so
        // index 2 gives the port text followed by 3.
        m_name = !upstreamName.isEmpty()
                     ? appearance.GetString(upstreamName)
                     : FormatTextV("%s%d", appearance.GetString("ID_string_input_port"), m_index + 1);
        break;
    }
    case kParamDirAlarmOutput:
        m_name = FormatTextV("%s%d", appearance.GetString("ID_string_output_port"), m_index + 1);
        break;
    default:
        m_name = appearance.GetString(m_upstream->GetDisplayName());
        break;
    }
    return m_name;
}

// Copies the shape of the tree, not its items. The mirrored nodes get an empty name so that
// GetDisplayName takes it from upstream.
void CParamDir::MirrorChildren(CParamDir* upstream) {
    if (!upstream)
        return;
    for (auto& [key, child] : upstream->m_children) {
        CParamDir* mirror = AddChild(key.first, key.second, QString());
        mirror->m_upstream = child.get();
        mirror->MirrorChildren(child.get());
    }
}

// Walks up from this directory and puts each key in front, so the path reads from the top down and
// leaves out the stop directory itself. ResolvePath called on that same stop directory leads back
// here. If stop is null or not an ancestor, the root's own key is included.
CParamDir::Path CParamDir::BuildPath(const CParamDir* stop) const {
    Path path;
    for (const CParamDir* d = this; d && d != stop; d = d->m_parent)
        path.insert(path.begin(), Key{d->m_kind, d->m_index});
    return path;
}

// An empty path gives this directory, and a missing step gives null.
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
        // Only the item directly upstream is invalidated, not one further along the chain.
        if (includeUpstream && item->GetUpstream())
            item->GetUpstream()->Invalidate();
    }
    for (auto& [key, child] : m_children)
        child->InvalidateParams(includeUpstream);
}

// The upstream chain must not form a ring, or this loop would not end.
CParamDir* CParamDir::Topmost() {
    CParamDir* d = this;
    while (d->m_upstream)
        d = d->m_upstream;
    return d;
}

const CParamDir* CParamDir::Topmost() const {
    return const_cast<CParamDir*>(this)->Topmost();
}

// Directories with the same topmost one share their buffers. The same key and size give the same
// buffer with its contents kept, while another size frees the old one: asking for 200 bytes after
// 100 makes the first pointer dead. New memory is not initialised, and a failed allocation gives
// null.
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

// Takes a buffer of whatever size is there and does not create one.
void* CParamDir::FindScratchBuffer(int key) const {
    const auto& scratch = Topmost()->m_scratch;
    auto it = scratch.find(key);
    return it == scratch.end() ? nullptr : it->second.second.get();
}

CParamItem* FindGroupItem(int id, ParamRequest* request) {
    if (!request || !request->dir)
        return nullptr;
    if (CParamItem* item = request->dir->FindItem(id, request->item, request->dir)) {
        // Only items of the request's own directory join its list. One found upstream is returned
        // but not added.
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
    // An item of its own that is not valid counts as absent here, so a valid one upstream can
    // stand in for it.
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

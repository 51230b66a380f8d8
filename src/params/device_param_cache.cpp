/*
 * Keeps device parameters in a tree of directories and moves their values between two layers. A
 * cache without an upstream talks to the device through GetParamFromDevice and SetParamToDevice; a
 * view attached to it mirrors directories and items on demand and holds edits until they are
 * saved. Loading goes from the view to the upstream and on to the device, then applies the rules
 * that enable or narrow an item by its sources. A setter loads an item that is not yet valid,
 * stores the value and reruns the rules of its dependents. The layers hold raw pointers to each
 * other, so attaching and detaching keep both sides in step.
 */
#include "params/device_param_cache.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "platform/win/ole_datetime.h"
#include "ui/appearance_manager.h"

#include <algorithm>

namespace {

int Fail(const char* text) {
    GetLastErrorText() = QString::fromUtf8(text);
    return kParamFailed;
}

} // namespace

CDeviceParamCache::CDeviceParamCache() : m_root(this, kParamDirRoot, 0, QString()) {}

CDeviceParamCache::~CDeviceParamCache() {
    DetachUpstream();
    // Copied because each DetachUpstream erases its view from m_viewCaches, which would invalidate
    // a loop over the member itself. The views have to let go here, as they point to this cache
    // and into its tree.
    const std::vector<CDeviceParamCache*> views = m_viewCaches;
    for (CDeviceParamCache* view : views)
        view->DetachUpstream();
}

// Default for a cache with no device access of its own: the read fails with a text. A view does
// not come here for its own loads, because LoadParam goes to the upstream cache instead.
int CDeviceParamCache::GetParamFromDevice(ParamRequest*) {
    return Fail("Program error! the function GetParamFromDevice() not defined!");
}

int CDeviceParamCache::SetParamToDevice(ParamRequest*) {
    return Fail("Program error! the function GetParamFromDevice() not defined!");
}

// Makes this cache a view of deviceCache; null or the cache already attached changes nothing. The
// old link goes first, because DetachUpstream empties the tree and resets m_device, which is
// filled right after. Device and rule function are copied now, so a later change of either in
// deviceCache does not reach the view.
void CDeviceParamCache::AttachUpstream(CDeviceParamCache* deviceCache) {
    if (!deviceCache || deviceCache == m_upstreamCache)
        return;
    DetachUpstream();
    m_device = deviceCache->m_device;
    m_ruleFunc = deviceCache->m_ruleFunc;
    deviceCache->m_viewCaches.push_back(this);
    m_upstreamCache = deviceCache;
    m_root.SetUpstream(&deviceCache->m_root);
    m_root.MirrorChildren(&deviceCache->m_root);
}

void CDeviceParamCache::DetachUpstream() {
    if (!m_upstreamCache)
        return;
    // The map holds raw pointers to items of this tree, so it is emptied together with the tree.
    // Item and directory pointers obtained from the view must not be used after this.
    m_dependencies.clear();
    m_root.Clear();
    auto& views = m_upstreamCache->m_viewCaches;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    m_upstreamCache = nullptr;
    m_device = nullptr;
}

// Returns the child and, in a view, creates a mirror when just the upstream has it, which covers
// directories added there after the attach. Null means that neither side has it.
CParamDir* CDeviceParamCache::FindSubDir(int kind, CParamDir* parent, int index) {
    CParamDir* dir = parent ? parent : &m_root;
    if (CParamDir* child = dir->FindChild(kind, index))
        return child;
    CParamDir* upstreamParent = dir->GetUpstream();
    CParamDir* counterpart = upstreamParent ? upstreamParent->FindChild(kind, index) : nullptr;
    if (!counterpart)
        return nullptr;
    CParamDir* mirror = dir->AddChild(kind, index, counterpart->GetDisplayName());
    mirror->SetUpstream(counterpart);
    mirror->MirrorChildren(counterpart);
    return mirror;
}

// A remembered child is returned without a new availability check. Otherwise a stream is picked by
// the stream type of the nearest channel directory at or above dir, and for other kinds the first
// available child wins, which may read from the device. Null when nothing fits.
CParamDir* CDeviceParamCache::GetActiveChild(int kind, CParamDir* parent) {
    CParamDir* dir = parent ? parent : &m_root;
    if (CParamDir* active = dir->FindActiveChild(kind))
        return active;
    CParamDir* child = nullptr;
    if (kind == kParamDirStream) {
        const CParamDir* channelDir = dir;
        while (channelDir && channelDir->GetKind() != kParamDirChannel)
            channelDir = channelDir->GetParent();
        CChannel* channel = channelDir && m_device ? m_device->GetChannel(channelDir->GetIndex()) : nullptr;
        if (channel)
            child = dir->FindChild(kParamDirStream, channel->GetInfo().streamType);
    } else {
        for (auto& [key, candidate] : dir->GetChildren()) {
            if (key.first != kind)
                continue;
            UpdateAvailability(candidate.get());
            if (candidate->IsAvailable()) {
                child = candidate.get();
                break;
            }
        }
    }
    if (child && child->GetParent() == dir)
        dir->SetActiveChild(kind, child);
    return child;
}

// position counts the reported children, while key.second is the child's own index: with children
// 0, 1 and 2 of which 1 is unavailable, the callback gets positions 0 and 1 for the indexes 0 and
// 2.
void CDeviceParamCache::EnumSubDirs(CParamDir* parent, int kind, EnumSubDirCallback callback,
                                    void* userData) {
    CParamDir* dir = parent ? parent : &m_root;
    int position = 0;
    for (auto& [key, child] : dir->GetChildren()) {
        if (key.first != kind)
            continue;
        UpdateAvailability(child.get());
        if (child->IsAvailable() && callback)
            callback(position++, child.get(), kind, key.second, child->GetDisplayName(), userData);
    }
}

// Translates an upstream directory into this tree by its path below the root, since the two trees
// have separate directory objects.
CParamDir* CDeviceParamCache::Corresponding(CParamDir* upstreamDir) {
    if (!upstreamDir || !m_upstreamCache)
        return nullptr;
    return m_root.ResolvePath(upstreamDir->BuildPath(&m_upstreamCache->m_root));
}

void CDeviceParamCache::UpdateAvailability(CParamDir* dir) {
    if (!dir)
        return;
    CParamItem* item = dir->GetAvailabilityItem();
    if (!item && dir->GetUpstream()) {
        if (CParamItem* upstreamItem = dir->GetUpstream()->GetAvailabilityItem())
            item = FindParam(Corresponding(upstreamItem->GetDir()), upstreamItem->GetId());
    }
    // Without a plain item to decide, the directory keeps the state it has. A failed load below
    // makes it unavailable instead of leaving an old state in place.
    if (!item || item->GetKind() != kParamPlain)
        return;
    dir->SetAvailable(ParamFailed(LoadParam(item)) ? 0 : item->GetIntValue());
}

// Finds an item and, in a view, creates its mirror on first use. An alias yields its target, so
// edits through either id meet in one item. An upstream alias is followed to the target's
// directory in this tree and recorded here only when the target is found.
CParamItem* CDeviceParamCache::FindParam(CParamDir* dir, int id) {
    if (!dir)
        return nullptr;
    if (CParamItem* item = dir->FindItem(id, nullptr, dir))
        return item->IsAlias() ? item->GetAliasTarget() : item;
    CParamDir* upstreamDir = dir->GetUpstream();
    if (!upstreamDir)
        return nullptr;
    CParamItem* upstream = upstreamDir->FindItem(id, nullptr, upstreamDir);
    if (!upstream)
        return nullptr;
    if (upstream->IsAlias()) {
        CParamItem* target = upstream->GetAliasTarget();
        CParamItem* found = target ? FindParam(Corresponding(target->GetDir()), target->GetId()) : nullptr;
        if (found)
            dir->AddAliasItem(id, found);
        return found;
    }
    // The mirror is added before its links are resolved, so that a source leading back to this id
    // can find it instead of creating it again.
    CParamItem* mirror = dir->AddMirrorItem(upstream);
    MirrorDependencies(mirror, upstream);
    return mirror;
}

// Makes an item valid with as little device traffic as possible: a valid item that is not volatile
// returns at once, and one marked unsupported is not asked for again. A device cache reads the
// item's group; a view loads the upstream item, then its own sources, and copies the value down
// last.
int CDeviceParamCache::LoadParam(CParamItem* item) {
    if (!item)
        return Fail("Invalid param handle!");
    if (item->IsValid() && !item->IsVolatile())
        return kParamUnchanged;
    if (!item->IsSupported())
        return kParamUnsupported;
    if (!m_upstreamCache)
        return LoadInDeviceCache(item);

    CParamItem* upstream = item->GetUpstream();
    if (!upstream)
        return Fail("Invalid param handle!");
    if (!upstream->IsValid() || upstream->IsVolatile()) {
        const int r = m_upstreamCache->LoadParam(upstream);
        if (r == kParamUnsupported)
            item->SetFlags(0, CParamItem::kSupported);
        if (ParamFailed(r))
            return r;
    }
    bool sourceEdited = false;
    // The rules need valid sources. The links must not lead back to this item, which becomes valid
    // only with the copy below.
    for (auto& [id, link] : item->GetDependencies()) {
        const int r = LoadParam(link.source);
        if (ParamFailed(r))
            return r;
        sourceEdited = sourceEdited || link.source->IsChanged();
    }
    item->CopyFrom(*upstream, true);
    // The copied state was worked out from the upstream's sources. When a source has been edited
    // in this view, the rules have to run again on the values held here.
    if (sourceEdited)
        ApplyParamRules(item);
    return kParamUnchanged;
}

int CDeviceParamCache::LoadInDeviceCache(CParamItem* item) {
    ParamRequest request{item->GetDir(), item, {}};
    // The item stays listed during the read and the follow-up, because loading its sources can
    // come back to this function for other items.
    m_loading.push_back(item);
    const int result = GetParamFromDevice(&request);
    const int loaded = FinishDeviceLoad(item, request, result);
    m_loading.pop_back();
    return loaded;
}

// Settles what a device read means for all items it touched. Unsupported marks the whole group,
// while a failure marks nothing, so the next load tries again. After a success the sources are
// loaded before the rules run; a source filled by the same read is already valid and, unless
// volatile, needs no second request.
int CDeviceParamCache::FinishDeviceLoad(CParamItem* item, ParamRequest& request, int result) {
    if (result == kParamUnsupported) {
        item->SetFlags(0, CParamItem::kSupported);
        for (CParamItem* touched : request.items)
            touched->SetFlags(0, CParamItem::kSupported);
        return result;
    }
    if (ParamFailed(result))
        return result;
    for (CParamItem* touched : request.items) {
        if (touched->GetDependencies().empty())
            continue;
        for (auto& [id, link] : touched->GetDependencies()) {
            // A source that its own group left unread would otherwise be read again without end.
            if (std::find(m_loading.begin(), m_loading.end(), link.source) != m_loading.end())
                continue;
            const int r = LoadParam(link.source);
            if (ParamFailed(r)) {
                // The value arrived but its rules could not be applied, so it is made invalid and
                // read again on the next load.
                touched->Invalidate();
                return r;
            }
        }
        ApplyParamRules(touched);
    }
    // A group that answered without filling the item asked for cannot read it: show it as
    // unsupported rather than as read, so an edit of it is never reported as saved.
    if (!item->IsValid()) {
        item->SetFlags(0, CParamItem::kSupported);
        return kParamUnsupported;
    }
    return result;
}

int CDeviceParamCache::SaveParam(CParamItem* item) {
    if (!item)
        return Fail("Invalid param handle!");
    if (!item->IsValid()) {
        const QString name = CAppearanceManager::GetInstance().LookupName(
            CAppearanceManager::GetInstance().ParamNames, item->GetId());
        GetLastErrorText() = FormatTextV("The value data of parameter <%s> is invalid!", name);
        return kParamFailed;
    }
    if (!item->IsChanged())
        return kParamUnchanged;
    // The upstream cache gets the view's own item, so the request carries the view's directory and
    // values. An edit that ended up equal to the upstream value is not sent.
    if (m_upstreamCache) {
        if (item->GetUpstream() && item->ItemsEqual(*item->GetUpstream()))
            return kParamUnchanged;
        return m_upstreamCache->SaveInDeviceCache(item);
    }
    return SaveInDeviceCache(item);
}

// Runs in the cache that reaches the device, though the item may belong to a view. One write can
// carry a whole group, and each changed item in it is marked as saved, so SaveParamDir does not
// send the group again for the next one. On failure no mark is cleared and the save can be
// repeated.
int CDeviceParamCache::SaveInDeviceCache(CParamItem* item) {
    ParamRequest request{item->GetDir(), item, {}};
    const int result = SetParamToDevice(&request);
    if (ParamFailed(result))
        return result;
    for (CParamItem* touched : request.items) {
        if (!touched->IsChanged())
            continue;
        touched->SetFlags(0, CParamItem::kDirty);
        // A list is changed while it differs from the list last read; the device now holds this one.
        touched->CommitList();
        CParamItem* upstream = touched->GetUpstream();
        // For an item from a view, the saved value is taken over into this cache, and the rules of
        // the dependents linked here run on it.
        if (upstream && !touched->ItemsEqual(*upstream)) {
            upstream->CopyFrom(*touched, true);
            upstream->CommitList();
            NotifyParamChanged(upstream);
        }
    }
    return kParamChanged;
}

// Saves the items of a directory and then its children; null means the root. Aliases are skipped
// because the target is saved in its own directory. The first failure ends the walk, and groups
// sent before it stay changed on the device.
int CDeviceParamCache::SaveParamDir(CParamDir* dir) {
    if (!dir)
        dir = &m_root;
    bool sent = false;
    for (auto& [id, item] : dir->GetItems()) {
        if (item->IsAlias() || !item->IsValid() || !item->IsSupported())
            continue;
        const int r = SaveParam(item.get());
        if (ParamFailed(r))
            return r;
        sent = sent || r == kParamChanged;
    }
    for (auto& [key, child] : dir->GetChildren()) {
        const int r = SaveParamDir(child.get());
        if (ParamFailed(r))
            return r;
        sent = sent || r == kParamChanged;
    }
    return sent ? kParamChanged : kParamUnchanged;
}

// Dependents are told only of kParamChanged; other results, kParamFirstStore among them, pass
// through without notice.
int CDeviceParamCache::AfterStore(CParamItem* item, int result) {
    if (result == kParamChanged)
        NotifyParamChanged(item);
    return result;
}

// Common guard of the setters, which use item without a null check of their own once this has
// succeeded. An invalid item is loaded first, so that an edit replaces a known value and a failed
// read stops the setter.
int CDeviceParamCache::PrepareParamWrite(CParamItem* item) {
    if (!item)
        return Fail("Invalid param handle!");
    if (item->IsReadOnly())
        return Fail("Param is read only!");
    if (!item->IsValid())
        return LoadParam(item);
    return kParamUnchanged;
}

int CDeviceParamCache::GetParamInt(CParamItem* item, int* out) {
    const int r = LoadParam(item);
    if (!ParamFailed(r) && out)
        *out = item->GetIntValue();
    return r;
}

int CDeviceParamCache::GetParamText(CParamItem* item, QString* out) {
    const int r = LoadParam(item);
    if (!ParamFailed(r) && out)
        *out = item->GetTextValue();
    return r;
}

int CDeviceParamCache::GetParamString(CParamItem* item, QString* out) {
    const int r = LoadParam(item);
    if (!ParamFailed(r) && out)
        *out = item->ValueToText();
    return r;
}

int CDeviceParamCache::GetParamDateTime(CParamItem* item, COleDateTime* out) {
    const int r = LoadParam(item);
    if (ParamFailed(r) || !out)
        return r;
    VARIANT date;
    if (VariantChangeType(&date, &item->GetValue(), 0, VT_R8) < 0) {
        *out = COleDateTime();
        // The load's result is still returned, so this status is the caller's sign that the value
        // is no date. A number counts days from 30 December 1899: 2.25 is 1 January 1900, 06:00.
        out->SetStatus(COleDateTime::invalid);
    } else {
        *out = COleDateTime(date.dblVal);
    }
    return r;
}

int CDeviceParamCache::GetParamListCount(CParamItem* item, int* count) {
    const int r = LoadParam(item);
    // The getters above leave their output alone on failure; this one sets it to 0, so a loop over
    // the list does not run.
    if (count)
        *count = ParamFailed(r) ? 0 : static_cast<int>(item->GetList().size());
    return r;
}

int CDeviceParamCache::SetParamString(const QString& text, CParamItem* item) {
    if (const int r = PrepareParamWrite(item); ParamFailed(r))
        return r;
    if (item->GetKind() != kParamText)
        return kParamWrongKind;
    return AfterStore(item, item->StoreText(text));
}

int CDeviceParamCache::SetParamInt(int value, CParamItem* item) {
    if (const int r = PrepareParamWrite(item); ParamFailed(r))
        return r;
    if (item->GetKind() != kParamPlain)
        return kParamWrongKind;
    return AfterStore(item, item->StoreIntValue(value));
}

int CDeviceParamCache::SetParamEnum(CParamItem* item, unsigned value) {
    if (const int r = PrepareParamWrite(item); ParamFailed(r))
        return r;
    return AfterStore(item, item->SetEnumValue(value));
}

// index is a position in the entry table, not the value: with the values 1, 2 and 4, index 2
// stores 4.
int CDeviceParamCache::SetParamEnumIndex(CParamItem* item, int index) {
    if (const int r = PrepareParamWrite(item); ParamFailed(r))
        return r;
    if (item->GetKind() != kParamEnum)
        return kParamWrongKind;
    const ParamKindData& data = item->GetKindData();
    if (!data.table || index < 0 || index >= data.entryCount)
        return kParamOutOfRange;
    const int r = item->StoreUIntValue(data.table[index].value);
    if (r == kParamFirstStore || r == kParamChanged)
        item->UpdateEnumIndex(data.table[index].value);
    return AfterStore(item, r);
}

int CDeviceParamCache::SetParamTime(int packedTime, CParamItem* item) {
    if (const int r = PrepareParamWrite(item); ParamFailed(r))
        return r;
    if (item->GetKind() != kParamTimeOfDay)
        return kParamWrongKind;
    return AfterStore(item, item->StoreLongValue(packedTime));
}

int CDeviceParamCache::SetParamFromText(CParamItem* item, const QString& text) {
    if (const int r = PrepareParamWrite(item); ParamFailed(r))
        return r;
    return AfterStore(item, item->SetValueFromText(text));
}

// Returns 0 outside the table, so a caller can count up from 0 until it stops; item must not be
// null. textKind chooses between the raw and the looked-up text, filled with value, with extra or
// not at all, and kind 6 gives the name of the channel whose number is the value. Another kind
// leaves *text alone and still returns 1.
int CDeviceParamCache::GetEnumEntryText(CParamItem* item, int index, unsigned* value, QString* text) {
    const ParamKindData& data = item->GetKindData();
    if (!data.table || index < 0 || index >= data.entryCount)
        return 0;
    const ParamEnumEntry& entry = data.table[index];
    if (value)
        *value = entry.value;
    if (!text)
        return 1;
    const CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    const QString raw = QString::fromUtf8(entry.text ? entry.text : "");
    switch (entry.textKind) {
    case 0:
        *text = raw;
        break;
    case 1:
        *text = FormatTextV(raw, entry.value);
        break;
    case 2:
        *text = appearance.GetString(raw);
        break;
    case 3:
        *text = FormatTextV(appearance.GetString(raw), entry.value);
        break;
    case 4:
        *text = FormatTextV(raw, entry.extra);
        break;
    case 5:
        *text = FormatTextV(appearance.GetString(raw), entry.extra);
        break;
    case 6: {
        CChannel* channel = m_device ? m_device->GetChannel(static_cast<int>(entry.value)) : nullptr;
        *text = channel ? channel->GetDisplayName() : QString();
        break;
    }
    default:
        break;
    }
    return 1;
}

int CDeviceParamCache::GetTextChoice(CParamItem* item, int index, QString* text) {
    const ParamKindData& data = item->GetKindData();
    if (!data.keys || index < 0 || index >= data.keyCount || !data.keys[index])
        return 0;
    if (text)
        *text = CAppearanceManager::GetInstance().GetString(QString::fromUtf8(data.keys[index]));
    return 1;
}

// Records the link both ways: m_dependencies leads from a source to its dependents for
// notification, the dependent's own list leads back to its sources for the rules.
void CDeviceParamCache::LinkParams(CParamItem* source, CParamItem* dependent, int relation) {
    if (!source || !dependent)
        return;
    m_dependencies.emplace(source, dependent);
    dependent->AddDependency(source, relation);
}

void CDeviceParamCache::MirrorDependencies(CParamItem* item, CParamItem* upstream) {
    if (!item || !upstream || !m_upstreamCache)
        return;
    std::vector<ParamDependency> links;
    for (auto& [id, link] : upstream->GetDependencies())
        links.push_back(link);
    // LinkParams takes no order, so the links are added in the upstream's sequence; the default
    // rule picks its source by that order.
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    for (const ParamDependency& link : links) {
        CParamItem* source = FindParam(Corresponding(link.source->GetDir()), link.source->GetId());
        if (source)
            LinkParams(source, item, link.relation);
    }
}

void CDeviceParamCache::NotifyParamChanged(CParamItem* item) {
    auto [first, last] = m_dependencies.equal_range(item);
    // Collected before the loop, because the rule function or the callback may look up items and
    // so add links to the map.
    std::vector<CParamItem*> dependents;
    for (auto it = first; it != last; ++it)
        dependents.push_back(it->second);
    for (CParamItem* dependent : dependents) {
        ApplyParamRules(dependent);
        if (m_changeFunc)
            m_changeFunc(dependent, m_changeUserData);
    }
}

void CDeviceParamCache::ApplyParamRules(CParamItem* item) {
    if (!item || !item->IsValid())
        return;
    // A rule function that returns true has dealt with the item, and the built-in rule is left
    // out.
    if (m_ruleFunc && m_ruleFunc(this, item))
        return;
    ApplyBuiltInRule(item);
}

// Sets the enabled state, or the range for 147, from the linked sources. A listed id whose sources
// are not linked keeps its state. Each listed case returns, so the default rule at the end runs
// only for the other ids.
void CDeviceParamCache::ApplyBuiltInRule(CParamItem* item) {
    auto source = [item](int id) -> CParamItem* {
        const ParamDependency* link = item->FindDependency(id);
        return link ? link->source : nullptr;
    };
    auto enable = [item](bool on) { item->SetEnabled(on); };
    const int id = item->GetId();
    // With 223 and 240 both at 1, item 241 is the second id and gets enabled, while 227 gets
    // disabled. A mode above 2 changes nothing.
    auto switchByMode = [&](int masterId, int modeId, int firstId, int secondId) {
        CParamItem* master = source(masterId);
        CParamItem* mode = source(modeId);
        if (!master || !mode)
            return;
        if (master->GetIntValue() == 0)
            return enable(false);
        const unsigned m = mode->GetUIntValue();
        if (m == 0)
            enable(id == firstId);
        else if (m == 1)
            enable(id == secondId);
        else if (m == 2)
            enable(false);
    };
    switch (id) {
    case 44: {
        CParamItem* encrypt = source(49);
        CParamItem* mode = source(48);
        if (encrypt && mode)
            enable(encrypt->GetUIntValue() != 1 && encrypt->IsEnabled() && mode->GetUIntValue() != 3);
        return;
    }
    case 46:
    case 49:
        if (CParamItem* mode = source(48))
            enable(mode->GetUIntValue() != 3 && mode->IsEnabled());
        return;
    case 50: {
        CParamItem* encrypt = source(49);
        CParamItem* mode = source(48);
        if (encrypt && mode)
            enable(encrypt->GetUIntValue() == 2 && encrypt->IsEnabled() && mode->GetUIntValue() != 3);
        return;
    }
    // Returning here keeps the default rule from acting on the links of this item.
    case 145:
        return;
    case 146:
        if (CParamItem* bitrateType = source(144))
            enable(bitrateType->GetUIntValue() == 1);
        return;
    case 147:
        if (CParamItem* standard = source(2); standard && item->GetKind() == kParamRange)
            item->NarrowRange(0, standard->GetUIntValue() == 0 ? 25 : 30);
        return;
    case 227:
    case 241:
        // Mode 0 enables the first item, 1 the second, 2 neither; under the master switch.
        return switchByMode(223, 240, 227, 241);
    case 230:
    case 231: {
        CParamItem* master = source(223);
        CParamItem* auth = source(226);
        if (master && auth)
            enable(master->GetIntValue() != 0 && auth->GetIntValue() != 0);
        return;
    }
    case 245:
    case 246:
    case 247: {
        CParamItem* master = source(242);
        CParamItem* anonymous = source(249);
        if (master && anonymous)
            enable(master->GetIntValue() != 0 && anonymous->GetIntValue() == 0);
        return;
    }
    case 248:
    case 254:
        return switchByMode(242, 253, 248, 254);
    case 251:
    case 252: {
        CParamItem* master = source(242);
        CParamItem* dirs = source(250);
        if (!master || !dirs)
            return;
        if (master->GetIntValue() == 0)
            return enable(false);
        const unsigned d = dirs->GetUIntValue();
        // 0 disables both items, 1 enables 251 alone, and a higher value enables both.
        enable(d == 0 ? false : (d == 1 ? id == 251 : true));
        return;
    }
    default:
        break;
    }
    // Default rule: the enabled source of lowest order decides.
    const ParamDependency* chosen = nullptr;
    // Disabled sources are passed over: if the source of order 0 is disabled and that of order 1
    // enabled, the second decides. With none enabled the item keeps its state.
    for (auto& [sourceId, link] : item->GetDependencies()) {
        if (link.source->IsEnabled() && (!chosen || link.order < chosen->order))
            chosen = &link;
    }
    if (!chosen)
        return;
    // Relation 0 follows the source and relation 1 inverts it, so a source value of 0 disables
    // under the first and enables under the second. Other relations change nothing.
    if (chosen->relation == 0)
        enable(chosen->source->GetIntValue() != 0);
    else if (chosen->relation == 1)
        enable(chosen->source->GetIntValue() == 0);
}

#pragma once

#include "platform/win/rect.h"

#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class CDeviceParamCache;
class CParamItem;

// Directory kinds of the parameter tree.
enum : int {
    kParamDirRoot = 2,
    kParamDirChannel = 3,
    kParamDirStream = 4,
    kParamDirOsd1 = 6,
    kParamDirOsd2 = 7,
    kParamDirOsd3 = 8,
    kParamDirDetection = 9,
    kParamDirLogType = 10,
    kParamDirAlarmInput = 11,
    kParamDirAlarmOutput = 12,
    kParamDirSystemAlarm = 13,
    kParamDirDiskAlarm = 14,
    kParamDirNetwork = 15,
};

struct ParamEnumEntry;

// A node of a parameter cache's tree, addressed below its parent by (kind, index). Owns its items and
// its children; ordered by kind, then index.
class CParamDir {
public:
    using Key = std::pair<int, int>;
    using Path = std::vector<Key>;

    CParamDir(CDeviceParamCache* owner, int kind, int index, const QString& name);
    ~CParamDir();
    CParamDir(const CParamDir&) = delete;
    CParamDir& operator=(const CParamDir&) = delete;

    int GetKind() const { return m_kind; }
    int GetIndex() const { return m_index; }
    const QString& GetName() const { return m_name; }
    CParamDir* GetParent() const { return m_parent; }
    CParamDir* GetUpstream() const { return m_upstream; }
    void SetUpstream(CParamDir* upstream) { m_upstream = upstream; }
    CDeviceParamCache* GetOwnerCache() const { return m_owner; }
    const std::map<Key, std::unique_ptr<CParamDir>>& GetChildren() const { return m_children; }
    const std::map<int, std::unique_ptr<CParamItem>>& GetItems() const { return m_items; }
    CParamItem* GetAvailabilityItem() const { return m_availabilityItem; }
    void SetAvailabilityItem(CParamItem* item) { m_availabilityItem = item; }
    int IsAvailable() const { return m_available; }
    void SetAvailable(int available) { m_available = available; }

    // Deletes items and children and forgets the parent and upstream links.
    void Clear();
    CParamDir* FindChild(int kind, int index) const;
    CParamDir* AddChild(int kind, int index, const QString& name);
    CParamDir* FindActiveChild(int kind) const;
    void SetActiveChild(int kind, CParamDir* child) { m_activeChildren[kind] = child; }
    // The hint when it has the id and lives here, else this directory's item with the id.
    CParamItem* FindItem(int id, CParamItem* hint, CParamDir* dir) const;
    CParamItem* AddPlainItem(int id);
    CParamItem* AddEnumItem(int id, const ParamEnumEntry* table, int count);
    CParamItem* AddTextItem(int id, int maxLength, const char* const* keys = nullptr, int keyCount = 0);
    CParamItem* AddRangeItem(int id, int minimum, int maximum);
    CParamItem* AddUShortRangeItem(int id);
    CParamItem* AddDateTimeItem(int id, double minimum, double maximum);
    // kind 4 (list) or 8 (time of day).
    CParamItem* AddListItem(int id, int kind);
    CParamItem* AddTableItem(int id, int rows, int columns);
    CParamItem* AddRectItem(const RECT& bounds);
    CParamItem* AddMirrorItem(CParamItem* upstream);
    CParamItem* AddAliasItem(int id, CParamItem* target);

    // The name shown in selector combos and tabs; a mirrored directory computes it once from its
    // upstream directory and the device's channels.
    QString GetDisplayName();

    // Creates children mirroring those of the upstream directory, recursively, with empty names.
    void MirrorChildren(CParamDir* upstream);
    // Keys from just below stop down to this directory, outermost first.
    Path BuildPath(const CParamDir* stop) const;
    CParamDir* ResolvePath(const Path& path);

    void InvalidateParams(bool includeUpstream);

    // Raw device records kept between a group get and its set, stored in the topmost upstream
    // directory. A new buffer's content is not initialised.
    void* GetScratchBuffer(int key, size_t size);
    void* FindScratchBuffer(int key) const;

private:
    CParamItem* Insert(std::unique_ptr<CParamItem> item);
    CParamDir* Topmost();
    const CParamDir* Topmost() const;

    int m_kind;
    int m_index;
    QString m_name;
    std::map<int, std::unique_ptr<CParamItem>> m_items;
    std::map<Key, std::unique_ptr<CParamDir>> m_children;
    std::map<int, CParamDir*> m_activeChildren;
    CParamDir* m_parent = nullptr;
    CParamDir* m_upstream = nullptr;
    CParamItem* m_availabilityItem = nullptr;
    int m_available = 1;
    CDeviceParamCache* m_owner;
    std::map<int, std::pair<size_t, std::unique_ptr<unsigned char[]>>> m_scratch;
};

// One load or save of a parameter group: the directory and item asked for, and every item of that
// directory the group function touched, in the order of its lookups.
struct ParamRequest {
    CParamDir* dir = nullptr;
    CParamItem* item = nullptr;
    std::vector<CParamItem*> items;
};

// Item lookups of the group functions. A hit in the request's directory is appended to the request;
// the upstream directory's item is a fallback and is not appended.
CParamItem* FindGroupItem(int id, ParamRequest* request);
CParamItem* FindValidGroupItem(int id, ParamRequest* request);

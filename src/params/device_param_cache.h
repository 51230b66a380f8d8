#pragma once

#include "params/param_dir.h"
#include "params/param_item.h"

#include <QString>

#include <map>
#include <vector>

class CDevice;
class COleDateTime;
class CDeviceParamCache;

// A subclass's rule hook: non-zero when it has dealt with the item (the built-in rules are skipped).
using ParamRuleFunc = int (*)(CDeviceParamCache* cache, CParamItem* item);
// Called for each dependent item after a change (a configuration page refreshes its controls).
using ParamChangeFunc = void (*)(CParamItem* item, void* userData);
using EnumSubDirCallback = void (*)(int position, CParamDir* dir, int kind, int index, const QString& name,
                                    void* userData);

// A device's parameter cache: the tree of parameter directories and items of one device. A device
// cache reads and writes parameter groups through its subclass's group functions; a view cache
// (one per configuration page) mirrors a device cache, keeps the page's edits until they are saved and
// saves through the device cache.
class CDeviceParamCache {
public:
    CDeviceParamCache();
    virtual ~CDeviceParamCache();
    CDeviceParamCache(const CDeviceParamCache&) = delete;
    CDeviceParamCache& operator=(const CDeviceParamCache&) = delete;

    // Builds the device's directory tree; the base builds nothing.
    virtual void BuildParamDir() {}
    // Read or write the group of the request's item. The group function appends every item of the
    // request's directory it touches; 0 on success, else a failure code with the last-error text set.
    virtual int GetParamFromDevice(ParamRequest* request);
    virtual int SetParamToDevice(ParamRequest* request);

    CDevice* GetDevice() const { return m_device; }
    void SetDevice(CDevice* device) { m_device = device; }
    CParamDir* GetRoot() { return &m_root; }
    CDeviceParamCache* GetUpstreamCache() const { return m_upstreamCache; }
    bool IsViewCache() const { return m_upstreamCache != nullptr; }

    void SetRuleFunction(ParamRuleFunc rule) { m_ruleFunc = rule; }
    ParamRuleFunc GetRuleFunction() const { return m_ruleFunc; }
    void SetChangeFunction(ParamChangeFunc change, void* userData) {
        m_changeFunc = change;
        m_changeUserData = userData;
    }

    // View caches.
    void AttachUpstream(CDeviceParamCache* deviceCache);
    void DetachUpstream();

    // Directory lookups; a null parent stands for the root.
    CParamDir* FindSubDir(int kind, CParamDir* parent, int index);
    CParamDir* GetActiveChild(int kind, CParamDir* parent);
    void EnumSubDirs(CParamDir* parent, int kind, EnumSubDirCallback callback, void* userData);
    void UpdateAvailability(CParamDir* dir);
    CParamItem* FindParam(CParamDir* dir, int id);

    // Loading and saving; see the result codes in param_item.h.
    int LoadParam(CParamItem* item);
    int SaveParam(CParamItem* item);
    int SaveParamDir(CParamDir* dir);

    // Typed access. A null item sets "Invalid param handle!" and gives 0x80000000.
    int PrepareParamWrite(CParamItem* item);
    int GetParamInt(CParamItem* item, int* out);
    int GetParamText(CParamItem* item, QString* out);
    int GetParamString(CParamItem* item, QString* out);
    int GetParamDateTime(CParamItem* item, COleDateTime* out);
    int GetParamListCount(CParamItem* item, int* count);
    int SetParamString(const QString& text, CParamItem* item);
    int SetParamInt(int value, CParamItem* item);
    int SetParamEnum(CParamItem* item, unsigned value);
    int SetParamEnumIndex(CParamItem* item, int index);
    int SetParamTime(int packedTime, CParamItem* item);
    int SetParamFromText(CParamItem* item, const QString& text);
    // 1 with the entry's value and its text by text kind, 0 for an index outside the table.
    int GetEnumEntryText(CParamItem* item, int index, unsigned* value, QString* text);
    // 1 with the translation of the text item's choice key, 0 for an index outside the keys.
    int GetTextChoice(CParamItem* item, int index, QString* text);

    // Dependency links and rules.
    void LinkParams(CParamItem* source, CParamItem* dependent, int relation);
    void MirrorDependencies(CParamItem* item, CParamItem* upstream);
    void NotifyParamChanged(CParamItem* item);
    void ApplyParamRules(CParamItem* item);
    const std::multimap<CParamItem*, CParamItem*>& GetDependencyLinks() const { return m_dependencies; }

private:
    // Runs the rules for a store's result: 2 notifies the item's dependents.
    int AfterStore(CParamItem* item, int result);
    int LoadInDeviceCache(CParamItem* item);
    // After a group read: unsupported flags, the dependents' sources and rules, an item left unread.
    int FinishDeviceLoad(CParamItem* item, ParamRequest& request, int result);
    int SaveInDeviceCache(CParamItem* item);
    void ApplyBuiltInRule(CParamItem* item);
    // The directory of this tree at the same path as a directory of the upstream cache's tree.
    CParamDir* Corresponding(CParamDir* upstreamDir);

    CDevice* m_device = nullptr;
    std::vector<CDeviceParamCache*> m_viewCaches;
    CDeviceParamCache* m_upstreamCache = nullptr;
    CParamDir m_root;
    std::multimap<CParamItem*, CParamItem*> m_dependencies;
    ParamRuleFunc m_ruleFunc = nullptr;
    ParamChangeFunc m_changeFunc = nullptr;
    void* m_changeUserData = nullptr;
    // Items whose group read is running: a dependent of the group never loads them again.
    std::vector<CParamItem*> m_loading;
};

#pragma once
// The e-map registry: every e-map of table EMap, read once at start-up into a tree under an
// invisible root, and the channels placed on each map. It holds the structure only; drawing and
// editing maps is not its business. UI thread only.

#include "app/database_records.h"

#include <list>
#include <unordered_map>

class CChannel;

struct EMapNode {
    explicit EMapNode(const EMapRecord& mapRecord) : record(mapRecord) {}

    // Appends the channel when the channel's e-map node is this node: 1, else 0 and nothing
    // changes.
    int AddChannel(CChannel* channel);
    // Takes the channel out of the list, when it is there.
    void RemoveChannel(CChannel* channel);

    EMapRecord record;
    EMapNode* parent = nullptr;    // the root for top-level maps; null while unlinked
    std::list<EMapNode*> children; // sorted by order in map after loading
    std::list<CChannel*> channels; // not owned: channels belong to their devices
};

class CEMapManager {
public:
    static CEMapManager& GetInstance();

    CEMapManager();
    CEMapManager(const CEMapManager&) = delete;
    CEMapManager& operator=(const CEMapManager&) = delete;
    ~CEMapManager();

    // Reads table EMap and builds the tree: 1, or 0 when the rows cannot be read (the last-error
    // text then holds the database's reason and nothing is added). Runs once per process.
    int LoadFromDatabase();
    // The node of a map id, or null; the root (id 0) is not found.
    EMapNode* FindMap(int mapId) const;
    EMapNode* GetRoot() { return &m_root; }

private:
    std::unordered_map<int, EMapNode*> m_maps; // owning
    EMapNode m_root{EMapRecord{}};
};

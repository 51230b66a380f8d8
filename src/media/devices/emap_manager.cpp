#include "media/devices/emap_manager.h"

#include "app/config_database.h"
#include "media/devices/channel.h"

#include <algorithm>
#include <vector>

int EMapNode::AddChannel(CChannel* channel) {
    if (channel == nullptr || channel->GetEMapNode() != this)
        return 0;
    channels.push_back(channel);
    return 1;
}

void EMapNode::RemoveChannel(CChannel* channel) {
    channels.remove(channel);
}

CEMapManager& CEMapManager::GetInstance() {
    static CEMapManager registry;
    return registry;
}

CEMapManager::CEMapManager() = default;

CEMapManager::~CEMapManager() {
    for (auto& [id, node] : m_maps) {
        // Channels outlive the registry when their devices are destroyed later at exit; they must
        // not reach back into a freed node.
        for (CChannel* channel : node->channels)
            channel->SetEMapNode(nullptr);
        delete node;
    }
    for (CChannel* channel : m_root.channels)
        channel->SetEMapNode(nullptr);
}

int CEMapManager::LoadFromDatabase() {
    std::vector<EMapRecord> records;
    if (!CConfigDatabase::GetInstance().ReadEMaps(records))
        return 0;
    for (const EMapRecord& record : records) {
        auto* node = new EMapNode(record);
        // A later row with the same id takes the id's place; the earlier node would be unreachable,
        // so it is freed rather than leaked.
        auto [it, inserted] = m_maps.try_emplace(record.mapId, node);
        if (!inserted) {
            delete it->second;
            it->second = node;
        }
    }
    for (auto& [id, node] : m_maps) {
        EMapNode* parent = nullptr;
        if (node->record.parentMapId == 0) {
            parent = &m_root;
        } else {
            const auto found = m_maps.find(node->record.parentMapId);
            if (found != m_maps.end())
                parent = found->second;
        }
        if (parent == nullptr)
            continue;
        parent->children.push_back(node);
        node->parent = parent;
    }
    auto byOrder = [](const EMapNode* a, const EMapNode* b) {
        return a->record.orderInMap < b->record.orderInMap;
    };
    m_root.children.sort(byOrder); // std::list::sort is stable
    for (auto& [id, node] : m_maps)
        node->children.sort(byOrder);
    return 1;
}

EMapNode* CEMapManager::FindMap(int mapId) const {
    const auto it = m_maps.find(mapId);
    return it == m_maps.end() ? nullptr : it->second;
}

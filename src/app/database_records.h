#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <utility>

// One row of table user. The password hash holds the salted one-way hash together with its salt,
// never the password itself.
struct UserRecord {
    int32_t userId = 0;
    QString account;
    QString passwordHash;
    QString name;
    int32_t sex = 0;
    int32_t role = 0;
    int32_t sysPermit = 0;
};

// One saved live-view layout with the channel, as (device id, channel number), shown in each window.
struct LiveViewLayoutRecord {
    int32_t layoutId = 0;
    QString name;
    int32_t displayNumber = 0;
    int32_t stayTime = 20;
    std::map<int32_t, std::pair<int32_t, int32_t>> windows;
};

// One row of table EMap.
struct EMapRecord {
    int32_t mapId = 0;
    QString name;
    QString filePath;
    int32_t posX = 0;
    int32_t posY = 0;
    int32_t hotSpotIcon = 0;
    int32_t parentMapId = 0;
    int32_t orderInMap = 0;
};

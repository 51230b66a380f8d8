#pragma once
// The logged-in user's sequence tours, read once after the login, and which tour holds each
// channel (a channel belongs to at most one tour).

#include "media/players/sequence_tour.h"

#include <QString>

#include <list>
#include <map>
#include <memory>

class CDevice;

class CSequenceTourManager {
public:
    using TourList = std::list<std::unique_ptr<CSequenceTour>>;

    static CSequenceTourManager& GetInstance();
    ~CSequenceTourManager();

    // Reads the user's tours and their elements; a channel the user may not watch live is left
    // out. On a database failure no tour stays, the last-error text says why and the result is 0.
    int LoadTours();
    // Row callbacks of the tour and element readers.
    void OnTourRow(int tourId, const QString& name, int dwellTime, TourList& tours);
    void OnTourElementRow(int deviceId, int channelNo, int orderNo, CSequenceTour& tour);
    // The device's channels leave their tours (their rows go with the device); running tours that
    // lost the channel on screen move on.
    void RemoveDeviceChannels(CDevice* device);
    void Clear();

    const TourList& GetTours() const { return m_tours; }
    // The tour holding a channel, or null.
    CSequenceTour* FindTour(CChannel* channel) const;

private:
    friend class CSequenceTour;
    struct IndexEntry {
        CSequenceTour* tour;
        CSequenceTour::ElementList::iterator element;
    };

    CSequenceTourManager() = default;
    CSequenceTourManager(const CSequenceTourManager&) = delete;
    CSequenceTourManager& operator=(const CSequenceTourManager&) = delete;

    TourList m_tours;
    std::map<CChannel*, IndexEntry> m_channelIndex;
};

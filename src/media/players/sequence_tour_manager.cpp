/*
 * Loads the user's tours from the database and keeps a map from channel to tour beside them.
 * LoadTours reads all tour rows first, then fills each tour through the row callbacks and sorts
 * it. Elements hold bare channel pointers, so RemoveDeviceChannels has to run while the device
 * still has its channels.
 */
#include "media/players/sequence_tour_manager.h"

#include "app/config_database.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"
#include "media/players/single_player_dlg.h"
#include "views/multi_display_dlg.h"

CSequenceTourManager& CSequenceTourManager::GetInstance() {
    static CSequenceTourManager instance;
    return instance;
}

// The explicit clear is needed: members die in reverse order, so the index would go before the
// tours, whose destructors still use it.
CSequenceTourManager::~CSequenceTourManager() {
    Clear();
}

void CSequenceTourManager::Clear() {
    m_channelIndex.clear();
    m_tours.clear();
}

int CSequenceTourManager::LoadTours() {
    Clear();
    CConfigDatabase& db = CConfigDatabase::GetInstance();
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    bool ok = db.ReadSequences(user != nullptr ? user->m_userId : 0,
                               [this](int tourId, const QString& name, int dwellTime) {
                                   OnTourRow(tourId, name, dwellTime, m_tours);
                               });
    // The first failed read ends the loop, and the partly filled list is then dropped as a whole.
    for (auto it = m_tours.begin(); ok && it != m_tours.end(); ++it) {
        CSequenceTour& tour = **it;
        ok = db.ReadSequenceElements(tour.GetTourId(),
                                     [this, &tour](int deviceId, int channelNo, int orderNo) {
                                         OnTourElementRow(deviceId, channelNo, orderNo, tour);
                                     });
        tour.ResetPosition();
    }
    if (!ok) {
        Clear();
        return 0;
    }
    return 1;
}

void CSequenceTourManager::OnTourRow(int tourId, const QString& name, int dwellTime, TourList& tours) {
    tours.push_back(std::make_unique<CSequenceTour>(tourId, name, dwellTime));
}

void CSequenceTourManager::OnTourElementRow(int deviceId, int channelNo, int orderNo, CSequenceTour& tour) {
    // Devices must be loaded before the tours, since a row whose channel is unknown is skipped.
    CChannel* channel = CDeviceManager::GetInstance().GetChannel(deviceId, channelNo);
    if (channel == nullptr || (channel->GetInfo().operatePermit & CHANNEL_PERMIT_LIVE_VIEW) == 0)
        return;
    tour.AddChannel(channel, orderNo);
}

void CSequenceTourManager::RemoveDeviceChannels(CDevice* device) {
    if (device == nullptr)
        return;
    // Every tour that lists a channel lets it go, not only the one the index names: a channel in
    // two tours would otherwise stay behind in the first one after its device is gone.
    for (int i = 0; i < device->GetChannelCount(); ++i) {
        CChannel* channel = device->GetChannel(i);
        for (const auto& tour : m_tours) {
            // A tour may list the channel twice, so removal repeats until none is left. A running
            // tour of four that loses three channels stops at the third, when only two elements
            // remain.
            while (tour->FindElement(channel) != tour->m_elements.end())
                tour->RemoveChannel(channel, true);
        }
    }
    // A tour that lost the channel on screen shows its next one now and waits its whole dwell
    // time from there.
    for (const auto& tour : m_tours) {
        // A null current channel on a running tour is the mark RemoveChannel left in the first
        // pass.
        if (!tour->IsRunning() || tour->GetCurrentChannel() != nullptr || tour->m_pGrid == nullptr)
            continue;
        CSinglePlayerDlg* pane = tour->m_pGrid->GetWindow(tour->m_windowIndex);
        if (pane == nullptr)
            continue;
        pane->PlayNextTourItem();
        pane->StartTour(tour.get());
    }
}

CSequenceTour* CSequenceTourManager::FindTour(CChannel* channel) const {
    const auto it = m_channelIndex.find(channel);
    return it != m_channelIndex.end() ? it->second.tour : nullptr;
}

/*
 * Keeps an ordered ring of channels and hands them out one at a time to the pane that shows them.
 * Start binds the tour to a grid window, and the pane's timer then pulls channels through
 * NextChannel until Stop closes the pane. m_position names the element to show next, while
 * m_pCurrentChannel is the one on screen. The manager's index holds iterators into the element
 * list, so changes to the list here have to keep both in step.
 */
#include "media/players/sequence_tour.h"

#include "app/config_database.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/sequence_tour_manager.h"
#include "media/players/single_player_dlg.h"
#include "views/multi_display_dlg.h"

#include <algorithm>

// m_elements is declared before m_position, so its end iterator already exists here.
CSequenceTour::CSequenceTour(int tourId, const QString& name, int dwellTime)
    : m_tourId(tourId), m_name(name), m_dwellTime(dwellTime), m_position(m_elements.end()) {}

CSequenceTour::~CSequenceTour() {
    // Its window must not step through a freed tour.
    Stop();
    auto& index = CSequenceTourManager::GetInstance().m_channelIndex;
    for (auto it = index.begin(); it != index.end();) {
        if (it->second.tour == this)
            it = index.erase(it);
        else
            ++it;
    }
}

// Appends without sorting, so ResetPosition must follow the last added channel.
void CSequenceTour::AddChannel(CChannel* channel, int order) {
    const auto element = m_elements.insert(m_elements.end(), {channel, order});
    CSequenceTourManager::GetInstance().m_channelIndex[channel] = {this, element};
    m_nextOrder = std::max(m_nextOrder, order + 1);
}

CSequenceTour::ElementList::iterator CSequenceTour::FindElement(CChannel* channel) {
    return std::find_if(m_elements.begin(), m_elements.end(),
                        [channel](const Element& element) { return element.channel == channel; });
}

CSequenceTour::ElementList::iterator CSequenceTour::NextElement(ElementList::iterator it) {
    if (it == m_elements.end() || ++it == m_elements.end())
        return m_elements.begin();
    return it;
}

// Sorting a std::list moves no element in memory, so the iterators kept in the index stay valid.
void CSequenceTour::ResetPosition() {
    // Stable: elements of one order keep the order they were read in.
    m_elements.sort([](const Element& a, const Element& b) { return a.order < b.order; });
    if (!m_running) {
        m_position = m_elements.begin();
        return;
    }
    const auto current = FindElement(m_pCurrentChannel);
    m_position = current == m_elements.end() ? m_elements.begin() : NextElement(current);
}

CChannel* CSequenceTour::NextChannel() {
    if (!m_running || m_elements.empty())
        return nullptr;
    if (m_position == m_elements.end())
        m_position = m_elements.begin();
    m_pCurrentChannel = m_position->channel;
    m_position = NextElement(m_position);
    return m_pCurrentChannel;
}

int CSequenceTour::RemoveChannel(CChannel* channel, bool deviceDeleted) {
    // The row goes first: if the database refuses, list, index and playback are untouched.
    if (!deviceDeleted && !CConfigDatabase::GetInstance().DeleteSequenceElement(
                              m_tourId, channel->GetDevice()->GetDeviceId(), channel->GetChannelNo()))
        return 0;
    const auto element = FindElement(channel);
    if (element == m_elements.end())
        return 1;
    bool showNext = false;
    if (m_running) {
        // With two elements left the removal leaves at most one, with nothing to alternate with,
        // so the tour ends.
        if (m_elements.size() <= 2) {
            Stop();
        } else if (channel == m_pCurrentChannel) {
            m_pCurrentChannel = nullptr;
            // A deleted device's tours move on together once all its channels are gone.
            showNext = !deviceDeleted;
        }
    }
    // The position has to leave the element before the erase frees it; a lone element is its own
    // successor, hence the end.
    if (m_position == element) {
        m_position = NextElement(element);
        if (m_position == element)
            m_position = m_elements.end();
    }
    auto& index = CSequenceTourManager::GetInstance().m_channelIndex;
    const auto entry = index.find(channel);
    if (entry != index.end() && entry->second.tour == this && entry->second.element == element)
        index.erase(entry);
    m_elements.erase(element);
    if (showNext && m_pGrid != nullptr)
        m_pGrid->StartWindowTour(m_windowIndex);
    return 1;
}

bool CSequenceTour::Start(CMultiDisplayDlg* grid, int index) {
    CSinglePlayerDlg* pane = grid != nullptr ? grid->GetWindow(index) : nullptr;
    if (m_running || m_elements.empty() || pane == nullptr)
        return false;
    if (pane->IsTourRunning() && pane->GetTour() != nullptr)
        pane->GetTour()->Stop();
    // The running state is set before the grid call, because NextChannel gives null for a tour
    // that does not run.
    m_running = true;
    m_pGrid = grid;
    m_windowIndex = index;
    m_pCurrentChannel = nullptr;
    m_position = m_elements.begin();
    grid->ChangeRunningTourCount(1);
    pane->StartTour(this);
    grid->StartWindowTour(index);
    return true;
}

void CSequenceTour::Stop() {
    if (!m_running)
        return;
    // The fields are cleared before the pane closes, so a nested Stop returns at once and the
    // count drops once.
    CMultiDisplayDlg* grid = m_pGrid;
    const int index = m_windowIndex;
    m_pGrid = nullptr;
    m_windowIndex = 0;
    m_running = false;
    if (grid == nullptr)
        return;
    // The window's own close also ends its timer and forgets the tour.
    if (CSinglePlayerDlg* pane = grid->GetWindow(index))
        pane->CloseStream();
    grid->ChangeRunningTourCount(-1);
}

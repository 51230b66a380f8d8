/*
 * Turns display, player and device messages into a few virtual calls about the focused pane.
 * Display messages and a changed source lead back to TrackFocus, which walks from grid to player
 * to source to channel and then notifies the subclass. Device messages use the pointers left by
 * that walk: they count when they concern the focused channel or its device and touch a bit of the
 * masks given to Attach.
 */
#include "views/multi_display_observer.h"

#include "media/devices/channel.h"
#include "media/players/media_player.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/streams/stream_source.h"
#include "ui/worktable.h"
#include "views/multi_display_dlg.h"

void CMultiDisplayObserver::Attach(CWorktable* worktable, int deviceMask, int channelMask) {
    if (worktable != nullptr)
        m_pGrid = worktable->m_pGrid;
    m_deviceMask = deviceMask;
    m_channelMask = channelMask;
    // With neither a worktable nor a grid from an earlier call, the masks are stored and nothing
    // is subscribed.
    if (m_pGrid == nullptr)
        return;
    TrackFocus();
    Subscribe(CDisplayMessage::GetList(), m_pGrid);
    if (m_pFocusPlayer != nullptr)
        Subscribe(CMediaPlayerMessage::GetList(), m_pFocusPlayer);
    if (deviceMask != 0 || channelMask != 0)
        Subscribe(CDeviceMessage::GetList());
}

void CMultiDisplayObserver::TrackFocus() {
    if (m_pGrid != nullptr && m_pGrid->IsInitialised()) {
        m_pFocusPlayer = m_pGrid->GetFocusPlayer();
        // Each step falls to null with the one above it, so a pane without a player also clears
        // the channel and device messages stop matching.
        m_pFocusSource = m_pFocusPlayer != nullptr ? m_pFocusPlayer->GetSource() : nullptr;
        m_pFocusChannel = m_pFocusSource != nullptr ? m_pFocusSource->GetChannel() : nullptr;
    }
    // Called even when the grid is missing or not yet initialised; the subclass then finds the
    // pointers as they were.
    OnFocusStateChanged(true, 0, 0);
}

void CMultiDisplayObserver::FollowFocusPlayer() {
    // One sender filter per class: subscribing again moves it.
    if (m_pFocusPlayer != nullptr)
        Subscribe(CMediaPlayerMessage::GetList(), m_pFocusPlayer);
    else
        Unsubscribe(CMediaPlayerMessage::GetList());
}

void CMultiDisplayObserver::OnDisplayMessage(const CDisplayMessage& message) {
    if (message.m_kind == kDisplayFocusMoved) {
        TrackFocus();
        FollowFocusPlayer();
        OnFocusPlayerChanged();
    } else if (message.m_kind == kDisplayPlayerCreated && m_pGrid != nullptr &&
               message.m_value1 == m_pGrid->GetFocusIndex()) {
        // Source and channel follow when the new player reports its source.
        m_pFocusPlayer = m_pGrid->GetFocusPlayer();
        FollowFocusPlayer();
        OnFocusPlayerChanged();
    }
    OnDisplayMessageAfter(message);
}

void CMultiDisplayObserver::OnMediaPlayerMessage(const CMediaPlayerMessage& message) {
    if (message.m_code == 0)
        TrackFocus();
    else
        OnFocusPlayerMessage(message);
}

void CMultiDisplayObserver::OnDeviceMessage(const CDeviceMessage& message) {
    const int changed = int(message.m_stateMask);
    // With a device mask of 0x3 a change of 0x4 is dropped, while 0x6 passes and the subclass
    // receives the full 0x6, not the masked part.
    if (message.m_kind == CDeviceMessage::kDeviceStateChanged && (changed & m_deviceMask) != 0 &&
        m_pFocusChannel != nullptr && message.m_device == m_pFocusChannel->GetDevice()) {
        OnFocusStateChanged(false, changed, 0);
    } else if (message.m_kind == CDeviceMessage::kChannelStateChanged && (changed & m_channelMask) != 0 &&
               m_pFocusChannel != nullptr && message.m_channel == m_pFocusChannel) {
        OnFocusStateChanged(false, 0, changed);
    }
    OnDeviceMessageAfter(message);
}

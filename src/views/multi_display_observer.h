#pragma once
// Base of the panes and tool bars that act on the video the user looks at: follows the focused
// pane of a worktable's grid, keeps its player, source and channel current, listens to that player
// only, and tells the subclass when the focus or the state of its device or channel changes.

#include "app/message_receiver.h"

class CChannel;
class CMediaPlayer;
class CMediaStreamSource;
class CMultiDisplayDlg;
class CWorktable;

class CMultiDisplayObserver : public CMonitorMessageReceiver {
public:
    // Follows the worktable's grid (without a worktable, the grid followed before) and subscribes;
    // the masks are the device and channel state bits the subclass cares about.
    void Attach(CWorktable* worktable, int deviceMask, int channelMask);
    // Reads the focused player, source and channel again.
    void TrackFocus();

    void OnDisplayMessage(const CDisplayMessage& message) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;
    void OnMediaPlayerMessage(const CMediaPlayerMessage& message) override;

    // A message of the focused player other than "source changed".
    virtual void OnFocusPlayerMessage(const CMediaPlayerMessage&) {}
    // Every display message of the grid and every device message, after the observer's handling.
    virtual void OnDisplayMessageAfter(const CDisplayMessage&) {}
    virtual void OnDeviceMessageAfter(const CDeviceMessage&) {}
    // The focused pane has another player, or its player appeared.
    virtual void OnFocusPlayerChanged() {}
    ~CMultiDisplayObserver() override = default;
    // retracked: the focus was read again; otherwise the changed state bits of the focused
    // channel's device or of the channel.
    virtual void OnFocusStateChanged(bool /*retracked*/, int /*deviceBits*/, int /*channelBits*/) {}

    CMultiDisplayDlg* GetGrid() const { return m_pGrid; }
    CMediaPlayer* GetFocusPlayer() const { return m_pFocusPlayer; }
    CMediaStreamSource* GetFocusSource() const { return m_pFocusSource; }
    CChannel* GetFocusChannel() const { return m_pFocusChannel; }

protected:
    CMultiDisplayDlg* m_pGrid = nullptr;
    int m_deviceMask = 0;
    int m_channelMask = 0;
    CMediaPlayer* m_pFocusPlayer = nullptr;
    CMediaStreamSource* m_pFocusSource = nullptr;
    CChannel* m_pFocusChannel = nullptr;

private:
    void FollowFocusPlayer();
};

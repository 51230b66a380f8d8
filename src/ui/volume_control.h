#pragma once
// The microphone's recording level in the system mixer, with change notifications. The settings
// object holds the program's one control.

#include "platform/win/types.h"

#include <array>
#include <memory>
#include <vector>

class QSocketNotifier;
class CMixerNotifier;

namespace audiodev {
class IMixer;
}

class CMixerEventReceiver {
public:
    // controlId: the mixer element whose values may have changed.
    virtual void OnControlChange(CMixerNotifier* notifier, DWORD controlId) = 0;

protected:
    ~CMixerEventReceiver() = default;
};

// One mixer shared by every control that reads it, with its change events fanned out to them on the
// UI thread. Reference counted; the program uses the first card's mixer only.
class CMixerNotifier {
public:
    static constexpr UINT kMaxDevices = 10;

    // Null when the system has no mixer.
    static CMixerNotifier* Acquire();
    void AddReceiver(CMixerEventReceiver* receiver);
    void RemoveReceiver(CMixerEventReceiver* receiver);
    void Release();

    audiodev::IMixer* GetMixer() const { return m_mixer.get(); }
    bool IsWatching() const { return !m_watchers.empty(); }

    // The settings object and its control are built before any event loop exists: change events are
    // watched from the application's thread once it has one (at once for mixers opened after that),
    // and no more after the stop, which the program makes as it exits.
    static void StartNotifications();
    static void StopNotifications();

private:
    CMixerNotifier(UINT device, std::unique_ptr<audiodev::IMixer> mixer);
    ~CMixerNotifier();
    CMixerNotifier(const CMixerNotifier&) = delete;
    CMixerNotifier& operator=(const CMixerNotifier&) = delete;

    void Watch();
    void StopWatching();
    void OnMixerEvent();

    UINT m_deviceNumber;
    std::unique_ptr<audiodev::IMixer> m_mixer;
    std::vector<std::unique_ptr<QSocketNotifier>> m_watchers;
    int m_refCount = 0;
    std::vector<CMixerEventReceiver*> m_receivers;
};

// The microphone element of the first card's mixer: an element named "Mic" with a capture volume,
// else "Capture", else the first element with a capture volume. Its capture volume (first channel,
// in the element's own range) is the level; its capture switch is the mute.
class CVolumeControl : public CMixerEventReceiver {
public:
    using ChangeCallback = void (*)(CVolumeControl* control, int mode, BOOL isVolume, void* user);

    CVolumeControl();
    virtual ~CVolumeControl();
    CVolumeControl(const CVolumeControl&) = delete;
    CVolumeControl& operator=(const CVolumeControl&) = delete;

    void Close();
    BOOL OpenLine();
    // -1 without a usable volume or when the mixer fails.
    int GetVolume();
    void OnControlChange(CMixerNotifier* notifier, DWORD controlId) override;

    bool IsOpen() const { return m_open; }
    bool IsLineFound() const { return m_lineFound; }
    bool IsVolumeAvailable() const { return m_volumeAvailable; }
    int GetVolumeMin() const { return m_volumeMin; }
    int GetVolumeMax() const { return m_volumeMax; }

    // Set by the owner.
    ChangeCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;

private:
    // A value read now; false when there is none.
    bool ReadVolume(long* value);
    bool ReadMute(bool* muted);

    int m_mode = 2; // the microphone, a source of the capture side
    bool m_open = false;
    bool m_lineFound = false;
    bool m_volumeAvailable = false;
    bool m_muteAvailable = false;
    CMixerNotifier* m_notifier = nullptr;
    audiodev::IMixer* m_mixer = nullptr;
    DWORD m_lineId = 0; // the element
    int m_volumeMin = -1;
    int m_volumeMax = -1;
    // What was last read, to tell a volume change from a mute change.
    long m_lastVolume = -1;
    bool m_lastMuted = false;
};

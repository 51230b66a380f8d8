/*
 * Shares one mixer between volume controls through a reference count and turns its readable
 * descriptors into change callbacks on the application's thread. A control acquires the notifier,
 * registers as a receiver and picks a capture element; an event then runs from the socket watcher
 * through OnMixerEvent to OnControlChange, which rereads the element and calls the owner's
 * callback. Watching depends on one process-wide state: a mixer opened before the application
 * object exists stays silent until StartNotifications, and StopNotifications ends the watching.
 */
#include "ui/volume_control.h"

#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/mixer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>

namespace {

constexpr UINT kFirstMixer = 0;

// Mixers by device number; touched on the UI thread only.
std::array<CMixerNotifier*, CMixerNotifier::kMaxDevices> g_notifiers{};

enum class WatchState { kWaiting, kRunning, kStopped };
WatchState g_watchState = WatchState::kWaiting;

// Waiting does not forbid watching: once the application object exists, a mixer opened on its
// thread is watched at once. The thread matters because socket notifiers work through its event
// loop.
bool CanWatch() {
    if (g_watchState == WatchState::kStopped)
        return false;
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

} // namespace

CMixerNotifier::CMixerNotifier(UINT device, std::unique_ptr<audiodev::IMixer> mixer)
    : m_deviceNumber(device), m_mixer(std::move(mixer)) {}

CMixerNotifier::~CMixerNotifier() {
    StopWatching();
}

CMixerNotifier* CMixerNotifier::Acquire() {
    CMixerNotifier*& entry = g_notifiers[kFirstMixer];
    if (entry == nullptr) {
        std::unique_ptr<audiodev::IMixer> mixer;
        // A failed open leaves the slot null, so the next call tries again.
        if (audiodev::AudioBackend().OpenMixer(mixer) != audiodev::kOk || !mixer)
            return nullptr;
        entry = new CMixerNotifier(kFirstMixer, std::move(mixer));
        if (CanWatch())
            entry->Watch();
    }
    // The count starts at 0, so the first caller makes it 1; each successful call has to be paired
    // with one Release.
    ++entry->m_refCount;
    return entry;
}

// Null and already registered receivers are ignored, so a single RemoveReceiver undoes repeated
// adds. The list does not own its receivers.
void CMixerNotifier::AddReceiver(CMixerEventReceiver* receiver) {
    if (receiver && std::find(m_receivers.begin(), m_receivers.end(), receiver) == m_receivers.end())
        m_receivers.push_back(receiver);
}

void CMixerNotifier::RemoveReceiver(CMixerEventReceiver* receiver) {
    m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), receiver), m_receivers.end());
}

void CMixerNotifier::Release() {
    // With two controls the first Release takes the count from 2 to 1 and stops here. The second
    // clears the slot before the deletion, so the next Acquire opens a new mixer instead of
    // returning a dead pointer.
    if (--m_refCount > 0)
        return;
    if (m_deviceNumber < kMaxDevices && g_notifiers[m_deviceNumber] == this)
        g_notifiers[m_deviceNumber] = nullptr;
    delete this;
}

void CMixerNotifier::StartNotifications() {
    // Has to be set before the CanWatch test, which refuses while the state is still stopped.
    g_watchState = WatchState::kRunning;
    if (!CanWatch())
        return;
    for (CMixerNotifier* notifier : g_notifiers) {
        if (notifier != nullptr)
            notifier->Watch();
    }
}

void CMixerNotifier::StopNotifications() {
    g_watchState = WatchState::kStopped;
    for (CMixerNotifier* notifier : g_notifiers) {
        if (notifier != nullptr)
            notifier->StopWatching();
    }
}

void CMixerNotifier::Watch() {
    // Makes a repeated start harmless: a watched mixer gets no second set of notifiers on the same
    // descriptors.
    if (!m_watchers.empty())
        return;
    for (int fd : m_mixer->PollDescriptors()) {
        auto watcher = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The watcher is its own context object, so destroying it also drops the connection that
        // captured this.
        QObject::connect(watcher.get(), &QSocketNotifier::activated, watcher.get(),
                         [this] { OnMixerEvent(); });
        m_watchers.push_back(std::move(watcher));
    }
}

void CMixerNotifier::StopWatching() {
    m_watchers.clear();
}

void CMixerNotifier::OnMixerEvent() {
    std::vector<size_t> changed;
    if (m_mixer->HandleEvents(changed) != audiodev::kOk) {
        // A card that went away stays readable for ever: stop listening rather than spin.
        StopWatching();
        return;
    }
    // The element index is passed on as the control id; receivers compare it with the position
    // they chose in Elements().
    for (size_t element : changed) {
        // A receiver may leave while it is told; those that left are not told again.
        const std::vector<CMixerEventReceiver*> receivers = m_receivers;
        for (CMixerEventReceiver* receiver : receivers) {
            if (std::find(m_receivers.begin(), m_receivers.end(), receiver) != m_receivers.end())
                receiver->OnControlChange(this, DWORD(element));
        }
    }
}

CVolumeControl::CVolumeControl() {
    m_notifier = CMixerNotifier::Acquire();
    if (m_notifier == nullptr)
        return;
    m_mixer = m_notifier->GetMixer();
    m_notifier->AddReceiver(this);
    // Must be set before OpenLine, which refuses a closed control. When no element fits, Close
    // gives the notifier back at once.
    m_open = true;
    if (!OpenLine())
        Close();
}

CVolumeControl::~CVolumeControl() {
    if (m_open)
        Close();
}

void CVolumeControl::Close() {
    // The receiver leaves the list before the reference is dropped, since Release may delete the
    // notifier.
    if (m_notifier != nullptr) {
        m_notifier->RemoveReceiver(this);
        m_notifier->Release();
    }
    m_mixer = nullptr;
    m_notifier = nullptr;
    m_open = m_lineFound = m_volumeAvailable = m_muteAvailable = false;
}

BOOL CVolumeControl::OpenLine() {
    if (!m_open || m_mixer == nullptr)
        return FALSE;
    const std::vector<audiodev::MixerElement> elements = m_mixer->Elements();
    // Three searches in falling preference. Only the name "Capture" is accepted without a capture
    // volume; the level is then unavailable, while the mute may still work.
    auto found = std::find_if(elements.begin(), elements.end(), [](const audiodev::MixerElement& e) {
        return e.name == "Mic" && e.hasCaptureVolume;
    });
    if (found == elements.end())
        found = std::find_if(elements.begin(), elements.end(),
                             [](const audiodev::MixerElement& e) { return e.name == "Capture"; });
    if (found == elements.end())
        found = std::find_if(elements.begin(), elements.end(),
                             [](const audiodev::MixerElement& e) { return e.hasCaptureVolume; });
    if (found == elements.end())
        return FALSE;
    // The id is the position in the element list: the third element gives 2.
    m_lineId = DWORD(found - elements.begin());
    long min = 0;
    long max = 0;
    if (found->hasCaptureVolume && found->active &&
        m_mixer->GetCaptureVolumeRange(m_lineId, &min, &max) == audiodev::kOk) {
        m_volumeAvailable = true;
        m_volumeMin = int(min);
        m_volumeMax = int(max);
    }
    m_muteAvailable = found->hasCaptureSwitch;
    // These first readings are the baseline that OnControlChange compares with.
    if (!ReadVolume(&m_lastVolume))
        m_lastVolume = -1;
    if (!ReadMute(&m_lastMuted))
        m_lastMuted = false;
    m_lineFound = true;
    return TRUE;
}

bool CVolumeControl::ReadVolume(long* value) {
    return m_volumeAvailable && m_mixer != nullptr &&
           m_mixer->GetCaptureVolume(m_lineId, value) == audiodev::kOk;
}

// The capture switch is on while sound is recorded, so muted is its inverse. The output is written
// only on success.
bool CVolumeControl::ReadMute(bool* muted) {
    bool on = true;
    if (!m_muteAvailable || m_mixer == nullptr || m_mixer->GetCaptureSwitch(m_lineId, &on) != audiodev::kOk)
        return false;
    *muted = !on;
    return true;
}

int CVolumeControl::GetVolume() {
    long value = 0;
    return ReadVolume(&value) ? int(value) : -1;
}

void CVolumeControl::OnControlChange(CMixerNotifier*, DWORD controlId) {
    if (!m_lineFound || controlId != m_lineId)
        return;
    // One element carries both values: what differs from the last reading says which one moved.
    long volume = -1;
    bool muted = m_lastMuted;
    // With a last reading of 40 and unmuted, an event that reads 40 and a switch turned off makes
    // only the mute callback. A failed read counts as no change.
    const bool volumeChanged = ReadVolume(&volume) && volume != m_lastVolume;
    const bool muteChanged = ReadMute(&muted) && muted != m_lastMuted;
    // Readings are stored even without a callback, so one that is set later is not told of old
    // changes.
    if (volumeChanged)
        m_lastVolume = volume;
    if (muteChanged)
        m_lastMuted = muted;
    if (m_callback == nullptr)
        return;
    if (volumeChanged)
        m_callback(this, m_mode, TRUE, m_callbackUser);
    if (muteChanged)
        m_callback(this, m_mode, FALSE, m_callbackUser);
}

/*
 * Keeps a list of mixer elements in memory and lets a test change them while readers watch through
 * open ports. A setter changes the element and posts its index to each registered port, which
 * queues it and raises an eventfd; the reader polls that descriptor, calls HandleEvents and then
 * reads the values again. One mutex in the owner guards the elements, the set of ports and each
 * port's queue.
 */
#include "platform/audiodev/memory_mixer.h"

#include "platform/audiodev/audio_backend.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace audiodev {

// Registers itself with its owner for as long as it lives and locks the owner's mutex even while
// being destroyed, so the CMemoryMixer must outlive its ports.
class CMemoryMixer::CPort : public IMixer {
public:
    explicit CPort(CMemoryMixer& owner) : m_owner(owner), m_event(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_ports.insert(this);
    }

    ~CPort() override {
        {
            std::lock_guard lock(m_owner.m_mutex);
            m_owner.m_ports.erase(this);
        }
        if (m_event >= 0)
            close(m_event);
    }

    bool IsValid() const { return m_event >= 0; }

    std::vector<MixerElement> Elements() override {
        std::lock_guard lock(m_owner.m_mutex);
        std::vector<MixerElement> elements;
        for (const Element& e : m_owner.m_elements)
            elements.push_back({e.name, e.captureVolume, e.captureSwitch, e.active});
        return elements;
    }

    int GetCaptureVolumeRange(size_t element, long* min, long* max) override {
        std::lock_guard lock(m_owner.m_mutex);
        // An index past the end, as after SetElements with a shorter list, gets the same error as
        // an element without a capture volume.
        if (element >= m_owner.m_elements.size() || !m_owner.m_elements[element].captureVolume)
            return kErrNoDevice;
        *min = m_owner.m_elements[element].min;
        *max = m_owner.m_elements[element].max;
        return kOk;
    }

    int GetCaptureVolume(size_t element, long* value) override {
        std::lock_guard lock(m_owner.m_mutex);
        if (element >= m_owner.m_elements.size() || !m_owner.m_elements[element].captureVolume ||
            m_owner.m_elements[element].volumes.empty())
            return kErrNoDevice;
        *value = m_owner.m_elements[element].volumes.front();
        return kOk;
    }

    int GetCaptureSwitch(size_t element, bool* on) override {
        std::lock_guard lock(m_owner.m_mutex);
        if (element >= m_owner.m_elements.size() || !m_owner.m_elements[element].captureSwitch)
            return kErrNoDevice;
        *on = m_owner.m_elements[element].on;
        return kOk;
    }

    std::vector<int> PollDescriptors() override { return {m_event}; }

    int HandleEvents(std::vector<size_t>& changed) override {
        // The counter is read before the queue is taken. A Post that falls between the two leaves
        // the descriptor readable, which costs one empty round at most; the other order could
        // clear the signal of an index still queued.
        uint64_t count = 0;
        // Nothing to read is no error: the events were taken by an earlier call.
        (void)!read(m_event, &count, sizeof count);
        std::lock_guard lock(m_owner.m_mutex);
        changed.swap(m_pending);
        m_pending.clear();
        return kOk;
    }

    // With the owner's lock held.
    void Post(size_t element) {
        // An index is queued once however often it changes: two SetVolumes calls on element 0
        // raise the counter to 2 but queue a single 0, and one HandleEvents takes both.
        if (std::find(m_pending.begin(), m_pending.end(), element) == m_pending.end())
            m_pending.push_back(element);
        const uint64_t one = 1;
        (void)!write(m_event, &one, sizeof one);
    }

private:
    CMemoryMixer& m_owner;
    int m_event;
    std::vector<size_t> m_pending;
};

CMemoryMixer::CMemoryMixer() {
    Reset();
}

int CMemoryMixer::Open(std::unique_ptr<IMixer>& mixer) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_present)
            return kErrNoDevice;
    }
    // The lock is released by now because the port's constructor takes the same mutex, which is
    // not recursive.
    auto port = std::make_unique<CPort>(*this);
    if (!port->IsValid())
        return kErrNoDevice;
    mixer = std::move(port);
    return kOk;
}

void CMemoryMixer::SetPresent(bool present) {
    std::lock_guard lock(m_mutex);
    m_present = present;
}

// Reports nothing to open ports; an index they queued earlier now means a position in the new
// list.
void CMemoryMixer::SetElements(std::vector<Element> elements) {
    std::lock_guard lock(m_mutex);
    m_elements = std::move(elements);
}

CMemoryMixer::Element* CMemoryMixer::Find(const std::string& name) {
    for (Element& element : m_elements) {
        if (element.name == name)
            return &element;
    }
    return nullptr;
}

// Stops at the first element of that name, the same one Find returns; an unknown name posts
// nothing.
void CMemoryMixer::Changed(const std::string& name) {
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_elements[i].name != name)
            continue;
        for (CPort* port : m_ports)
            port->Post(i);
        return;
    }
}

void CMemoryMixer::SetVolumes(const std::string& name, std::vector<long> volumes) {
    std::lock_guard lock(m_mutex);
    if (Element* element = Find(name))
        element->volumes = std::move(volumes);
    Changed(name);
}

void CMemoryMixer::SetSwitch(const std::string& name, bool on) {
    std::lock_guard lock(m_mutex);
    if (Element* element = Find(name))
        element->on = on;
    Changed(name);
}

void CMemoryMixer::SetActive(const std::string& name, bool active) {
    std::lock_guard lock(m_mutex);
    if (Element* element = Find(name))
        element->active = active;
    Changed(name);
}

void CMemoryMixer::Touch(const std::string& name) {
    std::lock_guard lock(m_mutex);
    Changed(name);
}

int CMemoryMixer::OpenCount() {
    std::lock_guard lock(m_mutex);
    return int(m_ports.size());
}

void CMemoryMixer::Reset() {
    std::lock_guard lock(m_mutex);
    m_present = true;
    m_elements = {Element{"Mic"}};
}

} // namespace audiodev

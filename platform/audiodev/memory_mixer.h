#pragma once

#include "platform/audiodev/mixer.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace audiodev {

// The in-memory sound card's mixer, for tests: elements and values the test sets. Every change is
// reported to each open mixer through a descriptor that becomes readable, as a card's control does.
class CMemoryMixer {
public:
    struct Element {
        std::string name;
        bool captureVolume = true;
        bool captureSwitch = true;
        bool active = true;
        long min = 0;
        long max = 100;
        std::vector<long> volumes{80}; // per channel
        bool on = true;
    };

    CMemoryMixer();

    int Open(std::unique_ptr<IMixer>& mixer);

    // Test controls. Without a mixer, opening fails as on a machine without a sound card.
    void SetPresent(bool present);
    void SetElements(std::vector<Element> elements);
    // Each reports the element changed to every open mixer, whether its value differs or not.
    void SetVolumes(const std::string& name, std::vector<long> volumes);
    void SetSwitch(const std::string& name, bool on);
    void SetActive(const std::string& name, bool active);
    void Touch(const std::string& name);
    int OpenCount();
    // Present, with one microphone element "Mic" at 80 of 0 to 100, capturing.
    void Reset();

private:
    class CPort;
    friend class CPort;

    // Called with the lock held.
    Element* Find(const std::string& name);
    void Changed(const std::string& name);

    std::mutex m_mutex;
    bool m_present = true;
    std::vector<Element> m_elements;
    std::set<CPort*> m_ports;
};

} // namespace audiodev

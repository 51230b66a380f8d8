#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace audiodev {

// The capture side of one element of a sound card's simple mixer.
struct MixerElement {
    std::string name;
    bool hasCaptureVolume = false;
    bool hasCaptureSwitch = false;
    bool active = true; // an inactive element's values mean nothing at the moment
};

// The simple mixer of one sound card, used from one thread. Elements are named by their position
// in Elements(); values are read from the first channel.
class IMixer {
public:
    virtual ~IMixer() = default;
    virtual std::vector<MixerElement> Elements() = 0;
    virtual int GetCaptureVolumeRange(size_t element, long* min, long* max) = 0;
    virtual int GetCaptureVolume(size_t element, long* value) = 0;
    // on is true while the element captures (its switch is not muting it).
    virtual int GetCaptureSwitch(size_t element, bool* on) = 0;
    // Descriptors that become readable when a value of the card changes.
    virtual std::vector<int> PollDescriptors() = 0;
    // Takes the change events waiting behind the descriptors; changed receives the elements whose
    // values may have changed, each once. An error means the mixer is gone.
    virtual int HandleEvents(std::vector<size_t>& changed) = 0;
};

} // namespace audiodev

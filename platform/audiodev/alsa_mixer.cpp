/*
 * Presents the simple mixer of an ALSA control as a list of elements addressed by position.
 * Opening loads the elements once and hooks a callback to each; the positions given then stay
 * fixed for the life of the object. The owner polls the descriptors and calls HandleEvents when
 * they are ready, during which alsa-lib runs the callbacks that collect the changed positions. A
 * removed element leaves a null in its slot, which queries report as inactive or as kErrNoDevice.
 */
#include "platform/audiodev/alsa_mixer.h"

#include "platform/audiodev/audio_backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <string>

namespace audiodev {

namespace {

class CAlsaMixer : public IMixer {
public:
    ~CAlsaMixer() override {
        if (m_mixer != nullptr)
            snd_mixer_close(m_mixer);
    }

    // Meant to be called once per object. A failure after the mixer was opened needs no cleanup
    // here, because the destructor closes whatever m_mixer holds.
    int Open(const char* name) {
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            m_mixer = nullptr;
            return kErrNoDevice;
        }
        if (snd_mixer_attach(m_mixer, name) < 0 || snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
            snd_mixer_load(m_mixer) < 0)
            return kErrNoDevice;
        // Events are taken only when the descriptors say there are some; a read must never block.
        snd_hctl_t* hctl = nullptr;
        if (snd_mixer_get_hctl(m_mixer, name, &hctl) == 0)
            snd_hctl_nonblock(hctl, 1);
        // Positions are assigned in alsa-lib's order. Elements that appear later are not added to
        // the list.
        for (snd_mixer_elem_t* elem = snd_mixer_first_elem(m_mixer); elem != nullptr;
             elem = snd_mixer_elem_next(elem)) {
            snd_mixer_elem_set_callback(elem, &CAlsaMixer::ElementEvent);
            snd_mixer_elem_set_callback_private(elem, this);
            m_elements.push_back(elem);
        }
        return kOk;
    }

    std::vector<MixerElement> Elements() override {
        std::vector<MixerElement> elements;
        // Removed elements still produce an entry, so an index into the result is valid for the
        // other methods.
        for (snd_mixer_elem_t* elem : m_elements) {
            MixerElement element;
            if (elem != nullptr) {
                element.name = snd_mixer_selem_get_name(elem);
                element.hasCaptureVolume = snd_mixer_selem_has_capture_volume(elem) != 0;
                element.hasCaptureSwitch = snd_mixer_selem_has_capture_switch(elem) != 0;
                element.active = snd_mixer_selem_is_active(elem) != 0;
            } else {
                element.active = false;
            }
            elements.push_back(element);
        }
        return elements;
    }

    int GetCaptureVolumeRange(size_t element, long* min, long* max) override {
        snd_mixer_elem_t* elem = Element(element);
        if (elem == nullptr || snd_mixer_selem_get_capture_volume_range(elem, min, max) < 0)
            return kErrNoDevice;
        return kOk;
    }

    // The front left channel stands for the whole element, here and for the switch.
    int GetCaptureVolume(size_t element, long* value) override {
        snd_mixer_elem_t* elem = Element(element);
        if (elem == nullptr || snd_mixer_selem_get_capture_volume(elem, SND_MIXER_SCHN_FRONT_LEFT, value) < 0)
            return kErrNoDevice;
        return kOk;
    }

    int GetCaptureSwitch(size_t element, bool* on) override {
        snd_mixer_elem_t* elem = Element(element);
        int value = 0;
        if (elem == nullptr ||
            snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
            return kErrNoDevice;
        *on = value != 0;
        return kOk;
    }

    // Passes on the bare descriptors without their poll event masks. An empty result means there
    // is nothing to wait on.
    std::vector<int> PollDescriptors() override {
        const int count = snd_mixer_poll_descriptors_count(m_mixer);
        if (count <= 0)
            return {};
        std::vector<pollfd> descriptors(static_cast<size_t>(count));
        const int filled = snd_mixer_poll_descriptors(m_mixer, descriptors.data(), unsigned(count));
        std::vector<int> fds;
        for (int i = 0; i < filled; ++i)
            fds.push_back(descriptors[size_t(i)].fd);
        return fds;
    }

    // The callbacks run inside snd_mixer_handle_events on the calling thread and fill m_changed,
    // so it is cleared first. The positions gathered are handed over even when the call fails.
    int HandleEvents(std::vector<size_t>& changed) override {
        m_changed.clear();
        const int result = snd_mixer_handle_events(m_mixer);
        changed = m_changed;
        return result < 0 ? kErrIo : kOk;
    }

private:
    // Gives null both for a position past the end and for a removed element, so callers need one
    // check.
    snd_mixer_elem_t* Element(size_t element) const {
        return element < m_elements.size() ? m_elements[element] : nullptr;
    }

    // Static because alsa-lib takes a plain function pointer; the object comes back through the
    // private pointer set in Open.
    static int ElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
        auto* self = static_cast<CAlsaMixer*>(snd_mixer_elem_get_callback_private(elem));
        const auto it = std::find(self->m_elements.begin(), self->m_elements.end(), elem);
        if (it == self->m_elements.end())
            return 0;
        // The removal mask has all bits set, so it is compared as a whole; a bit test would also
        // match ordinary value changes.
        const size_t position = size_t(it - self->m_elements.begin());
        // A removed element keeps its position, so that the others keep theirs.
        if (mask == SND_CTL_EVENT_MASK_REMOVE)
            *it = nullptr;
        // Several events for one element in the same round are reported as one position.
        if (std::find(self->m_changed.begin(), self->m_changed.end(), position) == self->m_changed.end())
            self->m_changed.push_back(position);
        return 0;
    }

    snd_mixer_t* m_mixer = nullptr;
    std::vector<snd_mixer_elem_t*> m_elements;
    std::vector<size_t> m_changed;
};

} // namespace

// The caller's pointer is replaced only after a successful open.
int OpenAlsaMixer(const char* controlName, std::unique_ptr<IMixer>& mixer) {
    auto alsa = std::make_unique<CAlsaMixer>();
    const int result = alsa->Open(controlName);
    if (result != kOk)
        return result;
    mixer = std::move(alsa);
    return kOk;
}

} // namespace audiodev

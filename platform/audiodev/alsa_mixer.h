#pragma once

#include "platform/audiodev/mixer.h"

#include <memory>

namespace audiodev {

// Opens the simple mixer of an ALSA control device ("hw:0", or any control the configuration
// defines). kErrNoDevice when it cannot be opened.
int OpenAlsaMixer(const char* controlName, std::unique_ptr<IMixer>& mixer);

} // namespace audiodev

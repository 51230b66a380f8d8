// Feeds arbitrary bytes to the message decoder that both ends of the device protocol use.
#include "platform/corvia/messages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    corvia::CDecodedMessage m;
    if (corvia::DecodeMessage({data, size}, m)) {
        // Whatever decodes lies inside the input; reading it all lets the sanitizer check that.
        uint8_t sum = 0;
        for (uint8_t b : m.data)
            sum = static_cast<uint8_t>(sum + b);
        for (uint8_t b : m.data2)
            sum = static_cast<uint8_t>(sum + b);
        return corvia::IsDeviceToClient(m.type) && sum == 0xFF ? 0 : 0;
    }
    return 0;
}

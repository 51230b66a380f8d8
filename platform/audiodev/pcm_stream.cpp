/*
 * Prepares the port before its thread exists; Stop flags, wakes and joins that thread before
 * dropping the port's data, so Close frees a port no thread drives.
 */
#include "platform/audiodev/pcm_stream.h"

namespace audiodev {

CPcmStream::~CPcmStream() {
    Close();
}

int CPcmStream::StartThread() {
    const int result = m_port->Prepare();
    if (result != kOk) {
        return result;
    }
    m_stop = false;
    m_error = kOk;
    m_thread = std::thread([this] { Run(); });
    return kOk;
}

void CPcmStream::Stop() {
    if (!m_thread.joinable()) {
        return;
    }
    m_stop = true;
    m_port->Wake();
    m_thread.join();
    m_port->Drop();
}

void CPcmStream::Close() {
    Stop();
    m_port.reset();
}

} // namespace audiodev

/*
 * Runs one function at a time on a std::thread and passes its state back to the owner through an
 * atomic running flag and an atomic exit code.
 */
#include "app/thread.h"

#include <system_error>

CThread::~CThread() {
    if (m_running && m_stopHandler) {
        m_stopHandler();
    }
    Join();
}

bool CThread::Start(int /*priority*/, ThreadFunction function, void* userData) {
    if (m_running || function == nullptr) {
        return false;
    }
    Join(); // the previous run has ended; release it
    m_function = function;
    m_userData = userData;
    m_exitCode = 0;
    // Set before the thread exists: set afterwards, it could overwrite the false stored by a
    // function that has already returned.
    m_running = true;
    try {
        m_thread = std::thread([this] {
            m_exitCode = m_function(m_userData);
            m_running = false;
        });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

int CThread::Join() {
    if (m_thread.joinable()) {
        // Joining itself would fail, so the thread gives up its handle instead.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
    return m_exitCode;
}

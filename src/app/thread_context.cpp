/*
 * Keeps a thread-local pointer to the holder, not to the context, so a lookup goes through the
 * holder to the context it has at that moment.
 */
#include "app/thread_context.h"

namespace {

thread_local CThreadContextHolder* t_holder = nullptr;

} // namespace

CThreadContext* CThreadContext::GetCurrent() {
    return t_holder != nullptr ? t_holder->context : nullptr;
}

void CThreadContext::Install(CThreadContextHolder& holder) {
    if (holder.context == nullptr) {
        holder.context = new CThreadContext;
    }
    t_holder = &holder;
}

void CThreadContext::Uninstall(CThreadContextHolder& holder) {
    // When another holder is installed on this thread, it stays current.
    if (t_holder == &holder) {
        t_holder = nullptr;
    }
    delete holder.context;
    holder.context = nullptr;
}

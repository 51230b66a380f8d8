/*
 * Keeps the open stream sources under one repeating timer that runs only while the list has
 * members. Adding a source takes a counted reference and removing it gives that reference back.
 * Each timer tick asks every listed source whether it has been idle too long and passes a no-data
 * notice to the receivers of those that have.
 */
#include "media/streams/active_source_list.h"

#include "app/thread_context.h"
#include "media/streams/stream_source.h"

#include <algorithm>

CActiveSourceList::CActiveSourceList() {
    m_timer.callback = &CActiveSourceList::OnTimer;
    m_timer.user = this;
}

CActiveSourceList::~CActiveSourceList() {
    CTimerService::KillTimerIfAlive(m_timer);
    for (CMediaStreamSource* source : m_sources)
        source->Release();
}

CActiveSourceList* CActiveSourceList::GetCurrent() {
    CThreadContext* context = CThreadContext::GetCurrent();
    return context ? &context->GetActiveSourceList() : nullptr;
}

void CActiveSourceList::Add(CMediaStreamSource* source) {
    if (!source || Contains(source))
        return;
    source->AddRef();
    m_sources.push_back(source);
    // Only the step from empty to one source starts the timer, so later additions do not disturb a
    // tick already under way.
    if (m_sources.size() == 1) {
        if (CThreadContext* context = CThreadContext::GetCurrent())
            context->GetTimerService().SetTimer(m_timer, kTickMs);
    }
}

void CActiveSourceList::Remove(CMediaStreamSource* source) {
    auto it = std::find(m_sources.begin(), m_sources.end(), source);
    // An unlisted source holds no reference from here, so a repeated Remove must not release it
    // again.
    if (it == m_sources.end())
        return;
    m_sources.erase(it);
    if (m_sources.empty())
        CTimerService::KillTimerIfAlive(m_timer);
    source->Release();
}

bool CActiveSourceList::Contains(CMediaStreamSource* source) const {
    return std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end();
}

void CActiveSourceList::OnTimer(UINT, void* user) {
    static_cast<CActiveSourceList*>(user)->OnTick();
}

void CActiveSourceList::OnTick() {
    // Receivers may close sources while they are told; hold each one for the walk.
    std::vector<CMediaStreamSource*> sources = m_sources;
    for (CMediaStreamSource* source : sources)
        source->AddRef();
    // The walk uses the copy, so a source removed by an earlier receiver is still ticked this
    // once.
    for (CMediaStreamSource* source : sources) {
        if (source->OnIdleTick())
            source->NotifyReceivers(kSourceNoData);
    }
    for (CMediaStreamSource* source : sources)
        source->Release();
}

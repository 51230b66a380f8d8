/*
 * Carries a message from its sender to the subscribed receivers, synchronously and on the calling
 * thread. The message's class index picks a list from the thread's context, the list walks its
 * receivers by position, and each receiver's own subscription entry decides whether the sender
 * passes its filter. List and receiver point at each other, so subscribing, unsubscribing and both
 * destructors have to keep the two sides in step.
 */
#include "app/message_receiver.h"

#include "app/thread_context.h"

#include <algorithm>

CMessageReceiverList* GetMessageReceiverList(int messageClass) {
    CThreadContext* context = CThreadContext::GetCurrent();
    if (context == nullptr || messageClass < 0 || messageClass >= kMessageClassCount) {
        return nullptr;
    }
    return &context->GetReceiverList(messageClass);
}

CMessageReceiverList::~CMessageReceiverList() {
    for (CMessageReceiver* receiver : m_entries) {
        if (receiver != nullptr) {
            receiver->ForgetList(this);
        }
    }
}

// Deliveries can nest when a handler sends another message of the same class, hence a depth
// counter and not a flag. Slots are compacted only at depth 0, because an outer loop still holds a
// position in the vector.
void CMessageReceiverList::Deliver(const CMessage& message) {
    ++m_deliveryDepth;
    // By position and re-reading the size: receivers appended during the delivery get this message.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CMessageReceiver* receiver = m_entries[i];
        if (receiver != nullptr && receiver->Accepts(this, message.GetSender())) {
            receiver->OnMessage(message);
        }
    }
    if (--m_deliveryDepth == 0 && m_hasHoles) {
        Compact();
    }
}

size_t CMessageReceiverList::GetReceiverCount() const {
    return static_cast<size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](auto* r) { return r != nullptr; }));
}

// During a delivery the slot is only emptied. With A, B, C in the list and A removing itself at
// position 0, erasing would move B to 0 and the loop would go on at 1 with C, skipping B.
void CMessageReceiverList::Remove(CMessageReceiver* receiver) {
    if (m_deliveryDepth > 0) {
        for (CMessageReceiver*& entry : m_entries) {
            if (entry == receiver) {
                entry = nullptr;
                m_hasHoles = true;
            }
        }
        return;
    }
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), receiver), m_entries.end());
}

void CMessageReceiverList::Compact() {
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), nullptr), m_entries.end());
    m_hasHoles = false;
}

CMessageReceiver::~CMessageReceiver() {
    Unsubscribe(nullptr);
}

void CMessageReceiver::Subscribe(CMessageReceiverList* list, void* senderFilter) {
    if (list == nullptr) {
        return;
    }
    // One entry per list keeps a receiver from being called twice for a message; a repeated call
    // keeps its place in the order.
    for (auto& [subscribed, filter] : m_subscriptions) {
        if (subscribed == list) {
            filter = senderFilter;
            return;
        }
    }
    m_subscriptions.emplace_back(list, senderFilter);
    list->Append(this);
}

void CMessageReceiver::Unsubscribe(CMessageReceiverList* list) {
    if (list != nullptr) {
        list->Remove(this);
        ForgetList(list);
        return;
    }
    auto subscriptions = std::move(m_subscriptions);
    m_subscriptions.clear();
    for (auto& [subscribed, filter] : subscriptions) {
        subscribed->Remove(this);
    }
}

bool CMessageReceiver::Accepts(const CMessageReceiverList* list, const void* sender) const {
    for (const auto& [subscribed, filter] : m_subscriptions) {
        if (subscribed == list) {
            // A message without a sender passes every filter, so a receiver bound to one sender
            // still gets the general messages.
            return filter == nullptr || sender == nullptr || sender == filter;
        }
    }
    return true; // in the list but not in the map cannot happen; deliver as to an unfiltered receiver
}

void CMessageReceiver::ForgetList(CMessageReceiverList* list) {
    m_subscriptions.erase(std::remove_if(m_subscriptions.begin(), m_subscriptions.end(),
                                         [list](const auto& s) { return s.first == list; }),
                          m_subscriptions.end());
}

// The casts are unchecked: they rely on each class index belonging to exactly one message type.
void CMonitorMessageReceiver::OnMessage(const CMessage& message) {
    switch (message.GetMessageClass()) {
    case kSystemMessageClass:
        OnSystemMessage(static_cast<const CSystemMessage&>(message));
        break;
    case kWorktableMessageClass:
        OnWorktableMessage(static_cast<const CWorktableMessage&>(message));
        break;
    case kDisplayMessageClass:
        OnDisplayMessage(static_cast<const CDisplayMessage&>(message));
        break;
    case kDeviceMessageClass:
        OnDeviceMessage(static_cast<const CDeviceMessage&>(message));
        break;
    case kRegionMessageClass:
        OnRegionMessage(static_cast<const CRegionMessage&>(message));
        break;
    case kMediaPlayerMessageClass:
        OnMediaPlayerMessage(static_cast<const CMediaPlayerMessage&>(message));
        break;
    case kLiveViewLayoutMessageClass:
        OnLiveViewLayoutMessage(static_cast<const CLiveViewLayoutMessage&>(message));
        break;
    default:
        break;
    }
}

// Without a context on this thread, or while it is inactive, the message is dropped, not queued.
void SendBusMessage(const CMessage& message) {
    CThreadContext* context = CThreadContext::GetCurrent();
    if (context == nullptr || !context->IsActive()) {
        return;
    }
    if (CMessageReceiverList* list = message.GetReceiverList()) {
        DispatchBusMessage(*list, message);
    }
}

void DispatchBusMessage(CMessageReceiverList& list, const CMessage& message) {
    list.Deliver(message);
}

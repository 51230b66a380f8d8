#pragma once
// Receivers of the message bus and the per-class receiver lists they subscribe to. The bus runs on
// the UI thread only; nothing here is locked.

#include "app/message.h"

#include <cstddef>
#include <utility>
#include <vector>

class CMessageReceiver;

// Receivers of one message class in subscription order. Delivery walks it by position; a receiver
// removed meanwhile leaves an empty slot, so removing any receiver (itself or another) during a
// delivery is safe; the removed one is not called any more. Slots are compacted once the outermost
// delivery is over.
class CMessageReceiverList {
public:
    CMessageReceiverList() = default;
    CMessageReceiverList(const CMessageReceiverList&) = delete;
    CMessageReceiverList& operator=(const CMessageReceiverList&) = delete;
    // Receivers that outlive the list forget it.
    ~CMessageReceiverList();

    void Deliver(const CMessage& message);
    size_t GetReceiverCount() const;

private:
    friend class CMessageReceiver;
    void Append(CMessageReceiver* receiver) { m_entries.push_back(receiver); }
    void Remove(CMessageReceiver* receiver);
    void Compact();

    std::vector<CMessageReceiver*> m_entries;
    int m_deliveryDepth = 0;
    bool m_hasHoles = false;
};

class CMessageReceiver {
public:
    CMessageReceiver() = default;
    CMessageReceiver(const CMessageReceiver&) = delete;
    CMessageReceiver& operator=(const CMessageReceiver&) = delete;
    // Unsubscribes from every list.
    virtual ~CMessageReceiver();

    // Subscribes to a list for messages of one sender (and those without a sender), or of all senders
    // when senderFilter is null. A second call only replaces the filter.
    void Subscribe(CMessageReceiverList* list, void* senderFilter = nullptr);
    // Unsubscribes from one list, or from every list when list is null.
    void Unsubscribe(CMessageReceiverList* list = nullptr);

    virtual void OnMessage(const CMessage& message) = 0;

private:
    friend class CMessageReceiverList;
    // True when the receiver takes messages of that sender through that list.
    bool Accepts(const CMessageReceiverList* list, const void* sender) const;
    void ForgetList(CMessageReceiverList* list);

    std::vector<std::pair<CMessageReceiverList*, void*>> m_subscriptions;
};

// Splits the messages into one handler per class; every handler does nothing unless overridden.
class CMonitorMessageReceiver : public CMessageReceiver {
public:
    void OnMessage(const CMessage& message) override;
    virtual void OnSystemMessage(const CSystemMessage&) {}
    virtual void OnWorktableMessage(const CWorktableMessage&) {}
    virtual void OnDisplayMessage(const CDisplayMessage&) {}
    virtual void OnDeviceMessage(const CDeviceMessage&) {}
    virtual void OnRegionMessage(const CRegionMessage&) {}
    virtual void OnMediaPlayerMessage(const CMediaPlayerMessage&) {}
    virtual void OnLiveViewLayoutMessage(const CLiveViewLayoutMessage&) {}
};

// UI thread: delivers the message to its class's receivers while the service context is active.
void SendBusMessage(const CMessage& message);
// Delivers to the receivers of one list whatever the context's state.
void DispatchBusMessage(CMessageReceiverList& list, const CMessage& message);

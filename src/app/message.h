#pragma once
// Messages of the UI thread's message bus. A sender builds one on its stack and sends it; every
// receiver subscribed to its class (for that sender or for all senders) is called before the send
// returns. Pointers inside a message are borrowed for the duration of the send.

class CMessageReceiverList;
class CMultiDisplayDlg;
class CChannel;
class CDevice;
class CRegion;
class CMediaPlayer;
struct AlarmEventEntry;

// Class indexes: the position of each class's receiver list in the service context.
enum MessageClass : int {
    kSystemMessageClass = 0,
    kWorktableMessageClass = 1,
    kDisplayMessageClass = 2,
    kDeviceMessageClass = 3,
    kRegionMessageClass = 4,
    kMediaPlayerMessageClass = 5,
    kLiveViewLayoutMessageClass = 6,
};
constexpr int kMessageClassCount = 7;

// The calling thread's receiver list of a class, or null where there is no service context.
CMessageReceiverList* GetMessageReceiverList(int messageClass);

class CMessage {
public:
    explicit CMessage(void* sender) : m_sender(sender) {}
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;
    virtual ~CMessage() = default;

    virtual int GetMessageClass() const = 0;
    CMessageReceiverList* GetReceiverList() const { return GetMessageReceiverList(GetMessageClass()); }
    void* GetSender() const { return m_sender; }

    void* m_sender;
};

// Generic to a class index: the list of a message class for subscriptions.
template <int Class> class CMessageOfClass : public CMessage {
public:
    static constexpr int kClass = Class;
    using CMessage::CMessage;
    int GetMessageClass() const override { return Class; }
    static CMessageReceiverList* GetList() { return GetMessageReceiverList(Class); }
};

// Kinds: 0 the main window is up, 1 the side-pane dock setting was toggled, 3 a record drive with
// enough free space is in use, 4 no record drive with enough free space. Sender always null.
class CSystemMessage : public CMessageOfClass<kSystemMessageClass> {
public:
    enum Kind { kMainWindowUp = 0, kDockToggled = 1, kRecordDriveOk = 3, kNoRecordDrive = 4 };
    explicit CSystemMessage(int kind) : CMessageOfClass(nullptr), m_kind(kind) {}
    int m_kind;
};

// One worktable switch (ids 1007 live view, 1008 playback, 1013 setup; old id 0 when there was
// none). Receivers ignore a message whose flag is not 0.
class CWorktableMessage : public CMessageOfClass<kWorktableMessageClass> {
public:
    CWorktableMessage(void* sender, int oldWorktable, int newWorktable, int flag = 0)
        : CMessageOfClass(sender), m_oldWorktable(oldWorktable), m_newWorktable(newWorktable), m_flag(flag) {}
    int m_oldWorktable;
    int m_newWorktable;
    int m_flag;
};

// From a video grid (the sender): 0 initialised, 1 layouts set, 2 current layout changed, 3 windows
// value1 and value2 swapped, 4 focus moved to value1 from value2, 5 window value1 created its
// player, 6 synchronous play started, 7 stopped.
class CDisplayMessage : public CMessageOfClass<kDisplayMessageClass> {
public:
    CDisplayMessage(CMultiDisplayDlg* grid, int kind, int value1 = 0, int value2 = 0)
        : CMessageOfClass(grid), m_grid(grid), m_kind(kind), m_value1(value1), m_value2(value2) {}
    CMultiDisplayDlg* m_grid;
    int m_kind;
    int m_value1;
    int m_value2;
};

// 0 device added (sender: the device manager), 1 device settings changed, 2 channel settings
// changed, 3 device state changed, 4 channel state bits changed, 5 device about to be deleted,
// 6 alarm or event recorded.
class CDeviceMessage : public CMessageOfClass<kDeviceMessageClass> {
public:
    enum Kind {
        kDeviceAdded = 0,
        kDeviceChanged = 1,
        kChannelChanged = 2,
        kDeviceStateChanged = 3,
        kChannelStateChanged = 4,
        kDeviceDeleting = 5,
        kAlarm = 6,
    };
    // State mask bits.
    static constexpr unsigned kOnlineBit = 2;
    static constexpr unsigned kStatusBit = 4;
    static constexpr unsigned kDeviceStatusChanged = 0x20000000;

    CDeviceMessage(void* sender, int kind, CChannel* channel, CDevice* device, unsigned changeMask = 0,
                   unsigned stateMask = 0, const AlarmEventEntry* alarm = nullptr)
        : CMessageOfClass(sender), m_kind(kind), m_channel(channel), m_device(device),
          m_changeMask(changeMask), m_stateMask(stateMask), m_alarm(alarm) {}
    int m_kind;
    CChannel* m_channel;
    CDevice* m_device;
    unsigned m_changeMask;
    unsigned m_stateMask;
    const AlarmEventEntry* m_alarm;
};

// 0 region added (region2 = its parent), 1 region settings changed, 2 channel added to a region,
// 3 channel removed from a region, 4 region deleted, 5/6 sub-region moved down/up, 7/8 channel moved
// down/up in its region. Sender null.
class CRegionMessage : public CMessageOfClass<kRegionMessageClass> {
public:
    enum Kind {
        kRegionAdded = 0,
        kRegionChanged = 1,
        kChannelAdded = 2,
        kChannelRemoved = 3,
        kRegionDeleted = 4,
        kRegionMovedDown = 5,
        kRegionMovedUp = 6,
        kChannelMovedDown = 7,
        kChannelMovedUp = 8,
    };
    CRegionMessage(int kind, CRegion* region, CRegion* region2 = nullptr, CChannel* channel = nullptr,
                   unsigned changeMask = 0)
        : CMessageOfClass(nullptr), m_kind(kind), m_region(region), m_region2(region2), m_channel(channel),
          m_changeMask(changeMask) {}
    int m_kind;
    CRegion* m_region;
    CRegion* m_region2;
    CChannel* m_channel;
    unsigned m_changeMask;
};

// A notification of a player (the sender); codes as the player's notification interface numbers them.
class CMediaPlayerMessage : public CMessageOfClass<kMediaPlayerMessageClass> {
public:
    CMediaPlayerMessage(CMediaPlayer* player, int code)
        : CMessageOfClass(player), m_player(player), m_code(code) {}
    CMediaPlayer* m_player;
    int m_code;
};

// From a live-view layout list (the sender): 0 a saved layout was applied (value: the entry),
// 1 layout tour started, 2 stopped.
class CLiveViewLayoutMessage : public CMessageOfClass<kLiveViewLayoutMessageClass> {
public:
    enum Kind { kApplied = 0, kTourStarted = 1, kTourStopped = 2 };
    CLiveViewLayoutMessage(void* sender, int kind, int value = 0)
        : CMessageOfClass(sender), m_kind(kind), m_value(value) {}
    int m_kind;
    int m_value; // the applied layout's index
};

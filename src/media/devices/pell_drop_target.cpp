/*
 * Turns Qt drag events on a window into calls on the CPellDropTarget registered for it. The event
 * filter translates buttons, modifiers and effects, then a dispatcher reads the drag record,
 * applies the accept rule and calls a virtual handler; whatever the handler returns becomes the
 * answer to Qt. Two static maps are shared by all targets: one from widget to target for routing
 * events, one from id to live target for resolving a record's source. A target enters the id map
 * at construction, but gets no events until RegisterDropTarget succeeds.
 */
#include "media/devices/pell_drop_target.h"

#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/devices/device_manager.h"

#include <QDropEvent>
#include <QWidget>

#include <unordered_map>

namespace {

// A function-local static, so it is built inside the first target's constructor and therefore
// outlives a target that is itself a static object.
std::unordered_map<int, CPellDropTarget*>& LiveTargets() {
    static std::unordered_map<int, CPellDropTarget*> targets;
    return targets;
}

int g_lastTargetId = 0;

// Builds the Win32 key-state mask that the handlers expect. Left button with Ctrl held gives
// MK_LBUTTON | MK_CONTROL, 1 | 8 = 9.
DWORD KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    DWORD state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        state |= MK_CONTROL;
    return state;
}

// Qt takes a single action while an effect may carry several bits, so the tests rank them: move,
// copy, link. Copy and move together (1 | 2 = 3) become MoveAction; no known bit becomes
// IgnoreAction.
Qt::DropAction ToDropAction(DROPEFFECT effect) {
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Answers a drag event with the effect the target chose.
void Answer(QDropEvent* event, DROPEFFECT effect) {
    const Qt::DropAction action = ToDropAction(effect);
    // An action the drag source did not offer is refused instead of being swapped for another one.
    if (action != Qt::IgnoreAction && (event->possibleActions() & action)) {
        event->setDropAction(action);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace

bool LookupDragDropObjects(const DragDropRecord& record, DragDropObjects& objects) {
    // Cleared first, so a reused struct keeps no pointers from an earlier lookup.
    objects = DragDropObjects{};
    CDeviceManager& manager = CDeviceManager::GetInstance();
    if (record.sourceId != 0)
        objects.source = CPellDropTarget::FromId(record.sourceId);
    // Here the kind must be exactly one of the constants, although Accepts tests it as a bit. A
    // record with two kind bits set can pass the mask and still fail in the default case.
    switch (record.kind) {
    case kDragKindVideoWindow:
        return objects.source != nullptr;
    case kDragKindChannel:
        objects.device = manager.GetDevice(record.device);
        objects.channel = manager.GetChannel(record.device, record.channel);
        // The number is compared as well, so a channel that does not carry the requested number
        // counts as gone.
        return objects.channel != nullptr && objects.channel->GetChannelNo() == record.channel;
    case kDragKindDevice:
        objects.device = manager.GetDevice(record.device);
        return objects.device != nullptr;
    case kDragKindRegion:
        objects.region = manager.GetRegion(record.region);
        return objects.region != nullptr;
    default:
        return false;
    }
}

std::map<const QWidget*, CPellDropTarget*>& COleDropTargetEx::Targets() {
    static std::map<const QWidget*, CPellDropTarget*> targets;
    return targets;
}

COleDropTargetEx::~COleDropTargetEx() {
    Revoke();
}

bool COleDropTargetEx::Register(QWidget* window, CPellDropTarget* target) {
    // One object watches one window: a second Register fails until Revoke runs or the window is
    // destroyed.
    if (window == nullptr || target == nullptr || m_window != nullptr)
        return false;
    m_window = window;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    Targets()[window] = target;
    // A window destroyed before its target takes its entry with it.
    connect(window, &QObject::destroyed, this, [this] {
        // QObject emits destroyed when the widget part is already gone, so the pointer serves only
        // as a map key and no widget method may be called on it.
        Targets().erase(m_window);
        m_window = nullptr;
    });
    return true;
}

// May be called repeatedly; without a window it does nothing.
void COleDropTargetEx::Revoke() {
    if (m_window == nullptr)
        return;
    m_window->removeEventFilter(this);
    m_window->setAcceptDrops(false);
    // Drops the destroyed handler too. Left connected, the old window's end would erase whichever
    // window m_window names by then.
    disconnect(m_window, nullptr, this, nullptr);
    Targets().erase(m_window);
    m_window = nullptr;
}

CPellDropTarget* COleDropTargetEx::FindTarget(const QWidget* window) {
    const auto it = Targets().find(window);
    return it != Targets().end() ? it->second : nullptr;
}

// Returning true keeps the event from the window's own handlers; false lets it through.
bool COleDropTargetEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window)
        return false;
    CPellDropTarget* target = FindTarget(m_window);
    if (target == nullptr)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const CPoint point(drag->position().toPoint());
        const DWORD keyState = KeyState(drag->buttons(), drag->modifiers());
        const DROPEFFECT effect =
            event->type() == QEvent::DragEnter
                ? target->DispatchDragEnter(drag->mimeData(), drag->source(), keyState, &point)
                : target->DispatchDragOver(drag->mimeData(), drag->source(), keyState, &point);
        Answer(drag, effect);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const CPoint point(drop->position().toPoint());
        if (target->DispatchDrop(drop->mimeData(), drop->source(), ToDropEffect(drop->dropAction()), &point))
            Answer(drop, ToDropEffect(drop->dropAction()));
        else
            drop->ignore();
        return true;
    }
    case QEvent::DragLeave:
        // Sent without looking at the record, so OnDragLeave also arrives for drags whose enter
        // was refused.
        target->OnDragLeave();
        return true;
    default:
        return false;
    }
}

CPellDropTarget::CPellDropTarget() : m_ownId(++g_lastTargetId) {
    LiveTargets()[m_ownId] = this;
}

CPellDropTarget::~CPellDropTarget() {
    // Revoked while the whole target still exists, so no event can reach a half-destroyed one. The
    // member's own destructor then finds nothing left to do.
    m_dropTarget.Revoke();
    LiveTargets().erase(m_ownId);
}

bool CPellDropTarget::RegisterDropTarget(QWidget* window, int acceptMask) {
    if (!m_dropTarget.Register(window, this))
        return false;
    // Set only after success: a failed second registration keeps the earlier mask. Until the first
    // success the mask is 0 and Accepts refuses every record.
    m_acceptMask = acceptMask;
    return true;
}

CPellDropTarget* CPellDropTarget::FromId(int id) {
    const auto it = LiveTargets().find(id);
    return it != LiveTargets().end() ? it->second : nullptr;
}

bool CPellDropTarget::Accepts(const DragDropRecord& record, bool forDrop) const {
    // With mask 6 (kinds 2 and 4), a record of kind 4 passes as 4 & 6 = 4, while kind 8 gives 0
    // and is refused.
    return record.sourceId != m_ownId && (record.kind & m_acceptMask) != 0 &&
           (!forDrop || record.noDrop == 0);
}

// The result is null or points at the caller's record, so it is valid only as long as that
// variable.
const DragDropRecord* CPellDropTarget::AcceptedRecord(const QMimeData* data, const QObject* dragSource,
                                                      bool forDrop, DragDropRecord& record) const {
    const std::optional<DragDropRecord> read = ReadDragDropRecord(data, dragSource);
    if (!read || !Accepts(*read, forDrop))
        return nullptr;
    record = *read;
    return &record;
}

DROPEFFECT CPellDropTarget::DispatchDragEnter(const QMimeData* data, const QObject* dragSource,
                                              DWORD keyState, const CPoint* point) {
    DragDropRecord record;
    const DragDropRecord* accepted = AcceptedRecord(data, dragSource, false, record);
    return accepted != nullptr ? OnDragEnter(accepted, keyState, point) : DROPEFFECT_NONE;
}

DROPEFFECT CPellDropTarget::DispatchDragOver(const QMimeData* data, const QObject* dragSource, DWORD keyState,
                                             const CPoint* point) {
    DragDropRecord record;
    const DragDropRecord* accepted = AcceptedRecord(data, dragSource, false, record);
    return accepted != nullptr ? OnDragOver(accepted, keyState, point) : DROPEFFECT_NONE;
}

BOOL CPellDropTarget::DispatchDrop(const QMimeData* data, const QObject* dragSource, DROPEFFECT effect,
                                   const CPoint* point) {
    DragDropRecord record;
    const DragDropRecord* accepted = AcceptedRecord(data, dragSource, true, record);
    // The dragged object may have gone while the drag ran.
    DragDropObjects objects;
    if (accepted == nullptr || !LookupDragDropObjects(*accepted, objects))
        return FALSE;
    return OnDrop(accepted, effect, point);
}

DROPEFFECT CPellDropTarget::OnDragEnter(const DragDropRecord*, DWORD, const CPoint*) {
    return DROPEFFECT_MOVE;
}

DROPEFFECT CPellDropTarget::OnDragOver(const DragDropRecord*, DWORD, const CPoint*) {
    return DROPEFFECT_MOVE;
}

// Refuses by default, so a derived class must override this to take drops, even though the default
// enter and over handlers already answer with move.
BOOL CPellDropTarget::OnDrop(const DragDropRecord*, DROPEFFECT, const CPoint*) {
    return FALSE;
}

void CPellDropTarget::OnDragLeave() {}

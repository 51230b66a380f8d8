#pragma once
// Drop targets. A window that takes drops embeds a CPellDropTarget; the shared COleDropTargetEx
// watches the window's drag events and hands them to it. A target takes only the kinds in its
// accept mask, never a drag it started itself, and only records of drags of this process; at the
// drop the objects the record names must still exist.

#include "media/devices/drag_drop_record.h"
#include "platform/win/rect.h"

#include <QObject>

#include <map>

class CChannel;
class CDevice;
class CRegion;
class CPellDropTarget;
class QMimeData;
class QWidget;

// The objects a record names, looked up by their ids.
struct DragDropObjects {
    CPellDropTarget* source = nullptr; // kind 1 (and any record with a source id)
    CChannel* channel = nullptr;       // kind 2
    CDevice* device = nullptr;         // kind 2 (the channel's device) and 4
    CRegion* region = nullptr;         // kind 8
};

// False when an object the record's kind names is gone (or was never there).
bool LookupDragDropObjects(const DragDropRecord& record, DragDropObjects& objects);

// Watches the drag events of registered windows. One per drop target, as its owner's member.
class COleDropTargetEx : public QObject {
public:
    COleDropTargetEx() = default;
    ~COleDropTargetEx() override;

    // Makes the window take drops and sends its drag events to the target.
    bool Register(QWidget* window, CPellDropTarget* target);
    void Revoke();

    // The target registered for the window, or null.
    static CPellDropTarget* FindTarget(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window = nullptr;
    static std::map<const QWidget*, CPellDropTarget*>& Targets();
};

class CPellDropTarget {
public:
    CPellDropTarget();
    virtual ~CPellDropTarget();
    CPellDropTarget(const CPellDropTarget&) = delete;
    CPellDropTarget& operator=(const CPellDropTarget&) = delete;

    // Registers the window and sets the accept mask.
    bool RegisterDropTarget(QWidget* window, int acceptMask);

    // The id records of drags started here carry as their source id; never 0, never reused.
    int GetOwnId() const { return m_ownId; }
    int GetAcceptMask() const { return m_acceptMask; }
    // The live target with the id, or null.
    static CPellDropTarget* FromId(int id);

    // The accept rule on a record: not our own drag, a kind we take, and for a drop no no-drop flag.
    bool Accepts(const DragDropRecord& record, bool forDrop) const;

    // The dispatchers the drop target calls; also callable directly. dragSource is the drag's source
    // object (null when the drag comes from another program).
    DROPEFFECT DispatchDragEnter(const QMimeData* data, const QObject* dragSource, DWORD keyState,
                                 const CPoint* point);
    DROPEFFECT DispatchDragOver(const QMimeData* data, const QObject* dragSource, DWORD keyState,
                                const CPoint* point);
    BOOL DispatchDrop(const QMimeData* data, const QObject* dragSource, DROPEFFECT effect,
                      const CPoint* point);

    virtual DROPEFFECT OnDragEnter(const DragDropRecord* record, DWORD keyState, const CPoint* point);
    virtual DROPEFFECT OnDragOver(const DragDropRecord* record, DWORD keyState, const CPoint* point);
    virtual BOOL OnDrop(const DragDropRecord* record, DROPEFFECT effect, const CPoint* point);
    virtual void OnDragLeave();

protected:
    COleDropTargetEx m_dropTarget;

private:
    const DragDropRecord* AcceptedRecord(const QMimeData* data, const QObject* dragSource, bool forDrop,
                                         DragDropRecord& record) const;

    int m_ownId;
    int m_acceptMask = 0;
};

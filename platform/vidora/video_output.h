#pragma once
// The UI side of a player: paints the newest picture into the output widget and hands its painter
// to the draw and paint callbacks. The decode thread publishes pictures through COutputLink; only
// the UI thread touches the widget.

#include "platform/vidora/vidora.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace vidora {

class CVideoOutput;

// A display refresh at 60 Hz: a pane needs no more than one new picture in this time.
constexpr uint32_t kRefreshMs = 16;

// RGB32 pictures of a pane's size that its decode thread converts into, each reused once neither the
// link nor a paint holds it any more: no fresh multi-megabyte image, and none of its page faults, per
// picture. Used under the link's mutex, which also orders the paint's release of a picture before
// its reuse. The converting thread holds its picture through its own pointer, so that a pool
// cleared meanwhile (a detach) does not take it away.
class CPicturePool {
public:
    // A picture of this size that nothing else holds, allocated only when none is free.
    std::shared_ptr<QImage> Take(QSize size);
    unsigned Allocations() const { return m_allocations; }
    // Lets go of every picture (those shown or being converted stay with whoever holds them).
    void Clear() { m_pictures.clear(); }

private:
    // The one shown, the one a paint may still hold, the one being converted, and one spare.
    static constexpr size_t kPictures = 4;
    std::vector<std::shared_ptr<QImage>> m_pictures;
    unsigned m_allocations = 0;
};

struct COutputLink {
    COutputLink() = default;
    ~COutputLink();
    COutputLink(const COutputLink&) = delete;
    COutputLink& operator=(const COutputLink&) = delete;

    int handle = 0;
    std::mutex mutex;
    CVideoOutput* output = nullptr; // null while detached
    QSize target;                   // the widget's size, for the decode thread's scaling
    // False while the widget cannot be seen (hidden itself or by an ancestor, its window minimised):
    // its pictures then wait unconverted as the pending one.
    bool shown = true;
    // Set by the player: wakes its decode thread to convert the pending picture (the widget was
    // shown again).
    std::function<void()> wakeDecoder;
    CPicturePool pool;
    unsigned converted = 0; // pictures taken from the pool to be converted
    QImage newest;
    bool newestPainted = true;
    bool updatePosted = false;
    // Qt's event queue hands a repaint request from the decode thread to the UI thread under locks
    // the thread sanitizer cannot see; each post releases this count and each delivery acquires it,
    // stating the same hand-off where it sees it.
    std::atomic<unsigned> updateRequests{0};
    // A decoded picture that came while the newest one was still unpainted and less than a display
    // refresh after it, kept unconverted: pictures no paint takes are not scaled.
    AVFrame* pending = nullptr;
    uint32_t convertedAt = 0; // when the newest was handed to the scaler
    unsigned painted = 0;
    unsigned dropped = 0;
    VidoraDrawCallback draw = nullptr;
    void* drawUser = nullptr;
    VidoraDrawCallback paint = nullptr;
    void* paintUser = nullptr;

    // Decode thread: replaces the newest picture and asks the UI thread to repaint.
    void Publish(QImage picture);
    // Decode thread, at clock time now: the size to scale a decoded picture to, or an empty size
    // when no widget is attached or it waits as the pending picture (then *waiting is true).
    QSize Offer(AVFrame* picture, uint32_t now, bool* waiting);
    // Decode thread, at clock time now: once the newest picture has been painted, moves the pending
    // one into frame and gives the size to scale it to; an empty size otherwise. *waiting says
    // whether a picture still waits.
    QSize TakePending(AVFrame* frame, uint32_t now, bool* waiting);
    // Forgets the pending picture (detach).
    void DropPending();
    // Decode thread, after Offer or TakePending gave a size: the picture to convert into.
    std::shared_ptr<QImage> TakePicture(QSize size);
    // UI thread: whether the widget can be seen; shown again, a waiting picture is converted.
    void SetShown(bool visible);
    // The size to scale to, empty while no widget is attached.
    QSize Target();
};

class CVideoOutput final : public QObject {
public:
    CVideoOutput(QWidget* widget, std::shared_ptr<COutputLink> link);
    ~CVideoOutput() override;

    // UI thread.
    void RequestUpdate();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Follows whether the widget can be seen; watches its window for minimising.
    void UpdateShown();
    bool Paint();

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    bool m_wasOpaque = false;
    std::shared_ptr<COutputLink> m_link;
};

// True on the thread of the application object (false without one).
bool OnUiThread();

// The handle whose callback runs on this thread, 0 outside callbacks: a player cannot close
// itself from inside one.
int& CallbackHandle();

} // namespace vidora

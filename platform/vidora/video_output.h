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

#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
struct AVFrame;
}

namespace vidora {

class CVideoOutput;

// A display refresh at 60 Hz: a pane needs no more than one new picture in this time.
constexpr uint32_t kRefreshMs = 16;

struct COutputLink {
    COutputLink() = default;
    ~COutputLink();
    COutputLink(const COutputLink&) = delete;
    COutputLink& operator=(const COutputLink&) = delete;

    int handle = 0;
    std::mutex mutex;
    CVideoOutput* output = nullptr; // null while detached
    QSize target;                   // the widget's size, for the decode thread's scaling
    QImage newest;
    bool newestPainted = true;
    bool updatePosted = false;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    std::shared_ptr<COutputLink> m_link;
};

// True on the thread of the application object (false without one).
bool OnUiThread();

// The handle whose callback runs on this thread, 0 outside callbacks: a player cannot close
// itself from inside one.
int& CallbackHandle();

} // namespace vidora

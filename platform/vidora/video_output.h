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

#include <memory>
#include <mutex>

namespace vidora {

class CVideoOutput;

struct COutputLink {
    int handle = 0;
    std::mutex mutex;
    CVideoOutput* output = nullptr; // null while detached
    QSize target;                   // the widget's size, for the decode thread's scaling
    QImage newest;
    bool newestPainted = true;
    bool updatePosted = false;
    unsigned painted = 0;
    unsigned dropped = 0;
    VidoraDrawCallback draw = nullptr;
    void* drawUser = nullptr;
    VidoraDrawCallback paint = nullptr;
    void* paintUser = nullptr;

    // Decode thread: replaces the newest picture and asks the UI thread to repaint.
    void Publish(QImage picture);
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

#include "platform/vidora/video_output.h"

#include "platform/vidora/presentation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QThread>

extern "C" {
#include <libavutil/frame.h>
}

namespace vidora {

bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

int& CallbackHandle() {
    thread_local int handle = 0;
    return handle;
}

void COutputLink::Publish(QImage picture) {
    std::lock_guard lock(mutex);
    if (output == nullptr) {
        return;
    }
    if (!newest.isNull() && !newestPainted) {
        ++dropped;
    }
    newest = std::move(picture);
    newestPainted = false;
    if (!updatePosted) {
        updatePosted = true;
        // Queued to the output object: discarded with it when it goes before delivery.
        CVideoOutput* target = output;
        QMetaObject::invokeMethod(
            target, [target] { target->RequestUpdate(); }, Qt::QueuedConnection);
    }
}

COutputLink::~COutputLink() {
    av_frame_free(&pending);
}

QSize COutputLink::Offer(AVFrame* picture, uint32_t now, bool* waiting) {
    std::lock_guard lock(mutex);
    *waiting = false;
    if (output == nullptr || target.isEmpty()) {
        return {};
    }
    if (pending != nullptr && pending->buf[0] != nullptr) {
        ++dropped;
        av_frame_unref(pending);
    }
    // One picture a refresh stays ready for a paint that comes late (a busy UI thread), so the
    // pane never waits for its decode thread to scale one after it painted.
    if (!newest.isNull() && !newestPainted && ClockDiff(now, convertedAt) < int32_t(kRefreshMs)) {
        if (pending == nullptr) {
            pending = av_frame_alloc();
        }
        if (pending != nullptr && av_frame_ref(pending, picture) == 0) {
            *waiting = true;
            return {};
        }
        ++dropped; // cannot be kept: this picture is skipped
        return {};
    }
    convertedAt = now;
    return target;
}

QSize COutputLink::TakePending(AVFrame* frame, uint32_t now, bool* waiting) {
    std::lock_guard lock(mutex);
    *waiting = false;
    if (pending == nullptr || pending->buf[0] == nullptr || output == nullptr) {
        return {};
    }
    if (!newest.isNull() && !newestPainted) {
        *waiting = true;
        return {};
    }
    av_frame_unref(frame);
    av_frame_move_ref(frame, pending);
    convertedAt = now;
    return target;
}

void COutputLink::DropPending() {
    std::lock_guard lock(mutex);
    if (pending != nullptr) {
        av_frame_unref(pending);
    }
}

QSize COutputLink::Target() {
    std::lock_guard lock(mutex);
    return output != nullptr ? target : QSize();
}

CVideoOutput::CVideoOutput(QWidget* widget, std::shared_ptr<COutputLink> link)
    : m_widget(widget), m_link(std::move(link)) {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->target = widget->size();
    }
    widget->installEventFilter(this);
    // A widget that goes before the player detaches takes no more scaled pictures.
    connect(widget, &QObject::destroyed, this, [link = m_link] {
        std::lock_guard lock(link->mutex);
        link->target = QSize();
    });
    widget->update();
}

CVideoOutput::~CVideoOutput() {
    if (m_widget != nullptr) {
        m_widget->removeEventFilter(this);
        m_widget->update();
    }
}

void CVideoOutput::RequestUpdate() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->updatePosted = false;
    }
    if (m_widget != nullptr) {
        m_widget->update();
    }
}

bool CVideoOutput::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget) {
        return false;
    }
    if (event->type() == QEvent::Resize) {
        std::lock_guard lock(m_link->mutex);
        m_link->target = m_widget->size();
        return false;
    }
    if (event->type() != QEvent::Paint) {
        return false;
    }
    QImage picture;
    bool fresh = false;
    VidoraDrawCallback callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard lock(m_link->mutex);
        picture = m_link->newest;
        fresh = !m_link->newestPainted;
        if (fresh) {
            m_link->newestPainted = true;
            ++m_link->painted;
        }
        callback = fresh ? m_link->draw : m_link->paint;
        user = fresh ? m_link->drawUser : m_link->paintUser;
    }
    if (picture.isNull()) {
        return false; // nothing decoded yet: the widget paints its own background
    }
    QPainter painter(m_widget);
    painter.drawImage(m_widget->rect(), picture);
    if (callback != nullptr) {
        int& inCallback = CallbackHandle();
        const int outer = inCallback;
        inCallback = m_link->handle;
        callback(m_link->handle, &painter, user);
        inCallback = outer;
    }
    return true;
}

} // namespace vidora

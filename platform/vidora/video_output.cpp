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

namespace {

// The repaint request a decode thread posts to its output.
QEvent::Type UpdateRequestType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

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
        // Posted to the output object: discarded with it when it goes before delivery. The event is
        // made before the release, so the UI thread's acquire covers it (a queued call's event would
        // be made inside Qt, after it).
        auto* request = new QEvent(UpdateRequestType());
        updateRequests.fetch_add(1, std::memory_order_release);
        QCoreApplication::postEvent(output, request);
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
    // pane never waits for its decode thread to scale one after it painted. A pane that cannot be
    // seen keeps only its newest picture, unconverted, for when it is shown again.
    const bool early = !newest.isNull() && !newestPainted && ClockDiff(now, convertedAt) < int32_t(kRefreshMs);
    if (!shown || early) {
        if (pending == nullptr) {
            pending = av_frame_alloc();
        }
        if (pending != nullptr && av_frame_ref(pending, picture) == 0) {
            *waiting = shown;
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
    if (pending == nullptr || pending->buf[0] == nullptr || output == nullptr || !shown) {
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

std::shared_ptr<QImage> COutputLink::TakePicture(QSize size) {
    std::lock_guard lock(mutex);
    ++converted;
    return pool.Take(size);
}

void COutputLink::SetShown(bool visible) {
    std::lock_guard lock(mutex);
    // Woken under the lock: the player clears wakeDecoder under it before it goes.
    if (visible && !shown && output != nullptr && pending != nullptr && pending->buf[0] != nullptr &&
        wakeDecoder) {
        wakeDecoder();
    }
    shown = visible;
}

std::shared_ptr<QImage> CPicturePool::Take(QSize size) {
    // Free: neither the converting thread nor the link or a paint (through a copy of the image)
    // holds it.
    const auto free = [](const std::shared_ptr<QImage>& picture) {
        return picture.use_count() == 1 && picture->isDetached();
    };
    for (const std::shared_ptr<QImage>& picture : m_pictures) {
        if (free(picture) && picture->size() == size) {
            return picture;
        }
    }
    // Free pictures of an earlier size make room.
    std::erase_if(m_pictures, [&](const std::shared_ptr<QImage>& picture) {
        return free(picture) && picture->size() != size;
    });
    ++m_allocations;
    auto picture = std::make_shared<QImage>(size, QImage::Format_RGB32);
    if (picture->isNull()) {
        return nullptr;
    }
    // Beyond the pool's size (every picture held) it serves once.
    if (m_pictures.size() < kPictures) {
        m_pictures.push_back(picture);
    }
    return picture;
}

QSize COutputLink::Target() {
    std::lock_guard lock(mutex);
    return output != nullptr ? target : QSize();
}

CVideoOutput::CVideoOutput(QWidget* widget, std::shared_ptr<COutputLink> link)
    : m_widget(widget), m_wasOpaque(widget->testAttribute(Qt::WA_OpaquePaintEvent)), m_link(std::move(link)) {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->target = widget->size();
    }
    widget->installEventFilter(this);
    UpdateShown();
    // A widget that goes before the player detaches takes no more scaled pictures.
    connect(widget, &QObject::destroyed, this, [link = m_link] {
        std::lock_guard lock(link->mutex);
        link->target = QSize();
    });
    widget->update();
}

CVideoOutput::~CVideoOutput() {
    if (m_window != nullptr && m_window != m_widget) {
        m_window->removeEventFilter(this);
    }
    if (m_widget != nullptr) {
        m_widget->removeEventFilter(this);
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, m_wasOpaque);
        m_widget->update();
    }
}

bool CVideoOutput::event(QEvent* event) {
    // Pairs with the release in COutputLink::Publish, before the posted request is read.
    m_link->updateRequests.load(std::memory_order_acquire);
    if (event->type() == UpdateRequestType()) {
        RequestUpdate();
        return true;
    }
    return QObject::event(event);
}

void CVideoOutput::RequestUpdate() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->updatePosted = false;
    }
    if (m_widget != nullptr) {
        // Every paint from now on covers the whole widget with a picture: Qt need not fill its
        // background first.
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
        m_widget->update();
    }
}

void CVideoOutput::UpdateShown() {
    QWidget* window = m_widget != nullptr ? m_widget->window() : nullptr;
    if (window != m_window) {
        if (m_window != nullptr && m_window != m_widget) {
            m_window->removeEventFilter(this);
        }
        m_window = window;
        if (window != nullptr && window != m_widget) {
            window->installEventFilter(this);
        }
    }
    m_link->SetShown(m_widget != nullptr && m_widget->isVisible() && !(window != nullptr && window->isMinimized()));
}

bool CVideoOutput::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget && watched != m_window) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Hide:
        // Sent before the widget (or its window) counts as hidden.
        m_link->SetShown(false);
        return false;
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::WindowStateChange:
        UpdateShown();
        return false;
    case QEvent::Resize:
        if (watched == m_widget) {
            std::lock_guard lock(m_link->mutex);
            m_link->target = m_widget->size();
        }
        return false;
    case QEvent::Paint:
        return watched == m_widget && Paint();
    default:
        return false;
    }
}

bool CVideoOutput::Paint() {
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
    {
        QPainter painter(m_widget);
        painter.drawImage(m_widget->rect(), picture);
        if (callback != nullptr) {
            int& inCallback = CallbackHandle();
            const int outer = inCallback;
            inCallback = m_link->handle;
            callback(m_link->handle, &painter, user);
            inCallback = outer;
        }
    }
    // Let go of the picture under the lock: the decode thread reuses it only after that.
    std::lock_guard lock(m_link->mutex);
    picture = QImage();
    return true;
}

} // namespace vidora

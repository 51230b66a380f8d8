/*
 * Turns a request made of text and MB_ flags into a Qt box, or into a call of an installed
 * handler, and the outcome into an ID number. Both entry points meet in ShowBox, which copies the
 * handler under g_handlerMutex, adds an entry to the thread's stack of open boxes and then runs
 * the handler unlocked. A handler that waits puts a closer in the innermost entry;
 * CloseOwnedMessageBox finds an entry by owner and calls that closer while the box's event loop
 * runs. Look and title are read when a box is created, so later changes don't reach it.
 */
#include "platform/win/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

// Not recursive, and CreateMessageBox takes it too, so it must not be held while a handler runs.
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
// Guarded by g_handlerMutex.
std::optional<QPalette> g_lookPalette;
std::optional<QFont> g_lookFont;
std::optional<QString> g_title;

// Boxes being shown by this thread, innermost last (the UI thread shows and closes them).
struct OpenBox {
    HWND owner;
    // Empty until the handler registers a closer, and emptied again once the box has been answered
    // from code.
    std::function<void(int)> close;
};
thread_local std::vector<OpenBox*> g_openBoxes;

// Puts its own member's address on the stack, so it must stay where it was built; the destructor
// removes the entry even when the handler throws.
struct OpenBoxScope {
    OpenBox box;
    explicit OpenBoxScope(HWND owner) : box{owner, {}} { g_openBoxes.push_back(&box); }
    ~OpenBoxScope() { std::erase(g_openBoxes, &box); }
};

struct ButtonSet {
    QMessageBox::StandardButton button;
    int id;
};

// The order in each set matters: DefaultIndex counts positions in it, so MB_DEFBUTTON2 means the
// second entry here.
std::vector<ButtonSet> ButtonsOf(UINT flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

size_t DefaultIndex(UINT flags, size_t count) {
    // The default-button bits are a number, not flags: 0x100 >> 8 is 1, which picks No for
    // MB_YESNO. With MB_OK the same index 1 is outside the single-entry set and falls back to 0.
    size_t index = ((flags & MB_DEFMASK) >> 8);
    return index < count ? index : 0;
}

// The box's window: a dialog with a title and a close button only, at least as wide as its title
// bar needs. QMessageBox sizes itself to its text when shown and on every layout request, and
// leaves the title bar too little room for a title beside its buttons when the text is short.
class CMessageBoxWindow : public QMessageBox {
public:
    CMessageBoxWindow() { setWindowFlags(MessageBoxWindowFlags()); }

protected:
    bool event(QEvent* event) override {
        // The base class goes first because it sets the size that is then widened; centring comes
        // last because it uses the final width.
        const bool handled = QMessageBox::event(event);
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            WidenForTitle();
        if (event->type() == QEvent::Show)
            CentreMessageBox(this);
        return handled;
    }

private:
    void WidenForTitle() {
        const int needed = MessageBoxTitleWidth(this);
        if (width() < needed)
            setFixedSize(needed, height());
    }
};

// UI thread only.
QPointer<QWidget> g_mainWindow;

bool CanShowBox() {
    // The cast also fails for a null instance or an application without widgets, where a
    // QMessageBox cannot be created.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int DefaultHandler(const QString& text, UINT flags) {
    std::vector<ButtonSet> buttons = ButtonsOf(flags);
    // Refers into the vector, which must therefore stay unchanged until the function returns.
    const ButtonSet& fallback = buttons[DefaultIndex(flags, buttons.size())];
    if (!CanShowBox()) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return fallback.id;
    }
    std::unique_ptr<QMessageBox> box = CreateMessageBox(text, flags);
    QMessageBox* shown = box.get();
    // The closer holds a bare pointer to the box but its own copy of the buttons. It is stored in
    // the open-box entry that ShowBox removes right after this handler returns.
    SetOpenMessageBoxCloser([shown, buttons](int id) {
        for (const ButtonSet& b : buttons) {
            if (b.id == id) {
                // Ends exec with the standard button's value, so an answer from code takes the
                // same way back to an ID as a click.
                shown->done(b.button);
                return;
            }
        }
        // An ID the box doesn't offer closes it without a button, and the code after exec chooses
        // the answer.
        shown->reject();
    });
    int pressed = box->exec();
    for (const ButtonSet& b : buttons) {
        if (b.button == pressed) {
            return b.id;
        }
    }
    // Closed without a button: Cancel where the box has one, as a Win32 box answers Escape.
    for (const ButtonSet& b : buttons) {
        if (b.id == IDCANCEL) {
            return IDCANCEL;
        }
    }
    // With no Cancel to fall back on, a lone OK answers IDOK and a larger set answers its default:
    // MB_YESNO with MB_DEFBUTTON2 gives IDNO.
    return buttons.size() == 1 ? buttons.front().id : fallback.id;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

namespace {

int ShowBox(HWND owner, const QString& text, UINT flags) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        // A copy, so that the handler can be replaced, or can create a box under the same mutex,
        // while it runs.
        handler = g_handler;
    }
    // Every box has its entry, so that a closer never lands on an outer box.
    OpenBoxScope scope(owner);
    return handler ? handler(text, flags) : DefaultHandler(text, flags);
}

} // namespace

int AfxMessageBox(const QString& text, UINT flags) {
    return ShowBox(0, text, flags);
}

int OwnedMessageBox(HWND owner, const QString& text, UINT flags) {
    return ShowBox(owner, text, flags);
}

BOOL CloseOwnedMessageBox(HWND owner, int button) {
    // AfxMessageBox registers its boxes with owner 0, so 0 must not match or unowned boxes could
    // be closed here.
    if (owner == 0) {
        return FALSE;
    }
    // Searches from the innermost box outwards and passes over entries that have no closer, such
    // as those whose handler answers at once.
    for (auto it = g_openBoxes.rbegin(); it != g_openBoxes.rend(); ++it) {
        if ((*it)->owner == owner && (*it)->close) {
            // Once answered the box cannot be closed again.
            std::function<void(int)> close = std::move((*it)->close);
            (*it)->close = nullptr;
            close(button);
            return TRUE;
        }
    }
    return FALSE;
}

void SetOpenMessageBoxCloser(std::function<void(int button)> closer) {
    // Attaches to the innermost box only, so a handler has to register before it opens another
    // box. With no box open the closer is dropped.
    if (!g_openBoxes.empty()) {
        g_openBoxes.back()->close = std::move(closer);
    }
}

void SetMessageBoxLook(const QPalette& palette, const QFont& font) {
    std::lock_guard lock(g_handlerMutex);
    g_lookPalette = palette;
    g_lookFont = font;
}

void SetMessageBoxTitle(const QString& title) {
    std::lock_guard lock(g_handlerMutex);
    g_title = title;
}

QWidget* GetThreadMainWindow() {
    return g_mainWindow.data();
}

void SetThreadMainWindow(QWidget* window) {
    g_mainWindow = window;
}

QWidget* MessageBoxOwnerWindow() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* main = GetThreadMainWindow();
    // The stored widget may sit inside a larger window, so visibility and the result both refer to
    // its top-level window. The QPointer reads as null once the widget has been destroyed.
    return main != nullptr && main->window()->isVisible() ? main->window() : nullptr;
}

void SetMessageBoxOwner(QWidget* box, QWidget* owner) {
    // The box's window is made here, so that it has a handle to link; its flags must be set by now,
    // as a change of flags makes the window anew without the link.
    box->winId();
    QWindow* boxWindow = box->windowHandle();
    QWindow* ownerWindow = owner != nullptr ? owner->window()->windowHandle() : nullptr;
    // A window can't be its own transient parent, hence the second test. A null ownerWindow is
    // passed on and clears an earlier link.
    if (boxWindow != nullptr && boxWindow != ownerWindow)
        boxWindow->setTransientParent(ownerWindow);
}

void CentreMessageBox(QWidget* box) {
    // The transient parent must be set before this runs, or the box goes to the primary screen.
    // For an owner frame at 0,0 of 1000 by 800 the centre is 499,399, so a box of 300 by 200 moves
    // to 349,299.
    const QWindow* boxWindow = box->windowHandle();
    const QWindow* owner = boxWindow != nullptr ? boxWindow->transientParent() : nullptr;
    QRect area = owner != nullptr ? owner->frameGeometry() : QRect();
    if (area.isEmpty() && QGuiApplication::primaryScreen() != nullptr)
        area = QGuiApplication::primaryScreen()->availableGeometry();
    if (!area.isEmpty())
        box->move(area.center() - QPoint(box->width() / 2, box->height() / 2));
}

Qt::WindowFlags MessageBoxWindowFlags(Qt::WindowType type) {
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

int MessageBoxTitleWidth(const QWidget* box) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // A title-bar button is about as wide as the bar is high.
    const int button = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    // With a title 200 pixels wide and a bar 24 high this asks for 200 + 120 = 320 pixels, then
    // limited to the screen's usable width.
    int needed = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + 5 * button;
    if (const QScreen* shown = box->screen())
        needed = std::min(needed, shown->availableGeometry().width());
    return needed;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, UINT flags) {
    std::vector<ButtonSet> buttons = ButtonsOf(flags);
    const ButtonSet& fallback = buttons[DefaultIndex(flags, buttons.size())];
    std::unique_ptr<QMessageBox> box = std::make_unique<CMessageBoxWindow>();
    {
        std::lock_guard lock(g_handlerMutex);
        // Without a title the window system would show the executable's name.
        box->setWindowTitle(g_title ? *g_title : QGuiApplication::applicationDisplayName());
        if (g_lookPalette) {
            box->setPalette(*g_lookPalette);
            // The box fills its background itself, whatever the style would do for a dialog.
            box->setAutoFillBackground(true);
        }
        if (g_lookFont) {
            box->setFont(*g_lookFont);
        }
    }
    box->setText(text);
    // The icon bits are one number, not separate flags: MB_ICONEXCLAMATION (0x30) contains the
    // bits of both MB_ICONHAND and MB_ICONQUESTION, so testing single bits would pick the wrong
    // icon.
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons standard;
    for (const ButtonSet& b : buttons) {
        standard |= b.button;
    }
    box->setStandardButtons(standard);
    // Works only after the standard buttons are set, since the button has to be in the box
    // already.
    box->setDefaultButton(fallback.button);
    SetMessageBoxOwner(box.get(), MessageBoxOwnerWindow());
    return box;
}

// Makes the same choice as DefaultHandler without building a box, so scripted answers and real
// boxes agree on the default.
int DefaultMessageBoxButton(UINT flags) {
    std::vector<ButtonSet> buttons = ButtonsOf(flags);
    return buttons[DefaultIndex(flags, buttons.size())].id;
}

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers) : m_answers(std::move(answers)) {
    // The handler captures this, so the object has to stay in place while installed. Several
    // instances must end in reverse order of creation, as each destructor puts back the handler it
    // found.
    m_previous = SetMessageBoxHandler([this](const QString& text, UINT flags) {
        m_boxes.push_back(Box{text, flags});
        // Once the answers run out m_next stays where it is, so one added later by AddAnswer is
        // used for the next box.
        const int answer = m_next < m_answers.size() ? m_answers[m_next++] : DefaultMessageBoxButton(flags);
        if (answer != kHoldOpen) {
            return answer;
        }
        QEventLoop loop;
        // Stands as the answer if the loop ends without the closer, for instance because the
        // application quits.
        int closedWith = DefaultMessageBoxButton(flags);
        // Captures locals by reference, which is sound because this frame stays alive while
        // loop.exec() waits.
        SetOpenMessageBoxCloser([&loop, &closedWith](int button) {
            closedWith = button;
            loop.quit();
        });
        // A count rather than a flag, because the running loop can bring up a second held box
        // inside the first.
        ++m_holding;
        loop.exec();
        --m_holding;
        return closedWith;
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    SetMessageBoxHandler(std::move(m_previous));
}

// Mouse capture: who has it, and the one notification to the window that loses it.

#include "platform/win/capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <functional>
#include <vector>

namespace {

// Records the capture notifications it receives.
class CCaptureWindow : public QWidget {
public:
    using QWidget::QWidget;
    // One entry per notification: the window that has the capture now, or null when nobody took
    // it. Tests compare the whole vector, so a second notice fails as surely as a missing one.
    std::vector<QWidget*> lostTo;

protected:
    bool event(QEvent* e) override {
        if (e->type() == CCaptureChangedEvent::EventType())
            lostTo.push_back(static_cast<CCaptureChangedEvent*>(e)->NewCapture());
        return QWidget::event(e);
    }
};

class CaptureTest : public ::testing::Test {
public:
    // The children exist before top is shown, so they become visible with it; SetCapture refuses a
    // hidden window.
    CaptureTest() {
        top.resize(200, 100);
        a.setGeometry(0, 0, 100, 100);
        b.setGeometry(100, 0, 100, 100);
        top.show();
    }
    // Runs before the members are destroyed, so the capture is given up while the windows and the
    // application still live, and the next test starts with none.
    ~CaptureTest() override { ReleaseCapture(); }

    // Declaration order matters: QApplication keeps references to argc and argv, and widgets need
    // a living application. Destruction runs backwards, so b and a leave top before it would
    // delete them as its children.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
    QWidget top;
    CCaptureWindow a{&top};
    CCaptureWindow b{&top};
};

TEST_F(CaptureTest, SetReleaseAndCurrent) {
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(nullptr, SetCapture(&a));
    EXPECT_EQ(&a, GetCapture());
    EXPECT_EQ(&a, QWidget::mouseGrabber());
    // Setting it again changes nothing and tells nobody.
    EXPECT_EQ(&a, SetCapture(&a));
    EXPECT_TRUE(a.lostTo.empty());

    // Another window takes it: the first hears who has it now.
    EXPECT_EQ(&a, SetCapture(&b));
    EXPECT_EQ(&b, GetCapture());
    EXPECT_EQ(std::vector<QWidget*>{&b}, a.lostTo);

    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(nullptr, QWidget::mouseGrabber());
    // This is a vector of one null, not an empty one: b was told once, and no window took over.
    EXPECT_EQ(std::vector<QWidget*>{nullptr}, b.lostTo);
    // Releasing with no capture is harmless and tells nobody.
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(1u, b.lostTo.size());
}

TEST_F(CaptureTest, AHiddenOrDisabledWindowGetsNoCapture) {
    a.hide();
    EXPECT_EQ(nullptr, SetCapture(&a));
    // SetCapture returns the previous holder, so its null alone doesn't show the refusal; this
    // does.
    EXPECT_EQ(nullptr, GetCapture());
    b.setEnabled(false);
    EXPECT_EQ(nullptr, SetCapture(&b));
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(nullptr, SetCapture(nullptr));
}

TEST_F(CaptureTest, EveryWayOfLosingTheCaptureNotifiesOnce) {
    struct Case {
        const char* what;
        std::function<void(CaptureTest&)> loseIt;
    };
    const Case cases[] = {
        {"released", [](CaptureTest&) { ReleaseCapture(); }},
        {"hidden", [](CaptureTest& t) { t.a.hide(); }},
        {"its window hidden", [](CaptureTest& t) { t.top.hide(); }},
        {"disabled", [](CaptureTest& t) { t.a.setEnabled(false); }},
        {"its window disabled", [](CaptureTest& t) { t.top.setEnabled(false); }},
        {"the application deactivated",
         // What the platform reports when another program's window becomes the active one.
         [](CaptureTest& t) { Q_EMIT t.m_app.applicationStateChanged(Qt::ApplicationInactive); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the case before. A child hidden or disabled by its own call stays so when its
        // parent comes back, so both levels are restored.
        top.setEnabled(true);
        a.setEnabled(true);
        top.show();
        a.show();
        a.lostTo.clear();
        ASSERT_EQ(nullptr, SetCapture(&a));
        c.loseIt(*this);
        EXPECT_EQ(nullptr, GetCapture());
        EXPECT_EQ(nullptr, QWidget::mouseGrabber());
        EXPECT_EQ(std::vector<QWidget*>{nullptr}, a.lostTo);
    }
}

TEST_F(CaptureTest, ADestroyedWindowLeavesNoCaptureBehind) {
    auto* c = new CCaptureWindow(&top);
    c->show();
    SetCapture(c);
    delete c;
    EXPECT_EQ(nullptr, GetCapture());
    // The return value is the previous holder, so this would show a pointer left to the deleted
    // window.
    EXPECT_EQ(nullptr, SetCapture(&a));
}

} // namespace

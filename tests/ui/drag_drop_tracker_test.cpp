// The modal mouse tracker: axis, threshold, start delay, clamp rectangle and exactly one end, driven
// by mouse sequences inside the drag.

#include "ui_test_support.h"

#include "platform/win/capture.h"
#include "ui/drag_drop.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Gives entries such as "move 106,50", so a whole drag can be compared as a list of strings.
std::string At(const char* what, const CPoint& p) {
    return std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
}

// A window that takes the mouse and notes the moves it sees, so the log shows that it sees them
// before the tracker does.
class CTrackWindow : public QWidget {
public:
    explicit CTrackWindow(Log& log) : m_log(log) {}

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        m_log.push_back("window");
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

private:
    Log& m_log;
};

class DragTrackerTest : public ::testing::Test {
protected:
    DragTrackerTest() {
        m_window.resize(300, 200);
        m_window.show();
    }
    // Frees the mouse even after a failed test, so that the next one does not start with it
    // captured.
    ~DragTrackerTest() override { ReleaseCapture(); }

    // The logged points are positions of the dragged object, not of the cursor; the tracker keeps
    // the distance between them.
    void Attach(CDragDrop& tracker) {
        tracker.SetOnDragStart([this](CDragDrop*) { m_log.push_back("start"); });
        tracker.SetOnDragMove([this](CDragDrop*, const CPoint& p) { m_log.push_back(At("move", p)); });
        tracker.SetOnDragEnd([this](CDragDrop*, const CPoint& p) { m_log.push_back(At("end", p)); });
    }

    // Presses the left button at the cursor and tracks; the script runs inside the drag.
    void Run(CDragDrop& tracker, CPoint object, CPoint cursor, int threshold, UINT delayMs,
             const std::function<void()>& script) {
        QTest::mousePress(&m_window, Qt::LeftButton, Qt::NoModifier, cursor);
        // Has to be queued before Track, which returns only when the drag is over; its event loop
        // then runs the script. A script must therefore end the drag or leave something behind
        // that will.
        QTimer::singleShot(0, &m_window, script);
        tracker.Track(object, cursor, threshold, delayMs);
    }

    void MoveTo(int x, int y) { QTest::mouseMove(&m_window, QPoint(x, y)); }
    void ReleaseAt(int x, int y) {
        QTest::mouseRelease(&m_window, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    // Comes before the window because no widget may be built without an application. The log also
    // precedes the window, which holds a reference to it.
    QApplication* m_app = EnsureApp();
    Log m_log;
    CTrackWindow m_window{m_log};
};

TEST_F(DragTrackerTest, AxisDecidesWhatStartsAndWhatMoves) {
    // Object at (100, 50) grabbed at (110, 60). The cursor goes 20 down, then 6 right; threshold 5.
    struct Case {
        int axis;
        Log expected;
    };
    // The move down does not count on the X axis, so that drag starts only with the 6 pixels to
    // the right. On the Y axis the second move changes nothing, yet it is still reported, at
    // 100,70. With both axes the object ends at 100 + 6, 50 + 20.
    const Case cases[] = {
        {CDragDrop::kAxisX, {"window", "window", "start", "move 106,50", "end 106,50"}},
        {CDragDrop::kAxisY, {"window", "start", "move 100,70", "window", "move 100,70", "end 100,70"}},
        {CDragDrop::kAxisBoth, {"window", "start", "move 100,70", "window", "move 106,70", "end 106,70"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        m_log.clear();
        CDragDrop tracker(&m_window, c.axis);
        Attach(tracker);
        Run(tracker, {100, 50}, {110, 60}, 5, 0, [this] {
            MoveTo(110, 80);
            MoveTo(116, 80);
            ReleaseAt(116, 80);
        });
        EXPECT_EQ(c.expected, m_log);
        EXPECT_EQ(CDragDrop::kEnded, tracker.GetState());
        EXPECT_EQ(nullptr, GetCapture());
    }
}

// The end callback comes without a start before it, and with the object's original position rather
// than 104,54. Handlers cannot take a start for granted.
TEST_F(DragTrackerTest, ReleaseBeforeTheThresholdEndsOnceAtTheStart) {
    CDragDrop tracker(&m_window, CDragDrop::kAxisBoth);
    Attach(tracker);
    Run(tracker, {100, 50}, {110, 60}, 5, 0, [this] {
        MoveTo(114, 64); // 4 each way: below the threshold
        ReleaseAt(114, 64);
    });
    EXPECT_EQ((Log{"window", "end 100,50"}), m_log);
}

TEST_F(DragTrackerTest, TheStartDelayStartsWithoutMovement) {
    CDragDrop tracker(&m_window, CDragDrop::kAxisX);
    Attach(tracker);
    // Replaces the handler from Attach. The release is queued only once the drag has started, so
    // nothing but the 20 ms delay can have started it.
    tracker.SetOnDragStart([this](CDragDrop*) {
        m_log.push_back("start");
        QTimer::singleShot(0, &m_window, [this] { ReleaseAt(110, 60); });
    });
    Run(tracker, {100, 50}, {110, 60}, 5, 20, [] {});
    EXPECT_EQ((Log{"start", "end 100,50"}), m_log);
}

TEST_F(DragTrackerTest, TheClampRectangleIncludesItsEdges) {
    CDragDrop tracker(&m_window, CDragDrop::kAxisBoth);
    // Object and cursor start at the same point, so cursor positions can be compared with the
    // rectangle directly. Its right and bottom edges, 120 and 60, can be reached, whereas a CRect
    // used for hit testing leaves them out. Moves held at the edge are still reported.
    tracker.SetClampRect(CRect(90, 40, 120, 60));
    Attach(tracker);
    Run(tracker, {100, 50}, {100, 50}, 1, 0, [this] {
        MoveTo(125, 65); // beyond right and bottom
        MoveTo(120, 60); // on them
        MoveTo(119, 59);
        MoveTo(85, 35); // beyond left and top
        ReleaseAt(85, 35);
    });
    EXPECT_EQ((Log{"window", "start", "move 120,60", "window", "move 120,60", "window", "move 119,59",
                   "window", "move 90,40", "end 90,40"}),
              m_log);
}

TEST_F(DragTrackerTest, EveryWayOfLosingTheMouseEndsTheDragOnce) {
    QWidget other;
    other.resize(50, 50);
    struct Case {
        const char* what;
        std::function<void()> loseIt;
    };
    // Each way must give the same log: one end, at the last position the object had reached,
    // 103,50.
    const Case cases[] = {
        {"another window takes the capture", [&other] { SetCapture(&other); }},
        {"the window is hidden", [this] { m_window.hide(); }},
        {"the window is disabled", [this] { m_window.setEnabled(false); }},
        {"the application is deactivated",
         [] { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); }},
    };
    // One tracker serves all the cases, which also shows that it can track again after it has
    // ended.
    CDragDrop tracker(&m_window, CDragDrop::kAxisBoth);
    Attach(tracker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the hiding or disabling of the case before, as the press needs a visible, enabled
        // window.
        m_window.setEnabled(true);
        m_window.show();
        other.show();
        m_log.clear();
        Run(tracker, {100, 50}, {100, 50}, 1, 0, [this, &c] {
            MoveTo(103, 50);
            c.loseIt();
            // Whatever comes after the end reaches nobody.
            if (m_window.isVisible() && m_window.isEnabled())
                ReleaseAt(104, 50);
        });
        EXPECT_EQ((Log{"window", "start", "move 103,50", "end 103,50"}), m_log);
        // In the first case the other window took the capture; it must not hold the mouse when the
        // next case begins.
        ReleaseCapture();
    }
}

TEST_F(DragTrackerTest, OnlyOneDragAtATimeAndAQueryCanRefuse) {
    CDragDrop refusing(&m_window, CDragDrop::kAxisBoth);
    Attach(refusing);
    refusing.SetOnQueryDrag([this](CDragDrop*) {
        m_log.push_back("query");
        return 0;
    });
    // Called without a script, since a refusal makes Track return at once. There is no start, no
    // end and no capture.
    refusing.Track({0, 0}, {0, 0}, 1, 0);
    EXPECT_EQ((Log{"query"}), m_log);
    EXPECT_EQ(nullptr, GetCapture());

    m_log.clear();
    CDragDrop tracker(&m_window, CDragDrop::kAxisBoth);
    Attach(tracker);
    Run(tracker, {100, 50}, {100, 50}, 1, 0, [this, &refusing] {
        refusing.Track({0, 0}, {0, 0}, 1, 0); // returns at once: not even asked
        ReleaseAt(100, 50);
    });
    // Had the inner call reached its query, "query" would stand in the log; the outer drag goes on
    // undisturbed to its own end.
    EXPECT_EQ((Log{"end 100,50"}), m_log);
}

} // namespace

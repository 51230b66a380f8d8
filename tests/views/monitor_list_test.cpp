// Secondary monitor windows on displays of several screens (the offscreen platform's screen
// configuration stands in for the monitors).
#include "app/appearance_test_support.h"

#include "app/single_instance_guard.h"
#include "app/thread_context.h"
#include "platform/win/message.h"
#include "shell/orvik_dlg.h"
#include "support/wait_until.h"
#include "ui/appearance_manager.h"
#include "views/live_view_main_dlg.h"
#include "views/monitor_list.h"
#include "views/multi_display_dlg.h"
#include "views/secondary_mon_dlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <gtest/gtest.h>

namespace {

// The application with one screen per rectangle, the first one primary; made once per process.
void StartWithScreens(const std::vector<QRect>& screens) {
    static QTemporaryDir dir;
    QString json = "{\"screens\": [";
    for (size_t i = 0; i < screens.size(); ++i) {
        const QRect& r = screens[i];
        json += QString("%1{\"name\": \"screen%2\", \"x\": %3, \"y\": %4, \"width\": %5, \"height\": %6, "
                        "\"logicalDpi\": 96}")
                    .arg(i == 0 ? "" : ", ")
                    .arg(i)
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height());
    }
    json += "]}";
    const QString path = dir.filePath("screens.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json.toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
    LoadShippedAppearance();
    ASSERT_EQ(int(screens.size()), QGuiApplication::screens().size());
}

class MonitorListTest : public ::testing::Test {
protected:
    ~MonitorListTest() override {
        CMonitorList::GetInstance().CloseWindows();
        CThreadContext::Uninstall(m_holder);
    }
    void Start(const std::vector<QRect>& screens) {
        StartWithScreens(screens);
        CThreadContext::Install(m_holder);
    }
    CThreadContextHolder m_holder;
};

// The second window, its full-screen grid and its full-screen pane stand on the second screen, over
// its work area.
void ExpectOnTheSecondScreen(const CSecondaryMonDlg& window) {
    QScreen* second = QGuiApplication::screens().at(1);
    const QRect area = second->availableGeometry();
    EXPECT_EQ(second, window.screen());
    ASSERT_NE(nullptr, window.windowHandle());
    EXPECT_EQ(second, window.windowHandle()->screen());
    // The window system reports the maximised geometry in an event of its own.
    EXPECT_TRUE(WaitUntil([&] { return area.contains(window.geometry()); }))
        << window.geometry().x() << "," << window.geometry().y();

    CMultiDisplayDlg& grid = *window.GetChildWorktable()->GetGrid();
    for (const int mode : {CMultiDisplayDlg::kModeGridFullScreen, CMultiDisplayDlg::kModeWindowFullScreen}) {
        grid.SetDisplayMode(mode);
        QWidget* fullScreen = grid.GetFullScreenWindow();
        ASSERT_NE(nullptr, fullScreen) << mode;
        EXPECT_TRUE(fullScreen->isWindow()) << mode;
        EXPECT_TRUE(fullScreen->isVisible()) << mode;
        EXPECT_EQ(second, fullScreen->screen()) << mode;
        EXPECT_EQ(area, fullScreen->geometry()) << mode;
    }
    grid.RestoreNormalMode();
    EXPECT_EQ(nullptr, grid.GetFullScreenWindow());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MonitorListTest, OneScreenGetsNoSecondWindow) {
    Start({QRect(0, 0, 1280, 800)});
    CMonitorList& list = CMonitorList::GetInstance();
    ASSERT_EQ(1u, list.GetRecords().size());
    EXPECT_TRUE(list.GetRecords()[0].monitor.isNull());
    list.OpenWindows();
    EXPECT_EQ(nullptr, list.GetRecords()[0].window);
}

TEST_F(MonitorListTest, OnlyTheFirstSecondaryScreenGetsALiveViewWindow) {
    Start({QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768), QRect(2304, 0, 800, 600)});
    CMonitorList& list = CMonitorList::GetInstance();
    ASSERT_EQ(1u, list.GetRecords().size());
    const CMonitorList::MonitorRecord& record = list.GetRecords()[0];
    EXPECT_EQ(QGuiApplication::screens().at(1), record.monitor.data());
    EXPECT_EQ(QRect(1280, 0, 1024, 768), record.workArea.ToQRect());

    list.OpenWindows();
    ASSERT_NE(nullptr, record.window);
    CSecondaryMonDlg& window = *record.window;
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ("Live View", window.windowTitle());
    // Its own live view of display 1, which finds the window's worktable record.
    ASSERT_NE(nullptr, window.GetChildWorktable());
    EXPECT_EQ(1, window.GetChildWorktable()->GetDisplayIndex());
    EXPECT_EQ(&window.GetWorktableRecord(), window.GetChildWorktable()->GetWorktable());
    EXPECT_EQ(-1, window.GetWorktableRecord().m_commandId);
    EXPECT_EQ(1, window.GetWorktableRecord().m_secondary);
    // The record leads to the child's grid and view pane; the secondary live view has no event list.
    EXPECT_EQ(window.GetChildWorktable()->GetGrid(), window.GetWorktableRecord().m_pGrid);
    EXPECT_EQ(window.GetChildWorktable()->GetMainViewPane(), window.GetWorktableRecord().GetMainViewPane());
    EXPECT_TRUE(window.GetChildWorktable()->GetGrid()->IsInitialised());
    EXPECT_EQ(nullptr, window.GetChildWorktable()->GetSidePane().GetEventList());
    ExpectOnTheSecondScreen(window);

    // Minimised with the main window: minimised and hidden; restored with it.
    list.MinimizeWindows();
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(window.isVisible());
    list.RestoreWindows();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());

    list.CloseWindows();
    EXPECT_EQ(nullptr, record.window);
}

// Two screens that are separate desktops (two X screens) share their coordinates: the window is
// on the second one all the same.
TEST_F(MonitorListTest, ScreensOfSeparateDesktopsGetTheWindowOnTheSecondOne) {
    Start({QRect(0, 0, 1280, 800), QRect(0, 0, 1024, 768)});
    CMonitorList& list = CMonitorList::GetInstance();
    list.OpenWindows();
    ASSERT_NE(nullptr, list.GetRecords()[0].window);
    ExpectOnTheSecondScreen(*list.GetRecords()[0].window);
}

// Minimising the main window takes the second window's full-screen grid (or pane) along; a restore
// brings back the full-screen window alone, and Esc the second window.
TEST_F(MonitorListTest, AFullScreenGridOfTheSecondWindowFollowsTheMainWindow) {
    Start({QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)});
    const CMonitorList::MonitorRecord& record = CMonitorList::GetInstance().GetRecords()[0];
    COrvikDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_NE(nullptr, record.window);
    CSecondaryMonDlg* second = record.window.get();
    CMultiDisplayDlg& grid = *second->GetChildWorktable()->GetGrid();
    for (const int mode : {CMultiDisplayDlg::kModeGridFullScreen, CMultiDisplayDlg::kModeWindowFullScreen}) {
        grid.SetDisplayMode(mode);
        QWidget* fullScreen = grid.GetFullScreenWindow();
        ASSERT_NE(nullptr, fullScreen);
        ASSERT_TRUE(fullScreen->isVisible());
        EXPECT_FALSE(second->isVisible());

        SendMessage(dlg.GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE);
        EXPECT_TRUE(dlg.isMinimized()) << mode;
        EXPECT_FALSE(second->isVisible()) << mode;
        EXPECT_FALSE(fullScreen->isVisible()) << mode;

        SendMessage(dlg.GetSafeHwnd(), WM_SYSCOMMAND, SC_RESTORE);
        EXPECT_FALSE(dlg.isMinimized()) << mode;
        EXPECT_TRUE(fullScreen->isVisible()) << mode;
        EXPECT_FALSE(fullScreen->isMinimized()) << mode;
        EXPECT_EQ(QGuiApplication::screens().at(1)->availableGeometry(), fullScreen->geometry()) << mode;
        EXPECT_FALSE(second->isVisible()) << mode;

        // Esc on the full-screen window.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(fullScreen, &escape);
        EXPECT_EQ(CMultiDisplayDlg::kModeNormal, grid.GetDisplayMode()) << mode;
        EXPECT_FALSE(fullScreen->isWindow()) << mode;
        EXPECT_TRUE(second->isVisible()) << mode;
        EXPECT_FALSE(second->isMinimized()) << mode;
    }
    dlg.DestroyWindow();
}

TEST_F(MonitorListTest, TheSecondWindowFollowsTheMainWindow) {
    Start({QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)});
    const CMonitorList::MonitorRecord& record = CMonitorList::GetInstance().GetRecords()[0];
    COrvikDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_NE(nullptr, record.window);
    CSecondaryMonDlg* second = record.window.get();
    EXPECT_TRUE(second->isVisible());

    SendMessage(dlg.GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(dlg.isMinimized());
    EXPECT_FALSE(second->isVisible());
    // Another instance brings both back.
    ASSERT_TRUE(PostMessage(dlg.GetSafeHwnd(), WM_ACTIVATE_INSTANCE));
    ASSERT_TRUE(WaitUntil([&] { return !dlg.isMinimized(); }));
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isMinimized());

    // Minimised by the window manager and restored from the task bar: the same.
    dlg.setWindowState(dlg.windowState() | Qt::WindowMinimized);
    EXPECT_FALSE(second->isVisible());
    dlg.setWindowState(dlg.windowState() & ~Qt::WindowMinimized);
    EXPECT_TRUE(second->isVisible());

    dlg.DestroyWindow();
    EXPECT_EQ(nullptr, record.window);
}

// A picture of both screens for a look by eye, in both languages, taken when TESSARON_SHOT_DIR is
// set: the main window on the first screen, the secondary live view on the second.
TEST_F(MonitorListTest, PicturesOfBothScreensForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    Start({QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)});
    const CMonitorList::MonitorRecord& record = CMonitorList::GetInstance().GetRecords()[0];
    COrvikDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_NE(nullptr, record.window);
    ForEachPictureLanguage([&](const QString& suffix) {
        QCoreApplication::processEvents();
        QImage desktop(2560, 800, QImage::Format_RGB32);
        desktop.fill(Qt::black);
        QPainter painter(&desktop);
        for (QWidget* window : {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(record.window.get())})
            painter.drawPixmap(window->geometry().topLeft(), window->grab());
        painter.end();
        EXPECT_TRUE(desktop.save(folder + "/two_screens_" + suffix + ".png"));
    });
    dlg.DestroyWindow();
}

} // namespace

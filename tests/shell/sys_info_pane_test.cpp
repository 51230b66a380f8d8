// The system information pane with the shipped skin, a scripted tick clock and a processor counter
// over a stat file the test writes.
#include "appearance_test_support.h"

#include "app/system_settings.h"
#include "platform/win/clock.h"
#include "shell/sys_info_pane_dlg.h"
#include "ui/appearance_manager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Shared by the whole file: a test moves time only by adding to this value, so no test here waits
// on a real clock.
DWORD g_now = 0;
DWORD Now() {
    return g_now;
}

// Each test gets a new fixture: the constructor swaps in the scripted clock and the destructor
// puts the former tick source back, also after a failed assertion.
class SysInfoPaneTest : public ::testing::Test {
protected:
    SysInfoPaneTest() {
        LoadShippedAppearance();
        m_previous = SetTickSource(&Now);
        // Set again for each test because the tests advance it: the first one leaves it at 103000.
        g_now = 100000;
    }
    ~SysInfoPaneTest() override { SetTickSource(m_previous); }

    TickSource m_previous = nullptr;
};

TEST_F(SysInfoPaneTest, TheClockRefreshesAtMostTwiceASecond) {
    CSysInfoPaneDlg pane;
    pane.Create();
    std::vector<DWORD> refreshes;
    // Time advances after each call, so the 12 calls see 100000 to 102750. A refresh on every
    // second call gives the six expected, 500 ticks apart.
    for (int i = 0; i < 12; ++i, g_now += 250) {
        const DWORD before = pane.m_lastDateTick;
        pane.OnTimer(CSysInfoPaneDlg::TIMER_ID);
        if (pane.m_lastDateTick != before)
            refreshes.push_back(g_now);
    }
    ASSERT_EQ(refreshes.size(), 6u);
    for (size_t i = 1; i < refreshes.size(); ++i)
        EXPECT_EQ(refreshes[i] - refreshes[i - 1], 500u);
    // The load history grows with the refreshes, not with the timer calls: 6 entries, not 12.
    EXPECT_EQ(pane.m_cpuHistory.size(), 6u);
}

TEST_F(SysInfoPaneTest, AMissingProcessorCounterShowsZero) {
    CSystemSettings::GetInstance().m_processorCounterId = -1;
    CSysInfoPaneDlg pane;
    pane.Create();
    // A value other than zero, so that the 0 expected below can only come from the timer call.
    pane.m_lastCpuValue = 55;
    pane.OnTimer(CSysInfoPaneDlg::TIMER_ID);
    EXPECT_EQ(pane.m_lastCpuValue, 0);
}

TEST_F(SysInfoPaneTest, TheLoadComesFromTheProcessorCounter) {
    // Two readings 100 jiffies apart, 25 of them idle: a load of 75 %.
    const QString stat =
        QDir::temp().filePath(QStringLiteral("sysinfo_stat_%1").arg(QCoreApplication::applicationPid()));
    // Truncating leaves one line in the file, the latest totals. A failed ASSERT_TRUE returns from
    // this lambda only, not from the test.
    auto write = [&](int user, int idle) {
        QFile file(stat);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("cpu  %1 0 0 %2 0 0 0 0 0 0\n").arg(user).arg(idle).toUtf8());
    };
    write(100, 100);
    CSystemSettings& settings = CSystemSettings::GetInstance();
    // The settings' counter, re-made over the test's file.
    std::destroy_at(&settings.m_processorQuery);
    std::construct_at(&settings.m_processorQuery, stat.toStdString());
    // The id is asked for again because the old one belonged to the query just destroyed.
    settings.m_processorCounterId = settings.m_processorQuery.AddCounter();
    ASSERT_GE(settings.m_processorCounterId, 0);
    CSysInfoPaneDlg pane;
    pane.Create();
    pane.OnTimer(CSysInfoPaneDlg::TIMER_ID);
    write(175, 125);
    // Moves time by the gap the clock test finds between refreshes, so the second call takes a new
    // reading. User grows by 75 and idle by 25: 75 of 100 is 75 %.
    g_now += 500;
    pane.OnTimer(CSysInfoPaneDlg::TIMER_ID);
    EXPECT_EQ(pane.m_lastCpuValue, 75);
    QFile::remove(stat);
}

TEST_F(SysInfoPaneTest, DateFormatAndChartStepComeFromTheLanguageAndSkin) {
    CSysInfoPaneDlg pane;
    pane.Create();
    EXPECT_EQ(pane.m_dateFormat, "%Y-%m-%d %H:%M:%S");
    // 10 characters of date, a space and 8 of time make 19.
    EXPECT_EQ(pane.FormatDateTime().size(), 19);
    EXPECT_GE(pane.m_chartStep, 1);
    EXPECT_TRUE(pane.m_cpuChart.IsLoaded());
    EXPECT_FALSE(pane.m_cpuRect.ToQRect().isEmpty());
}

// The date and time stay inside their rectangle and out of the load chart in either language, and
// the chart's line stays below the load text, even at full load.
TEST_F(SysInfoPaneTest, TextsStayInTheirPlacesAndTheChartUnderTheLoadText) {
    CSysInfoPaneDlg pane;
    pane.Create();
    pane.SetUserText("root");
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    ForEachPictureLanguage([&](const QString& language) {
        const QString dateTime = pane.FormatDateTime();
        ASSERT_FALSE(dateTime.isEmpty());
        const QFont font = pane.FittedFont(dateTime, pane.m_dateTimeRect);
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(dateTime), pane.m_dateTimeRect.Width())
            << dateTime.toStdString();
        EXPECT_FALSE(pane.m_dateTimeRect.ToQRect().intersects(pane.m_cpuRect.ToQRect()));

        const QRect text = pane.CpuTextRect();
        const QRect chart = pane.CpuChartRect();
        EXPECT_TRUE(pane.m_cpuRect.ToQRect().contains(text));
        EXPECT_LE(QFontMetrics(pane.m_cpuTextFont).horizontalAdvance(QStringLiteral("CPU 100%")), text.width());
        // QRect's bottom() is the last row inside: a text on rows 0 to 11 lets the chart start at
        // row 12.
        EXPECT_GT(chart.top(), text.bottom()) << "the line of a full load runs along the chart's top";
        EXPECT_GT(chart.height(), 4);

        // Ends this language's pass only. Without the folder variable the checks above still run
        // and no picture is saved.
        if (folder.isEmpty())
            return;
        // One pane serves every language, so the loads of the pass before must go first.
        pane.m_cpuHistory.clear();
        for (int load : {5, 20, 45, 100, 100, 60, 85, 40, 35, 50, 65, 55, 30, 25, 45, 60, 75, 50, 100, 100})
            pane.m_cpuHistory.push_back(load);
        pane.m_lastCpuValue = 100;
        pane.show();
        EXPECT_TRUE(pane.grab().save(QStringLiteral("%1/sys_info_pane_%2.png").arg(folder, language)));
    });
}

} // namespace

/*
 * Paints a header pane with date and time, a user text and a chart of the processor load. A Qt
 * timer drives OnTimer, which takes a load sample when one is due, appends it to a bounded history
 * and repaints. DrawBackground then draws everything from the members, formatting the time at that
 * moment. ApplySkin supplies the rectangles, colours, fonts and chart step that both the sampling
 * and the drawing rely on.
 */
#include "shell/sys_info_pane_dlg.h"

#include "app/system_settings.h"
#include "platform/win/clock.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"

#include <QtCore/QTimerEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <ctime>

CSysInfoPaneDlg::CSysInfoPaneDlg(QWidget* parent) : CBaseDialog(IDD, parent, BACKGROUND_OPAQUE) {}

BOOL CSysInfoPaneDlg::OnInitDialog() {
    InitDialogSteps();
    // A repeated call keeps the running timer; starting another would overwrite the id that
    // OnDestroy needs to stop the first.
    if (m_timer == 0)
        m_timer = startTimer(TIMER_PERIOD);
    return TRUE;
}

void CSysInfoPaneDlg::OnDestroy() {
    if (m_timer != 0)
        killTimer(m_timer);
    // Zero marks the timer as stopped, so a second call kills nothing and OnInitDialog can start a
    // new one.
    m_timer = 0;
    CBaseDialog::OnDestroy();
}

void CSysInfoPaneDlg::ApplySkin() {
    const CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_background.LoadFromSkin(QStringLiteral("Sys_info_pane"));
    if (m_background.IsLoaded())
        resize(m_background.GetWidth(), m_background.GetHeight());
    m_redrawFlags = REDRAW_DATE_USER | REDRAW_CPU;
    manager.GetLayoutRect(QStringLiteral("ID_Layout_sysinfo_datetime_rect"), &m_dateTimeRect);
    manager.GetLayoutRect(QStringLiteral("ID_Layout_sysinfo_user_info_rect"), &m_userRect);
    manager.GetLayoutRect(QStringLiteral("ID_Layout_sysinfo_cpu_info_rect"), &m_cpuRect);
    m_textColor = manager.GetColor(QStringLiteral("ID_color_sysinfo_pane_text_color"), GetSysColorBtnText());
    m_cpuTextColor =
        manager.GetColor(QStringLiteral("ID_color_sysinfo_pane_cpu_info_text_color"), GetSysColorBtnText());
    // Both fonts start again from the dialog font, so nothing of the previous skin's font is
    // carried over.
    m_textFont = m_dialogFont;
    manager.GetFont(&m_textFont, QStringLiteral("ID_Font_sysinfo_pane_text"));
    m_cpuTextFont = m_dialogFont;
    manager.GetFont(&m_cpuTextFont, QStringLiteral("ID_font_sysinfo_pane_cpu_info_text"));
    m_cpuChart.LoadFromSkin(QStringLiteral("CPU_Chart"));
    m_chartStep = manager.GetLayoutInt(QStringLiteral("ID_Layout_cpu_chart_step"));
    // The step must be at least 1, because OnTimer divides the chart width by it.
    if (m_chartStep <= 0)
        m_chartStep = 1;
}

void CSysInfoPaneDlg::ApplyTexts() {
    m_dateFormat = CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_datetime_format"));
    update();
}

void CSysInfoPaneDlg::SetUserText(const QString& user) {
    m_userText = user;
    update(m_userRect.ToQRect());
}

QString CSysInfoPaneDlg::FormatDateTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The format is a strftime pattern, filled in with local time.
    localtime_r(&now, &local);
    char text[128];
    const QByteArray format = m_dateFormat.toUtf8();
    // A format too long for the buffer gives an empty text rather than a cut one.
    const size_t length = std::strftime(text, sizeof text, format.constData(), &local);
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

void CSysInfoPaneDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer)
        OnTimer(TIMER_ID);
}

void CSysInfoPaneDlg::OnTimer(UINT_PTR id) {
    if (id != TIMER_ID)
        return;
    const DWORD now = GetTickCount();
    int flags = 0;
    // The unsigned difference stays right when the tick count wraps to zero: from 0xFFFFFF00 to
    // 0x00000100 it gives 0x200, or 512 ms, and a refresh is due.
    if (now - m_lastDateTick >= REFRESH_PERIOD) {
        m_lastDateTick = now;
        update(m_dateTimeRect.ToQRect());
        update(m_userRect.ToQRect());
        flags |= REDRAW_DATE_USER;
    }
    if (now - m_lastCpuTick >= REFRESH_PERIOD) {
        CSystemSettings& settings = CSystemSettings::GetInstance();
        int value = 0;
        // Without a counter, or when the query has no value yet, the sample is 0. It is still
        // appended, so the chart moves on at the same pace.
        if (settings.m_processorCounterId >= 0) {
            settings.m_processorQuery.CollectQueryData();
            value = settings.m_processorQuery.GetValue(settings.m_processorCounterId);
            if (value == CCpuUsageCounter::kNoValue)
                value = 0;
        }
        m_lastCpuValue = value;
        m_cpuHistory.push_back(value);
        // One sample more than there are steps, since the line needs a point at both ends: a width
        // of 60 with step 2 keeps 31 samples. The oldest ones are dropped first, and at least one
        // is kept even for an empty rectangle.
        const size_t shown = static_cast<size_t>(std::max(1, m_cpuRect.Width() / m_chartStep + 1));
        while (m_cpuHistory.size() > shown)
            m_cpuHistory.pop_front();
        m_lastCpuTick = now;
        update(m_cpuRect.ToQRect());
        flags |= REDRAW_CPU;
    }
    if (flags != 0) {
        m_redrawFlags |= flags;
        repaint();
    }
}

void CSysInfoPaneDlg::DrawBackground(QPainter* dc, const CRect& client) {
    CBaseDialog::DrawBackground(dc, client);
    // Qt repaints the whole invalid area from the background bitmap, so every text is drawn on a
    // clean background each time.
    dc->setFont(m_textFont);
    dc->setPen(ColorFromRef(m_textColor));
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip;
    const QString dateTime = FormatDateTime();
    dc->setFont(FittedFont(dateTime, m_dateTimeRect));
    dc->drawText(m_dateTimeRect.ToQRect(), flags, dateTime);
    dc->setFont(FittedFont(m_userText, m_userRect));
    dc->drawText(m_userRect.ToQRect(), flags, m_userText);
    DrawCpu(dc);
    m_redrawFlags = 0;
}

// Shrinks a copy of the text font one unit at a time until the text fits the width. A font is
// sized either in pixels or in points, and the unit in use is kept. At size 7 the loop stops even
// if the text is still too wide, and a font already that small is returned unchanged.
QFont CSysInfoPaneDlg::FittedFont(const QString& text, const CRect& rect) const {
    QFont font = m_textFont;
    const bool pixels = font.pixelSize() > 0;
    int size = pixels ? font.pixelSize() : font.pointSize();
    constexpr int kSmallest = 7;
    while (size > kSmallest && QFontMetrics(font).horizontalAdvance(text) > rect.Width()) {
        --size;
        if (pixels)
            font.setPixelSize(size);
        else
            font.setPointSize(size);
    }
    return font;
}

QRect CSysInfoPaneDlg::CpuTextRect() const {
    const QRect area = m_cpuRect.ToQRect().adjusted(3, 1, -3, -1);
    return QRect(area.topLeft(), QSize(area.width(), std::min(area.height(), QFontMetrics(m_cpuTextFont).height())));
}

QRect CSysInfoPaneDlg::CpuChartRect() const {
    QRect chart = m_cpuRect.ToQRect();
    // Leaves one free pixel row under the text. With the pane rectangle at top 0 and height 40 and
    // a font height of 12, the text covers rows 1 to 12 and the chart 14 to 39. In a very low
    // rectangle the top stops at the bottom row, so the chart never turns inside out.
    chart.setTop(std::min(chart.bottom(), CpuTextRect().bottom() + 2));
    return chart;
}

// The load as a chart over the chart bitmap, one step to the right per sample, under the latest
// value in the top left corner.
void CSysInfoPaneDlg::DrawCpu(QPainter* dc) {
    const QRect area = m_cpuRect.ToQRect();
    if (area.isEmpty())
        return;
    if (m_cpuChart.IsLoaded())
        dc->drawImage(area, m_cpuChart.GetImage());
    const QRect chart = CpuChartRect();
    // A line needs two points; until the second sample only the bitmap and the number are drawn.
    if (m_cpuHistory.size() >= 2) {
        QPainterPath line;
        const int count = static_cast<int>(m_cpuHistory.size());
        for (int i = 0; i < count; ++i) {
            // The newest sample sits on the right edge and older ones lie to its left: three
            // samples with step 2 and right edge 59 get x = 55, 57 and 59.
            const double x = chart.right() - (count - 1 - i) * m_chartStep;
            // Zero load lies on the bottom row and 100 on the top one: with rows 14 to 39 the
            // height is 26, so 100 gives 39 - 25 = 14 and 50 gives 26.5.
            const double y =
                chart.bottom() - (chart.height() - 1) * m_cpuHistory[static_cast<size_t>(i)] / 100.0;
            if (i == 0)
                line.moveTo(x, y);
            else
                line.lineTo(x, y);
        }
        // The clip keeps the thick line inside the chart. Save and restore confine clip,
        // antialiasing and pen to the line, as the text below would otherwise be clipped away.
        dc->save();
        dc->setClipRect(chart);
        dc->setRenderHint(QPainter::Antialiasing);
        dc->setPen(QPen(ColorFromRef(m_cpuTextColor), 1.5));
        dc->drawPath(line);
        dc->restore();
    }
    dc->setFont(m_cpuTextFont);
    dc->setPen(ColorFromRef(m_cpuTextColor));
    dc->drawText(CpuTextRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                 QStringLiteral("CPU %1%").arg(m_lastCpuValue));
}

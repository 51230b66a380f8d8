#pragma once
// The system information pane of the header: date and time, the logged-in account and the
// processor load, refreshed at most twice a second from a quarter-second timer.

#include "platform/win/rect.h"
#include "ui/base_dialog.h"

#include <QtGui/QFont>

#include <deque>

class CSysInfoPaneDlg : public CBaseDialog {
public:
    enum { IDD = 107, TIMER_ID = 1, TIMER_PERIOD = 250, REFRESH_PERIOD = 500 };
    // Redraw flags.
    enum { REDRAW_DATE_USER = 1, REDRAW_CPU = 2 };

    explicit CSysInfoPaneDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void OnDestroy() override;
    void DrawBackground(QPainter* dc, const CRect& client) override;
    void OnTimer(UINT_PTR id);

    // The account shown; the main window sets it once after the login.
    void SetUserText(const QString& user);
    // The date and time as the pane shows it now.
    QString FormatDateTime() const;
    // The font a text is drawn with in its rectangle: the pane's text font, made smaller when the
    // text would run out of the rectangle (a long date format overflows into the load chart).
    QFont FittedFont(const QString& text, const CRect& rect) const;
    // Where the load text stands, and the chart below it: the chart's line never crosses the text.
    QRect CpuTextRect() const;
    QRect CpuChartRect() const;

    QFont m_textFont;
    QFont m_cpuTextFont;
    CRect m_dateTimeRect;
    CRect m_userRect;
    CRect m_cpuRect;
    int m_redrawFlags = REDRAW_DATE_USER | REDRAW_CPU;
    QString m_dateFormat;
    COLORREF m_textColor = 0;
    COLORREF m_cpuTextColor = 0;
    DWORD m_lastDateTick = 0;
    DWORD m_lastCpuTick = 0;
    CBitmapEx m_cpuChart;
    int m_chartStep = 1;
    int m_lastCpuValue = 0;
    QString m_userText;
    // The loads of the latest samples, newest last, as many as the chart shows.
    std::deque<int> m_cpuHistory;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void DrawCpu(QPainter* dc);
    int m_timer = 0;
};

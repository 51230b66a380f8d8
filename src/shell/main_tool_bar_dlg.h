#pragma once
// The main tool bar in the header: the worktable buttons, and minimise, maximise or restore and
// exit for the main window, which has no caption of its own. While the window is restored the
// bar is its caption: dragging the bar moves the window.

#include "app/message_receiver.h"
#include "platform/win/rect.h"
#include "ui/container_bar.h"
#include "ui/controls/bitmap_button_ex.h"

#include <QtGui/QFont>

class CMainToolBarDlg : public CContainerBar, public CMonitorMessageReceiver {
public:
    enum {
        IDD = 333,
        IDC_BTN_LIVEVIEW = 1007,
        IDC_BTN_PLAYBACK = 1008,
        IDC_BTN_MAP = 1010,
        IDC_BTN_SETUP = 1013,
        IDC_BTN_EXIT = 1673,
        IDC_BTN_MIN = 1649,
        IDC_BTN_MAX = 2384,
    };

    explicit CMainToolBarDlg(QWidget* parent = nullptr);

    void InitControls() override;
    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnWorktableMessage(const CWorktableMessage& message) override;

    // Restores the main window when it is maximised, maximises it otherwise.
    void OnMaximize();
    // The worktable button of a command id, or null.
    CBitmapButtonEx* GetWorktableButton(int id);

    CBitmapButtonEx m_btnLiveView;
    CBitmapButtonEx m_btnPlayback;
    CBitmapButtonEx m_btnMap;
    CBitmapButtonEx m_btnSetup;
    CBitmapButtonEx m_btnExit;
    CBitmapButtonEx m_btnMin;
    CBitmapButtonEx m_btnMax;
    QFont m_buttonFont;
    CPoint m_btnStartPos;
    int m_btnSpace = 0;
    // The main window starts maximised.
    int m_maximized = 1;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnSetup();
};

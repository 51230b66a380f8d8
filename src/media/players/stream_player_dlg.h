#pragma once
// The video window of a stream player: a child dialog whose one control is the output window the
// decoder draws into. Erasing fills the dialog with its background colour.

#include "platform/win/message.h"
#include "ui/base_dialog.h"

#include <QWidget>

// The output control: a plain window with a handle, into which the decoder paints.
class CVideoOutputCtrl : public QWidget, public MessageTarget {
public:
    explicit CVideoOutputCtrl(QWidget* parent);
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

class CStreamPlayerDlg : public CBaseDialog {
public:
    enum { IDD = 118, IDC_OUTPUT = 2360 };
    static constexpr COLORREF kBackgroundColor = 0x00010001;

    CStreamPlayerDlg();
    ~CStreamPlayerDlg() override;

    void InitControls() override;
    void DrawBackground(QPainter* dc, const CRect& client) override;

    // Control 2360, the decoder's output window (null before the window exists).
    CVideoOutputCtrl* GetOutputCtrl() const { return m_output; }

private:
    CVideoOutputCtrl* m_output = nullptr; // owned by the dialog as its child
};

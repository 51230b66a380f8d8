#pragma once
// The program's own message box: a text sized to fit, modal with an OK button that may start
// disabled, or modeless without OK while the main window is disabled.

#include "platform/win/rect.h"
#include "platform/win/types.h"

#include <QtGui/QFont>
#include <QtWidgets/QDialog>

class QPushButton;

class CTipBoxDlg : public QDialog {
public:
    enum { IDD = 254 };

    CTipBoxDlg();
    ~CTipBoxDlg() override;

    int DoModal();
    BOOL ShowModeless(QWidget* parent);
    // Sizes the box to its text: text at (15, 10), the button 10 pixels below it and above the edge.
    void AutoSize();
    // Closes an open box: a modeless one re-enables the window it disabled; a modal one ends with 0.
    void Close();
    bool IsOpen() const { return m_open; }

    virtual void OnOK();

    BOOL m_okEnabled = FALSE;
    QString m_text;
    CRect m_textRect;
    COLORREF m_backgroundColor;
    COLORREF m_textColor;
    const QFont* m_pFont = nullptr;
    BOOL m_modal = FALSE;
    BOOL m_mainWindowDisabled = FALSE;
    QPushButton* m_okButton;
    QWidget* m_disabledWindow = nullptr;

protected:
    // Sets the box up to be shown over the owner's window (null: none).
    void OnInitDialog(QWidget* owner);
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void ReenableDisabledWindow();
    bool m_open = false;
};

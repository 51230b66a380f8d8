#pragma once
// Message boxes go through one replaceable handler. The program installs a skinned box; tests install
// a handler that records what was asked and answers at once, so that no test waits on a window.

#include "platform/win/message.h"
#include "platform/win/types.h"

#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <vector>

class QFont;
class QMessageBox;
class QPalette;
class QWidget;

// Buttons.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFMASK = 0x00000F00;

// Results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows the text with the MB_ flags and returns the button pressed.
using MessageBoxHandler = std::function<int(const QString& text, UINT flags)>;

// Installs a handler; null brings back the default one. Returns the handler that was installed.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Asks the installed handler. The default handler shows a plain modal box; where no box can be
// answered (no widget application, or an offscreen or minimal platform) it writes the text to the
// standard error stream and returns the default button instead of waiting for ever.
int AfxMessageBox(const QString& text, UINT flags = MB_OK);

// As AfxMessageBox, for a box that the window owns: while it is open, CloseOwnedMessageBox(owner, ...)
// answers it from code (a transfer dialog closes its question when the transfer ends meanwhile).
int OwnedMessageBox(HWND owner, const QString& text, UINT flags = MB_OK);

// Answers the most recent open box that the window owns with the button, as if it had been pressed.
// TRUE when such a box was open. UI thread only.
BOOL CloseOwnedMessageBox(HWND owner, int button);

// For handlers that keep a box open: the function that ends the box being shown with a button. The
// default handler and ScriptedMessageBoxes register theirs; a handler that answers at once need not.
void SetOpenMessageBoxCloser(std::function<void(int button)> closer);

// The colours and font of the boxes the default handler shows; the program sets its skin's. Until
// then a box has the application's look.
void SetMessageBoxLook(const QPalette& palette, const QFont& font);

// The title of the boxes the default handler shows: the program's name as its users know it. Until
// it is set a box carries the application's display name.
void SetMessageBoxTitle(const QString& title);

// The UI thread's main window (set by the main window when it is created; null before).
QWidget* GetThreadMainWindow();
void SetThreadMainWindow(QWidget* window);

// The window a box speaks for: the program's active window, else its main window when shown; null
// when there is neither.
QWidget* MessageBoxOwnerWindow();

// Makes the box's window transient for the owner's window (null: for none), so that the window
// manager keeps it above the owner and minimises and restores the two together. Only the window
// system's link: the owner neither owns the box nor passes its disabled state on to it.
void SetMessageBoxOwner(QWidget* box, QWidget* owner);

// Centres the box over the window it is transient for, else on the primary screen.
void CentreMessageBox(QWidget* box);

// The flags of a box's window of the type (a dialog, or a tool window without a task-bar entry):
// its title bar offers only the close button.
Qt::WindowFlags MessageBoxWindowFlags(Qt::WindowType type = Qt::Dialog);

// The least width of the box at which the window manager's title bar shows the box's whole title.
// Some window managers draw minimise and maximise whatever the box asks for, so the title in the
// bold title-bar font is given room for the window's icon, those three buttons and the margins.
int MessageBoxTitleWidth(const QWidget* box);

// The box the default handler shows for text and flags: title, buttons, default button, icon and
// look. It is transient for MessageBoxOwnerWindow, its title bar offers only the close button, and
// the box is wide enough for the whole title.
std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, UINT flags);

// The button of a box's flags that is the default one (MB_DEFBUTTONn of MB_OK ... MB_RETRYCANCEL).
int DefaultMessageBoxButton(UINT flags);

// Installs itself for its lifetime: records every box and answers with the scripted buttons in
// order, then with the box's default button. The answer kHoldOpen keeps that box open (an event
// loop runs) until CloseOwnedMessageBox answers it.
class ScriptedMessageBoxes {
public:
    static constexpr int kHoldOpen = -1;

    struct Box {
        QString text;
        UINT flags;
    };

    explicit ScriptedMessageBoxes(std::vector<int> answers = {});
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;
    ~ScriptedMessageBoxes();

    void AddAnswer(int button) { m_answers.push_back(button); }
    const std::vector<Box>& Boxes() const { return m_boxes; }
    // Whether a box answered kHoldOpen is on screen now.
    bool IsHolding() const { return m_holding > 0; }

private:
    std::vector<int> m_answers;
    size_t m_next = 0;
    std::vector<Box> m_boxes;
    int m_holding = 0;
    MessageBoxHandler m_previous;
};

#pragma once
// The program's one ordered end, whoever ends the process. The normal end (the main window closed, a
// stop signal) runs it through End; exit() called from inside Qt or a library while the program runs
// (Qt's X plugin does when the display connection breaks) runs it too, before any object of the
// process is destroyed, and then ends the process at once with the armed exit code through _exit: no
// static destructor runs after it, and none before it.
//
// On the armed thread the hook is a thread_local object: the destructors of the thread's
// thread_local objects run before those of any static object, so the end finds every static object
// alive. exit() on another thread hands the end to the armed thread's event loop and waits for it
// (a while: the armed thread may be waiting for the caller); there the static objects built after
// the hook was armed have already gone, as exit() destroys them before it calls the hook.
// The end itself must neither run an event loop nor touch the display.

#include <functional>

class CExitHook {
public:
    // From now on an exit() runs end on the calling thread, which must keep an event loop, then ends
    // the process with exitCode. One end at a time; the end runs at most once.
    static void Arm(std::function<void()> end, int exitCode);
    // The normal way through the end: runs it now unless it has run or is running. False when there
    // was nothing to run (never armed, or ended already). A later exit() is the normal one again.
    static bool End();

    CExitHook() = delete;
};

#pragma once
// The application and the UI thread's service context that every views benchmark runs in, made
// once for the whole program on the offscreen platform.

#include "app/thread_context.h"

#include <QtWidgets/QApplication>

inline void EnsureViewsBenchApp() {
    struct App {
        App() {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "views_bench";
            static char* argv[] = {name, nullptr};
            app = new QApplication(argc, argv);
            CThreadContext::Install(context);
        }
        // Never destroyed: static objects of the program outlive it.
        QApplication* app;
        CThreadContextHolder context;
    };
    static App* app = new App;
    (void)app;
}

// Starts like the program as far as the single-instance guard: a second instance exits with 3; the
// first prints "ready", and "activated" when the activation message reaches its main window, then
// exits with 0.

#include "app/single_instance_guard.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

class ProbeWindow : public MessageTarget {
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        if (message == WM_ACTIVATE_INSTANCE) {
            std::puts("activated");
            std::fflush(stdout);
            QCoreApplication::quit();
        }
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CSingleInstanceGuard& guard = CSingleInstanceGuard::GetInstance();
    if (!guard.OpenInstanceGuard()) {
        return 4;
    }
    if (guard.IsSecondInstance()) {
        return 3;
    }
    ProbeWindow window;
    guard.SetMainWindow(window.AttachHandle());
    std::printf("ready %d\n", window.GetSafeHwnd());
    std::fflush(stdout);
    // Never outlive a test that lost track of us.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(5); });
    int result = app.exec();
    guard.CloseInstanceGuard();
    return result;
}

// tessaron: the video-surveillance client. "tessaron [ACCOUNT PASSWORD]" logs in without the
// login dialog; "tessaron ACCOUNT -" reads the password from standard input.
#include "platform/win/ole_datetime.h"
#include "shell/orvik_app.h"

#include <utility>

int main(int argc, char** argv) {
    // Before anything else: until this line other users can read a password given as an argument.
    COrvikApp::CommandLineLogin login = COrvikApp::TakeCommandLineLogin(argc, argv);
    PinLocalTimeZone();
    COrvikApp app(argc, argv, std::move(login));
    app.InitInstance();
    return app.ExitInstance();
}

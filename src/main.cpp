// tessaron: the video-surveillance client. "tessaron [ACCOUNT PASSWORD]" logs in without the
// login dialog.
#include "app/orvik_app.h"

int main(int argc, char** argv) {
    COrvikApp app(argc, argv);
    app.InitInstance();
    return app.ExitInstance();
}

// The tessaron program as a user runs it who records the live panes: the program's own start, run
// and end, with one thing added. Once the main window plays live video in two panes, their record
// action runs, as the record button's does, and "recording" is printed on standard output.
//   recording_probe ACCOUNT PASSWORD

#include "media/players/single_player_dlg.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "platform/win/ole_datetime.h"
#include "shell/orvik_app.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

constexpr int kPanesToRecord = 2;

// Starts recording in every pane that plays a live source, up to kPanesToRecord; true once that many
// record.
bool RecordPlayingPanes() {
    int recording = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* pane = dynamic_cast<CSinglePlayerDlg*>(widget);
        CStreamMediaPlayer* player = pane != nullptr ? pane->GetPlayer(false) : nullptr;
        if (player == nullptr || recording == kPanesToRecord)
            continue;
        if (player->IsRecording() || player->StartRecord())
            ++recording;
    }
    return recording == kPanesToRecord;
}

} // namespace

int main(int argc, char** argv) {
    COrvikApp::CommandLineLogin login = COrvikApp::TakeCommandLineLogin(argc, argv);
    PinLocalTimeZone();
    // The program takes the application object it finds; the timer below needs it first.
    static int qtArgc = 1;
    new QApplication(qtArgc, argv);
    QTimer recorder;
    QObject::connect(&recorder, &QTimer::timeout, [&recorder] {
        if (!RecordPlayingPanes())
            return;
        recorder.stop();
        std::printf("recording\n");
        std::fflush(stdout);
    });
    recorder.start(100);
    COrvikApp app(argc, argv, std::move(login));
    app.InitInstance();
    return app.ExitInstance();
}

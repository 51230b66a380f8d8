// Records the live channels of simulated cameras as the program does, until it is killed:
//   record_crash_probe ROOT MESSAGE_PORT STREAM_PORT [MESSAGE_PORT STREAM_PORT ...]
// Each camera is logged in as admin/s3cret on 127.0.0.1; its channel 0 is recorded under ROOT.
// Prints "recording" once every recorder has written a key-frame group.

#include "app/system_settings.h"
#include "app/thread_context.h"
#include "media/devices/corvia20_device.h"
#include "media/recording/media_recorder.h"
#include "platform/corvia/corvia.h"
#include "platform/win/message.h"
#include "recfile/writer/tapelo.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Hands the recorders' writer events to the async event registry, as the main window does.
class PostingWindow : public MessageTarget {
public:
    // lParam carries the event pointer that the registry posted, and Dispatch takes it from there.
    // The message number must be the one given to SetPostingWindow in main. With no thread context
    // installed the message is dropped.
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
        if (message == WM_APP + 1 && CThreadContext::GetCurrent())
            CThreadContext::GetCurrent()->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
        return 0;
    }
};

} // namespace

// Sets up the program's services, logs in to each camera, then leaves the rest to a timer, which
// keeps the event loop running while devices come online and frames arrive. Exit codes: 2 for a
// wrong argument count, 3 when a recorder does not start, 5 on the time limit. A valid argc is
// even and at least 4: one camera gives 4, two give 6.
int main(int argc, char** argv) {
    if (argc < 4 || argc % 2)
        return 2;
    QApplication app(argc, argv);
    CThreadContextHolder holder;
    CThreadContext::Install(holder);
    holder.context->GetTimerService().Create();
    PostingWindow window;
    holder.context->GetAsyncEventRegistry().SetPostingWindow(window.AttachHandle(), WM_APP + 1);
    Tapelo_init();
    CORVIA_Initialize();
    CORVIA_SetNetworkTimeout(3000);
    CSystemSettings::GetInstance().m_localRecordDirectory = QString::fromLocal8Bit(argv[1]);

    std::vector<std::unique_ptr<CCorvia20Device>> devices;
    std::vector<std::unique_ptr<CQorFileRecorder>> recorders;
    for (int i = 2; i + 1 < argc; i += 2) {
        DeviceRecord record;
        record.deviceId = i;
        record.info.deviceType = kDeviceIPCamera;
        record.info.name = QStringLiteral("camera %1").arg(i / 2);
        record.info.addressKind = kAddressIPv4;
        record.info.address = QStringLiteral("127.0.0.1");
        record.info.messagePort = std::atoi(argv[i]);
        record.info.streamPort = std::atoi(argv[i + 1]);
        record.info.account = QStringLiteral("admin");
        record.info.password = QStringLiteral("s3cret");
        record.info.channelCount = 1;
        record.info.capabilityFlags = 2;
        ChannelInfoRecord channel;
        channel.name = QStringLiteral("ch1");
        channel.streamType = 1;
        channel.operatePermit = -1;
        record.channels.push_back(channel);
        devices.push_back(std::make_unique<CCorvia20Device>(record));
        devices.back()->Login();
    }
    bool started = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Recording begins for all cameras in one tick, and not before each is online; an early
        // return just waits for the next tick, 20 ms later.
        if (!started) {
            for (const auto& device : devices) {
                if (!device->IsOnline())
                    return;
            }
            for (const auto& device : devices) {
                auto recorder = std::make_unique<CQorFileRecorder>();
                recorder->SetSecondSource(device->GetListenSource(0));
                recorder->SetSource(device->FindStreamSource(0, 1));
                if (!recorder->Start(TRUE, {}))
                    QCoreApplication::exit(3);
                recorders.push_back(std::move(recorder));
            }
            started = true;
            return;
        }
        for (const auto& recorder : recorders) {
            if (recorder->GetRecorder().GetBytesWritten() == 0)
                return;
        }
        std::puts("recording");
        // The test reads this through a pipe, where stdout is buffered in blocks; without the
        // flush the word would stay in the buffer and the test would wait in vain.
        std::fflush(stdout);
        poll.stop();
    });
    poll.start(20);
    // Never outlive a test that lost track of us.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(5); });
    const int result = app.exec();
    // Teardown runs against the order of set-up: the recorders use stream sources that the devices
    // gave them, and the devices go before the CORVIA library is shut down. A killed run does not
    // get here.
    recorders.clear();
    devices.clear();
    CORVIA_Uninitialize();
    window.DetachHandle();
    CThreadContext::Uninstall(holder);
    return result;
}

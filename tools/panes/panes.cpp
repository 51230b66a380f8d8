// Developer tool: four video panes on simulated devices, so the pane can be looked at before the
// video grid exists. It starts a PTZ camera and a four-channel NVR in-process on loopback, logs in
// to them and shows their channels in a list to drag onto the panes; the buttons act on the pane
// clicked last.
//
// tessaron-panes [--language ID] [--screenshot FILE.png ...] [--after SECONDS] [--actions]
//
// Each --screenshot saves the window once, the first after SECONDS (default 3), the next ones a
// second apart, then the program ends. --actions starts recording, listening and talking in three
// panes and takes a snapshot, so their icons show. The data (database, pictures, recordings) go to
// $TESSARON_HOME, or to a new folder under /tmp that is printed at start.
//
// The tool ends in order however it ends: its recordings finished and its devices logged out before
// the libraries stop. When its display goes away (Qt's X plugin calls exit()) it does the same and
// ends with exit code 2.

#include "app/last_error.h"
#include "app/config_database.h"
#include "app/exit_hook.h"
#include "app/message_receiver.h"
#include "app/player_skin.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "audio/sonvex.h"
#include "media/devices/channel.h"
#include "media/devices/corvia20_device.h"
#include "media/devices/device_manager.h"
#include "media/devices/pell_drop_target.h"
#include "media/players/single_player_dlg.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "media/recording/record_manager.h"
#include "media/streams/stream_source.h"
#include "platform/corvia/corvia.h"
#include "platform/vidora/vidora.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/devsim_server.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

// An end forced by an exit() inside Qt or a library, after the tool ended in order.
constexpr int kExitForced = 2;

constexpr int kPaneCount = 4;
constexpr int kPaneWidth = 400;
constexpr int kPaneHeight = 320;

// The channels of the devices, dragged from here onto the panes.
class CChannelList : public QListWidget {
public:
    explicit CChannelList(QWidget* parent) : QListWidget(parent) {
        setDragEnabled(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }
    void AddChannel(CChannel* channel) {
        auto* item = new QListWidgetItem(channel->GetDisplayName(), this);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(channel)));
    }

protected:
    void startDrag(Qt::DropActions) override {
        const QListWidgetItem* item = currentItem();
        if (item == nullptr)
            return;
        const auto* channel = static_cast<const CChannel*>(item->data(Qt::UserRole).value<void*>());
        const DragDropRecord record = MakeChannelDragRecord(*channel);
        DoDragDropRecord(this, &record);
    }
};

// The host of the panes: what the grid will be for them, reduced to what the panes need.
class CPanesWindow : public QWidget, public MessageTarget, public CMessageReceiver {
public:
    CPanesWindow() {
        AttachHandle();
        setWindowTitle(QStringLiteral("tessaron-panes"));
        auto* layout = new QHBoxLayout(this);
        auto* side = new QVBoxLayout;
        m_channels = new CChannelList(this);
        m_channels->setFixedWidth(190);
        side->addWidget(m_channels);
        auto button = [&](QPushButton*& b, auto handler) {
            b = new QPushButton(this);
            QObject::connect(b, &QPushButton::clicked, this, handler);
            side->addWidget(b);
        };
        button(m_record, [this] { ToggleRecord(); });
        button(m_listen, [this] { ToggleListen(); });
        button(m_talk, [this] { ToggleTalk(); });
        button(m_snapshot, [this] { Snapshot(); });
        m_ptz = new QPushButton(QStringLiteral("PTZ"), this);
        m_ptz->setCheckable(true);
        QObject::connect(m_ptz, &QPushButton::toggled, this, [this](bool on) {
            m_panes[m_active]->SetPtzHoldMode(on);
            if (on)
                m_panes[m_active]->SetClickPositionMode(false);
        });
        side->addWidget(m_ptz);
        layout->addLayout(side);
        m_paneArea = new QWidget(this);
        m_paneArea->setFixedSize(2 * kPaneWidth + 3 * kGap, 2 * kPaneHeight + 3 * kGap);
        layout->addWidget(m_paneArea);
        for (int i = 0; i < kPaneCount; ++i) {
            m_indexes[i] = i;
            m_bindings[i].map = &m_sourceMap;
        }
        Subscribe(CMediaPlayerMessage::GetList());
    }
    ~CPanesWindow() override {
        Unsubscribe();
        for (auto& pane : m_panes)
            pane.reset();
    }

    void CreatePanes() {
        for (int i = 0; i < kPaneCount; ++i) {
            m_panes[i] = std::make_unique<CSinglePlayerDlg>(&m_marker, &m_bindings[i], m_paneArea);
            m_panes[i]->SetIndexSlot(&m_indexes[i]);
            m_panes[i]->Create(m_paneArea);
            m_panes[i]->setGeometry(kGap + (i % 2) * (kPaneWidth + kGap),
                                    kGap + (i / 2) * (kPaneHeight + kGap), kPaneWidth, kPaneHeight);
        }
        UpdateButtons();
    }

    CChannelList& Channels() { return *m_channels; }
    CSinglePlayerDlg& Pane(int i) { return *m_panes[i]; }

    bool Open(int pane, CChannel* channel) {
        CMediaStreamSource* source =
            channel->GetDevice()->FindStreamSource(channel->GetChannelNo(), channel->GetInfo().streamType);
        const bool opened = m_panes[pane]->OpenStream(nullptr, source, 1.0f);
        if (!opened)
            std::fprintf(stderr, "pane %d: %s\n", pane + 1, qUtf8Printable(GetLastErrorText()));
        return opened;
    }
    void SetActive(int pane) {
        m_active = pane;
        m_paneArea->update();
        update();
        UpdateButtons();
    }

    void ToggleRecord() {
        if (CStreamMediaPlayer* player = ActivePlayer()) {
            if (player->IsRecording())
                player->StopRecord();
            else
                Report(player->StartRecord(), "record");
        }
    }
    void ToggleListen() {
        if (CStreamMediaPlayer* player = ActivePlayer()) {
            if (player->IsListening())
                player->StopListen();
            else
                Report(player->StartListen(), "listen");
        }
    }
    void ToggleTalk() {
        if (CStreamMediaPlayer* player = ActivePlayer()) {
            if (player->IsTalking())
                player->StopTalk();
            else
                Report(player->StartTalk(), "talk");
        }
    }
    void Snapshot() {
        if (CStreamMediaPlayer* player = ActivePlayer()) {
            if (Report(player->TakeSnapshot(), "snapshot"))
                std::printf("snapshot saved in %s\n",
                            qUtf8Printable(CSystemSettings::GetInstance().m_pictureDirectory));
        }
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const int index = int(wParam);
        switch (message) {
        case WM_APP + 1:
            // Async events of the players and sources.
            if (CThreadContext* context = CThreadContext::GetCurrent())
                context->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
            return 0;
        case WM_PANE_LBUTTONDOWN:
        case WM_PANE_RBUTTONDOWN:
            if (index >= 0 && index < kPaneCount)
                SetActive(index);
            return 0;
        case WM_PANE_DRAG_START:
            if (index >= 0 && index < kPaneCount && m_panes[index]->GetPlayer(false) != nullptr) {
                DragDropRecord record;
                record.kind = kDragKindVideoWindow;
                record.sourceId = m_panes[index]->GetOwnId();
                record.windowIndex = index;
                DoDragDropRecord(m_panes[index].get(), &record);
            }
            return 0;
        case WM_PANE_DROP:
            if (index >= 0 && index < kPaneCount)
                OnDrop(index, *reinterpret_cast<const DragDropRecord*>(lParam));
            return 0;
        default:
            return 0;
        }
    }

    void OnMessage(const CMessage&) override { UpdateButtons(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const CPlayerSkin& skin = CPlayerSkin::GetInstance();
        painter.fillRect(rect(), ColorFromRef(skin.m_gridBackground));
        if (m_panes[m_active]) {
            const QRect pane = m_panes[m_active]->geometry().translated(m_paneArea->pos());
            const int border = std::max(skin.m_activeBorderSize, 1);
            painter.fillRect(pane.adjusted(-border, -border, border, border),
                             ColorFromRef(skin.m_activeBorder));
        }
    }

private:
    static constexpr int kGap = 4;

    CStreamMediaPlayer* ActivePlayer() { return m_panes[m_active]->GetPlayer(false); }

    bool Report(bool ok, const char* what) {
        if (!ok)
            std::fprintf(stderr, "%s on pane %d: %s\n", what, m_active + 1,
                         qUtf8Printable(GetLastErrorText()));
        UpdateButtons();
        return ok;
    }

    void OnDrop(int index, const DragDropRecord& record) {
        DragDropObjects objects;
        if (!LookupDragDropObjects(record, objects))
            return;
        if (record.kind == kDragKindChannel) {
            Open(index, objects.channel);
        } else if (record.kind == kDragKindVideoWindow && record.windowIndex >= 0 &&
                   record.windowIndex < kPaneCount) {
            // A pane dropped on another: the stream moves there.
            CStreamMediaPlayer* from = m_panes[record.windowIndex]->GetPlayer(false);
            CMediaStreamSource* source = from != nullptr ? from->GetSource() : nullptr;
            if (source == nullptr)
                return;
            source->AddRef();
            m_panes[record.windowIndex]->CloseStream();
            m_panes[index]->OpenStream(nullptr, source, 1.0f);
            source->Release();
        }
        SetActive(index);
    }

    void UpdateButtons() {
        CStreamMediaPlayer* player = m_panes[m_active] ? ActivePlayer() : nullptr;
        m_record->setText(AppText(player && player->IsRecording() ? "ID_String_log_stop_record"
                                                               : "ID_string_log_start_record"));
        m_listen->setText(AppText(player && player->IsListening() ? "ID_string_log_stop_listen"
                                                               : "ID_string_log_start_listen"));
        m_talk->setText(AppText(player && player->IsTalking() ? "ID_string_log_stop_talkback"
                                                           : "ID_string_log_start_talkback"));
        m_snapshot->setText(AppText("ID_string_log_snapshot"));
        m_record->setEnabled(player && player->IsOperationEnabled(kPlayerOpRecord));
        m_listen->setEnabled(player && player->IsOperationEnabled(kPlayerOpListen));
        m_talk->setEnabled(player && player->IsOperationEnabled(kPlayerOpTalk));
        m_snapshot->setEnabled(player && player->IsOperationEnabled(kPlayerOpSnapshot));
        if (m_panes[m_active]) {
            const QSignalBlocker block(m_ptz);
            m_ptz->setChecked(m_panes[m_active]->GetPtzHoldMode());
        }
    }

    CChannelList* m_channels = nullptr;
    QWidget* m_paneArea = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_listen = nullptr;
    QPushButton* m_talk = nullptr;
    QPushButton* m_snapshot = nullptr;
    QPushButton* m_ptz = nullptr;
    std::unique_ptr<CSinglePlayerDlg> m_panes[kPaneCount];
    int m_indexes[kPaneCount] = {};
    MediaPlayerSourceBinding m_bindings[kPaneCount];
    std::map<CMediaStreamSource*, MediaPlayerSourceBinding*> m_sourceMap;
    int m_marker = 0;
    int m_active = 0;
};

// A device of the program for a simulated one, added to the device manager and logging in.
CDevice* AddDevice(const devsim::CSimDevice& sim, const QString& name, const QString& password, bool ptz) {
    CDeviceManager& manager = CDeviceManager::GetInstance();
    DeviceInfoRecord info;
    manager.GetModelDefaults(QStringLiteral("IPC"), info);
    info.deviceType = sim.Config().type;
    info.model = QString::fromStdString(sim.Config().model);
    info.name = name;
    info.addressKind = kAddressIPv4;
    info.address = QString::fromStdString(sim.Config().address);
    info.messagePort = sim.MessagePort();
    info.streamPort = sim.StreamPort();
    info.account = QStringLiteral("admin");
    info.password = password;
    info.channelCount = sim.Config().channels;
    DeviceRecord record = DeviceRecord::DeviceRecordWithDefaultChannels(info);
    for (ChannelInfoRecord& channel : record.channels) {
        channel.name =
            info.channelCount == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(channel.channelNo + 1);
        channel.streamType = 1;
        if (ptz)
            channel.caps |= 1;
    }
    return manager.AddDevice(record, CCorvia20Device::GetModelOps());
}

// The tool's one end, after a normal close and on an exit() from inside Qt or a library: the
// recordings are finished while their devices live, the devices logged out while libcorvia and the
// simulator live, then the libraries stop. It neither runs an event loop nor touches the display.
void EndInOrder(devsim::CDevSimServer& server, CThreadContextHolder& context) {
    CRecordManager::DestroyInstance();
    CDeviceManager::GetInstance().LogoutAllAndClear();
    server.Stop();
    UninitializeSonvex();
    UninitializeVidora();
    CORVIA_Uninitialize();
    CThreadContext::Uninstall(context);
}

// Runs the program again with a data folder of its own (and the in-memory sound device on a machine
// without a sound card): both are read before main.
void ReexecWithOwnEnvironment(char** argv) {
    if (std::getenv("TESSARON_HOME") != nullptr)
        return;
    char folder[] = "/tmp/tessaron-panes-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    setenv("TESSARON_HOME", folder, 1);
    if (std::getenv("TESSARON_AUDIO_DEVICE") == nullptr && access("/dev/snd/controlC0", F_OK) != 0)
        setenv("TESSARON_AUDIO_DEVICE", "memory", 1);
    std::printf("data in %s\n", folder);
    std::fflush(stdout);
    execv("/proc/self/exe", argv);
}

} // namespace

int main(int argc, char** argv) {
    ReexecWithOwnEnvironment(argv);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Language id to show."),
                                      QStringLiteral("id"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a picture (repeat for one a second later) and quit."), QStringLiteral("file"));
    const QCommandLineOption after(QStringLiteral("after"),
                                   QStringLiteral("Seconds before the first picture."),
                                   QStringLiteral("seconds"), QStringLiteral("3"));
    const QCommandLineOption actions(QStringLiteral("actions"),
                                     QStringLiteral("Record, listen, talk and take a snapshot at start."));
    parser.addOption(language);
    parser.addOption(screenshot);
    parser.addOption(after);
    parser.addOption(actions);
    parser.process(app);

    CSystemSettings& settings = CSystemSettings::GetInstance();
    if (parser.isSet(language))
        settings.SetLanguage(parser.value(language));
    const QString data = QString::fromLocal8Bit(std::getenv("TESSARON_HOME"));
    if (!data.isEmpty()) {
        settings.SetPictureDirectory(data + QStringLiteral("/picture/"));
        settings.SetLocalRecordDirectory(data + QStringLiteral("/record/"));
    }
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QStringLiteral("Language.so"));
    manager.ApplyLanguage();
    if (!manager.LoadSkin(QStringLiteral("Skin.so")))
        std::fprintf(stderr, "cannot load %s\n", qUtf8Printable(manager.GetLoadFailure()));
    // A pane without a source shows the background picture of the Custom setting; the product's
    // logo stands in when none is set, so that the picture can be looked at.
    if (settings.m_playerBkBitmap.isEmpty())
        settings.m_playerBkBitmap = settings.m_programDirectory + QStringLiteral("logo.bmp");
    CPlayerSkin::GetInstance().Load();

    CThreadContextHolder context;
    CThreadContext::Install(context);
    context.context->GetTimerService().Create();
    CORVIA_Initialize();
    CORVIA_SetNetworkTimeout(5000);
    InitializeVidora();
    Tapelo_init();
    InitializeSonvex();
    if (!CConfigDatabase::GetInstance().Connect()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qUtf8Printable(GetLastErrorText()));
        return 1;
    }

    // The devices, on loopback with free ports; their password is made for this run only.
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    devsim::CDevSimServer server;
    // From here every way out ends in order: returning from main through the guard, an exit() from
    // inside Qt (its X plugin's, when the display goes away) through the hook, before any object of
    // the process is destroyed.
    CExitHook::Arm([&] { EndInOrder(server, context); }, kExitForced);
    const auto endOnReturn = qScopeGuard([] { CExitHook::End(); });
    auto simulate = [&](int type, int channels, const char* model, int width, int height) {
        devsim::DevSimDeviceConfig config;
        config.type = type;
        config.channels = channels;
        config.model = model;
        config.name = model;
        config.searchPort = 0;
        config.width = width;
        config.height = height;
        config.bitrateKbps = width >= 704 ? 4000 : 0;
        config.accounts = {{"admin", password.toStdString(), 0, devsim::kAllRights}};
        std::string error;
        devsim::CSimDevice* sim = server.AddDevice(config, &error);
        if (sim == nullptr)
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return sim;
    };
    devsim::CSimDevice* camera = simulate(kDeviceIPCamera, 1, "IPC", 704, 576);
    devsim::CSimDevice* nvr = simulate(kDeviceNVR, 4, "NVR", 320, 240);
    if (camera == nullptr || nvr == nullptr)
        return 1;

    int result = 0;
    {
        CPanesWindow window;
        window.resize(2 * kPaneWidth + 240, 2 * kPaneHeight + 30);
        window.show();
        SetThreadMainWindow(&window);
        context.context->GetAsyncEventRegistry().SetPostingWindow(window.GetSafeHwnd(), WM_APP + 1);
        window.CreatePanes();

        CDevice* ptzCamera = AddDevice(*camera, QStringLiteral("PTZ camera"), password, true);
        CDevice* recorder = AddDevice(*nvr, QStringLiteral("NVR"), password, false);
        if (ptzCamera == nullptr || recorder == nullptr) {
            std::fprintf(stderr, "cannot add the devices: %s\n", qUtf8Printable(GetLastErrorText()));
            return 1;
        }
        for (CDevice* device : {ptzCamera, recorder})
            for (int i = 0; i < device->GetChannelCount(); ++i)
                window.Channels().AddChannel(device->GetChannel(i));

        // Three panes start on channels; the fourth stays empty.
        QTimer opener;
        opener.setInterval(100);
        QObject::connect(&opener, &QTimer::timeout, &window, [&] {
            if (!ptzCamera->IsOnline() || !recorder->IsOnline())
                return;
            opener.stop();
            window.Open(0, ptzCamera->GetChannel(0));
            window.Open(1, recorder->GetChannel(0));
            window.Open(2, recorder->GetChannel(1));
            window.Pane(0).SetPtzHoldMode(true);
            if (parser.isSet(actions)) {
                QTimer::singleShot(1500, &window, [&window] {
                    window.SetActive(1);
                    window.ToggleRecord();
                    window.Snapshot();
                    window.SetActive(2);
                    window.ToggleListen();
                    window.SetActive(0);
                    window.ToggleTalk();
                });
            }
        });
        opener.start();

        const QStringList shots = parser.values(screenshot);
        if (!shots.isEmpty()) {
            const int first = std::max(1, parser.value(after).toInt()) * 1000;
            for (int i = 0; i < shots.size(); ++i) {
                QTimer::singleShot(first + i * 1000, &window,
                                   [&window, path = shots[i], last = i + 1 == shots.size()] {
                                       window.grab().save(path);
                                       if (last)
                                           QApplication::quit();
                                   });
            }
        }
        result = app.exec();
        SetThreadMainWindow(nullptr);
        context.context->GetAsyncEventRegistry().SetPostingWindow(0, WM_APP + 1);
    }
    return result;
}

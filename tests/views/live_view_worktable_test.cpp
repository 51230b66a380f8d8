// The live-view worktable on real widgets: saved layouts applied to the grid with channels of a
// simulated NVR, the view pane's context menu and commands, the tool bar, and the layout tabs.

#include "app/appearance_test_support.h"
#include "app/database_test_support.h"
#include "media/players/player_fixture.h"
#include "support/file_size_limit.h"

#include "app/last_error.h"
#include "app/player_skin.h"
#include "app/stop_signals.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "media/devices/alarm_event_table.h"
#include "media/devices/channel.h"
#include "media/devices/device_manager.h"
#include "media/players/sequence_tour_manager.h"
#include "media/players/single_player_dlg.h"
#include "media/recording/record_manager.h"
#include "platform/win/message_box.h"
#include "ui/popup_menu.h"
#include "ui/worktable.h"
#include "views/live_view_main_dlg.h"
#include "views/name_layout_dlg.h"
#include "views/secondary_mon_dlg.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QtSql/QSqlQuery>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <cerrno>
#include <cstring>

namespace {

using Pane = CLiveViewMainViewPaneDlg;

// What a tracked menu offered: its items (command, enabled, checked) in order; answers a command.
class MenuScript {
public:
    struct Item {
        UINT id;
        bool enabled;
        bool checked;
    };
    explicit MenuScript(UINT answer = 0) : m_answer(answer) {
        m_previous = SetMenuTracker([this](QMenu* menu, const QPoint&) {
            m_menus.emplace_back();
            Collect(menu, m_menus.back());
            return m_answer;
        });
    }
    ~MenuScript() { SetMenuTracker(std::move(m_previous)); }
    static void Collect(const QMenu* menu, std::vector<Item>& out) {
        for (const QAction* action : menu->actions()) {
            if (const QMenu* sub = action->menu())
                Collect(sub, out);
            else if (!action->isSeparator())
                out.push_back({action->data().toUInt(), action->isEnabled(), action->isChecked()});
        }
    }
    std::vector<UINT> Ids(size_t menu = 0) const {
        std::vector<UINT> ids;
        for (const Item& item : m_menus.at(menu))
            ids.push_back(item.id);
        return ids;
    }
    const Item* Find(UINT id, size_t menu = 0) const {
        for (const Item& item : m_menus.at(menu))
            if (item.id == id)
                return &item;
        return nullptr;
    }
    UINT m_answer;
    std::vector<std::vector<Item>> m_menus;

private:
    MenuTracker m_previous;
};

class LiveViewWorktableTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        LoadShippedAppearance();
        ASSERT_TRUE(CUserManager::GetInstance().LoadUsers());
        ASSERT_TRUE(CUserManager::GetInstance().RegisterSuperAdmin("root", "pw"));
    }
    void TearDown() override {
        CSequenceTourManager::GetInstance().Clear();
        m_worktable.reset();
        CDeviceManager::GetInstance().LogoutAllAndClear();
        PlayerFixture::TearDown();
    }

    // The worktable as the main window builds it: recorded first, then created and shown.
    void Build(int display = 0) {
        m_worktable = std::make_unique<CLiveViewMainDlg>(display);
        m_record.AddWindow(m_worktable.get());
        m_record.m_pGrid = m_worktable->GetGrid();
        m_record.m_pMainViewPane = m_worktable->GetMainViewPane();
        m_worktable->Create();
        m_worktable->resize(1280, 800);
        m_worktable->show();
    }
    void MainWindowUp() { SendBusMessage(CSystemMessage(CSystemMessage::kMainWindowUp)); }

    // A recorder (or camera) of the simulator, in the device manager and online.
    CDevice* AddNvr(int channels = 4, int type = kDeviceNVR) {
        devsim::CSimDevice* sim = StartSimDevice(type, channels);
        if (sim == nullptr)
            return nullptr;
        DeviceRecord record;
        record.info.model = type == kDeviceIPCamera ? QStringLiteral("IPC") : QStringLiteral("KVX7731");
        record.info.deviceType = type;
        record.info.name = QStringLiteral("Recorder %1").arg(++m_recorders);
        record.info.address = QStringLiteral("127.0.0.1");
        record.info.messagePort = sim->MessagePort();
        record.info.streamPort = sim->StreamPort();
        record.info.account = QStringLiteral("admin");
        record.info.password = QStringLiteral("s3cret");
        record.info.channelCount = channels;
        record.info.featureMask = m_featureMask;
        // The model's parameter model, as a device added from the setup pages gets it.
        record.info.capabilityFlags =
            CDeviceManager::GetInstance().FindDeviceModel(record.info.model)->defaults->capabilityFlags;
        for (int i = 0; i < channels; ++i) {
            ChannelInfoRecord channel;
            channel.channelNo = i;
            channel.name = QStringLiteral("ch%1").arg(i + 1);
            channel.streamType = 1;
            channel.caps = m_channelCaps;
            channel.operatePermit = m_channelPermit;
            record.channels.push_back(channel);
        }
        CDevice* device = CDeviceManager::GetInstance().AddDevice(record, CCorvia20Device::GetModelOps());
        EXPECT_NE(device, nullptr) << GetLastErrorText().toStdString();
        if (device != nullptr)
            EXPECT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
        m_nvrSim = sim;
        return device;
    }
    // A stored layout of this user for display 0.
    void AddLayout(const QString& name, int windows,
                   std::map<int32_t, std::pair<int32_t, int32_t>> map = {}) {
        LiveViewLayoutRecord record;
        record.name = name;
        record.displayNumber = windows;
        record.stayTime = 20;
        record.windows = std::move(map);
        const int user = CUserManager::GetInstance().GetCurrentUser()->m_userId;
        ASSERT_TRUE(CConfigDatabase::GetInstance().InsertLayout(record, user, 0));
        ASSERT_TRUE(CConfigDatabase::GetInstance().WriteLayoutChannelMap(record.layoutId, record.windows));
    }

    CMultiDisplayDlg& Grid() { return *m_worktable->GetGrid(); }
    Pane& ViewPane() { return m_worktable->GetViewPane(); }
    CLiveViewAuxToolBarDlg& ToolBar() { return m_worktable->GetToolBar(); }
    CLiveViewLayoutList& Layouts() { return m_worktable->GetLayoutList(); }
    CMediaStreamSource* Shown(int index) {
        CStreamMediaPlayer* player = Grid().GetPlayer(index);
        return player != nullptr ? player->GetSource() : nullptr;
    }
    LRESULT Command(CBaseDialog& target, UINT id, UINT code = 0) {
        return SendMessage(target.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    void Open(int index, CDevice* device, int channel) {
        ASSERT_EQ(1, Grid().OpenStream(index, device->FindStreamSource(channel, 1), 1.0f))
            << GetLastErrorText().toStdString();
    }
    // The grid's notification of a click on a pane (index -1: the grid's background).
    LRESULT GridClick(UINT code, int index) {
        NMGRIDCLICK click;
        click.hdr = {Grid().GetSafeHwnd(), 0, code};
        click.index = index;
        return SendMessage(ViewPane().GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&click));
    }
    LRESULT TabNotify(UINT code, QPoint clientPoint = QPoint(-100, -100)) {
        CBitmapTabCtrl& tabs = m_worktable->GetLayoutTabs();
        NMTABCLICK click;
        click.hdr = {tabs.GetSafeHwnd(), UINT_PTR(CLiveViewMainDlg::IDC_LAYOUT_TAB), code};
        const QPoint screen = tabs.mapToGlobal(clientPoint);
        click.point = POINT{screen.x(), screen.y()};
        return SendMessage(m_worktable->GetSafeHwnd(), WM_NOTIFY, click.hdr.idFrom,
                           reinterpret_cast<LPARAM>(&click));
    }
    QPoint TabCentre(int index) {
        CBitmapTabCtrl& tabs = m_worktable->GetLayoutTabs();
        tabs.LayoutItems();
        return tabs.GetItem(index)->m_rect.ToQRect().center();
    }

    CWorktable m_record{1007};
    std::unique_ptr<CLiveViewMainDlg> m_worktable;
    devsim::CSimDevice* m_nvrSim = nullptr;
    int m_recorders = 0;
};

// Answers the next modal name dialog with a text (or cancels it) once it shows.
void AnswerNameDialog(const QString& text, bool ok = true) {
    QTimer::singleShot(0, [text, ok] {
        auto* dialog = dynamic_cast<CNameLayoutDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            AnswerNameDialog(text, ok);
            return;
        }
        if (!ok) {
            dialog->EndDialog(IDCANCEL);
            return;
        }
        dialog->m_nameEdit->setText(text);
        dialog->OnOK();
    });
}

TEST_F(LiveViewWorktableTest, TheHostsRecordTheGridAndCommandTargetBeforeTheWindowExists) {
    CLiveViewMainDlg worktable(0);
    EXPECT_EQ(worktable.GetGrid(), worktable.GetViewPane().GetGrid());
    EXPECT_EQ(worktable.GetMainViewPane(), &worktable.GetViewPane());
}

// The start-up trace's messages while a case runs.
std::vector<QString> g_startupTrace;
void KeepStartupTrace(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (QLatin1String(context.category) == QLatin1String("tessaron.startup"))
        g_startupTrace.push_back(message);
}

// The start-up trace that the demo's screenshot waits for comes once every pane showing a stream has
// painted a picture and the event list holds a line, not before.
TEST_F(LiveViewWorktableTest, TheStartUpTraceWaitsForPicturesAndAnEventLine) {
    QLoggingCategory::setFilterRules(QStringLiteral("tessaron.startup.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(&KeepStartupTrace);
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    const int id = nvr->GetDeviceId();
    AddLayout("two", 4, {{0, {id, 0}}, {1, {id, 1}}});
    Build();
    MainWindowUp();
    ASSERT_TRUE(
        WaitUntil([&] { return Painted(Grid().GetPlayer(0)) > 0 && Painted(Grid().GetPlayer(1)) > 0; }));
    // The trace checks five times a second: pictures alone do not end its wait.
    WaitUntil([] { return false; }, 1000);
    EXPECT_TRUE(g_startupTrace.empty()) << g_startupTrace.front().toStdString();
    m_nvrSim->RaiseAlarm(1, 0, "");
    ASSERT_TRUE(WaitUntil([] { return !g_startupTrace.empty(); }));
    EXPECT_EQ(g_startupTrace, std::vector<QString>{QStringLiteral(
                                  "live view: pictures in 2 panes and a line in the event list")});
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
}

// A layout reopens the channels it names, closes the others, and the layout it left keeps what
// the grid showed.
TEST_F(LiveViewWorktableTest, AppliedLayoutsOpenTheirChannelsAndCaptureTheGrid) {
    CDevice* nvr = AddNvr();
    ASSERT_NE(nvr, nullptr);
    const int id = nvr->GetDeviceId();
    AddLayout("front", 4, {{0, {id, 0}}, {1, {id, 1}}, {2, {id + 50, 0}}, {3, {id, 9}}});
    AddLayout("back", 6, {{2, {id, 3}}});
    Build();
    MainWindowUp();
    ASSERT_EQ(2u, Layouts().GetCount());
    EXPECT_EQ(4, Grid().GetWindowCount());
    EXPECT_EQ(nvr->FindStreamSource(0, 1), Shown(0));
    EXPECT_EQ(nvr->FindStreamSource(1, 1), Shown(1));
    // Missing devices and channels leave their windows empty.
    EXPECT_EQ(nullptr, Shown(2));
    EXPECT_EQ(nullptr, Shown(3));
    EXPECT_TRUE(
        WaitUntil([&] { return Decoded(Grid().GetPlayer(0)) > 0 && Decoded(Grid().GetPlayer(1)) > 0; }));
    EXPECT_EQ(2, m_worktable->GetLayoutTabs().GetItemCount());
    EXPECT_EQ(0, m_worktable->GetLayoutTabs().GetCurSel());

    Open(3, nvr, 2);
    Layouts().ApplyLayout(Layouts().FindPosition(1));
    EXPECT_EQ(6, Grid().GetWindowCount());
    EXPECT_EQ(nvr->FindStreamSource(3, 1), Shown(2));
    for (int i : {0, 1, 3})
        EXPECT_EQ(nullptr, Shown(i)) << i;
    EXPECT_EQ(1, m_worktable->GetLayoutTabs().GetCurSel());
    const std::map<int32_t, std::pair<int32_t, int32_t>> captured{{0, {id, 0}}, {1, {id, 1}}, {3, {id, 2}}};
    EXPECT_EQ(captured, (*Layouts().FindPosition(0))->m_windows);

    Layouts().ApplyLayout(Layouts().FindPosition(0));
    EXPECT_EQ(nvr->FindStreamSource(2, 1), Shown(3));
    EXPECT_EQ(nullptr, Shown(2));
    // Saving keeps what the current layout shows.
    Grid().CloseWindow(0);
    ASSERT_EQ(1, Layouts().SaveLayouts());
    std::vector<LiveViewLayoutRecord> stored;
    ASSERT_TRUE(CConfigDatabase::GetInstance().ReadLayouts(
        CUserManager::GetInstance().GetCurrentUser()->m_userId, 0, stored));
    ASSERT_EQ(2u, stored.size());
    EXPECT_EQ((std::map<int32_t, std::pair<int32_t, int32_t>>{{1, {id, 1}}, {3, {id, 2}}}),
              stored[0].windows);
}

// Which grid layout of a window count was shown is not kept: the first comes back.
TEST_F(LiveViewWorktableTest, ALayoutComesBackAsTheFirstGridLayoutOfItsCount) {
    AddLayout("four", 4);
    AddLayout("nine", 9);
    Build();
    MainWindowUp();
    Grid().SelectLayoutByCount(1, 4, false);
    ASSERT_EQ(Grid().FindLayout(4, 1), Grid().GetLayout());
    Layouts().ApplyLayout(Layouts().FindPosition(1));
    Layouts().ApplyLayout(Layouts().FindPosition(0));
    EXPECT_EQ(Grid().FindLayout(4, 0), Grid().GetLayout());
}

TEST_F(LiveViewWorktableTest, TheContextMenuFollowsTheVideoEffectsSetting) {
    struct Case {
        int effects;
        std::vector<UINT> ids;
    };
    const Case cases[] = {
        {0,
         {Pane::ID_SNAPSHOT, Pane::ID_DEVICE_SNAPSHOT, Pane::ID_MANUAL_RECORD, Pane::ID_LISTEN,
          Pane::ID_TALKBACK, Pane::ID_MAIN_STREAM, Pane::ID_SUB_STREAM, Pane::ID_KEEP_ASPECT_RATIO,
          Pane::ID_FIT_WINDOW, Pane::ID_CLOSE, Pane::ID_CLOSE_ALL}},
        {1,
         {Pane::ID_SNAPSHOT, Pane::ID_MANUAL_RECORD, Pane::ID_LISTEN, Pane::ID_TALKBACK,
          Pane::ID_SINGLE_WND_TOUR, Pane::ID_VIDEO_EFFECT, Pane::ID_KEEP_ASPECT_RATIO, Pane::ID_FIT_WINDOW,
          Pane::ID_CLOSE, Pane::ID_CLOSE_ALL}},
    };
    Build();
    MainWindowUp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effects);
        CSystemSettings::GetInstance().m_enableVideoEffects = c.effects;
        ViewPane().ApplyTexts();
        MenuScript menus;
        // The grid's background has no menu.
        GridClick(NM_RCLICK, -1);
        EXPECT_TRUE(menus.m_menus.empty());
        GridClick(NM_RCLICK, 0);
        ASSERT_EQ(1u, menus.m_menus.size());
        EXPECT_EQ(c.ids, menus.Ids());
        // Translated texts, not keys.
        EXPECT_EQ(QStringLiteral("Close all"),
                  FindMenuItem(ViewPane().GetContextMenu(), Pane::ID_CLOSE_ALL)->text());
        if (c.effects == 1)
            EXPECT_FALSE(menus.Find(Pane::ID_SINGLE_WND_TOUR)->enabled);
    }
}

// The menu's states come from the focused pane's player as it is when the menu opens.
TEST_F(LiveViewWorktableTest, MenuStatesFollowTheFocusedPlayer) {
    m_channelCaps = 0x6;
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("one", 4);
    Build();
    MainWindowUp();
    struct Expect {
        UINT id;
        bool enabled;
        bool checked;
    };
    auto check = [&](const char* what, std::initializer_list<Expect> expected) {
        SCOPED_TRACE(what);
        MenuScript menus;
        GridClick(NM_RCLICK, Grid().GetFocusIndex());
        ASSERT_EQ(1u, menus.m_menus.size());
        for (const Expect& e : expected) {
            const MenuScript::Item* item = menus.Find(e.id);
            ASSERT_NE(nullptr, item) << e.id;
            EXPECT_EQ(e.enabled, item->enabled) << e.id;
            EXPECT_EQ(e.checked, item->checked) << e.id;
        }
    };
    check("no stream", {{Pane::ID_CLOSE, false, false},
                        {Pane::ID_SNAPSHOT, false, false},
                        {Pane::ID_MANUAL_RECORD, false, false},
                        {Pane::ID_MAIN_STREAM, false, false},
                        {Pane::ID_KEEP_ASPECT_RATIO, true, true},
                        {Pane::ID_FIT_WINDOW, true, false}});
    Open(0, nvr, 1);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(Grid().GetPlayer(0)) > 0; }));
    check("playing", {{Pane::ID_CLOSE, true, false},
                      {Pane::ID_SNAPSHOT, true, false},
                      {Pane::ID_MANUAL_RECORD, true, false},
                      {Pane::ID_MAIN_STREAM, true, true},
                      {Pane::ID_SUB_STREAM, true, false}});
    Command(ViewPane(), Pane::ID_MANUAL_RECORD);
    ASSERT_TRUE(Grid().GetPlayer(0)->IsRecording()) << GetLastErrorText().toStdString();
    Command(ViewPane(), Pane::ID_LISTEN);
    ASSERT_TRUE(Grid().GetPlayer(0)->IsListening()) << GetLastErrorText().toStdString();
    check("recording and listening", {{Pane::ID_MANUAL_RECORD, true, true},
                                      {Pane::ID_LISTEN, true, true},
                                      {Pane::ID_TALKBACK, true, false}});
    // The tool bar's buttons take the same states.
    ToolBar().UpdateControlsCmdUI();
    EXPECT_TRUE(ToolBar().m_btnRecord.GetCheck());
    EXPECT_TRUE(ToolBar().m_btnListen.GetCheck());
    EXPECT_FALSE(ToolBar().m_btnTalkback.GetCheck());
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_RECORD, BN_CLICKED);
    EXPECT_FALSE(Grid().GetPlayer(0)->IsRecording());
    EXPECT_FALSE(ToolBar().m_btnRecord.GetCheck());
    Command(ViewPane(), Pane::ID_LISTEN);
    // The fit-window choice goes to every pane and the setting.
    Command(ViewPane(), Pane::ID_FIT_WINDOW);
    EXPECT_EQ(1, CSystemSettings::GetInstance().m_imageScale);
}

// A recording that cannot make its file does not start: one message with the reason in the user's
// language, naming the path in the way, no mark, the failed start in the log in that language too,
// and no file or folder left in the record folder.
TEST_F(LiveViewWorktableTest, ARecordStartThatCannotMakeItsFileIsToldOnceAndLeavesNothing) {
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("one", 4);
    Build();
    MainWindowUp();
    Open(0, nvr, 1);
    CStreamMediaPlayer* player = Grid().GetPlayer(0);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(player) > 0; }));
    QTemporaryDir dir;
    {
        QFile blocker(dir.filePath("file"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto tree = [&] {
        QStringList entries;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries.join('\n').toStdString();
    };
    auto logSince = [](int rowid) {
        QStringList rows;
        QSqlQuery q;
        EXPECT_TRUE(CConfigDatabase::GetInstance().Execute(
            "SELECT Description FROM operate_log WHERE rowid > ? ORDER BY rowid", q, {rowid}));
        while (q.next())
            rows << q.value(0).toString();
        return rows;
    };
    // As the program does: a write past a file-size limit fails with EFBIG.
    IgnoreFileSizeSignal();
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    const int english = appearance.GetCurrentLanguage();
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0);
    const QString englishFolderText = AppText("ID_string_create_record_folder_failed");
    struct Case {
        const char* what;
        int language;
        const char* root; // under the test folder
        rlim_t limit;
        const char* key;
        QString named; // the path the reason names (for a file: the folder it lies under)
        int error;
        bool logged; // under a file-size limit the log's database cannot grow either
    } cases[] = {
        {"a file where the record folder should be", english, "/file/record", RLIM_INFINITY,
         "ID_string_create_record_folder_failed", dir.filePath("file"), EEXIST, true},
        {"the same in Chinese", chinese, "/file/record", RLIM_INFINITY,
         "ID_string_create_record_folder_failed", dir.filePath("file"), EEXIST, true},
        {"no file can take a header", english, "/record", 64, "ID_string_open_record_file_failed",
         dir.filePath("record") + "/", EFBIG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(appearance.SetLanguage(c.language));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("record")));
        CSystemSettings::GetInstance().m_localRecordDirectory = dir.path() + c.root;
        const std::string before = tree();
        const int logStart = dbtest::QueryInt("SELECT IFNULL(MAX(rowid), 0) FROM operate_log");
        ScriptedMessageBoxes boxes;
        {
            ScopedFileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.IsSet());
            Command(ViewPane(), Pane::ID_MANUAL_RECORD);
        }
        ASSERT_EQ(1u, boxes.Boxes().size());
        const QString text = boxes.Boxes()[0].text;
        // A folder is named whole (the one in the way, not the channel's folder below it); a file by
        // its folder, since its name holds the time.
        const QString expected =
            AppText("ID_string_start_record_failed") + "\r\n" + AppText(c.key) + " " + c.named;
        const QString systemText = " (" + QString::fromLocal8Bit(strerror(c.error)) + ")";
        if (c.named.endsWith('/'))
            EXPECT_TRUE(text.startsWith(expected) && text.endsWith(systemText)) << text.toStdString();
        else
            EXPECT_EQ(expected + systemText, text);
        if (c.language == chinese)
            EXPECT_FALSE(text.contains(englishFolderText)) << text.toStdString();
        EXPECT_FALSE(player->IsRecording());
        EXPECT_FALSE(nvr->GetChannel(1)->GetStateWord() & kChannelRecording);
        ToolBar().UpdateControlsCmdUI();
        EXPECT_FALSE(ToolBar().m_btnRecord.GetCheck());
        EXPECT_EQ(tree(), before);
        if (c.logged) {
            const QString reason = text.section("\r\n", 1);
            EXPECT_EQ(logSince(logStart),
                      QStringList{AppText("ID_string_log_start_record") + " " +
                                  AppText("ID_string_log_operate_failed") + ":" + reason});
        }
        // Nothing follows: the pane plays on and tells nothing more.
        const unsigned decoded = Decoded(player);
        ASSERT_TRUE(WaitUntil([&] { return Decoded(player) > decoded + 30; }));
        EXPECT_EQ(1u, boxes.Boxes().size());
        EXPECT_FALSE(player->IsRecording());
    }
    CRecordManager::DestroyInstance();
}

// While the layout tour runs the panes keep their channels; full screen still works.
TEST_F(LiveViewWorktableTest, TheLayoutTourRefusesEditsButNotFullScreen) {
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("one", 4);
    AddLayout("two", 4);
    Build();
    MainWindowUp();
    Open(0, nvr, 0);
    ASSERT_EQ(1, Layouts().StartTour());
    ScriptedMessageBoxes boxes;
    Command(ViewPane(), Pane::ID_CLOSE);
    Command(ViewPane(), Pane::ID_CLOSE_ALL);
    EXPECT_NE(nullptr, Shown(0));
    NMGRIDDRAG drag;
    drag.hdr = {Grid().GetSafeHwnd(), 0, kGridNotifyDragStart};
    drag.index = 0;
    EXPECT_EQ(1, SendMessage(ViewPane().GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&drag)));
    EXPECT_EQ(1, GridClick(NM_DBLCLK, 0));
    ToolBar().SelectSplitCount(9);
    EXPECT_EQ(4, Grid().GetWindowCount());
    // Tab actions too.
    EXPECT_EQ(1, TabNotify(TCN_SELCHANGING));
    TabNotify(NM_RCLICK, TabCentre(0));
    TabNotify(NM_DBLCLK, TabCentre(0));
    ASSERT_EQ(6u, boxes.Boxes().size());
    for (const auto& box : boxes.Boxes())
        EXPECT_EQ(QStringLiteral("Stop the layout tour first."), box.text);

    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_FULL_SCREEN, BN_CLICKED);
    EXPECT_EQ(CMultiDisplayDlg::kModeGridFullScreen, Grid().GetDisplayMode());
    Grid().LeaveDisplayMode();
    Layouts().StopTour();
    EXPECT_EQ(0, SendMessage(ViewPane().GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&drag)));
    Command(ViewPane(), Pane::ID_CLOSE);
    EXPECT_EQ(nullptr, Shown(0));
}

// A sequence tour in a pane keeps the layout tabs and the layout tour still.
TEST_F(LiveViewWorktableTest, ARunningSequenceTourRefusesTabChangesAndTheLayoutTour) {
    AddLayout("one", 4);
    AddLayout("two", 4);
    Build();
    MainWindowUp();
    Grid().ChangeRunningTourCount(1);
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(1, TabNotify(TCN_SELCHANGING));
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_LAYOUT_TOUR, BN_CLICKED);
    EXPECT_FALSE(Layouts().IsTourRunning());
    EXPECT_FALSE(ToolBar().m_btnLayoutTour.GetCheck());
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(QStringLiteral("Stop the sequence tour first."), boxes.Boxes()[0].text);
    EXPECT_EQ(QStringLiteral("The layout tour could not start.\r\nStop the sequence tour first."),
              boxes.Boxes()[1].text);
    Grid().ChangeRunningTourCount(-1);
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_LAYOUT_TOUR, BN_CLICKED);
    EXPECT_TRUE(Layouts().IsTourRunning());
    EXPECT_TRUE(ToolBar().m_btnLayoutTour.GetCheck());
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_LAYOUT_TOUR, BN_CLICKED);
    EXPECT_FALSE(ToolBar().m_btnLayoutTour.GetCheck());
}

// Players decode only while live view is shown; a deleted device's panes close.
TEST_F(LiveViewWorktableTest, WorktableSwitchesSuspendThePlayersAndDeletedDevicesClose) {
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("one", 4);
    Build();
    MainWindowUp();
    Open(0, nvr, 0);
    Open(1, nvr, 1);
    SendBusMessage(CWorktableMessage(nullptr, 1007, 1013));
    EXPECT_TRUE(Grid().IsSuspended());
    SendBusMessage(CWorktableMessage(nullptr, 1013, 1008));
    EXPECT_TRUE(Grid().IsSuspended());
    SendBusMessage(CWorktableMessage(nullptr, 1008, 1007));
    EXPECT_FALSE(Grid().IsSuspended());

    ASSERT_TRUE(CDeviceManager::GetInstance().DeleteDevice(nvr));
    EXPECT_EQ(nullptr, Shown(0));
    EXPECT_EQ(nullptr, Shown(1));
}

// The secondary monitor's live view goes on playing while the main window shows setup or playback:
// its grid is never suspended and its players keep decoding the device's frames.
TEST_F(LiveViewWorktableTest, TheSecondaryLiveViewPlaysOnWhileTheMainWindowLeavesLiveView) {
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    Build();
    CSecondaryMonDlg second(1, 1);
    second.Create(nullptr);
    second.resize(1024, 768);
    second.show();
    MainWindowUp();
    CMultiDisplayDlg& secondGrid = *second.GetChildWorktable()->GetGrid();
    Open(0, nvr, 0);
    // A channel shown on the secondary only.
    ASSERT_EQ(1, secondGrid.OpenStream(0, nvr->FindStreamSource(1, 1), 1.0f))
        << GetLastErrorText().toStdString();
    CStreamMediaPlayer* secondPlayer = secondGrid.GetPlayer(0);
    ASSERT_NE(nullptr, secondPlayer);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(secondPlayer) > 0; }));

    struct Switch {
        int from;
        int to;
        bool mainSuspended;
    };
    for (const Switch& change :
         {Switch{1007, 1013, true}, Switch{1013, 1008, true}, Switch{1008, 1007, false}}) {
        SendBusMessage(CWorktableMessage(nullptr, change.from, change.to));
        EXPECT_EQ(change.mainSuspended, Grid().IsSuspended()) << change.to;
        EXPECT_FALSE(secondGrid.IsSuspended()) << change.to;
        const unsigned decoded = Decoded(secondPlayer);
        EXPECT_TRUE(WaitUntil([&] { return Decoded(secondPlayer) > decoded + 5; })) << change.to;
    }
    second.DestroyWindow();
}

TEST_F(LiveViewWorktableTest, MapModeKeepsTheGridInTheBottomQuarterAndRemembersTheCount) {
    CDevice* nvr = AddNvr(1);
    ASSERT_NE(nvr, nullptr);
    AddLayout("nine", 9);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    const CRect inner = ViewPane().GetInnerRect();
    EXPECT_EQ(9, ToolBar().GetShownCount());
    EXPECT_TRUE(ToolBar().m_btnSplitScreen.GetCheck());

    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_MAP_DISPLAY, BN_CLICKED);
    EXPECT_TRUE(ViewPane().IsMapMode());
    EXPECT_EQ(Grid().FindLayout(4, 1), Grid().GetLayout());
    EXPECT_FALSE(ToolBar().m_btnSplitScreen.GetCheck());
    EXPECT_TRUE(ToolBar().m_btnMapDisplay.GetCheck());
    EXPECT_EQ(inner.top + inner.Height() * 3 / 4, Grid().geometry().top());
    EXPECT_EQ(inner.bottom, Grid().geometry().bottom() + 1);
    // A second press keeps map mode and the count from before the first.
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_MAP_DISPLAY, BN_CLICKED);
    EXPECT_EQ(9, ToolBar().GetRememberedCount());
    // Full screen does nothing in map mode; a double-click on a stream fills the pane and a second
    // one goes back.
    Command(ViewPane(), Pane::ID_FULL_SCREEN);
    EXPECT_EQ(CMultiDisplayDlg::kModeNormal, Grid().GetDisplayMode());
    EXPECT_EQ(1, GridClick(NM_DBLCLK, 0));
    EXPECT_EQ(CMultiDisplayDlg::kModeNormal, Grid().GetDisplayMode());
    Open(0, nvr, 0);
    EXPECT_EQ(1, GridClick(NM_DBLCLK, 0));
    EXPECT_EQ(CMultiDisplayDlg::kModeMaximized, Grid().GetDisplayMode());
    EXPECT_EQ(inner.top, Grid().geometry().top());
    EXPECT_EQ(1, GridClick(NM_DBLCLK, 0));
    EXPECT_EQ(CMultiDisplayDlg::kModeNormal, Grid().GetDisplayMode());
    EXPECT_EQ(inner.top + inner.Height() * 3 / 4, Grid().geometry().top());

    // The layout tour starts from the remembered count.
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_LAYOUT_TOUR, BN_CLICKED);
    EXPECT_FALSE(ViewPane().IsMapMode());
    EXPECT_TRUE(Layouts().IsTourRunning());
    EXPECT_EQ(Grid().FindLayout(9, 0), Grid().GetLayout());
    EXPECT_EQ(inner.top, Grid().geometry().top());
    Layouts().StopTour();
    // A split choice leaves map mode.
    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_MAP_DISPLAY, BN_CLICKED);
    Command(ToolBar(), 32853);
    EXPECT_FALSE(ViewPane().IsMapMode());
    EXPECT_EQ(9, Grid().GetWindowCount());
    EXPECT_EQ(9, ToolBar().m_btnSplitScreen.GetCurrentId());
    EXPECT_TRUE(ToolBar().m_btnSplitScreen.GetCheck());
    EXPECT_FALSE(ToolBar().m_btnMapDisplay.GetCheck());
}

// The split menu: every count with its icon, the shown count checked; a choice packs the streams.
TEST_F(LiveViewWorktableTest, TheSplitMenuOffersEveryCountAndPacksTheStreams) {
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("nine", 9);
    Build();
    MainWindowUp();
    Open(7, nvr, 1);
    MenuScript menus(32841);
    ToolBar().m_btnSplitScreen.click();
    ASSERT_EQ(1u, menus.m_menus.size());
    EXPECT_EQ((std::vector<UINT>{32840, 32841, 32855, 32854, 32853, 32852, 32851, 32850, 32849}),
              menus.Ids());
    EXPECT_TRUE(menus.Find(32853)->checked);
    EXPECT_FALSE(menus.Find(32840)->checked);
    EXPECT_EQ(4, Grid().GetWindowCount());
    EXPECT_EQ(4, ToolBar().m_btnSplitScreen.GetCurrentId());
    // The stream of window 8 moved into the first four.
    bool shown = false;
    for (int i = 0; i < 4; ++i)
        shown = shown || Shown(i) == nvr->FindStreamSource(1, 1);
    EXPECT_TRUE(shown);
}

// The checked count's picture is drawn differently when checked, so the check shows though the
// picture stands where the check mark would; the other counts look as their pictures do.
TEST_F(LiveViewWorktableTest, TheSplitMenusCheckShowsOnItsPicture) {
    AddLayout("nine", 9);
    Build();
    MainWindowUp();
    Command(ToolBar(), 32853);
    ASSERT_EQ(9, Grid().GetWindowCount());
    std::vector<UINT> checked;
    std::vector<UINT> marked;
    MenuTracker previous = SetMenuTracker([&](QMenu* menu, const QPoint&) -> UINT {
        for (const QAction* action : menu->actions()) {
            if (action->isChecked())
                checked.push_back(action->data().toUInt());
            const QIcon icon = action->icon();
            EXPECT_FALSE(icon.isNull()) << action->data().toUInt();
            if (icon.pixmap(16, QIcon::Normal, QIcon::On).toImage() !=
                icon.pixmap(16, QIcon::Normal, QIcon::Off).toImage())
                marked.push_back(action->data().toUInt());
        }
        return 0;
    });
    ToolBar().m_btnSplitScreen.click();
    SetMenuTracker(std::move(previous));
    EXPECT_EQ(std::vector<UINT>{32853}, checked);
    EXPECT_EQ(std::vector<UINT>{32853}, marked);
}

// A stream switch keeps the channel's configured type unless the new stream opened.
TEST_F(LiveViewWorktableTest, SwitchingToTheSubStreamStoresTheTypeOnlyWhenItOpens) {
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    Open(0, nvr, 1);
    CChannel* channel = nvr->GetChannel(1);

    auto* const savedHook = OpenStreamPermitHook;
    OpenStreamPermitHook = [](CMediaStreamSource*) {
        GetLastErrorText() = QStringLiteral("refused here");
        return false;
    };
    ScriptedMessageBoxes boxes;
    Command(ViewPane(), Pane::ID_SUB_STREAM);
    OpenStreamPermitHook = savedHook;
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(boxes.Boxes()[0].text.endsWith(QStringLiteral("\r\nrefused here")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(1, channel->GetInfo().streamType);

    Open(0, nvr, 1);
    Command(ViewPane(), Pane::ID_SUB_STREAM);
    EXPECT_EQ(nvr->FindStreamSource(1, 2), Shown(0));
    EXPECT_EQ(2, channel->GetInfo().streamType);
    EXPECT_TRUE(WaitUntil([&] { return Decoded(Grid().GetPlayer(0)) > 0; }));
    Command(ViewPane(), Pane::ID_MAIN_STREAM);
    EXPECT_EQ(nvr->FindStreamSource(1, 1), Shown(0));
    EXPECT_EQ(1, channel->GetInfo().streamType);
}

// The device's own snapshot names the focused channel; a refusal is shown.
TEST_F(LiveViewWorktableTest, TheDeviceSnapshotNamesTheFocusedChannel) {
    CDevice* nvr = AddNvr(4);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    Open(2, nvr, 3);
    Grid().SetFocusWindow(2);
    Command(ViewPane(), Pane::ID_DEVICE_SNAPSHOT);
    std::vector<std::vector<uint8_t>> requests;
    for (const auto& [command, data] : m_nvrSim->Store().Actions())
        if (command == NET_MSG_MANUAL_SCREENSHOT_REQ)
            requests.push_back(data);
    ASSERT_EQ(1u, requests.size()) << GetLastErrorText().toStdString();
    ASSERT_FALSE(requests[0].empty());
    EXPECT_EQ(3, requests[0][0]);

    m_nvrSim->InjectResult(corvia::MsgType::SetState, NET_MSG_MANUAL_SCREENSHOT_REQ, -3);
    ScriptedMessageBoxes boxes;
    Command(ViewPane(), Pane::ID_DEVICE_SNAPSHOT);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("The operation failed.\r\n")));
}

TEST_F(LiveViewWorktableTest, TheTabMenuGreysWhatCannotBeDone) {
    AddLayout("only", 4);
    Build();
    MainWindowUp();
    MenuScript menus;
    TabNotify(NM_RCLICK, TabCentre(0));
    TabNotify(NM_RCLICK, QPoint(-100, -100));
    ASSERT_EQ(2u, menus.m_menus.size());
    EXPECT_EQ((std::vector<UINT>{CLiveViewMainDlg::ID_ADD_LAYOUT, CLiveViewMainDlg::ID_RENAME_LAYOUT,
                                 CLiveViewMainDlg::ID_DELETE_LAYOUT}),
              menus.Ids());
    // One layout: it cannot be deleted.
    EXPECT_TRUE(menus.Find(CLiveViewMainDlg::ID_RENAME_LAYOUT, 0)->enabled);
    EXPECT_FALSE(menus.Find(CLiveViewMainDlg::ID_DELETE_LAYOUT, 0)->enabled);
    // Off every tab: nothing to rename or delete.
    EXPECT_TRUE(menus.Find(CLiveViewMainDlg::ID_ADD_LAYOUT, 1)->enabled);
    EXPECT_FALSE(menus.Find(CLiveViewMainDlg::ID_RENAME_LAYOUT, 1)->enabled);
    EXPECT_FALSE(menus.Find(CLiveViewMainDlg::ID_DELETE_LAYOUT, 1)->enabled);
}

TEST_F(LiveViewWorktableTest, LayoutsAreAddedRenamedAndDeletedFromTheTabs) {
    AddLayout("first", 4);
    Build();
    MainWindowUp();
    CBitmapTabCtrl& tabs = m_worktable->GetLayoutTabs();

    AnswerNameDialog(QStringLiteral("  Gate  "));
    Command(*m_worktable, CLiveViewMainDlg::ID_ADD_LAYOUT);
    ASSERT_EQ(2, tabs.GetItemCount());
    EXPECT_EQ(QStringLiteral("Gate"), tabs.GetItem(1)->m_text);
    EXPECT_EQ(1, tabs.GetCurSel());
    EXPECT_EQ(Layouts().FindPosition(1), Layouts().GetCurrentPosition());

    AnswerNameDialog(QStringLiteral("Gate and yard"));
    TabNotify(NM_DBLCLK, TabCentre(1));
    EXPECT_EQ(QStringLiteral("Gate and yard"), tabs.GetItem(1)->m_text);
    EXPECT_EQ(QStringLiteral("Gate and yard"), (*Layouts().FindPosition(1))->m_name);
    AnswerNameDialog(QString(), false);
    Command(*m_worktable, CLiveViewMainDlg::ID_RENAME_LAYOUT);
    EXPECT_EQ(QStringLiteral("Gate and yard"), tabs.GetItem(1)->m_text);

    {
        // Cancel keeps the layout; OK deletes it and leaves no layout current.
        ScriptedMessageBoxes boxes({IDCANCEL, IDOK});
        Command(*m_worktable, CLiveViewMainDlg::ID_DELETE_LAYOUT);
        EXPECT_EQ(2, tabs.GetItemCount());
        Command(*m_worktable, CLiveViewMainDlg::ID_DELETE_LAYOUT);
        ASSERT_EQ(2u, boxes.Boxes().size());
        EXPECT_EQ(UINT(MB_OKCANCEL | MB_DEFBUTTON2), boxes.Boxes()[0].flags);
    }
    EXPECT_EQ(1, tabs.GetItemCount());
    EXPECT_EQ(1u, Layouts().GetCount());
    EXPECT_EQ(Layouts().End(), Layouts().GetCurrentPosition());

    // A refused add shows the database's reason and adds no tab.
    dbtest::Exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON LiveView_Layout BEGIN SELECT RAISE(ABORT, "
                 "'no room'); END");
    ScriptedMessageBoxes boxes;
    AnswerNameDialog(QStringLiteral("More"));
    Command(*m_worktable, CLiveViewMainDlg::ID_ADD_LAYOUT);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("no room")))
        << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(1, tabs.GetItemCount());
}

// The dock button moves the side pane to the other edge; a collapsed pane stays collapsed.
TEST_F(LiveViewWorktableTest, TheDockButtonMovesTheCollapsedSidePane) {
    CSystemSettings::GetInstance().SetSidePaneDock(0);
    AddLayout("one", 4);
    Build();
    MainWindowUp();
    CLiveViewSidePane& side = m_worktable->GetSidePane();
    const CRect inner = m_worktable->GetInnerRect();
    EXPECT_EQ(inner.left, side.geometry().left());
    EXPECT_EQ(side.GetPaneWidth(), side.width());
    EXPECT_EQ(side.geometry().right() + 1, ToolBar().geometry().left());
    // The tab strip stands between the tool bar and the view pane, as high as a tab.
    CBitmapTabCtrl& tabs = m_worktable->GetLayoutTabs();
    EXPECT_EQ(ToolBar().geometry().bottom() + 1, tabs.geometry().top());
    EXPECT_EQ(tabs.m_itemHeight, tabs.height());
    EXPECT_GT(tabs.height(), 0);
    EXPECT_EQ(tabs.geometry().bottom() + 1, ViewPane().geometry().top());
    EXPECT_EQ(inner.bottom, ViewPane().geometry().bottom() + 1);
    EXPECT_FALSE(ToolBar().m_btnSidePaneDock.GetCheck() == FALSE);

    // Collapsed to the strip that holds its handle.
    Command(side, ID_SIDE_PANE_HANDLE, BN_CLICKED);
    EXPECT_TRUE(side.m_collapsed);
    EXPECT_EQ(side.GetMargins().left + side.GetMargins().right, side.width());

    Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_SIDE_PANE_DOCK, BN_CLICKED);
    EXPECT_EQ(1, CSystemSettings::GetInstance().m_sidePaneDock);
    EXPECT_TRUE(m_worktable->IsDockedRight());
    EXPECT_TRUE(side.m_collapsed);
    EXPECT_EQ(inner.right, side.geometry().right() + 1);
    EXPECT_EQ(side.GetMargins().left + side.GetMargins().right, side.width());
    EXPECT_EQ(inner.left, ToolBar().geometry().left());
    EXPECT_FALSE(ToolBar().m_btnSidePaneDock.GetCheck());
}

// A double-click in the device tree opens a channel in the focused window or closes it where it is
// shown; a DVR shows its main and sub streams in pairs.
TEST_F(LiveViewWorktableTest, TreeItemsOpenAndCloseTheirStreams) {
    CDevice* dvr = AddNvr(4, kDeviceDVR);
    CDevice* single = AddNvr(1, kDeviceDVR);
    ASSERT_NE(dvr, nullptr);
    ASSERT_NE(single, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    CLiveViewSidePane& side = m_worktable->GetSidePane();
    const TreeItemInfo channel{TreeItemInfo::kChannel, dvr->GetChannel(1)};
    Grid().SetFocusWindow(2);
    side.OpenTreeItem(channel, 1);
    EXPECT_EQ(dvr->FindStreamSource(1, 1), Shown(2));
    side.OpenTreeItem(channel, 1);
    EXPECT_EQ(nullptr, Shown(2));
    side.OpenTreeItem(channel, 1);
    EXPECT_EQ(dvr->FindStreamSource(1, 1), Shown(2));
    // The dual-stream command opens the sub stream.
    Grid().SetFocusWindow(3);
    side.OpenTreeItem(channel, 2);
    EXPECT_EQ(dvr->FindStreamSource(1, 2), Shown(3));
    // A camera node stands for its only channel.
    Grid().SetFocusWindow(0);
    side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kIpCamera, single}, 1);
    EXPECT_EQ(single->FindStreamSource(0, 1), Shown(0));
    Grid().CloseAllWindows();

    // Four channels: the first layout of eight windows, main and sub side by side; again closes them.
    side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kDevice, dvr}, 1);
    ASSERT_EQ(8, Grid().GetWindowCount());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dvr->FindStreamSource(i, 1), Shown(2 * i)) << i;
        EXPECT_EQ(dvr->FindStreamSource(i, 2), Shown(2 * i + 1)) << i;
    }
    EXPECT_TRUE(WaitUntil([&] { return Decoded(Grid().GetPlayer(7)) > 0; }));
    side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kDevice, dvr}, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(nullptr, Shown(i)) << i;

    // One channel: no layout has two windows, so the pair goes into the first one with room.
    Grid().SelectLayoutByCount(0, 1, false);
    side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kDevice, single}, 1);
    EXPECT_EQ(4, Grid().GetWindowCount());
    EXPECT_EQ(single->FindStreamSource(0, 1), Shown(0));
    EXPECT_EQ(single->FindStreamSource(0, 2), Shown(1));

    // Not while the layout tour runs.
    Grid().CloseAllWindows();
    ASSERT_EQ(1, Layouts().StartTour());
    ScriptedMessageBoxes boxes;
    side.OpenTreeItem(channel, 1);
    side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kDevice, dvr}, 1);
    EXPECT_EQ(2u, boxes.Boxes().size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nullptr, Shown(i)) << i;
    Layouts().StopTour();
}

// A camera opened from the tree into the focused pane shows its picture in the side pane's picture
// settings, whichever pane had the focus before.
TEST_F(LiveViewWorktableTest, ACameraOpenedFromTheTreeShowsItsPictureSettings) {
    m_featureMask = 8;
    CDevice* camera = AddNvr(1, kDeviceIPCamera);
    ASSERT_NE(camera, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    CLiveViewSidePane& side = m_worktable->GetSidePane();
    CGeneralChannelParamPaneDlg& picture = side.m_imageParamPane.GetParamPane();
    for (const int focus : {0, 2}) {
        SCOPED_TRACE(focus);
        Grid().SetFocusWindow(focus);
        side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kIpCamera, camera}, 1);
        ASSERT_EQ(camera->FindStreamSource(0, 1), Shown(focus));
        CBitmapSliderCtrl& brightness = picture.GetSlider(CGeneralChannelParamPaneDlg::kBrightness);
        EXPECT_TRUE(brightness.isEnabled());
        EXPECT_EQ(brightness.GetPos(), 50);
        EXPECT_TRUE(picture.GetRecallButton().isEnabled());
        Grid().CloseAllWindows();
        EXPECT_FALSE(brightness.isEnabled());
    }
}

// The PTZ pane's mode buttons switch the focused video pane's in-pane PTZ modes, which exclude each
// other, and only for a user with the PTZ right on the selected channel.
TEST_F(LiveViewWorktableTest, ThePtzModeButtonsActOnTheFocusedPane) {
    m_channelCaps = 1;
    CDevice* nvr = AddNvr(2);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    Grid().SetFocusWindow(1);
    CPtzPaneDlg& ptz = m_worktable->GetSidePane().m_ptzPane;
    CSinglePlayerDlg& pane = *Grid().GetWindow(1);
    ptz.SetChannel(nvr->GetChannel(0));
    Command(ptz, CPtzPaneDlg::IDC_BTN_MOUSE_PTZ, BN_CLICKED);
    EXPECT_TRUE(pane.GetPtzHoldMode());
    EXPECT_TRUE(ptz.m_btnMousePtz.GetCheck());
    Command(ptz, CPtzPaneDlg::IDC_BTN_AUTO_FOCUS, BN_CLICKED);
    EXPECT_TRUE(pane.GetClickPositionMode());
    EXPECT_FALSE(pane.GetPtzHoldMode());
    EXPECT_EQ(4, pane.GetPtzZone().zoneFlag);
    EXPECT_FALSE(ptz.m_btnMousePtz.GetCheck());
    Command(ptz, CPtzPaneDlg::IDC_BTN_AUTO_FOCUS, BN_CLICKED);
    EXPECT_FALSE(pane.GetClickPositionMode());
    EXPECT_EQ(0, pane.GetPtzZone().zoneFlag);

    // Without the PTZ right the buttons change nothing.
    m_channelPermit = ~4;
    CDevice* other = AddNvr(1);
    ASSERT_NE(other, nullptr);
    ptz.SetChannel(other->GetChannel(0));
    ScriptedMessageBoxes boxes;
    Command(ptz, CPtzPaneDlg::IDC_BTN_MOUSE_PTZ, BN_CLICKED);
    EXPECT_FALSE(pane.GetPtzHoldMode());
    EXPECT_EQ(1u, boxes.Boxes().size());
}

// A sequence tour of this user read from the database: its channels with their order numbers. The
// tours read before go.
CSequenceTour& LoadTour(int dwell, std::initializer_list<std::pair<CChannel*, int>> elements) {
    static int tourId = 0;
    ++tourId;
    const int user = CUserManager::GetInstance().GetCurrentUser()->m_userId;
    dbtest::Exec("INSERT INTO sequence (seq_id, seq_name, dwell_time, user_id) VALUES (?, ?, ?, ?)",
                 {tourId, QStringLiteral("tour %1").arg(tourId), dwell, user});
    for (const auto& [channel, order] : elements)
        dbtest::Exec("INSERT INTO seq_element (seq_id, device_id, channel_no, order_no) VALUES (?, ?, ?, ?)",
                     {tourId, channel->GetDevice()->GetDeviceId(), channel->GetChannelNo(), order});
    dbtest::Exec("DELETE FROM sequence WHERE seq_id <> ?", {tourId});
    EXPECT_EQ(1, CSequenceTourManager::GetInstance().LoadTours()) << GetLastErrorText().toStdString();
    return *CSequenceTourManager::GetInstance().GetTours().front();
}

// The pane's tour timer going off.
void TourTick(CSinglePlayerDlg& pane) {
    pane.OnTimer(CSinglePlayerDlg::kTourTimer);
}

// A tour shows its channels by order in its pane, one per tick, and the grid counts it while it runs;
// opening a stream into the pane or closing the pane ends it for good.
TEST_F(LiveViewWorktableTest, ATourStepsThroughItsChannelsUntilItsPaneGetsAnotherStreamOrCloses) {
    CDevice* nvr = AddNvr(4);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    auto source = [&](int channel) { return nvr->FindStreamSource(channel, 1); };
    CSequenceTour& tour =
        LoadTour(10, {{nvr->GetChannel(0), 5}, {nvr->GetChannel(1), 1}, {nvr->GetChannel(2), 3}});
    CSinglePlayerDlg& pane = *Grid().GetWindow(2);
    ASSERT_TRUE(tour.Start(&Grid(), 2));
    EXPECT_FALSE(tour.Start(&Grid(), 1)) << "a tour runs in one pane";
    EXPECT_EQ(1, Grid().GetRunningTourCount());
    EXPECT_TRUE(pane.IsTourRunning());
    EXPECT_EQ(&tour, pane.GetTour());
    std::vector<CMediaStreamSource*> shown{Shown(2)};
    for (int tick = 0; tick < 3; ++tick) {
        TourTick(pane);
        shown.push_back(Shown(2));
    }
    EXPECT_EQ((std::vector<CMediaStreamSource*>{source(1), source(2), source(0), source(1)}), shown);

    Open(2, nvr, 3);
    EXPECT_FALSE(tour.IsRunning());
    EXPECT_FALSE(pane.IsTourRunning());
    EXPECT_EQ(nullptr, pane.GetTour());
    EXPECT_EQ(0, Grid().GetRunningTourCount());
    EXPECT_EQ(source(3), Shown(2));
    TourTick(pane);
    EXPECT_EQ(source(3), Shown(2)) << "the stopped tour's timer shows nothing more";

    ASSERT_TRUE(tour.Start(&Grid(), 1));
    EXPECT_EQ(source(1), Shown(1));
    Grid().CloseWindow(1);
    EXPECT_FALSE(tour.IsRunning());
    EXPECT_EQ(nullptr, Shown(1));
    EXPECT_EQ(0, Grid().GetRunningTourCount());
    EXPECT_EQ(source(3), Shown(2));
}

// A channel leaving a running tour: two channels are too few to go on; the channel on screen gives
// way to the next at once; a channel waiting its turn is skipped.
TEST_F(LiveViewWorktableTest, AChannelLeavingARunningTourStopsItOrMovesItOn) {
    CDevice* nvr = AddNvr(4);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    auto channel = [&](int n) { return nvr->GetChannel(n); };
    auto source = [&](int n) { return nvr->FindStreamSource(n, 1); };
    struct Case {
        const char* name;
        int channels;
        int removed;
        bool running;
        CMediaStreamSource* shownAfter;
        CMediaStreamSource* shownAfterTick;
    } const cases[] = {
        {"two, one goes", 2, 1, false, nullptr, nullptr},
        {"three, the one on screen goes", 3, 0, true, source(1), source(2)},
        {"four, the one on screen goes", 4, 0, true, source(1), source(2)},
        {"four, the next one goes", 4, 1, true, source(0), source(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::initializer_list<std::pair<CChannel*, int>> four = {
            {channel(0), 1}, {channel(1), 2}, {channel(2), 3}, {channel(3), 4}};
        CSequenceTour& tour = LoadTour(10, four);
        while (int(tour.GetElements().size()) > c.channels)
            ASSERT_EQ(1, tour.RemoveChannel(tour.GetElements().back().channel, false));
        ASSERT_TRUE(tour.Start(&Grid(), 0));
        ASSERT_EQ(source(0), Shown(0));
        EXPECT_EQ(1, tour.RemoveChannel(channel(c.removed), false));
        EXPECT_EQ(c.running, tour.IsRunning());
        EXPECT_EQ(c.running ? 1 : 0, Grid().GetRunningTourCount());
        EXPECT_EQ(c.shownAfter, Shown(0));
        TourTick(*Grid().GetWindow(0));
        EXPECT_EQ(c.shownAfterTick, Shown(0));
        EXPECT_EQ(0, dbtest::QueryInt("SELECT COUNT(*) FROM seq_element WHERE seq_id = ? AND channel_no = ?",
                                      {tour.GetTourId(), c.removed}));
        tour.Stop();
        EXPECT_EQ(0, Grid().GetRunningTourCount());
    }
}

// Deleting the device whose channel a tour shows: the pane shows the tour's next channel at once and
// the tour goes on from there.
TEST_F(LiveViewWorktableTest, DeletingTheDeviceOnScreenInATourShowsItsNextChannel) {
    CDevice* camera = AddNvr(1, kDeviceIPCamera);
    CDevice* nvr = AddNvr(3);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    CSequenceTour& tour = LoadTour(10, {{camera->GetChannel(0), 1},
                                        {nvr->GetChannel(0), 2},
                                        {nvr->GetChannel(1), 3},
                                        {nvr->GetChannel(2), 4}});
    ASSERT_TRUE(tour.Start(&Grid(), 3));
    ASSERT_EQ(camera->FindStreamSource(0, 1), Shown(3));
    ASSERT_TRUE(CDeviceManager::GetInstance().DeleteDevice(camera));
    EXPECT_TRUE(tour.IsRunning());
    EXPECT_EQ(nvr->GetChannel(0), tour.GetCurrentChannel());
    EXPECT_EQ(nvr->FindStreamSource(0, 1), Shown(3));
    CSinglePlayerDlg& pane = *Grid().GetWindow(3);
    EXPECT_TRUE(pane.IsTourRunning());
    EXPECT_EQ(&tour, pane.GetTour());
    TourTick(pane);
    EXPECT_EQ(nvr->FindStreamSource(1, 1), Shown(3));
    EXPECT_EQ(1, Grid().GetRunningTourCount());
}

// Pictures of the worktable for a look by eye, in both languages, taken when TESSARON_SHOT_DIR is
// set: a camera and an NVR in four panes, the camera focused with its picture settings unfolded,
// the device tree with both devices; and the secondary monitor's worktable beside it.
TEST_F(LiveViewWorktableTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    CDevice* camera = AddNvr(1, kDeviceIPCamera);
    CDevice* nvr = AddNvr(4);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(nvr, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    Open(0, camera, 0);
    for (int i = 1; i < 4; ++i)
        Open(i, nvr, i - 1);
    Grid().SetFocusWindow(0);
    CLiveViewSidePane& side = m_worktable->GetSidePane();
    NMHDR unfold{0, UINT_PTR(CChannelParamAdjustPaneDlg::IDD), NM_FOLD_REQUEST};
    LRESULT result = 0;
    side.OnNotify(0, reinterpret_cast<LPARAM>(&unfold), &result);
    side.m_deviceList.m_deviceTree.expandAll();
    ForEachPictureLanguage([&](const QString& suffix) {
        WaitUntil([&] {
            for (int i = 0; i < 4; ++i)
                if (Decoded(Grid().GetPlayer(i)) < 10)
                    return false;
            return true;
        });
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_worktable->grab().save(folder + "/live_worktable_" + suffix + ".png"));
        EXPECT_TRUE(side.grab().save(folder + "/live_side_pane_" + suffix + ".png"));
    });
    Grid().CloseAllWindows();
}

// Pictures of the worktable's states and menus for a look by eye, in both languages, taken when
// TESSARON_SHOT_DIR is set: the grid of 1, 4, 16 and 36 panes with video, map mode, the grid full
// screen, both pane menus, the split and tab menus, the name dialog, the side pane collapsed and
// docked right, and the side pane with its PTZ section and its event list holding alarm lines.
TEST_F(LiveViewWorktableTest, ScenesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    m_channelCaps = 0x7;
    m_featureMask = 8;
    CDevice* camera = AddNvr(1, kDeviceIPCamera);
    CDevice* nvr = AddNvr(18);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(nvr, nullptr);
    AddLayout("Gate", 4);
    AddLayout("Yard", 16);
    Build();
    MainWindowUp();
    CLiveViewSidePane& side = m_worktable->GetSidePane();
    side.m_deviceList.m_deviceTree.expandAll();
    QString suffix;
    auto save = [&](const QPixmap& picture, const char* name) {
        EXPECT_TRUE(picture.save(folder + "/" + name + "_" + suffix + ".png")) << name;
    };
    auto settle = [&] {
        WaitUntil([&] {
            for (int i = 0; i < Grid().GetWindowCount(); ++i)
                if (Shown(i) != nullptr && Decoded(Grid().GetPlayer(i)) < 3)
                    return false;
            return true;
        });
        QCoreApplication::processEvents();
    };
    // The camera, then each recorder channel's main and sub stream, one a pane.
    auto fill = [&](int count) {
        Grid().CloseAllWindows();
        Grid().SelectLayoutByCount(0, count, false);
        Open(0, camera, 0);
        for (int i = 1; i < count; ++i)
            ASSERT_EQ(1, Grid().OpenStream(i, nvr->FindStreamSource((i - 1) / 2, i % 2 == 1 ? 1 : 2), 1.0f))
                << i;
        Grid().SetFocusWindow(0);
        settle();
    };
    // Menus are caught as they would show and drawn on their own.
    QPixmap menuPicture;
    MenuTracker previous = SetMenuTracker([&](QMenu* menu, const QPoint&) -> UINT {
        menu->adjustSize();
        menuPicture = menu->grab();
        return 0;
    });
    auto unfold = [&](CFoldingPaneDlg& pane, UINT id) {
        if (!pane.m_folded)
            return;
        NMHDR request{0, UINT_PTR(id), NM_FOLD_REQUEST};
        LRESULT result = 0;
        side.OnNotify(0, reinterpret_cast<LPARAM>(&request), &result);
    };
    int round = 0;
    ForEachPictureLanguage([&](const QString& language) {
        suffix = language;
        ++round;
        for (const int count : {1, 4, 16, 36}) {
            fill(count);
            save(m_worktable->grab(), count == 1    ? "live_grid_1"
                                      : count == 4  ? "live_grid_4"
                                      : count == 16 ? "live_grid_16"
                                                    : "live_grid_36");
        }
        fill(4);
        Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_MAP_DISPLAY, BN_CLICKED);
        settle();
        save(m_worktable->grab(), "live_map_mode");
        // A split choice leaves map mode.
        Command(ToolBar(), 32841);
        ASSERT_FALSE(ViewPane().IsMapMode());
        Command(ViewPane(), Pane::ID_FULL_SCREEN);
        ASSERT_EQ(CMultiDisplayDlg::kModeGridFullScreen, Grid().GetDisplayMode());
        settle();
        save(Grid().grab(), "live_grid_full_screen");
        // Esc brings the grid back.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&Grid(), &escape);
        ASSERT_EQ(CMultiDisplayDlg::kModeNormal, Grid().GetDisplayMode());

        for (const int effects : {0, 1}) {
            CSystemSettings::GetInstance().m_enableVideoEffects = effects;
            ViewPane().ApplyTexts();
            GridClick(NM_RCLICK, 0);
            save(menuPicture, effects == 0 ? "live_menu_pane" : "live_menu_pane_effects");
        }
        ToolBar().m_btnSplitScreen.click();
        save(menuPicture, "live_menu_split");
        TabNotify(NM_RCLICK, TabCentre(0));
        save(menuPicture, "live_menu_tabs");
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CNameLayoutDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            save(dialog->grab(), "live_name_dialog");
            dialog->EndDialog(IDCANCEL);
        });
        Command(*m_worktable, CLiveViewMainDlg::ID_ADD_LAYOUT);

        // Collapsed where it docks by default (right), then docked left and open.
        Command(side, ID_SIDE_PANE_HANDLE, BN_CLICKED);
        settle();
        save(m_worktable->grab(), "live_side_collapsed_right");
        Command(side, ID_SIDE_PANE_HANDLE, BN_CLICKED);
        Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_SIDE_PANE_DOCK, BN_CLICKED);
        settle();
        save(m_worktable->grab(), "live_side_docked_left");
        Command(ToolBar(), CLiveViewAuxToolBarDlg::IDC_BTN_SIDE_PANE_DOCK, BN_CLICKED);

        unfold(side.m_ptzPane, CPtzPaneDlg::IDD);
        unfold(*side.m_eventList, CEventListPaneDlg::IDD);
        nvr->GetAlarmTable()->SetRepeatInterval(0);
        for (int i = 1; i <= 12; ++i)
            nvr->GetAlarmTable()->PostEvent(0, 1, 100 * round + i, 0, kAlarmHappened,
                                            QStringLiteral("Motion on channel %1").arg(i));
        QCoreApplication::processEvents();
        save(side.grab(), "live_side_ptz_events");
    });
    SetMenuTracker(std::move(previous));
    Grid().CloseAllWindows();
}

// A camera that cannot be reached: its tree item shows the error state, its channel still opens from
// the tree without a message (the stream waits for the device to come back) and the pane reads its
// frame and bit rates.
TEST_F(LiveViewWorktableTest, AnUnreachableCameraShowsItsStateInTheTreeAndItsChannelStillOpens) {
    CPlayerSkin::GetInstance().Load(); // the panes' status bars, as the main window reads them
    CDevice* camera = AddNvr(1, kDeviceIPCamera);
    ASSERT_NE(camera, nullptr);
    AddLayout("four", 4);
    Build();
    MainWindowUp();
    m_nvrSim->Stop();
    CLiveViewSidePane& side = m_worktable->GetSidePane();
    CDeviceListTreeCtrl& tree = side.m_deviceList.m_deviceTree;
    const auto image = [&] {
        int normal = -1, selected = -1;
        tree.GetItemImage(tree.FindItem(camera), normal, selected);
        return normal;
    };
    constexpr int kCameraError = 17;
    ASSERT_TRUE(WaitUntil([&] { return image() == kCameraError; }, 20000)) << image();
    EXPECT_FALSE(camera->IsOnline());
    EXPECT_EQ(tree.GetTipText(tree.FindItem(camera)).split("\r\n").last(),
              AppText("ID_string_state") + ": " + AppText("ID_string_create_stream_conn_failed"));

    ScriptedMessageBoxes boxes;
    Grid().SetFocusWindow(1);
    side.OpenTreeItem(TreeItemInfo{TreeItemInfo::kIpCamera, camera}, 1);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(camera->FindStreamSource(0, 1), Shown(1));
    EXPECT_EQ(Grid().GetWindow(1)->GetStatusText(1), QStringLiteral("0F/0 bps"));

    SavePicturesWhenAsked(*m_worktable, QStringLiteral("live_view_unreachable_camera"));
}

} // namespace

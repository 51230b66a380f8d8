// The editors that the parameter function buttons open, against a simulated camera: the weekly
// schedule editor, the rectangle region selector over the camera's live video and the alarm
// linkage dialog, each working on a page's view cache.
#include "setup/ipc/ipc_page_fixture.h"

#include "app/last_error.h"
#include "params/alarm_linkage_dlg.h"
#include "params/binder_container.h"
#include "params/four_period_schedule_dlg.h"
#include "params/param_func_button.h"
#include "media/players/stream_media_player.h"
#include "media/players/stream_player_dlg.h"
#include "params/rect_region_sel_dlg.h"
#include "platform/audiodev/audio_backend.h"
#include "platform/vidora/vidora.h"
#include "platform/win/capture.h"
#include "setup/ipc/ipc_config_dlg.h"
#include "setup/ipc/ipc_network_para_dlg.h"
#include "setup/ipc/wifi_param_dlg.h"
#include "platform/win/codepage.h"
#include "params/param_dir_page.h"
#include "ui/controls/bitmap_tab_ctrl.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/controls/date_time_ctrl.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTabBar>

namespace {

// Opens the schedule editor, the region selector and the linkage dialog over a view cache, works
// their controls and checks which items a store or a cancel leaves changed. Attach must come first
// in a test: it brings a camera online and puts the view over that camera's cache, and Dir and
// FindParam then reach the items the editors work on. TearDown detaches the view before the base
// fixture goes, because the view refers to the camera's cache. RegionSelectorTest adds the audio
// backend and the video library that live video needs, and its last test only saves pictures.
class IpcDialogsTest : public IpcPageFixture {
protected:
    // A view cache over the camera's cache, as a page holds it.
    bool Attach(const devsim::DevSimDeviceConfig& config, const char* model = "IPC") {
        // When the camera does not come online the view stays unattached and the result is false,
        // so callers assert on it before they touch an item.
        camera = Online(config, model);
        if (!camera)
            return false;
        view.AttachUpstream(camera->GetParamCache());
        return true;
    }
    void TearDown() override {
        view.DetachUpstream();
        IpcPageFixture::TearDown();
    }
    CParamDir* Dir(int kind, int index) { return view.FindSubDir(kind, view.GetRoot(), index); }
    int Cell(CParamItem* item, int index) {
        // Converts a copy, so the item's own cell keeps its type. A cell that does not convert
        // gives -1, which no packed time equals. The index must lie inside the list.
        VARIANT cell = item->GetList()[size_t(index)];
        return cell.ChangeType(VT_I4) >= 0 ? cell.lVal : -1;
    }
    // Hours sit above bit 16, minutes in bits 8 to 15 and seconds in bits 0 to 7, so 8:30:15 is
    // 0x081E0F and midnight is 0.
    static int Packed(int h, int m, int s) { return h << 16 | m << 8 | s; }
    // The seconds are set to 0, so a time entered through here is expected back as Packed(h, m,
    // 0). The date is a fixed filler.
    static void SetPicker(CDateTimeCtrl* picker, int h, int m) {
        picker->SetTime(COleDateTime(2009, 1, 1, h, m, 0));
    }

    CCorvia20Device* camera = nullptr;
    CDeviceParamCache view;
};

TEST_F(IpcDialogsTest, ScheduleEditorKeepsSecondsAndRefusesAnInvalidPeriodWhole) {
    ASSERT_TRUE(Attach(Camera()));
    CParamDir* channel = Dir(kParamDirChannel, 0);
    // Row 0 of the editor is stored in item 195, and rows 1 to 7 in item 196 with 8 cells a row:
    // four periods, each a start and an end. Picker (r, c) with r of at least 1 therefore belongs
    // to cell (r - 1) * 8 + c, so Monday's second period, pickers (1, 2) and (1, 3), is cells 2
    // and 3.
    CParamItem* everyDay = view.FindParam(channel, 195);
    CParamItem* weekdays = view.FindParam(channel, 196);
    ASSERT_EQ(view.LoadParam(everyDay), 0);
    ASSERT_EQ(view.LoadParam(weekdays), 0);
    // The pickers show hours and minutes, here 08:30, so the seconds 15 and 59 test what the user
    // cannot see being carried through the editor.
    weekdays->SetCellInt(0, 0, Packed(8, 30, 15)); // Monday, period 1 start
    weekdays->SetCellInt(0, 1, Packed(17, 45, 59));
    const std::vector<VARIANT> everyDayBefore = everyDay->GetList();

    CFourPeriodScheduleDlg editor(channel, &view, "ID_string_alarm_schedule_dlg_caption");
    editor.Create();
    EXPECT_EQ(editor.windowTitle(), AppText("ID_string_alarm_schedule_dlg_caption"));
    const COleDateTime shown = editor.GetPicker(1, 0)->GetTime();
    EXPECT_EQ(shown.GetHour(), 8);
    EXPECT_EQ(shown.GetMinute(), 30);
    EXPECT_EQ(editor.GetPicker(1, 0)->text(), "08:30");

    // Monday's second period changed, Wednesday's third 23:59 to 00:00: refused, nothing written.
    SetPicker(editor.GetPicker(1, 2), 9, 0);
    SetPicker(editor.GetPicker(1, 3), 10, 0);
    // An end of 00:00 counts as the start of the day, not as 24:00. The period would run from
    // minute 1439 to minute 0 and is refused.
    SetPicker(editor.GetPicker(3, 4), 23, 59);
    SetPicker(editor.GetPicker(3, 5), 0, 0);
    EXPECT_FALSE(editor.StoreSchedule());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_invalid_period"));
    // The focus goes to the end picker of the refused period, so the user lands on the value to
    // correct.
    EXPECT_EQ(editor.focusWidget(), editor.GetPicker(3, 5));
    EXPECT_NE(Cell(weekdays, 2), Packed(9, 0, 0)) << "the valid rows before it are not written either";
    EXPECT_NE(Cell(weekdays, 3), Packed(10, 0, 0));

    // 00:00 to 00:00 is a period; the seconds loaded go back with their pickers.
    SetPicker(editor.GetPicker(3, 4), 0, 0);
    // Pickers 6 and 7 are the fourth period of the every-day row. Start and end are equal, which
    // is accepted at noon just as at midnight.
    SetPicker(editor.GetPicker(0, 6), 12, 0);
    SetPicker(editor.GetPicker(0, 7), 12, 0);
    // Monday's new times are still in their pickers from the refused attempt, so this second try
    // writes them without entering them again.
    EXPECT_TRUE(editor.StoreSchedule());
    EXPECT_EQ(Cell(weekdays, 0), Packed(8, 30, 15));
    EXPECT_EQ(Cell(weekdays, 1), Packed(17, 45, 59));
    EXPECT_EQ(Cell(weekdays, 2), Packed(9, 0, 0));
    EXPECT_EQ(Cell(weekdays, 3), Packed(10, 0, 0));
    // Picker (3, 4) is cell 2 * 8 + 4 = 20, and midnight packs to 0.
    EXPECT_EQ(Cell(weekdays, 2 * 8 + 4), 0);
    EXPECT_EQ(Cell(everyDay, 6), Packed(12, 0, 0));
    EXPECT_NE(everyDay->GetList(), everyDayBefore);
    // The one box is still that of the refusal; the successful store adds none.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    editor.DestroyWindow();
}

TEST_F(IpcDialogsTest, ScheduleEditorWithoutTheWeekdayTableWritesOnlyTheEveryDayRow) {
    ASSERT_TRUE(Attach(Camera()));
    // The root holds neither table: every row reads 00:00 and OK writes nothing.
    CFourPeriodScheduleDlg editor(view.GetRoot(), &view, "ID_string_rec_schedule_dlg_caption");
    editor.Create();
    for (int r = 0; r < CFourPeriodScheduleDlg::kRows; ++r) {
        const COleDateTime t = editor.GetPicker(r, 3)->GetTime();
        EXPECT_EQ(t.GetHour() * 60 + t.GetMinute(), 0) << r;
    }
    // The missing tables are reported through the last error text and not in a message box, as the
    // empty box list below confirms.
    EXPECT_EQ(GetLastErrorText(), "Invalid param handle!");
    // 00:00 to 05:00 is a valid period, so the check lets it pass and the store reports success
    // although there is no table to take it.
    SetPicker(editor.GetPicker(2, 1), 5, 0);
    EXPECT_TRUE(editor.StoreSchedule());
    EXPECT_TRUE(m_boxes.Boxes().empty());
    editor.DestroyWindow();
}

// Each function button type opens its editor modally for the button's directory.
TEST_F(IpcDialogsTest, FunctionButtonsOpenTheirEditors) {
    ASSERT_TRUE(Attach(Camera()));
    CBinderContainer owner(&view);
    CParamDirBinder motion;
    motion.InitForDir(&owner, Dir(kParamDirAlarmInput, 1));
    struct Case {
        int type;
        const char* kind;
    };
    const Case cases[] = {{ParamFuncButton::kAlarmSchedule, "schedule"},
                          {ParamFuncButton::kRecordSchedule, "schedule"},
                          {ParamFuncButton::kDetectionRegion, "region"},
                          {ParamFuncButton::kAlarmLinkage, "linkage"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ParamFuncButton button;
        button.type = c.type;
        button.dirBinder = &motion;
        button.cache = &view;
        // Stays empty when no editor opens or an unexpected one does, so the comparison below
        // fails in both cases.
        QString seen;
        // The answer has to be set up before the click, because OnClicked runs the editor modally
        // and returns only after it is closed. Cancelling from inside the callback is what ends
        // it.
        AnswerModal<CPopupDialog>([&](CPopupDialog* modal) {
            if (dynamic_cast<CFourPeriodScheduleDlg*>(modal))
                seen = "schedule";
            else if (dynamic_cast<CRectRegionSelDlg*>(modal))
                seen = "region";
            else if (dynamic_cast<CAlarmLinkageDlg*>(modal))
                seen = "linkage";
            modal->OnCancel();
        });
        // The result is 1 although the editor was cancelled, so it does not tell whether anything
        // was stored.
        EXPECT_EQ(button.OnClicked(&owner), 1);
        EXPECT_EQ(seen, c.kind);
    }
}

class RegionSelectorTest : public IpcDialogsTest {
protected:
    void SetUp() override {
        IpcDialogsTest::SetUp();
        ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
        ASSERT_EQ(InitializeVidora(), VIDORA_OK);
    }
    void TearDown() override {
        // The base fixture is taken down while the video library is still initialised, the reverse
        // of the order in SetUp.
        IpcDialogsTest::TearDown();
        UninitializeVidora();
    }
    // The selector over the camera's live video, its overlay installed.
    std::unique_ptr<CRectRegionSelDlg> Open() {
        CParamItem* region = view.FindParam(Dir(kParamDirAlarmInput, 1), kParamRectId);
        auto dialog = std::make_unique<CRectRegionSelDlg>(region, &view);
        dialog->Create();
        dialog->show();
        CStreamMediaPlayer* player = dialog->GetPlayer();
        // The stream opens in the background, so both the decoder and the overlay are waited for.
        // On a timeout the expectation fails, but the dialog is still returned and the test goes
        // on with it.
        EXPECT_TRUE(WaitUntil([&] { return player->IsDecoderOpen() && dialog->IsOverlayInstalled(); }));
        return dialog;
    }
};

TEST_F(RegionSelectorTest, DragsMapBetweenThePictureAndTheItemFrame) {
    ASSERT_TRUE(Attach(Camera()));
    auto dialog = Open();
    // The item's frame is 19200 x 10800 and the picture is 640 x 360, so one pixel is 30 units on
    // both axes. The expected values in these tests rest on that factor.
    ASSERT_EQ(dialog->GetWindowFrame().right, 640);
    // The picture fills the whole frame, whatever its own shape, so that what is drawn is what is stored.
    QWidget* video = dialog->GetPlayer()->GetVideoWindow()->GetOutputCtrl();
    EXPECT_EQ(video->geometry(), QRect(0, 0, 640, 360));
    struct Case {
        const char* name;
        QPoint from, to;
        RECT value;
    };
    // Corners are ordered, so dragging up and left gives the same rectangle as down and right.
    // Points outside are limited to the picture: (700, 400) becomes (640, 360), which is 19200 and
    // 10800, while the start (600, 300) gives 18000 and 9000. A click leaves an empty rectangle at
    // 100 * 30 and 50 * 30.
    const Case cases[] = {
        {"down and right", {0, 0}, {320, 180}, {0, 0, 9600, 5400}},
        {"up and left", {320, 180}, {0, 0}, {0, 0, 9600, 5400}},
        {"past the edges", {600, 300}, {700, 400}, {18000, 9000, 19200, 10800}},
        {"a click", {100, 50}, {100, 50}, {3000, 1500, 3000, 1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->OnVideoMouse(WM_LBUTTONDOWN, MAKELPARAM(c.from.x(), c.from.y()));
        EXPECT_TRUE(dialog->IsDragging());
        // A plain click sends no move, so the value must already be set by the press and the
        // release alone.
        if (c.to != c.from)
            dialog->OnVideoMouse(WM_MOUSEMOVE, MAKELPARAM(c.to.x(), c.to.y()));
        dialog->OnVideoMouse(WM_LBUTTONUP, MAKELPARAM(c.to.x(), c.to.y()));
        EXPECT_FALSE(dialog->IsDragging()) << "releasing the capture ends the drag";
        EXPECT_TRUE(SameRect(dialog->GetValue(), c.value));
    }
    // A drag on the video itself: the output control has the capture while the button is down.
    QWidget* output = video;
    QTest::mousePress(output, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(GetCapture(), output);
    // The event is built by hand so that it carries the left button as held while naming no button
    // as its cause, as a move in the middle of a drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), output->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(output, &move);
    QTest::mouseRelease(output, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(dialog->IsDragging());
    // The points (10, 10) and (40, 30) times 30.
    EXPECT_TRUE(SameRect(dialog->GetValue(), RECT{300, 300, 1200, 900}));

    dialog->OnOK();
    CParamItem* region = view.FindParam(Dir(kParamDirAlarmInput, 1), kParamRectId);
    EXPECT_TRUE(SameRect(region->GetRect(), RECT{300, 300, 1200, 900}));
    EXPECT_EQ(dialog->result(), IDOK);
    dialog->DestroyWindow();
    // DestroyWindow ends the window but not the dialog object, so the player can still be asked.
    EXPECT_FALSE(dialog->GetPlayer()->IsOpen()) << "the stream ends with the dialog";
}

TEST_F(RegionSelectorTest, TheStoredRectangleIsDrawnScaledAndKeptBetweenOpenings) {
    ASSERT_TRUE(Attach(Camera()));
    CParamItem* region = view.FindParam(Dir(kParamDirAlarmInput, 1), kParamRectId);
    ASSERT_EQ(view.LoadParam(region), 0);
    view.PrepareParamWrite(region);
    // 9610 is deliberately no multiple of 30: it falls at 320.33 pixels, so the left edge has to
    // be rounded.
    region->StoreRectValue(RECT{9610, 0, 19200, 10800});
    {
        // The first dialog is destroyed at the end of this block. What the second one shows can
        // then come only from the view's item.
        auto dialog = Open();
        EXPECT_EQ(dialog->GetWindowRegion().left, 320) << "9610 x 640 / 19200 + 0.5, truncated";
        dialog->OnVideoMouse(WM_LBUTTONDOWN, MAKELPARAM(64, 36));
        dialog->OnVideoMouse(WM_MOUSEMOVE, MAKELPARAM(128, 72));
        // Losing the capture ends the drag as a release does and keeps the last rectangle: (64,
        // 36) to (128, 72) times 30 is 1920, 1080, 3840, 2160.
        dialog->OnVideoMouse(WM_CAPTURECHANGED, 0);
        dialog->OnOK();
    }
    auto again = Open();
    EXPECT_TRUE(SameRect(again->GetValue(), RECT{1920, 1080, 3840, 2160})) << "the page's cache holds it";
    // Cancel stores nothing.
    again->OnVideoMouse(WM_LBUTTONDOWN, MAKELPARAM(0, 0));
    // Covers the whole picture, so a cancel that stored anyway would leave 0, 0, 19200, 10800 in
    // the item.
    again->OnVideoMouse(WM_MOUSEMOVE, MAKELPARAM(640, 360));
    again->OnVideoMouse(WM_CAPTURECHANGED, 0);
    again->OnCancel();
    EXPECT_TRUE(SameRect(region->GetRect(), RECT{1920, 1080, 3840, 2160}));
}

TEST_F(IpcDialogsTest, LinkageLimitsTheTwoChannelRecorderAndCancelKeepsTheItems) {
    // The limit depends on the exact model name. The lower-case spelling gets no limit, so the
    // second round shows the same clicks passing freely.
    for (const char* model : {"KVX7731", "kvx7731"}) {
        SCOPED_TRACE(model);
        devsim::DevSimDeviceConfig config = Camera("new", 1, 2);
        config.channels = 4;
        ASSERT_TRUE(Attach(config, model));
        CBinderContainer owner(&view);
        CParamDirBinder input;
        input.InitForDir(&owner, Dir(kParamDirAlarmInput, 0));
        CAlarmLinkageDlg dialog(&input);
        // Boxes pile up over both rounds, so the check below counts from here and not from zero.
        const size_t boxes = m_boxes.Boxes().size();
        dialog.Create();
        auto* channels = Control<CCheckListBox>(&dialog, CAlarmLinkageDlg::IDC_LIST_RECORD_CHANNELS);
        ASSERT_EQ(channels->GetCount(), 4);
        EXPECT_EQ(Control<CCheckListBox>(&dialog, CAlarmLinkageDlg::IDC_LIST_OUTPUTS)->GetCount(), 2);
        for (int i = 0; i < 4; ++i)
            channels->SetCheck(i, 0);
        // With the limit the first two ticks stay, the third is taken back and one box appears.
        // The loop before it cleared the ticks that came with the loaded values, which would
        // otherwise count towards the limit.
        for (int i = 0; i < 3; ++i)
            channels->item(i)->setCheckState(Qt::Checked); // as a click does
        const bool limited = QString(model) == "KVX7731";
        EXPECT_EQ(channels->GetCheck(0), 1);
        EXPECT_EQ(channels->GetCheck(1), 1);
        EXPECT_EQ(channels->GetCheck(2), limited ? 0 : 1);
        ASSERT_EQ(m_boxes.Boxes().size(), boxes + (limited ? 1u : 0u));
        // Index 0 is right because the limited model runs in the first round.
        if (limited)
            EXPECT_EQ(m_boxes.Boxes()[0].text, AppText("ID_string_nvr_recchannel_limit") + "\r\n");

        // Both binders of 179 share the item; Cancel leaves it as loaded.
        EXPECT_EQ(dialog.GetBinder(1).GetItem(), dialog.GetBinder(2).GetItem());
        CParamItem* pre = dialog.GetBinder(1).GetItem();
        const int before = pre->GetIntValue();
        // 61 is beyond the accepted range, so OnOK must show a box and leave the dialog open. Only
        // the first ten characters of the text are compared, which keeps the check independent of
        // the rest of the message.
        Control<QLineEdit>(&dialog, CAlarmLinkageDlg::IDC_EDIT_PRE_RECORD)->setText("61");
        dialog.OnOK();
        EXPECT_TRUE(dialog.isVisible() || dialog.IsWindowCreated()) << "out of range keeps it open";
        EXPECT_EQ(m_boxes.Boxes().back().text.left(10), AppText("ID_string_limit_numeric").left(10));
        dialog.OnCancel();
        EXPECT_EQ(pre->GetIntValue(), before);
        EXPECT_FALSE(view.FindParam(Dir(kParamDirAlarmInput, 0), 178)->IsDirty());
        dialog.DestroyWindow();
        // The next round attaches the same view to another camera, so it is released from this one
        // first.
        view.DetachUpstream();
    }
}

// Pictures for a look by eye, in both languages, taken when TESSARON_SHOT_DIR is set: every tab of
// the camera's configuration sheet filled from the simulator, the network sub-pages, the schedule
// editor, the region selector with a rectangle over live video, the alarm linkage dialog, the Wi-Fi
// network list and the pass-phrase prompt. The password edits get a typed text, so that the pictures
// show how they hide it.
TEST_F(RegionSelectorTest, PicturesForALookByEye) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TESSARON_SHOT_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    devsim::DevSimDeviceConfig config = Camera();
    // Three networks, the number the Wi-Fi list is waited for below. The hyphen also ends the last
    // hex escape; a digit right after it would be read as part of the escape.
    config.wifiNetworks = {{"Lobby", 6, 88}, {"\xe4\xbb\x93\xe5\xba\x93-5G", 8, 45}, {"Guest", 1, 12}};
    ASSERT_TRUE(Attach(config));
    m_sim->Store().Put(CMD_GET_CURRENT_NET_TYPE, 0, {1, 1, 0, 0}); // a Wi-Fi interface
    // The sheet finds its camera through the tree selection, while the other editors below work on
    // the view that Attach has set up.
    SelectDevice(camera);
    auto save = [&](QWidget* window, const QString& name) {
        // Handles pending layout and paint events first, so that the picture shows the window's
        // current state.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(folder + "/" + name + ".png")) << name.toStdString();
    };
    // What hides the password edits is switched on (DDNS, PPPoE, Wi-Fi, FTP, e-mail), so that they show
    // a typed text.
    auto typePasswords = [](QWidget* page, std::initializer_list<int> switches) {
        // The switches come first because an edit that is still disabled is skipped below. A box
        // already checked is left alone, as a click would switch it off, and a null box is passed
        // over.
        for (int id : switches)
            if (auto* box = Control<QAbstractButton>(page, id); box && !box->isChecked())
                box->click();
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            if (edit->echoMode() == QLineEdit::Password && edit->isEnabled())
                edit->setText(QStringLiteral("Secret-1"));
    };
    // Indexed by the sub-page's GetPageIndex, so the five entries must stay in that order and a
    // further sub-page needs an entry of its own. The empty one has nothing to switch on.
    const std::initializer_list<int> subPageSwitches[] = {{1141}, {2098}, {}, {207}, {185}};
    ForEachPictureLanguage([&](const QString& suffix) {
        g_codePage = CP_UTF8; // the simulated camera's names are UTF-8 (a language sets its own)
        CIPCConfigDlg sheet(m_pane.get());
        ASSERT_TRUE(sheet.Create());
        sheet.resize(900, 640);
        sheet.show();
        sheet.ReloadActivePage();
        for (int tab = 0; tab < sheet.GetTabCtrl()->GetItemCount(); ++tab) {
            // The selection is set from code and the change handler is then called by hand, in
            // place of a user's click.
            sheet.GetTabCtrl()->SetCurSel(tab);
            sheet.OnTabSelChange();
            QWidget* page = sheet.GetSheet().GetActivePage()->GetPageDialog();
            // The refresh button showing its ordinary caption is taken as the sign that the page
            // has finished loading. The result is not asserted, so a picture is taken after a
            // timeout too.
            WaitUntil([&] {
                QCoreApplication::processEvents();
                return GetWindowText(GetDlgItem(page, CIpcSheetPage::IDC_BTN_REFRESH)) ==
                       AppText("ID_string_refresh");
            });
            typePasswords(page, {2361});
            save(&sheet, QStringLiteral("ipc_sheet_%1_%2").arg(tab).arg(suffix));
            if (auto* network = dynamic_cast<CIPCNetworkParaDlg*>(page))
                for (int sub = 0; sub < network->GetSheet()->GetTabBar()->count(); ++sub) {
                    network->GetSheet()->GetTabBar()->setCurrentIndex(sub);
                    CParamDirPage* subPage = network->GetSheet()->GetActivePage();
                    typePasswords(subPage, subPageSwitches[subPage->GetPageIndex()]);
                    // The 1 in the name is the network page's tab index, written out here, and
                    // must follow if the tabs are reordered. The first sub-page is saved as
                    // ipc_sheet_1_0 plus the suffix.
                    save(&sheet, QStringLiteral("ipc_sheet_1_%1_%2").arg(sub).arg(suffix));
                }
        }

        // The Wi-Fi list and its prompt, over the network page's Wi-Fi sub-page.
        sheet.GetTabCtrl()->SetCurSel(1);
        sheet.OnTabSelChange();
        // The static cast relies on tab 1 being the network page, as selected just above.
        auto* network = static_cast<CIPCNetworkParaDlg*>(sheet.GetSheet().GetActivePage()->GetPageDialog());
        network->GetSheet()->GetTabBar()->setCurrentIndex(1);
        CNetworkSubPage* wifi = network->GetSubPage(1);
        // The list works on the sub-page's own cache and directory, so the sheet is closed only
        // after this dialog is destroyed.
        CWifiNetworkDlg list(wifi->GetCache(), wifi->GetOwnBinder()->GetDir());
        list.Create();
        list.show();
        EXPECT_TRUE(WaitUntil([&] { return list.GetList()->GetItemCount() == 3; }));
        // Selects the first network from code, then calls the handler by hand so that the dialog
        // reacts to the selection before the picture is taken.
        list.GetList()->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        list.OnListSelChanged();
        save(&list, "ipc_wifi_list_" + suffix);
        list.DestroyWindow();
        CWifiPasswordDlg prompt;
        prompt.Create();
        prompt.show();
        Control<QLineEdit>(&prompt, CWifiPasswordDlg::IDC_EDIT)->setText(QStringLiteral("Secret-1"));
        save(&prompt, "ipc_wifi_pass_phrase_" + suffix);
        prompt.DestroyWindow();
        sheet.Close();

        CParamDir* channel = Dir(kParamDirChannel, 0);
        CFourPeriodScheduleDlg schedule(channel, &view, "ID_string_alarm_schedule_dlg_caption");
        schedule.Create();
        schedule.show();
        save(&schedule, "ipc_schedule_" + suffix);
        schedule.DestroyWindow();

        CBinderContainer owner(&view);
        CParamDirBinder input;
        input.InitForDir(&owner, Dir(kParamDirAlarmInput, 0));
        CAlarmLinkageDlg linkage(&input);
        linkage.Create();
        linkage.show();
        save(&linkage, "ipc_alarm_linkage_" + suffix);
        linkage.DestroyWindow();

        auto region = Open();
        // Draws 4800, 2700 to 12600, 8100 in the item's units, only for the picture; the value is
        // not checked.
        region->OnVideoMouse(WM_LBUTTONDOWN, MAKELPARAM(160, 90));
        region->OnVideoMouse(WM_MOUSEMOVE, MAKELPARAM(420, 270));
        region->OnVideoMouse(WM_LBUTTONUP, MAKELPARAM(420, 270));
        const int decoder = region->GetPlayer()->GetDecoderHandle();
        // Waits until more than ten pictures are painted, so that the rectangle is seen over
        // running video and not over an empty window. The counts that are not needed are passed as
        // null.
        WaitUntil([&] {
            QCoreApplication::processEvents();
            unsigned painted = 0;
            GetPictureCounts(decoder, nullptr, &painted, nullptr);
            return painted > 10;
        });
        save(region.get(), "ipc_region_" + suffix);
        // Cancel keeps the drawn rectangle out of the view, so the next language starts from the
        // same stored value.
        region->OnCancel();
        region->DestroyWindow();
    });
}

} // namespace

// The device operation runner on a page of its own with a device without a session: the countdown,
// the tip box's OK button, which events arrive, the modal progress box and the time-outs of a silent
// device. The test drives the runner's timer itself; no real minute passes.
#include "app/appearance_test_support.h"
#include "media/device_fixture.h"

#include "params/param_config_page.h"
#include "setup/ipc/async_process.h"
#include "ui/progress_box.h"

#include <QtCore/QTimer>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

// Feeds device events and timer ticks by hand to an operation runner and watches its boxes.
// CSessionDevice raises events at its listener, and CRunnerPage is page and runner in one and
// records what arrives. Start and RunModal return only when their box closes, so a test first
// queues its steps with Soon; they run in the event loop of the box and have to end it, or the
// call never returns. Afterwards the tests check that the runner is idle and no longer listens.
class CSessionDevice : public CTestDevice {
public:
    using CTestDevice::CTestDevice;
    // The value travels inside the pointer itself; going through intptr_t widens it to pointer
    // size first.
    void Raise(int event, int value) { NotifyListener(event, reinterpret_cast<void*>(intptr_t(value))); }
};

struct DeliveredEvent {
    int event;
    int value;
    // The pointer given to RunModal, handed back with every event.
    void* user;
};

class CRunnerPage : public CParamConfigBaseDlg, public CAsyncProcess {
public:
    // The page base is constructed first, so the runner is given a page that already exists.
    CRunnerPage() : CParamConfigBaseDlg(328), CAsyncProcess(this) {}
    void OnDeviceEvent(CDevice*, int event, int value, void* user) override {
        // Recorded before the callback runs, so an event that ends the operation is counted as
        // well.
        events.push_back({event, value, user});
        if (onEvent)
            onEvent(event, value);
    }
    std::vector<DeliveredEvent> events;
    std::function<void(int, int)> onEvent;
};

class AsyncProcessTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        LoadShippedAppearance();
        m_device = std::make_unique<CSessionDevice>(MakeDeviceRecord(kDeviceIPCamera, "cam", 1));
        m_page = std::make_unique<CRunnerPage>();
        m_page->Create(nullptr);
        m_page->SetActive(true);
        // The runner works with the page's device, so the page has to be loaded with one before
        // any operation starts.
        m_page->LoadFor(m_device.get(), 0, 0);
        ASSERT_EQ(m_page->GetDevice(), m_device.get());
    }
    void TearDown() override {
        m_page->DestroyWindow();
        // The page goes before the device, because it still refers to it.
        m_page.reset();
        m_device.reset();
    }

    CTipBoxDlg& TipBox() { return m_page->GetTipBox(); }
    bool TipOkEnabled() { return TipBox().m_okButton->isEnabled(); }
    // Runs work once the event loop of the modal box that is about to open runs.
    static void Soon(std::function<void()> work) { QTimer::singleShot(0, std::move(work)); }
    // click() does nothing on a disabled button, so the operation must have ended or been stopped
    // before this can close the box.
    void CloseTipBox() { TipBox().m_okButton->click(); }

    std::unique_ptr<CSessionDevice> m_device;
    std::unique_ptr<CRunnerPage> m_page;
};

TEST_F(AsyncProcessTest, CountdownShowsMinutesAndSecondsDownToZeroThenEnablesOk) {
    std::vector<QString> texts;
    // This and okAtEnd start with the opposite of what is expected, so the test also fails when
    // the queued steps never run.
    bool okDuring = true;
    bool okAtEnd = false;
    const QString status = AppText("ID_string_wait_oneminute");
    Soon([&] {
        texts.push_back(TipBox().m_text);
        okDuring = TipOkEnabled();
        // One text before the first tick, 60 from the ticks and one after the end make the 62
        // expected below.
        for (int i = 0; i < 60; ++i) {
            m_page->OnTimer();
            texts.push_back(TipBox().m_text);
        }
        okAtEnd = TipOkEnabled();
        m_page->OnTimer(); // stopped: nothing more
        texts.push_back(TipBox().m_text);
        CloseTipBox();
    });
    m_page->Start(60, CAsyncProcess::kKindWaitRestart);
    ASSERT_EQ(texts.size(), 62u);
    EXPECT_EQ(texts[0], status + "...1:0");
    EXPECT_EQ(texts[1], status + "...0:59");
    // Entry i shows 60 - i seconds, here 9. Seconds are not padded, hence 0:9, and 1:0 for the
    // full minute.
    EXPECT_EQ(texts[51], status + "...0:9");
    EXPECT_EQ(texts[60], status + "...0:0");
    EXPECT_EQ(texts[61], status + "...0:0");
    EXPECT_FALSE(okDuring);
    EXPECT_TRUE(okAtEnd);
    EXPECT_EQ(m_page->GetKind(), CAsyncProcess::kKindNone);
    EXPECT_FALSE(m_page->IsListening());
}

TEST_F(AsyncProcessTest, EventsArriveOnlyWhileAnOperationRuns) {
    // Nothing listens before Start, so this event is lost and not kept for later.
    m_device->Raise(9, 0);
    EXPECT_TRUE(m_page->events.empty());
    Soon([&] {
        EXPECT_EQ(TipBox().m_text, AppText("ID_string_downloading")); // no countdown: the text alone
        EXPECT_FALSE(TipOkEnabled());
        m_device->Raise(14, 512);
        // Stop enables OK but leaves the box open; Start returns only after the click below.
        m_page->Stop();
        EXPECT_TRUE(TipOkEnabled());
        m_device->Raise(9, 0); // after Stop
        CloseTipBox();
    });
    m_page->Start(0, CAsyncProcess::kKindDownloadConfig);
    ASSERT_EQ(m_page->events.size(), 1u);
    EXPECT_EQ(m_page->events[0].event, 14);
    EXPECT_EQ(m_page->events[0].value, 512);
    EXPECT_EQ(m_device->GetEventListener(), nullptr);
}

TEST_F(AsyncProcessTest, RunModalReturnsTheEndCodeAndStopsListening) {
    int marker = 0;
    std::vector<int> positions;
    // The page decides what events mean: 17 carries the progress, 8 ends the box with code 1 for
    // value 0 and code 2 for anything else.
    m_page->onEvent = [&](int event, int value) {
        if (event == 17) {
            m_page->SetProgress(value);
            positions.push_back(m_page->GetProgressBox()->GetPos());
        } else if (event == 8) {
            m_page->EndProgress(value == 0 ? 1 : 2);
        }
    };
    Soon([&] {
        EXPECT_EQ(m_page->GetKind(), CAsyncProcess::kKindFormatting);
        m_device->Raise(17, 40);
        m_device->Raise(17, 100);
        m_device->Raise(8, 0);
        m_device->Raise(17, 5); // the box closed: no longer listening
    });
    EXPECT_EQ(m_page->RunModalFormat(CAsyncProcess::kKindFormatting, &marker, "%s...", "Formatting"), 1);
    EXPECT_EQ(positions, (std::vector<int>{40, 100}));
    // Two progress events and the end; the 17 raised after the end is missing.
    ASSERT_EQ(m_page->events.size(), 3u);
    EXPECT_EQ(m_page->events[0].user, &marker);
    EXPECT_EQ(m_page->GetKind(), CAsyncProcess::kKindNone);
    EXPECT_EQ(m_page->GetUser(), nullptr);
    EXPECT_FALSE(m_page->IsListening());
}

TEST_F(AsyncProcessTest, ASilentDeviceEndsTheOperationAfterItsTimeOut) {
    // Modal: ten minutes without an event end the box with 2; an event starts the wait again.
    std::vector<QString> tipTexts;
    int code = 0;
    Soon([&] {
        // Runs one tick less than the limit, so the box is still open. The event after it resets
        // the count, and the second loop again stops one tick short.
        for (unsigned i = 0; i + 1 < kFormatResultTimeoutSeconds; ++i)
            m_page->OnTimer();
        m_device->Raise(17, 50);
        for (unsigned i = 0; i + 1 < kFormatResultTimeoutSeconds; ++i)
            m_page->OnTimer();
        EXPECT_NE(m_page->GetProgressBox(), nullptr);
        // The last tick opens the tip box from inside OnTimer, so the steps that close it must be
        // queued before that tick.
        Soon([&] {
            tipTexts.push_back(TipBox().m_text);
            EXPECT_TRUE(TipOkEnabled());
            CloseTipBox();
        });
        m_page->OnTimer();
    });
    code = m_page->RunModal(CAsyncProcess::kKindFormatting, nullptr, "formatting");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(tipTexts, (std::vector<QString>{AppText("ID_string_device_no_response")}));

    // Status-only: a configuration transfer waits twice the network time-out.
    const unsigned limit = DeviceOperationTimeoutSeconds(CAsyncProcess::kKindUploadConfig);
    EXPECT_EQ(limit, 2u * unsigned(CSystemSettings::GetInstance().m_networkTimeout));
    // 0 means no time-out: the restart countdown ends by itself.
    EXPECT_EQ(DeviceOperationTimeoutSeconds(CAsyncProcess::kKindWaitRestart), 0u);
    bool okBefore = true;
    Soon([&] {
        for (unsigned i = 0; i + 1 < limit; ++i)
            m_page->OnTimer();
        okBefore = TipOkEnabled();
        // The tick that reaches the limit changes the text of the open box and enables its OK
        // button, so one click is enough.
        m_page->OnTimer();
        tipTexts.push_back(TipBox().m_text);
        EXPECT_TRUE(TipOkEnabled());
        CloseTipBox();
    });
    m_page->Start(0, CAsyncProcess::kKindUploadConfig);
    EXPECT_FALSE(okBefore);
    EXPECT_EQ(tipTexts.back(), AppText("ID_string_device_no_response"));
    EXPECT_EQ(m_page->GetKind(), CAsyncProcess::kKindNone);
    EXPECT_FALSE(m_page->IsListening());
}

TEST_F(AsyncProcessTest, ASecondStartReplacesKindAndUserAndUnknownKindsShowQuestionMarks) {
    int marker = 0;
    Soon([&] {
        EXPECT_EQ(m_page->GetUser(), &marker);
        // Queued before the inner Start, which opens its tip box while the outer modal call is
        // still running.
        Soon([&] {
            EXPECT_EQ(m_page->GetKind(), 9);
            EXPECT_EQ(m_page->GetUser(), nullptr);
            EXPECT_EQ(TipBox().m_text, "???");
            // Sets the code of the outer RunModal, which returns 3 only after the inner tip box
            // has closed too.
            m_page->EndProgress(3);
            m_page->Stop();
            CloseTipBox();
        });
        m_page->Start(0, 9);
    });
    EXPECT_EQ(m_page->RunModal(CAsyncProcess::kKindUpgrading, &marker, "waiting"), 3);
}

} // namespace

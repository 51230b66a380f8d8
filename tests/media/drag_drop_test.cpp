// The drag record, the accept rule of drop targets and the checks on data that comes in a drag.

#include "media/device_fixture.h"

#include "app/last_error.h"

#include "media/devices/channel.h"
#include "media/devices/drag_drop_record.h"
#include "media/devices/pell_drop_target.h"
#include "media/devices/region.h"
#include "support/test_child.h"
#include "support/test_display.h"
#include "support/thread_sanitizer.h"

#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

// A drop target that records what reached its slots.
class CRecordingTarget : public CPellDropTarget {
public:
    // Answers copy where the default drag-over slot answers move, so a case can tell from the
    // effect which slot was asked. The record is copied, so it can be examined after the call.
    DROPEFFECT OnDragEnter(const DragDropRecord* record, DWORD, const CPoint*) override {
        entered.push_back(*record);
        return DROPEFFECT_COPY;
    }
    // Recording here shows which drops passed the checks made before the slot is called.
    BOOL OnDrop(const DragDropRecord* record, DROPEFFECT, const CPoint*) override {
        dropped.push_back(*record);
        return TRUE;
    }

    std::vector<DragDropRecord> entered;
    std::vector<DragDropRecord> dropped;
};

// Puts the bytes under the program's drag type as they are, so a case can also offer damaged
// records.
std::unique_ptr<QMimeData> MimeOf(const QByteArray& bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(kDragDropRecordMimeType, bytes);
    return data;
}

// Every case starts with one loaded DVR that has channels 0 and 1, because records name devices
// and channels by ids that have to be found in the manager.
class DragDropTest : public ThreadContextFixture {
protected:
    DragDropTest() {
        DeviceRecord record = MakeDeviceRecord(kDeviceDVR, "dvr", 2);
        m_device = CDeviceManager::GetInstance().AddDevice(record, CTestDevice::Ops());
        // A fatal assertion cannot be used in a constructor, so a failed add is only recorded here
        // and the case still runs.
        EXPECT_NE(nullptr, m_device) << GetLastErrorText().toStdString();
    }
    // A case ends its devices as a program does: the manager's static object leaves them alone.
    ~DragDropTest() override { CDeviceManager::GetInstance().LogoutAllAndClear(); }

    // Stands for QDropEvent::source() of a drag started in this process.
    QObject m_inProcessSource;
    // Owned by the manager; a case that deletes the device must clear this pointer.
    CDevice* m_device = nullptr;
};

// Eight fields of four bytes make 32 bytes: the tag, then the fields in the order they are set
// here. For example, sourceId 0x01020304 is written as 04 03 02 01, device 0x1234 as 34 12 00 00,
// and windowIndex -1 as four ff bytes.
TEST_F(DragDropTest, RecordBytesAreLittleEndianWithTheTagFirst) {
    DragDropRecord record;
    record.noDrop = 1;
    record.kind = kDragKindChannel;
    record.sourceId = 0x01020304;
    record.region = 5;
    record.device = 0x1234;
    record.channel = 7;
    record.windowIndex = -1;
    const QByteArray bytes = record.ToBytes();
    const QByteArray expected = QByteArray::fromHex("44445453"
                                                    "01000000"
                                                    "02000000"
                                                    "04030201"
                                                    "05000000"
                                                    "34120000"
                                                    "07000000"
                                                    "ffffffff");
    // Compared as hex text so that a failure prints readable bytes.
    EXPECT_EQ(expected.toHex().toStdString(), bytes.toHex().toStdString());

    const std::optional<DragDropRecord> back = DragDropRecord::FromBytes(bytes);
    ASSERT_TRUE(back);
    // The records are compared through their bytes, which covers every field that is sent.
    EXPECT_EQ(record.ToBytes(), back->ToBytes());
}

// A record carries only numbers, so each kind is made from a live object and looked up again, and
// the lookup must return the very same pointer.
TEST_F(DragDropTest, RecordsNameObjectsByIdsThatLookBackUp) {
    CChannel* channel = m_device->GetChannel(1);
    const DragDropRecord channelRecord = MakeChannelDragRecord(*channel);
    EXPECT_EQ(kDragKindChannel, channelRecord.kind);
    // A channel dragged on its own comes from no video window, which -1 stands for.
    EXPECT_EQ(-1, channelRecord.windowIndex);
    DragDropObjects objects;
    ASSERT_TRUE(LookupDragDropObjects(channelRecord, objects));
    EXPECT_EQ(channel, objects.channel);
    // Looking up a channel also fills in the device it belongs to.
    EXPECT_EQ(m_device, objects.device);

    ASSERT_TRUE(LookupDragDropObjects(MakeDeviceDragRecord(*m_device), objects));
    EXPECT_EQ(m_device, objects.device);

    RegionRecord regionRecord{0, "root", 0, 0};
    CRegion* region = CDeviceManager::GetInstance().AddRegion(regionRecord, nullptr);
    ASSERT_NE(nullptr, region);
    ASSERT_TRUE(LookupDragDropObjects(MakeRegionDragRecord(*region), objects));
    EXPECT_EQ(region, objects.region);

    CRecordingTarget pane;
    DragDropRecord paneRecord;
    paneRecord.kind = kDragKindVideoWindow;
    // The pane was never registered on a window, so its own id is enough for the lookup to find
    // it.
    paneRecord.sourceId = pane.GetOwnId();
    paneRecord.windowIndex = 3;
    ASSERT_TRUE(LookupDragDropObjects(paneRecord, objects));
    EXPECT_EQ(&pane, objects.source);
}

// A target takes a record when its kind is in the target's mask and the record does not come from
// the target itself. The no-drop flag leaves the hover accepted and refuses only the drop.
TEST_F(DragDropTest, AcceptRule) {
    // Masks as the grid (device, region) and a pane (pane, channel) use them.
    CRecordingTarget grid;
    CRecordingTarget pane;
    QWidget gridWindow, paneWindow;
    ASSERT_TRUE(grid.RegisterDropTarget(&gridWindow, kDragKindDevice | kDragKindRegion));
    ASSERT_TRUE(pane.RegisterDropTarget(&paneWindow, kDragKindVideoWindow | kDragKindChannel));
    EXPECT_EQ(&pane, COleDropTargetEx::FindTarget(&paneWindow));

    // Only lends its id as the source of a drag, so it needs no window, but it must stay alive
    // because a drop looks the source up.
    CRecordingTarget otherPane;
    struct Case {
        const char* what;
        CRecordingTarget* target;
        int kind;
        int sourceId;
        int noDrop;
        bool hoverAccepted;
        bool dropAccepted;
    };
    // hoverAccepted covers both enter and over. The two differ from dropAccepted only in the
    // no-drop row, and a kind of 0 matches no bit of any mask.
    const Case cases[] = {
        {"a pane onto itself", &pane, kDragKindVideoWindow, pane.GetOwnId(), 0, false, false},
        {"a pane onto another pane", &pane, kDragKindVideoWindow, otherPane.GetOwnId(), 0, true, true},
        {"a channel onto a pane", &pane, kDragKindChannel, 0, 0, true, true},
        {"a device onto a pane", &pane, kDragKindDevice, 0, 0, false, false},
        {"a device onto the grid", &grid, kDragKindDevice, 0, 0, true, true},
        {"a channel onto the grid", &grid, kDragKindChannel, 0, 0, false, false},
        {"a no-drop channel onto a pane", &pane, kDragKindChannel, 0, 1, true, false},
        {"no kind at all", &pane, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragDropRecord record;
        record.kind = c.kind;
        record.sourceId = c.sourceId;
        record.noDrop = c.noDrop;
        // Drops look up the object a record names, so channel and device rows are replaced by
        // records of the fixture's real device.
        if (c.kind == kDragKindChannel) {
            record = MakeChannelDragRecord(*m_device->GetChannel(0));
            // Set again because the new record has just overwritten the row's value.
            record.noDrop = c.noDrop;
        } else if (c.kind == kDragKindDevice) {
            record = MakeDeviceDragRecord(*m_device);
        }
        const auto data = MimeOf(record.ToBytes());
        const CPoint point(4, 5);
        // The rows share two targets, so what earlier rows recorded is dropped to make the counts
        // below belong to this row alone.
        c.target->entered.clear();
        c.target->dropped.clear();
        const DROPEFFECT enter =
            c.target->DispatchDragEnter(data.get(), &m_inProcessSource, MK_LBUTTON, &point);
        const DROPEFFECT over =
            c.target->DispatchDragOver(data.get(), &m_inProcessSource, MK_LBUTTON, &point);
        // The drop is sent even when the hover was refused, so it has to make its own checks and
        // cannot rely on an earlier answer.
        const BOOL drop = c.target->DispatchDrop(data.get(), &m_inProcessSource, DROPEFFECT_MOVE, &point);
        // Enter goes to the overridden slot, over to the default (move).
        EXPECT_EQ(c.hoverAccepted ? DROPEFFECT_COPY : DROPEFFECT_NONE, enter);
        EXPECT_EQ(c.hoverAccepted ? DROPEFFECT_MOVE : DROPEFFECT_NONE, over);
        EXPECT_EQ(c.dropAccepted ? TRUE : FALSE, drop);
        // Checks the slot as well as the answer: a refused drop must not reach the target at all.
        EXPECT_EQ(c.dropAccepted ? 1u : 0u, c.target->dropped.size());
    }
}

// Each refused row differs from the good one in one respect, its source or its bytes, so each
// check is tested on its own.
TEST_F(DragDropTest, DataThatIsNotAWholeRecordOfThisProcessIsRefused) {
    CRecordingTarget pane;
    QWidget paneWindow;
    ASSERT_TRUE(pane.RegisterDropTarget(&paneWindow, kDragKindVideoWindow | kDragKindChannel));
    const QByteArray good = MakeChannelDragRecord(*m_device->GetChannel(0)).ToBytes();
    QByteArray mistagged = good;
    // Byte 3 is the last of the four tag bytes; the length and all the fields stay valid.
    mistagged[3] = 'X';

    struct Case {
        const char* what;
        QByteArray bytes;
        const QObject* source;
        bool accepted;
    };
    // A whole record is 32 bytes, so 31 and 33 test both sides of the exact length. A null source
    // is what Qt reports for a drag that began in another program.
    const Case cases[] = {
        {"the record from this process", good, &m_inProcessSource, true},
        {"the record from another program", good, nullptr, false},
        {"a short record", good.left(31), &m_inProcessSource, false},
        {"a long record", good + QByteArray(1, '\0'), &m_inProcessSource, false},
        {"a mistagged record", mistagged, &m_inProcessSource, false},
        {"nothing", QByteArray(), &m_inProcessSource, false},
    };
    const CPoint point(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto data = MimeOf(c.bytes);
        // Enter and drop are both checked for each row, as either could be the first to see the
        // data.
        EXPECT_EQ(c.accepted ? DROPEFFECT_COPY : DROPEFFECT_NONE,
                  pane.DispatchDragEnter(data.get(), c.source, 0, &point));
        EXPECT_EQ(c.accepted ? TRUE : FALSE,
                  pane.DispatchDrop(data.get(), c.source, DROPEFFECT_MOVE, &point));
    }
    // Data under another type is not read.
    QMimeData text;
    // setText stores the bytes as plain text, so asking for the record's own type finds nothing.
    text.setText(QString::fromLatin1(good));
    EXPECT_EQ(DROPEFFECT_NONE, pane.DispatchDragEnter(&text, &m_inProcessSource, 0, &point));

    // Through the window's drag events: a drag from outside (no source object) is ignored.
    const auto data = MimeOf(good);
    // An event built by hand, with no drag under way, has no source object and so looks like a
    // drag from another program, although its bytes are a good record.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&paneWindow, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&paneWindow, &drop);
    EXPECT_FALSE(drop.isAccepted());
    // Only the in-process case above reached the slots.
    EXPECT_EQ(1u, pane.entered.size());
    EXPECT_EQ(1u, pane.dropped.size());
}

// The records here are whole, come from this process and have a kind the target takes, so only the
// lookup of the named object can refuse them.
TEST_F(DragDropTest, ARecordNamingAnObjectThatWentIsRefusedAtTheDrop) {
    CRecordingTarget grid;
    CRecordingTarget pane;
    QWidget gridWindow, paneWindow;
    ASSERT_TRUE(grid.RegisterDropTarget(&gridWindow, kDragKindDevice | kDragKindRegion));
    ASSERT_TRUE(pane.RegisterDropTarget(&paneWindow, kDragKindVideoWindow | kDragKindChannel));

    // The bytes hold ids and no pointers, so they can be kept past the deletion below and still be
    // examined.
    const auto channelData = MimeOf(MakeChannelDragRecord(*m_device->GetChannel(1)).ToBytes());
    const auto deviceData = MimeOf(MakeDeviceDragRecord(*m_device).ToBytes());
    DragDropRecord missingChannel = MakeChannelDragRecord(*m_device->GetChannel(1));
    missingChannel.channel = 2; // the device has channels 0 and 1
    const auto missingChannelData = MimeOf(missingChannel.ToBytes());
    DragDropRecord paneRecord;
    paneRecord.kind = kDragKindVideoWindow;
    paneRecord.windowIndex = 0;
    {
        // The source lives only inside this block, so afterwards its id names a target that no
        // longer exists.
        CRecordingTarget source;
        paneRecord.sourceId = source.GetOwnId();
    }
    const auto goneSourceData = MimeOf(paneRecord.ToBytes());
    DragDropRecord regionRecord;
    regionRecord.kind = kDragKindRegion;
    // This case adds no region, so the id finds none.
    regionRecord.region = 999;
    const auto goneRegionData = MimeOf(regionRecord.ToBytes());

    const CPoint point(1, 1);
    EXPECT_EQ(FALSE,
              pane.DispatchDrop(missingChannelData.get(), &m_inProcessSource, DROPEFFECT_MOVE, &point));
    EXPECT_EQ(FALSE, pane.DispatchDrop(goneSourceData.get(), &m_inProcessSource, DROPEFFECT_MOVE, &point));
    EXPECT_EQ(FALSE, grid.DispatchDrop(goneRegionData.get(), &m_inProcessSource, DROPEFFECT_MOVE, &point));

    // The drag started while the device lived and ends after it was deleted.
    EXPECT_EQ(DROPEFFECT_COPY, pane.DispatchDragEnter(channelData.get(), &m_inProcessSource, 0, &point));
    ASSERT_TRUE(CDeviceManager::GetInstance().DeleteDevice(m_device));
    m_device = nullptr;
    // An accepted enter does not carry over: the drop looks the channel up again and finds that
    // its device is gone.
    EXPECT_EQ(FALSE, pane.DispatchDrop(channelData.get(), &m_inProcessSource, DROPEFFECT_MOVE, &point));
    EXPECT_EQ(FALSE, grid.DispatchDrop(deviceData.get(), &m_inProcessSource, DROPEFFECT_MOVE, &point));
    // Neither slot may run for a vanished object, since it would be handed a record it cannot
    // resolve.
    EXPECT_TRUE(pane.dropped.empty());
    EXPECT_TRUE(grid.dropped.empty());
}

// A real drag between two windows of the program: the record travels through Qt's own drag and drop,
// the target's slots see it, and the effect it chose comes back to the sender. Qt's offscreen
// platform ends every drag at once with no action, so there the test runs itself again in a child
// process on a private Xvfb display.
TEST_F(DragDropTest, ARealDragCarriesTheRecordBetweenTwoWindows) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        SKIP_IF_QPROCESS_UNSUPPORTED();
        CTestDisplay display;
        // Without a display the drag cannot be tried, so the case is reported as skipped and not
        // as failed.
        if (!display.Start())
            GTEST_SKIP() << "no Xvfb: a drag needs a display";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Adds the private display to a copy of the environment, so only the child sees it.
        display.AddTo(environment);
        const QString home = QDir(environment.value(QStringLiteral("TESSARON_HOME"), QDir::tempPath()))
                                 .filePath(QStringLiteral("drag-on-a-display"));
        // The child gets a home directory of its own inside the current one, so the two running
        // processes do not share their files.
        QDir().mkpath(home);
        environment.insert(QStringLiteral("TESSARON_HOME"), home);
        QProcess child;
        PrepareTestChild(child);
        child.setProcessEnvironment(environment);
        // Errors go into the same stream as the results, so a failure message below shows both in
        // order.
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString test =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The filter is built from the running test's name, so the child runs this case alone and
        // still finds it after a rename.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DragDropTest.") + test});
        // Allows the child two minutes, which covers its start and both drags.
        ASSERT_TRUE(child.waitForFinished(120000));
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(0, child.exitCode()) << output;
        // The exit code is 0 too when the filter matches nothing or the case is skipped, so the
        // output must also say that one test passed.
        EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
        return;
    }

    QWidget sourceWindow;
    QWidget paneWindow;
    // The windows cover x from 0 to 119 and from 300 to 419, so they do not overlap and the
    // pointer can be in only one of them.
    sourceWindow.setGeometry(0, 0, 120, 120);
    paneWindow.setGeometry(300, 0, 120, 120);
    sourceWindow.show();
    paneWindow.show();
    // Both windows have to be on the screen before the mouse events, or the drag would find no
    // window under the pointer.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sourceWindow));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&paneWindow));
    CRecordingTarget pane;
    ASSERT_TRUE(pane.RegisterDropTarget(&paneWindow, kDragKindVideoWindow | kDragKindChannel));
    const DragDropRecord record = MakeChannelDragRecord(*m_device->GetChannel(1));

    // The drag starts with the left button already held, as it would under a user's hand; letting
    // it go is what ends the drag.
    QTest::mousePress(sourceWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Set after the press, whose events would run it: the drag's own loop does, with the mouse moving
    // onto the pane and letting go there.
    bool released = false;
    // The first move brings the drag onto the pane, the second moves it within the pane, and the
    // release drops it there. The captured locals stay valid because the drag below returns only
    // after this has run.
    QTimer::singleShot(0, [&] {
        QWindow* window = paneWindow.windowHandle();
        QTest::mouseMove(window, QPoint(40, 40));
        QTest::mouseMove(window, QPoint(60, 60));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
        released = true;
    });
    // Blocks in the drag's own event loop until the button is released, so the mouse events had to
    // be queued beforehand.
    const DROPEFFECT effect = DoDragDropRecord(&sourceWindow, &record);
    EXPECT_TRUE(released);
    // The effect the target's last drag-over answer chose.
    EXPECT_EQ(DROPEFFECT_MOVE, effect);
    ASSERT_EQ(1u, pane.entered.size());
    ASSERT_EQ(1u, pane.dropped.size());
    // The record that arrives must equal the one sent, byte for byte, after its way through Qt.
    EXPECT_EQ(record.ToBytes(), pane.dropped[0].ToBytes());

    // A drag the target refuses comes back with no effect and drops nothing.
    DragDropRecord refused = MakeDeviceDragRecord(*m_device);
    QTest::mousePress(sourceWindow.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Runs inside the second drag's loop like the one above, and lets go over the pane so that
    // only the refusal can prevent the drop.
    QTimer::singleShot(0, [&] {
        QWindow* window = paneWindow.windowHandle();
        QTest::mouseMove(window, QPoint(40, 40));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    });
    EXPECT_EQ(DROPEFFECT_NONE, DoDragDropRecord(&sourceWindow, &refused));
    // Still the one drop from the first drag.
    EXPECT_EQ(1u, pane.dropped.size());
}

} // namespace

// libvidora through its C API, as the program uses it: players drawing into real widgets found
// through the program's window handles, sound into the process's in-memory audio device.
#include "platform/vidora/vidora.h"

#include "audio/codecs/amr_codec.h"
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "audio/sonvex.h"
#include "platform/audiodev/memory_device.h"
#include "platform/win/clock.h"
#include "platform/win/message.h"
#include "recfile/format/adpcm_block_header.h"
#include "support/wait_until.h"
#include "test_streams.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// An output control as the program has them: a widget with a window handle.
class OutputWidget : public QWidget, public MessageTarget {
public:
    // The pure blue background is a marker: a blue pixel in a grab means that the widget painted
    // itself, any other colour that a picture covers it. Tests that show a blue picture rely on
    // the picture counts as well.
    OutputWidget() {
        setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        setPalette(palette);
        AttachHandle();
    }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

// What the decode callback last received. The callback writes it on a thread of the library while
// the test polls it, so the fields are used under the mutex. Only the newest picture is kept,
// while count goes on adding up.
struct DecodedPicture {
    std::mutex mutex;
    int count = 0;
    int width = 0;
    int height = 0;
    unsigned time = 0;
    std::vector<uint8_t> yuv;
    bool onUiThread = false;
};

// The C callback has no object of its own, so the DecodedPicture comes in through user and has to
// outlive the decoding. The picture is copied within the call, so the test does not depend on the
// library's buffer afterwards.
void OnDecoded(int, const unsigned char* picture, int length, int width, int height, unsigned time,
               void* user) {
    auto* decoded = static_cast<DecodedPicture*>(user);
    std::lock_guard lock(decoded->mutex);
    ++decoded->count;
    decoded->width = width;
    decoded->height = height;
    decoded->time = time;
    decoded->yuv.assign(picture, picture + length);
    // Sticky: one call on the UI thread is enough to leave it true, even if later calls come from
    // another thread.
    decoded->onUiThread = decoded->onUiThread || QThread::currentThread() == qApp->thread();
}

// Takes the lock for the count alone, so a wait can poll it without holding up the callback for
// long.
int Decoded(DecodedPicture& decoded) {
    std::lock_guard lock(decoded.mutex);
    return decoded.count;
}

// Starts the library before each test and ends it afterwards. The members are built before the
// constructor's body and destroyed after the destructor's, so the QApplication exists for as long
// as the library runs.
class VidoraTest : public ::testing::Test {
protected:
    VidoraTest() { EXPECT_EQ(InitializeVidora(), VIDORA_OK); }
    ~VidoraTest() override { UninitializeVidora(); }

    // A live player on the queued feed, started.
    int LivePlayer(int videoCodec) {
        // The size announced here is 352 x 288 whatever is fed later; the tests use streams of 320
        // x 240, 176 x 144 and 704 x 576, so a decoded size that matches must come from the stream
        // itself. The zeros for the audio format make a player without sound.
        const int handle = CreateRq52StreamPlayer(videoCodec, 352, 288, 1, 0, 0, 0, 0, VIDORA_FEED_QUEUED);
        EXPECT_GT(handle, 0);
        EXPECT_EQ(SetSyncPlayback(handle, 0), VIDORA_OK);
        EXPECT_EQ(StartPlayback(handle), VIDORA_OK);
        return handle;
    }

    // Feeds the whole stream in one burst, without waiting for the decoder. A failed ASSERT leaves
    // only this function, not the calling test, which then goes on to its own waits.
    static void Feed(int handle, const TestStream& stream) {
        for (size_t i = 0; i < stream.frames.size(); ++i) {
            ASSERT_EQ(PlaybackMediaFrame(handle, stream.frames[i].data(), int(stream.frames[i].size()),
                                         nullptr, 0, stream.key[i] ? 1 : 0, timeGetTime()),
                      VIDORA_OK);
        }
    }

    // QApplication keeps a reference to argc and uses argv for its whole life. These members are
    // declared before m_app, so they are built before it and destroyed after it.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
};

// BT.601 limited range, as libswscale converts by default.
QRgb YuvToRgb(int y, int u, int v) {
    // For the red used below, Y 81, U 90, V 240: c is 1.164 * 65 = 75.7, red 75.7 + 1.596 * 112 =
    // 254.4, green -0.5 and blue -1.0. Rounding and clamping give 254, 0, 0, which is why the
    // comparisons need a tolerance even for a flat colour.
    const double c = 1.164 * (y - 16);
    auto clamp = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
    return qRgb(clamp(c + 1.596 * (v - 128)), clamp(c - 0.392 * (u - 128) - 0.813 * (v - 128)),
                clamp(c + 2.017 * (u - 128)));
}

// The tolerance holds for each channel on its own, so one channel far off cannot be evened out by
// two good ones. Alpha is not compared.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST_F(VidoraTest, DrawsTheSimulatorsLoopIntoTheWidgetOfAWindowHandle) {
    const TestStream stream = SimulatorH264(320, 240);
    OutputWidget widget;
    widget.resize(480, 270);
    widget.show();
    const int handle = LivePlayer(VIDORA_VIDEO_H264);
    DecodedPicture decoded;
    std::atomic<int> draws{0};
    // The callbacks and the output are set before the first frame is fed, so no picture can be
    // decoded without being counted.
    ASSERT_EQ(SetDecodeCallback(handle, OnDecoded, &decoded, VIDORA_DECODE_OWNER), VIDORA_OK);
    ASSERT_EQ(SetDrawCallback(
                  handle,
                  [](int, void* painter, void* user) {
                      // A lambda without captures turns into a plain function pointer, as the C
                      // interface needs, so the counter has to come in through user.
                      auto* count = static_cast<std::atomic<int>*>(user);
                      if (painter != nullptr && static_cast<QPainter*>(painter)->isActive()) {
                          ++*count;
                      }
                  },
                  &draws),
              VIDORA_OK);
    ASSERT_EQ(SetOutputPosition(handle, widget.GetSafeHwnd(), 10, 20, 480, 270), VIDORA_OK);
    Feed(handle, stream);
    // The rate counts what was fed within its window; on a loaded machine the waits below can
    // outlast it.
    EXPECT_GT(GetPlaybackBitrate(handle), 0);

    ASSERT_TRUE(WaitUntil([&] { return Decoded(decoded) == int(stream.frames.size()); }));
    // The decode callback alone does not tell that a picture has reached the pane. This waits
    // until each decoded picture has been either painted or dropped, and until the draw callback
    // has run with a usable painter.
    ASSERT_TRUE(WaitUntil([&] {
        unsigned count = 0, painted = 0, dropped = 0;
        GetPictureCounts(handle, &count, &painted, &dropped);
        return draws > 0 && painted + dropped == count;
    }));
    EXPECT_EQ(decoded.width, 320);
    EXPECT_EQ(decoded.height, 240);
    EXPECT_FALSE(decoded.onUiThread);
    unsigned count = 0, painted = 0, dropped = 0;
    ASSERT_EQ(GetPictureCounts(handle, &count, &painted, &dropped), VIDORA_OK);
    EXPECT_EQ(count, stream.frames.size());
    // How many pictures are painted depends on how fast the machine is, so only the sum is exact;
    // the burst may leave many of them dropped.
    EXPECT_GE(painted, 1u);
    EXPECT_EQ(painted + dropped, count);
    EXPECT_GT(GetActualFps(handle), 0);

    // The whole widget shows the picture (x and y are not applied again): no background left.
    const QImage shot = widget.grab().toImage();
    // The picture is 4:3 and the widget 16:9, so scaling that kept the proportions would leave
    // blue bars, and two of these corners at least would fail. The last pixels of 480 x 270 are at
    // 479 and 269.
    for (QPoint corner : {QPoint(0, 0), QPoint(479, 0), QPoint(0, 269), QPoint(479, 269)}) {
        EXPECT_NE(shot.pixel(corner), qRgb(0, 0, 255)) << corner.x() << "," << corner.y();
    }
    // Detached, the widget paints its own background again.
    ASSERT_EQ(SetOutputPosition(handle, 0, 0, 0, 0, 0), VIDORA_OK);
    // Blue again in the middle: the handle 0 detached the output, and the last picture is not left
    // standing in the widget.
    EXPECT_EQ(widget.grab().toImage().pixel(240, 135), qRgb(0, 0, 255));
    EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
}

TEST_F(VidoraTest, DecodesWhatTheBitstreamCarriesWhateverWasAnnounced) {
    const TestStream h264 = SimulatorH264(320, 240);
    // Its width of 176 differs from the 320 of the other stream, so the decoded size alone shows
    // which of the two came out.
    const TestStream mpeg4 = EncodeMpeg4(176, 144, 20, 10);
    struct Case {
        int announced;
        const TestStream* stream;
    };
    // Right announcements, swapped ones, and one that names no codec. In each case the stream
    // decides, not the number given at creation.
    const Case cases[] = {
        {VIDORA_VIDEO_H264, &h264},
        {VIDORA_VIDEO_MPEG4, &mpeg4},
        {VIDORA_VIDEO_MPEG4, &h264},
        {VIDORA_VIDEO_H264, &mpeg4},
        {0, &mpeg4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "announced " << c.announced << ", carries " << c.stream->width);
        const int handle = LivePlayer(c.announced);
        DecodedPicture decoded;
        ASSERT_EQ(SetDecodeCallback(handle, OnDecoded, &decoded, VIDORA_DECODE_OWNER), VIDORA_OK);
        Feed(handle, *c.stream);
        // The count must reach the full number of frames: pictures lost while the player finds out
        // the real codec would keep it below and let the wait fail.
        ASSERT_TRUE(WaitUntil([&] { return Decoded(decoded) == int(c.stream->frames.size()); }));
        EXPECT_EQ(decoded.width, c.stream->width);
        EXPECT_EQ(decoded.height, c.stream->height);
        // The planes come without padding at the ends of rows: for 176 x 144 that is 25344 bytes
        // of luma and twice 6336 of chroma, 38016 in all.
        EXPECT_EQ(decoded.yuv.size(), size_t(c.stream->width * c.stream->height * 3 / 2));
        EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
    }
}

TEST_F(VidoraTest, SavesTheShownPictureAsA24BitBmpAtItsDecodedSize) {
    const TestStream stream = SimulatorH264(704, 576, 4000);
    OutputWidget widget;
    widget.resize(240, 135); // the snapshot keeps the decoded size, not the widget's
    widget.show();
    const int handle = LivePlayer(VIDORA_VIDEO_H264);
    ASSERT_EQ(SetOutputPosition(handle, widget.GetSafeHwnd(), 0, 0, 240, 135), VIDORA_OK);
    // A folder of this run's own: test programs of other builds run beside this one.
    std::string pattern = (std::filesystem::temp_directory_path() / "vidora-snapshot-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in place, so it needs the string's own
    // writable buffer, and pattern holds the finished path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    const std::string path = (folder / "Gate 1-20261214.bmp").string();
    // Before the first picture there is nothing to save. The call has to say so and must not leave
    // an empty file behind, which the next line checks.
    EXPECT_EQ(SaveSnapShot(handle, path.c_str()), VIDORA_ERR_NO_PICTURE);
    EXPECT_FALSE(std::filesystem::exists(path));

    DecodedPicture decoded;
    ASSERT_EQ(SetDecodeCallback(handle, OnDecoded, &decoded, VIDORA_DECODE_OWNER), VIDORA_OK);
    // Two frames from the start of the loop, the key frame and the one that depends on it. Feeding
    // so few makes it certain which picture is the current one when the snapshot is taken.
    Feed(handle,
         TestStream{stream.width, stream.height, {stream.frames[0], stream.frames[1]}, {true, false}});
    // Both pictures decoded and past their show time (drawn, or replaced before it): the second is
    // the current picture. A live picture may be held back a little after it is decoded.
    ASSERT_TRUE(WaitUntil([&] {
        unsigned count = 0, painted = 0, dropped = 0;
        GetPictureCounts(handle, &count, &painted, &dropped);
        // The callback's own count is checked too, since decoded.yuv must hold the second picture
        // before it can be compared with the file.
        return count == 2 && painted + dropped == 2 && Decoded(decoded) == 2;
    }));
    ASSERT_EQ(SaveSnapShot(handle, path.c_str()), VIDORA_OK);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    auto u32 = [&](size_t at) {
        // BMP fields are stored low byte first. The top byte is made unsigned before the shift,
        // because a value of 0x80 or more moved up by 24 does not fit into an int.
        return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24);
    };
    const size_t rowBytes = 704 * 3; // already a multiple of 4
    // 14 bytes of file header and 40 of info header make 54; the pixels add 2112 * 576 = 1216512,
    // so the file has 1216566 bytes. BMP pads its rows to a multiple of 4, which adds nothing at
    // this width.
    EXPECT_EQ(bytes.size(), 54 + rowBytes * 576);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(u32(2), bytes.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 704u);
    // A positive height means that the rows are stored from the bottom up; a top-down file would
    // have a negative number here.
    EXPECT_EQ(u32(22), 576u);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(u32(30), 0u);

    // Decoded back, the picture matches the decoder's last picture within conversion rounding.
    const QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(704, 576));
    // Held up to the end of the test. No further frame is fed, so no decode callback has to wait
    // for it.
    std::lock_guard lock(decoded.mutex);
    // The three planes lie one behind the other: 704 * 576 bytes of luma, then U and V with 352 *
    // 288 bytes each. One chroma sample serves a block of 2 x 2 pixels, hence the halved row and
    // column below.
    const uint8_t* y = decoded.yuv.data();
    const uint8_t* u = y + 704 * 576;
    const uint8_t* v = u + 352 * 288;
    // Chroma is interpolated on the way to RGB and taken as it is here: edges differ a little more.
    int mismatches = 0;
    int64_t difference = 0;
    int samples = 0;
    // Every third pixel of a patch near the middle: 22 rows by 34 columns, 748 pixels and 2244
    // channel values.
    for (int row = 200; row < 264; row += 3) {
        for (int col = 300; col < 400; col += 3) {
            const QRgb expected =
                YuvToRgb(y[row * 704 + col], u[(row / 2) * 352 + col / 2], v[(row / 2) * 352 + col / 2]);
            const QRgb actual = image.pixel(col, row);
            mismatches += Near(actual, expected, 40) ? 0 : 1;
            difference += std::abs(qRed(actual) - qRed(expected)) +
                          std::abs(qGreen(actual) - qGreen(expected)) +
                          std::abs(qBlue(actual) - qBlue(expected));
            samples += 3;
        }
    }
    // Two limits work together: no single pixel may be off by more than 40 in a channel, and the
    // average must stay below 8. The first allows for edges, the second catches an error that is
    // small but spread over the whole patch.
    EXPECT_EQ(mismatches, 0);
    EXPECT_LT(double(difference) / samples, 8.0); // a flipped, swapped or shifted picture is far above

    // A folder that cannot take the file: an error and no half file.
    const std::string unwritable = (folder / "missing" / "x.bmp").string();
    EXPECT_EQ(SaveSnapShot(handle, unwritable.c_str()), VIDORA_ERR_FILE);
    // Still one entry in the folder, the snapshot from before: the failed save created neither the
    // missing folder nor a temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
}

TEST_F(VidoraTest, AYuvPlayerShowsThePicturesItIsGiven) {
    OutputWidget widget;
    widget.resize(64, 48);
    widget.show();
    // I420 halves both sides for its chroma planes, so an odd width such as 63 has no exact layout
    // and is refused at creation.
    EXPECT_EQ(CreateYUV420Player(63, 48, 0), VIDORA_ERR_ARGUMENT);
    const int handle = CreateYUV420Player(32, 24, 0);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(StartPlayback(handle), VIDORA_OK);
    ASSERT_EQ(SetOutputPosition(handle, widget.GetSafeHwnd(), 0, 0, 64, 48), VIDORA_OK);
    // 1152 bytes: 768 of Y, then 192 of U and 192 of V. The fills below set the planes in that
    // order.
    std::vector<uint8_t> picture(32 * 24 * 3 / 2);
    std::fill(picture.begin(), picture.begin() + 32 * 24, 81); // Y, U, V of pure red
    std::fill(picture.begin() + 32 * 24, picture.begin() + 32 * 24 * 5 / 4, 90);
    std::fill(picture.begin() + 32 * 24 * 5 / 4, picture.end(), 240);
    // The length has to fit the size given at creation, and one byte short is refused. The call
    // after it is refused for another reason: a player of raw pictures takes no encoded frames.
    // Neither may count as a picture, or the wait for exactly one painted picture would be off.
    EXPECT_EQ(PlaybackYuvFrame(handle, picture.data(), int(picture.size()) - 1), VIDORA_ERR_ARGUMENT);
    EXPECT_EQ(PlaybackMediaFrame(handle, picture.data(), 10, nullptr, 0, 1, 0), VIDORA_ERR_KIND);
    ASSERT_EQ(PlaybackYuvFrame(handle, picture.data(), int(picture.size())), VIDORA_OK);
    ASSERT_TRUE(WaitUntil([&] {
        unsigned painted = 0;
        GetPictureCounts(handle, nullptr, &painted, nullptr);
        return painted == 1;
    }));
    EXPECT_TRUE(Near(widget.grab().toImage().pixel(32, 24), qRgb(255, 0, 0), 8));
}

// Pictures that come while the pane cannot paint (its UI thread is busy) are not all scaled: one
// waits unscaled, replaced by each newer one, and is scaled once the pane has painted, so the last
// picture of a burst reaches the screen.
TEST_F(VidoraTest, ThePictureThatCameWhileThePaneCouldNotPaintIsShownAfterwards) {
    OutputWidget widget;
    widget.resize(64, 48);
    widget.show();
    const int handle = CreateYUV420Player(32, 24, 0);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(StartPlayback(handle), VIDORA_OK);
    ASSERT_EQ(SetOutputPosition(handle, widget.GetSafeHwnd(), 0, 0, 64, 48), VIDORA_OK);
    // The decoded, painted and dropped counts in that order, taken in one call so that they belong
    // together. The handle is captured by value.
    auto counts = [handle] {
        std::array<unsigned, 3> c{};
        GetPictureCounts(handle, &c[0], &c[1], &c[2]);
        return c;
    };
    // Y, U, V of pure red, green and blue.
    const uint8_t colours[3][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
    // The three pictures differ in colour, so the pixel read at the end tells which of them
    // arrived last; blue is fed last.
    for (const auto& yuv : colours) {
        std::vector<uint8_t> picture(32 * 24 * 3 / 2, yuv[0]);
        std::fill(picture.begin() + 32 * 24, picture.begin() + 32 * 24 * 5 / 4, yuv[1]);
        std::fill(picture.begin() + 32 * 24 * 5 / 4, picture.end(), yuv[2]);
        ASSERT_EQ(PlaybackYuvFrame(handle, picture.data(), int(picture.size())), VIDORA_OK);
    }
    // No events run here, so nothing is painted while the three are decoded.
    QDeadlineTimer deadline(10000);
    // The loop sleeps on the UI thread, which is what keeps the pane from painting. The deadline
    // turns a decoder that hangs into a failure of the next check instead of a test that never
    // ends.
    while (counts()[0] < 3 && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_EQ(counts()[0], 3u);
    // Proves that the situation was really set up: all three are decoded and not one has been
    // painted. Without this the final check could pass on a pane that had simply kept up.
    EXPECT_EQ(counts()[1], 0u);
    // Every picture is painted or dropped, and the last one painted is blue.
    ASSERT_TRUE(WaitUntil([&] {
        const auto c = counts();
        return c[1] + c[2] == 3 && Near(widget.grab().toImage().pixel(32, 24), qRgb(0, 0, 255), 8);
    }));
    EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
}

TEST_F(VidoraTest, CallsOnUnknownOrClosedHandlesAnswerAnErrorAndTouchNothing) {
    // A handle that was valid once. Closing it first lets the loop tell a stale handle from
    // numbers that were never given out.
    const int closed = LivePlayer(VIDORA_VIDEO_H264);
    ASSERT_EQ(ClosePlaybackSession(closed), VIDORA_OK);
    const unsigned char byte = 0;
    // Values that no call would write as a result. They must be unchanged after the loop, which
    // shows that a call with a bad handle leaves its output arguments alone.
    int volume = -1;
    unsigned count = 7;
    for (int handle : {0, -1, closed, closed + 1000}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(SetSyncPlayback(handle, 1), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetOutputPosition(handle, 0, 0, 0, 0, 0), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetPlaybackRate(handle, 2.0), VIDORA_ERR_HANDLE);
        EXPECT_EQ(StartPlayback(handle), VIDORA_ERR_HANDLE);
        EXPECT_EQ(StopPlayback(handle), VIDORA_ERR_HANDLE);
        EXPECT_EQ(PlaybackMediaFrame(handle, &byte, 1, nullptr, 0, 1, 0), VIDORA_ERR_HANDLE);
        EXPECT_EQ(PlaybackYuvFrame(handle, &byte, 1), VIDORA_ERR_HANDLE);
        EXPECT_EQ(EnableSoundPlay(handle, 1), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetSoundPlayVolume(handle, 50), VIDORA_ERR_HANDLE);
        EXPECT_EQ(GetSoundPlayVolume(handle, &volume), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SaveSnapShot(handle, "/tmp/never-written.bmp"), VIDORA_ERR_HANDLE);
        EXPECT_EQ(GetActualFps(handle), VIDORA_ERR_HANDLE);
        EXPECT_EQ(GetPlaybackBitrate(handle), VIDORA_ERR_HANDLE);
        EXPECT_EQ(GetPictureCounts(handle, &count, nullptr, nullptr), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetDecodeCallback(handle, OnDecoded, nullptr, 0), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetDrawCallback(handle, nullptr, nullptr), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetVideoWindowPaintCallback(handle, nullptr, nullptr), VIDORA_ERR_HANDLE);
        EXPECT_EQ(SetErrorCallback(handle, nullptr, nullptr), VIDORA_ERR_HANDLE);
        EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_ERR_HANDLE);
    }
    EXPECT_EQ(volume, -1);
    EXPECT_EQ(count, 7u);
    EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.bmp"));
    // Handles are not reused.
    const int next = LivePlayer(VIDORA_VIDEO_H264);
    // A new player gets a higher number than the closed one, so a caller that still holds the old
    // handle cannot reach somebody else's player with it.
    EXPECT_GT(next, closed);

    // The library's end closes every player left; players need a running library.
    EXPECT_EQ(UninitializeVidora(), VIDORA_OK);
    EXPECT_EQ(StartPlayback(next), VIDORA_ERR_HANDLE);
    EXPECT_EQ(CreateRq52StreamPlayer(2, 352, 288, 1, 0, 0, 0, 0, 0), VIDORA_ERR_NOT_INITIALIZED);
    // Started again because the fixture's destructor ends the library once more after the test.
    EXPECT_EQ(InitializeVidora(), VIDORA_OK);
}

// No widget here: this one also runs under ThreadSanitizer.
TEST_F(VidoraTest, AFeedRacingACloseEndsCleanly) {
    const TestStream stream = SimulatorH264(320, 240);
    // Twenty rounds, each with a new player and a new thread, since a race shows only when the
    // timing happens to fit.
    for (int round = 0; round < 20; ++round) {
        const int handle = LivePlayer(VIDORA_VIDEO_H264);
        std::atomic<int> accepted{0};
        std::atomic<bool> refused{false};
        std::thread feeder([&] {
            // Goes round the loop of frames until the handle is refused. A full queue is neither
            // counted nor an end: the feeder just tries the next frame, so it is still feeding
            // when the close comes.
            for (size_t i = 0; !refused; i = (i + 1) % stream.frames.size()) {
                const int result =
                    PlaybackMediaFrame(handle, stream.frames[i].data(), int(stream.frames[i].size()), nullptr,
                                       0, stream.key[i], timeGetTime());
                if (result == VIDORA_ERR_HANDLE) {
                    refused = true;
                } else if (result == VIDORA_OK) {
                    ++accepted;
                }
            }
        });
        // Waits for 3 accepted frames in the first round and 22 in the last, so the close meets
        // the player at a different point of its work each time.
        while (accepted < 3 + round) {
            std::this_thread::yield();
        }
        EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
        // The thread ends only once a call has answered that the handle is unknown. If a closed
        // player went on accepting frames, the join would not return.
        feeder.join();
        EXPECT_TRUE(refused);
    }
}

TEST_F(VidoraTest, ARefusedFrameSkipsVideoUpToTheNextKeyFrame) {
    const TestStream stream = SimulatorH264(320, 240);
    // The arithmetic below depends on the key frames at 0 and 25, so the test stops here if the
    // simulator's loop is laid out differently.
    ASSERT_TRUE(stream.key[0] && stream.key[25]);
    // Created by hand because LivePlayer would start it, and a running player would empty the
    // queue while the test tries to fill it.
    const int handle = CreateRq52StreamPlayer(2, 352, 288, 1, 0, 0, 0, 0, VIDORA_FEED_QUEUED);
    ASSERT_GT(handle, 0);
    auto feed = [&](size_t i) {
        return PlaybackMediaFrame(handle, stream.frames[i].data(), int(stream.frames[i].size()), nullptr, 0,
                                  stream.key[i], timeGetTime());
    };
    // Stopped, the queue only fills: four frames, a block of audio that leaves no room, then a
    // frame that is refused.
    size_t queued = 0;
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(feed(i), VIDORA_OK);
        queued += stream.frames[i].size();
    }
    // Leaves room for one byte less than frame 4 needs: after the four frames and this block, the
    // free space is the limit minus both, which is the size of frame 4 minus 1. The audio is there
    // only for its size, as this player has no sound.
    std::vector<uint8_t> filler(VIDORA_QUEUE_BYTE_LIMIT - queued - stream.frames[4].size() + 1);
    ASSERT_EQ(PlaybackMediaFrame(handle, nullptr, 0, filler.data(), int(filler.size()), 0, 0), VIDORA_OK);
    ASSERT_EQ(feed(4), VIDORA_ERR_QUEUE_FULL);
    DecodedPicture decoded;
    ASSERT_EQ(SetDecodeCallback(handle, OnDecoded, &decoded, VIDORA_DECODE_OWNER), VIDORA_OK);
    ASSERT_EQ(StartPlayback(handle), VIDORA_OK);
    ASSERT_TRUE(WaitUntil([&] { return Decoded(decoded) == 4; }));
    // Frames 5 to 24 would decode against the missing frame 4: none of them is shown. The block of
    // audio can still be queued when the fourth picture shows, and until it has left the queue frame 5
    // is refused as frame 4 was, which changes nothing: video is skipped up to frame 25 either way.
    ASSERT_TRUE(WaitUntil([&] { return feed(5) == VIDORA_OK; }));
    for (size_t i = 6; i < 30; ++i) {
        // Frames that are skipped are still answered with VIDORA_OK; the caller sees an error only
        // for the frame that found the queue full. That is why the pictures have to be counted to
        // see the skipping.
        ASSERT_EQ(feed(i), VIDORA_OK);
    }
    // Frames 0 to 3 give four pictures, and 25 to 29 give five more. A count above 9 would mean
    // that frames behind the gap had been decoded.
    ASSERT_TRUE(WaitUntil([&] { return Decoded(decoded) == 4 + 5; }));
    unsigned count = 0;
    GetPictureCounts(handle, &count, nullptr, nullptr);
    EXPECT_EQ(count, 9u);
}

TEST_F(VidoraTest, AStreamThatGivesNoPictureIsReportedOnce) {
    const int handle = LivePlayer(VIDORA_VIDEO_H264);
    std::atomic<int> reports{0};
    ASSERT_EQ(SetErrorCallback(
                  handle,
                  [](int, int code, void* user) {
                      if (code == VIDORA_ERR_UNDECODABLE) {
                          ++*static_cast<std::atomic<int>*>(user);
                      }
                  },
                  &reports),
              VIDORA_OK);
    // Start codes of H.264 slices with nothing decodable behind them.
    std::vector<uint8_t> junk = {0,    0,    0, 1, 0x65, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x13, 0x37, 0, 0, 1,    0x41, 0x99, 0x88};
    // Six times the number of frames that leads to a report, so a counter that started over after
    // reporting would report several times. The frames are flagged as key frames, so they are not
    // skipped while waiting for one.
    for (int i = 0; i < 6 * VIDORA_UNDECODABLE_FRAMES; ++i) {
        ASSERT_EQ(PlaybackMediaFrame(handle, junk.data(), int(junk.size()), nullptr, 0, 1, timeGetTime()),
                  VIDORA_OK);
    }
    ASSERT_TRUE(WaitUntil([&] { return reports == 1; }));
    // A real key frame behind all that junk decodes, so every junk frame has been through the
    // decoder by then: one report, not one per frame.
    const TestStream stream = SimulatorH264(320, 240);
    ASSERT_EQ(PlaybackMediaFrame(handle, stream.frames[0].data(), int(stream.frames[0].size()), nullptr, 0, 1,
                                 timeGetTime()),
              VIDORA_OK);
    ASSERT_TRUE(WaitUntil([&] {
        unsigned count = 0;
        GetPictureCounts(handle, &count, nullptr, nullptr);
        return count == 1;
    }));
    // Checked again only now, because the wait above ends with the first report, when much of the
    // junk may still be in the queue.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
}

namespace {

// A sine of 440 Hz with a peak of 8000, well inside the 16-bit range. It is computed and not
// random, so each run encodes the same samples.
std::vector<int16_t> Tone(int sampleRate, int count) {
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[size_t(i)] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * i / sampleRate)));
    }
    return samples;
}

// One audio format with its input and the sound it must give. kind, codec and rate go to the
// player as they are; expected holds the samples of all blocks joined together.
struct AudioCase {
    const char* name;
    int kind;
    int codec;
    int rate;
    std::vector<std::vector<uint8_t>> blocks; // one frame each
    std::vector<int16_t> expected;
};

// The low byte comes first, as the device receives 16-bit samples: -2 is 0xFFFE and becomes FE,
// FF.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(s));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// The expected sound is not the tone itself but the tone encoded and decoded again with the audio
// library, since all formats here except PCM lose something. That lets the player's output be
// compared byte for byte. The tone of 640 samples makes two blocks of 320, 40 ms each at 8000 Hz.
std::vector<AudioCase> AudioCases() {
    std::vector<AudioCase> cases;
    const std::vector<int16_t> tone = Tone(8000, 640);
    {
        AudioCase c{"A-law", VIDORA_AUDIO_KIND_ALAW, 0, 8000, {}, {}};
        for (int block = 0; block < 2; ++block) {
            std::vector<uint8_t> codes(320);
            // The length is in bytes: 640 for the 320 samples of one block, which give 320 codes
            // of one byte.
            G711::ALawEncode(codes.data(), tone.data() + block * 320, 640);
            c.blocks.push_back(codes);
            for (uint8_t code : codes) {
                c.expected.push_back(int16_t(G711::ALawDecode(code)));
            }
        }
        cases.push_back(c);
    }
    {
        AudioCase c{"PCM", VIDORA_AUDIO_KIND_CODEC, 1, 8000, {}, tone};
        c.blocks.push_back(Bytes({tone.begin(), tone.begin() + 320}));
        c.blocks.push_back(Bytes({tone.begin() + 320, tone.end()}));
        cases.push_back(c);
    }
    // IMA ADPCM: blocks with either header carry their start state; bare blocks go on from the last.
    for (size_t header : {AdpcmBlockHeader::kSize16, AdpcmBlockHeader::kSize32, size_t(0)}) {
        AudioCase c{header == 16  ? "ADPCM, 16-byte header"
                    : header == 8 ? "ADPCM, 8-byte header"
                                  : "ADPCM, bare",
                    VIDORA_AUDIO_KIND_CODEC,
                    VIDORA_AUDIO_ADPCM,
                    8000,
                    {},
                    {}};
        AdpcmState encoder;
        // Both states live through the two blocks, so the second block is coded and decoded from
        // where the first ended. Bare blocks depend on this, as nothing in them tells the start
        // state.
        AdpcmState decoder;
        for (int block = 0; block < 2; ++block) {
            // The header has to be filled before AdpcmEncode, which moves the encoder's state on;
            // taken afterwards, it would describe the end of the block. The 160 bytes of data hold
            // 320 samples of 4 bits each.
            AdpcmBlockHeader start;
            start.dataLength = 160;
            start.predicted = encoder.predicted;
            start.stepIndex = encoder.index;
            std::vector<uint8_t> bytes(header + 160);
            if (header == 16) {
                start.Write16(bytes.data());
            } else if (header == 8) {
                start.Write32(bytes.data());
            }
            AdpcmEncode(tone.data() + block * 320, 320, bytes.data() + header, encoder);
            c.blocks.push_back(bytes);
            std::vector<int16_t> pcm(320);
            AdpcmDecode(bytes.data() + header, 320, pcm.data(), decoder);
            c.expected.insert(c.expected.end(), pcm.begin(), pcm.end());
        }
        cases.push_back(c);
    }
    for (bool wideBand : {false, true}) {
        const int rate = wideBand ? 16000 : 8000;
        AudioCase c{wideBand ? "AMR wide band" : "AMR narrow band",
                    VIDORA_AUDIO_KIND_CODEC,
                    VIDORA_AUDIO_AMR | (wideBand ? VIDORA_AUDIO_AMR_WIDE_BAND : 0),
                    rate,
                    {},
                    {}};
        CAmrEncoder encoder;
        // One decoder serves all six frames in order. AMR carries state from frame to frame, so a
        // new decoder for each block would give other samples than a player that decodes the
        // stream in one go.
        CAmrDecoder decoder;
        EXPECT_TRUE(encoder.Setup(wideBand, rate, 1, wideBand ? 23850 : 12200));
        EXPECT_TRUE(decoder.Setup(wideBand));
        // Six speech frames, two for each of the three blocks. A frame lasts 20 ms, which is 160
        // samples in narrow band and 320 in wide band.
        const std::vector<int16_t> input = Tone(rate, encoder.FrameSamples() * 6);
        for (int block = 0; block < 3; ++block) { // two speech frames per block
            std::vector<uint8_t> bytes;
            for (int f = 0; f < 2; ++f) {
                uint8_t frame[kAmrMaxFrameBytes];
                const int length =
                    encoder.EncodeFrame(input.data() + (block * 2 + f) * encoder.FrameSamples(), frame);
                // Only the bytes the encoder reported are added; the frames lie directly behind
                // each other, so the player has to find where the second one begins.
                bytes.insert(bytes.end(), frame, frame + length);
                std::vector<int16_t> pcm(size_t(decoder.FrameSamples()));
                decoder.DecodeFrame(frame, length, pcm.data());
                c.expected.insert(c.expected.end(), pcm.begin(), pcm.end());
            }
            c.blocks.push_back(bytes);
        }
        cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST_F(VidoraTest, PlaysTheSoundOfEachCodecThroughTheProcesssAudioDevice) {
    // The test selects the in-memory device here and reads it there: libvidora plays into the same
    // one, because the audio device library exists once in the process.
    ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
    audiodev::CMemoryAudioDevice& device = audiodev::MemoryDevice();
    for (const AudioCase& c : AudioCases()) {
        SCOPED_TRACE(c.name);
        device.Reset();
        // Throws away what an earlier case may have left, so that the comparison starts at the
        // first byte of this one.
        device.TakeRendered();
        const int handle = CreateRq52StreamPlayer(VIDORA_VIDEO_H264, 352, 288, c.kind, 1, c.rate, 16, c.codec,
                                                  VIDORA_FEED_QUEUED);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(StartPlayback(handle), VIDORA_OK);
        // Sound is switched on before the first block is fed, so none of it can be played without
        // the device. The device opens within this call, which is why its format can be checked
        // right after it.
        ASSERT_EQ(EnableSoundPlay(handle, 1), VIDORA_OK);
        EXPECT_EQ(device.LastRender().format.sampleRate, c.rate);
        EXPECT_EQ(device.LastRender().format.channels, 1);
        EXPECT_EQ(device.LastRender().format.bitsPerSample, 16);
        for (const auto& block : c.blocks) {
            ASSERT_EQ(
                PlaybackMediaFrame(handle, nullptr, 0, block.data(), int(block.size()), 0, timeGetTime()),
                VIDORA_OK);
        }
        const std::vector<uint8_t> expected = Bytes(c.expected);
        // Waits for a number of bytes, not a time: 1280 for the tone of 640 samples, 3840 for AMR
        // wide band. The size check that follows catches a player that renders more than that.
        ASSERT_TRUE(device.WaitRendered(expected.size(), std::chrono::seconds(10)));
        const std::vector<uint8_t> rendered = device.TakeRendered();
        ASSERT_EQ(rendered.size(), expected.size());
        // Compared as a whole inside EXPECT_TRUE, so a mismatch does not print the contents of
        // both buffers.
        EXPECT_TRUE(rendered == expected);
        EXPECT_EQ(EnableSoundPlay(handle, 0), VIDORA_OK);
        EXPECT_EQ(device.OpenRenderCount(), 0);
        EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
    }
}

TEST_F(VidoraTest, SoundNeedsAudioAndKeepsItsVolume) {
    ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
    const int silent = LivePlayer(VIDORA_VIDEO_H264); // no channels: no audio
    EXPECT_EQ(EnableSoundPlay(silent, 1), VIDORA_ERR_NO_SOUND);
    const int handle = CreateRq52StreamPlayer(2, 352, 288, VIDORA_AUDIO_KIND_ALAW, 1, 8000, 16, 0, 0);
    int volume = -1;
    EXPECT_EQ(GetSoundPlayVolume(handle, &volume), VIDORA_OK);
    // A new player starts at full volume, and 100 is also the top of the range: 101 is refused and
    // must not change the setting.
    EXPECT_EQ(volume, 100);
    EXPECT_EQ(SetSoundPlayVolume(handle, 101), VIDORA_ERR_ARGUMENT);
    EXPECT_EQ(SetSoundPlayVolume(handle, 40), VIDORA_OK);
    EXPECT_EQ(EnableSoundPlay(handle, 1), VIDORA_OK);
    EXPECT_EQ(EnableSoundPlay(handle, 0), VIDORA_OK);
    EXPECT_EQ(GetSoundPlayVolume(handle, &volume), VIDORA_OK);
    // The volume belongs to the player and not to the opened device, so 40 is still there after
    // the sound was switched on and off.
    EXPECT_EQ(volume, 40);
    audiodev::MemoryDevice().SetOpenFails(true);
    EXPECT_EQ(EnableSoundPlay(handle, 1), VIDORA_ERR_NO_SOUND);
    // The device is shared by the whole process and outlives this test, so the failing open must
    // not be left set for the tests that follow.
    audiodev::MemoryDevice().Reset();
}

TEST_F(VidoraTest, SharesTheAudioDeviceWithTheAudioLibrary) {
    // One device in the process: what the test selects, libsonvex and libvidora both open.
    ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
    audiodev::CMemoryAudioDevice& device = audiodev::MemoryDevice();
    device.Reset();
    ASSERT_EQ(InitializeSonvex(), 0);
    const int talk = StartPlaybackAudioEx(1, 8000, 16, VIDORA_AUDIO_ALAW);
    ASSERT_GT(talk, 0);
    const int handle = CreateRq52StreamPlayer(2, 352, 288, VIDORA_AUDIO_KIND_ALAW, 1, 8000, 16, 0, 0);
    ASSERT_EQ(EnableSoundPlay(handle, 1), VIDORA_OK);
    // Two streams are open on the one device, one from each library. If each library had a device
    // of its own, the count seen here would stay below 2.
    EXPECT_EQ(device.OpenRenderCount(), 2);
    EXPECT_EQ(StopPlaybackAudio(talk), 0);
    EXPECT_EQ(device.OpenRenderCount(), 1);
    EXPECT_EQ(ClosePlaybackSession(handle), VIDORA_OK);
    // Closing the player also closed its sound, although EnableSoundPlay was not called with 0
    // first.
    EXPECT_EQ(device.OpenRenderCount(), 0);
    UninitializeSonvex();
}

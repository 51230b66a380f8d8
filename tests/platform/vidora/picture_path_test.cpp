// The way from a decoded picture to the pane: the conversion to RGB32 at the pane's size, the pane's
// picture pool, and a pane that cannot be seen converting nothing.
#include "platform/vidora/picture_converter.h"
#include "platform/vidora/player.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;

// A known picture: smooth luma and chroma ramps with a slow wave, so that any sound bilinear or area
// filter lands close to the exact value.
double LumaAt(double x, double y) {
    return 16 + 219 * (0.5 + 0.3 * std::sin(x / 40.0) * std::cos(y / 55.0) + 0.2 * (x / kWidth - y / kHeight) / 2);
}
double BlueAt(double x, double y) {
    return 128 + 90 * std::sin((x + y) / 70.0);
}
double RedAt(double x, double y) {
    return 128 + 90 * std::cos((x - 2 * y) / 90.0);
}

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

FramePtr KnownPicture() {
    FramePtr frame(av_frame_alloc());
    frame->width = kWidth;
    frame->height = kHeight;
    frame->format = AV_PIX_FMT_YUV420P;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame->data[0][y * frame->linesize[0] + x] = uint8_t(std::lround(LumaAt(x, y)));
    for (int y = 0; y < kHeight / 2; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            // A chroma sample stands for the middle of its 2 x 2 luma block.
            frame->data[1][y * frame->linesize[1] + x] = uint8_t(std::lround(BlueAt(2 * x + 0.5, 2 * y + 0.5)));
            frame->data[2][y * frame->linesize[2] + x] = uint8_t(std::lround(RedAt(2 * x + 0.5, 2 * y + 0.5)));
        }
    }
    return frame;
}

// BT.601 limited range, as the pane has always shown pictures.
int Clamp(double v) {
    return int(std::lround(std::clamp(v, 0.0, 255.0)));
}
QRgb Reference(double x, double y) {
    const double c = 1.164 * (LumaAt(x, y) - 16);
    const double u = BlueAt(x, y) - 128;
    const double v = RedAt(x, y) - 128;
    return qRgb(Clamp(c + 1.596 * v), Clamp(c - 0.392 * u - 0.813 * v), Clamp(c + 2.017 * u));
}

class PicturePathTest : public ::testing::Test {
protected:
    // A started player of I420 pictures of 32 x 24, drawing into widget.
    static std::unique_ptr<vidora::CPlayer> YuvPlayer(QWidget* widget) {
        vidora::PlayerParams params;
        params.yuvInput = true;
        params.width = 32;
        params.height = 24;
        auto player = std::make_unique<vidora::CPlayer>(1, params);
        player->Start();
        EXPECT_EQ(player->AttachOutput(widget), VIDORA_OK);
        return player;
    }

    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    QApplication m_app{m_argc, m_argv};
};

// An I420 picture of one flat colour, as a YUV player is fed.
std::vector<uint8_t> FlatYuv(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    std::vector<uint8_t> picture(size_t(width * height * 3 / 2), y);
    std::fill(picture.begin() + width * height, picture.begin() + width * height * 5 / 4, u);
    std::fill(picture.begin() + width * height * 5 / 4, picture.end(), v);
    return picture;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// Scaled down and up, every pixel of the converted picture stays within a few levels per channel of
// the exact colour at the place it stands for.
TEST_F(PicturePathTest, TheConvertedPictureMatchesTheExactColoursScaledDownAndUp) {
    const FramePtr picture = KnownPicture();
    vidora::CPictureConverter converter;
    for (const QSize size : {QSize(200, 150), QSize(kWidth, kHeight), QSize(1280, 720)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QImage out(size, QImage::Format_RGB32);
        ASSERT_TRUE(converter.Convert(picture.get(), out.bits(), int(out.bytesPerLine()), size.width(), size.height()));
        int worst = 0;
        double sum = 0;
        const int margin = 2; // the edges repeat their last sample, as every scaler does
        for (int y = margin; y < size.height() - margin; ++y) {
            for (int x = margin; x < size.width() - margin; ++x) {
                // The middle of the target pixel, in source pixels.
                const double sx = (x + 0.5) * kWidth / size.width() - 0.5;
                const double sy = (y + 0.5) * kHeight / size.height() - 0.5;
                const QRgb want = Reference(sx, sy);
                const QRgb got = out.pixel(x, y);
                EXPECT_EQ(qAlpha(got), 255);
                for (int d : {std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                              std::abs(qBlue(got) - qBlue(want))}) {
                    worst = std::max(worst, d);
                    sum += d;
                }
            }
        }
        EXPECT_LE(worst, 8);
        EXPECT_LT(sum / (3.0 * (size.width() - 2 * margin) * (size.height() - 2 * margin)), 2.0);
    }
}

// A pane converts into the same few pictures over and over: once running, no picture is allocated
// per picture shown, and the fed frames' buffers are reused as well.
TEST_F(PicturePathTest, APaneReusesItsPicturesAndFrameBuffers) {
    QWidget widget;
    widget.resize(64, 48);
    widget.show();
    const std::unique_ptr<vidora::CPlayer> owned = YuvPlayer(&widget);
    vidora::CPlayer& player = *owned;
    const std::vector<uint8_t> colours[2] = {FlatYuv(32, 24, 81, 90, 240), FlatYuv(32, 24, 145, 54, 34)};
    auto showOne = [&](int n) {
        const auto& picture = colours[n % 2];
        ASSERT_EQ(player.FeedYuv(picture.data(), int(picture.size())), VIDORA_OK);
        ASSERT_TRUE(WaitUntil([&] {
            unsigned painted = 0, dropped = 0;
            player.Counts(nullptr, &painted, &dropped);
            return painted + dropped == unsigned(n + 1);
        }));
    };
    for (int n = 0; n < 10; ++n)
        showOne(n);
    const vidora::CPlayer::Work warm = player.GetWork();
    for (int n = 10; n < 60; ++n)
        showOne(n);
    const vidora::CPlayer::Work after = player.GetWork();
    EXPECT_GE(after.converted - warm.converted, 45u);
    EXPECT_EQ(after.pictureAllocations, warm.pictureAllocations);
    EXPECT_LE(after.pictureAllocations, 4u);
    EXPECT_EQ(after.frameAllocations, warm.frameAllocations);
    // A new size takes new pictures once; then they are reused again.
    widget.resize(80, 60);
    for (int n = 60; n < 70; ++n)
        showOne(n);
    const vidora::CPlayer::Work resized = player.GetWork();
    for (int n = 70; n < 90; ++n)
        showOne(n);
    EXPECT_EQ(player.GetWork().pictureAllocations, resized.pictureAllocations);
    EXPECT_GT(resized.pictureAllocations, after.pictureAllocations);
    player.Shutdown();
}

// A pane that cannot be seen (hidden itself, hidden with its parent, or in a minimised window) decodes
// but converts nothing; seen again, it converts and shows the newest picture at once.
TEST_F(PicturePathTest, APaneThatCannotBeSeenConvertsNothingAndShowsTheNewestPictureWhenSeenAgain) {
    struct Case {
        const char* name;
        std::function<void(QWidget& window, QWidget& pane)> conceal;
        std::function<void(QWidget& window, QWidget& pane)> reveal;
    };
    const Case cases[] = {
        {"hidden", [](QWidget&, QWidget& pane) { pane.hide(); }, [](QWidget&, QWidget& pane) { pane.show(); }},
        {"parent hidden", [](QWidget& window, QWidget&) { window.hide(); },
         [](QWidget& window, QWidget&) { window.show(); }},
        {"minimised", [](QWidget& window, QWidget&) { window.showMinimized(); },
         [](QWidget& window, QWidget&) { window.showNormal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(100, 80);
        QWidget* pane = new QWidget(&window);
        pane->setGeometry(10, 10, 64, 48);
        window.show();
        const std::unique_ptr<vidora::CPlayer> owned = YuvPlayer(pane);
        vidora::CPlayer& player = *owned;
        const std::vector<uint8_t> red = FlatYuv(32, 24, 81, 90, 240);
        const std::vector<uint8_t> blue = FlatYuv(32, 24, 41, 240, 110);
        ASSERT_EQ(player.FeedYuv(red.data(), int(red.size())), VIDORA_OK);
        ASSERT_TRUE(WaitUntil([&] {
            unsigned painted = 0;
            player.Counts(nullptr, &painted, nullptr);
            return painted == 1;
        }));
        const unsigned convertedBefore = player.GetWork().converted;

        c.conceal(window, *pane);
        QCoreApplication::processEvents();
        for (int n = 0; n < 5; ++n) {
            const auto& picture = n == 4 ? blue : red;
            ASSERT_EQ(player.FeedYuv(picture.data(), int(picture.size())), VIDORA_OK);
        }
        ASSERT_TRUE(WaitUntil([&] {
            unsigned decoded = 0;
            player.Counts(&decoded, nullptr, nullptr);
            return decoded == 6;
        }));
        // Any conversion would have been started by now: the decode thread has handled every picture.
        QCoreApplication::processEvents();
        EXPECT_EQ(player.GetWork().converted, convertedBefore);

        c.reveal(window, *pane);
        ASSERT_TRUE(WaitUntil([&] {
            return player.GetWork().converted == convertedBefore + 1 &&
                   Near(pane->grab().toImage().pixel(32, 24), qRgb(0, 0, 255), 8);
        }));
        player.Shutdown();
    }
}

/*
 * Drives the Sonvex session interface against the in-memory device, covering handle numbers, error
 * codes, volumes and stops that race with pushes or callbacks. Fixture tests start from a reset
 * device and an empty collector, and a handle passed to Keep is stopped in TearDown before
 * UninitializeSonvex runs. Capture has to follow InitializeSonvex, while playback can start
 * without it. Capture callbacks run on the device's capture thread, so what they see comes back to
 * the test through atomics or the mutex-guarded g_held. The library test uses no fixture and loads
 * libsonvex.so from the folder of the running test program.
 */
#include "tests/audio/sonvex_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;

// The first session is stopped before the second starts, so a table that reused free slots would
// hand out the same number again. If the first handle is 100001, the next two must be 100002 and
// 100003, whatever the third argument is.
TEST_F(SonvexMemoryTest, HandlesCountUpAndAreNeverReused) {
    const int first = Keep(StartPlaybackAudio(1, 8000, 0));
    // This is just a lower bound, because earlier tests in the same process may already have used
    // up numbers.
    ASSERT_GT(first, 100000);
    EXPECT_EQ(StopPlaybackAudio(first), 0);
    const int second = Keep(StartPlaybackAudio(1, 8000, 0));
    EXPECT_EQ(second, first + 1);
    const int third = Keep(StartPlaybackAudio(1, 8000, 1));
    EXPECT_EQ(third, first + 2);
}

TEST_F(SonvexMemoryTest, FirstHandleOfAProcessIs100001) {
    // Each test case runs in a process of its own under ctest; run alone, this is the first session.
    if (::testing::UnitTest::GetInstance()->total_test_count() != 1 &&
        ::testing::GTEST_FLAG(filter).find("FirstHandle") == std::string::npos) {
        // total_test_count counts the tests linked into the program, not those selected, so in a
        // larger program the filter text decides. A broad filter such as * skips here, because an
        // earlier session could already have taken 100001.
        GTEST_SKIP() << "needs a process of its own";
    }
    EXPECT_EQ(Keep(StartPlaybackAudio(1, 8000, 0)), 100001);
}

TEST_F(SonvexMemoryTest, CaptureNeedsInitializationPlaybackDoesNot) {
    // Without initialization the count is 0, not a negative error code.
    EXPECT_EQ(GetCaptureDeviceNum(), 0);
    const int refused = StartCaptureAudio(0, 1, 8000, 1, &CCaptureCollector::Callback);
    EXPECT_EQ(refused, SONVEX_ERR_START);
    // The refusal must come without leaving a capture stream open on the device.
    EXPECT_EQ(Device().OpenCaptureCount(), 0);
    const int playback = Keep(StartPlaybackAudio(1, 8000, 1));
    EXPECT_GT(playback, 0);

    ASSERT_EQ(InitializeSonvex(), 0);
    EXPECT_EQ(InitializeSonvex(), 0); // later calls succeed without work
    EXPECT_EQ(GetCaptureDeviceNum(), 1);
    const int capture = StartCaptureAudio(0, 1, 8000, 1, &CCaptureCollector::Callback);
    // Capture and playback draw their handles from one rising sequence, so the later session has
    // the larger number.
    EXPECT_GT(capture, playback);
    EXPECT_EQ(StopCaptureAudio(capture), 0);
    EXPECT_EQ(Device().OpenCaptureCount(), 0);
    // One device is listed, so index 0 is the sole valid one; 1 and -1 lie just outside on either
    // side.
    EXPECT_EQ(StartCaptureAudio(1, 1, 8000, 1, &CCaptureCollector::Callback), SONVEX_ERR_START);
    EXPECT_EQ(StartCaptureAudio(-1, 1, 8000, 1, &CCaptureCollector::Callback), SONVEX_ERR_START);
}

TEST_F(SonvexMemoryTest, DeviceNamesAndTheirErrors) {
    Device().SetInputDevices(
        {{"Microphone A", "memory:0"}, {std::string(1500, 'x'), "memory:1"}, {"Line", "memory:2"}});
    ASSERT_EQ(InitializeSonvex(), 0);
    ASSERT_EQ(GetCaptureDeviceNum(), 3);
    // "Microphone A" has 12 characters and needs 13 bytes with its terminator. Ten bytes give an
    // error instead of a shortened name; 13 just fit, and the result 12 leaves the terminator out.
    char small[10] = {};
    EXPECT_EQ(GetCaptureDeviceName(0, small, sizeof small), SONVEX_ERR_BUFFER);
    char exact[13] = {};
    EXPECT_EQ(GetCaptureDeviceName(0, exact, sizeof exact), 12);
    EXPECT_STREQ(exact, "Microphone A");
    std::vector<char> large(4096);
    // The name has 1500 characters and the buffer 4096 bytes, yet 1023 come back: the limit is the
    // library's own and not the caller's buffer.
    EXPECT_EQ(GetCaptureDeviceName(1, large.data(), int(large.size())), 1023);
    // An index past the end and a negative index are told apart by their error codes.
    EXPECT_EQ(GetCaptureDeviceName(3, large.data(), int(large.size())), SONVEX_ERR_INDEX);
    EXPECT_EQ(GetCaptureDeviceName(-1, large.data(), int(large.size())), SONVEX_ERR_ARGUMENT);
    EXPECT_EQ(GetCaptureDeviceName(0, nullptr, 100), SONVEX_ERR_ARGUMENT);
    EXPECT_EQ(GetCaptureDeviceName(0, large.data(), 0), SONVEX_ERR_ARGUMENT);
    EXPECT_EQ(UninitializeSonvex(), 0);
    EXPECT_EQ(GetCaptureDeviceNum(), 0);
    // The first call ended the initialized state although no session was open, so a second one has
    // nothing to end and reports that.
    EXPECT_EQ(UninitializeSonvex(), SONVEX_ERR_NO_SESSION);
}

TEST_F(SonvexMemoryTest, InitializationFailsWithoutInputDevices) {
    Device().SetInputDevices({});
    EXPECT_EQ(InitializeSonvex(), SONVEX_ERR_DEVICE);
    Device().SetInputDevices({{"Microphone", "memory:0"}});
    Device().SetEnumerationFails(true);
    // A device is listed again before this call, so the error can come from nothing but the
    // failing enumeration.
    EXPECT_EQ(InitializeSonvex(), SONVEX_ERR_DEVICE);
    EXPECT_EQ(GetCaptureDeviceNum(), 0);
    Device().SetEnumerationFails(false);
    // Failed attempts must not count as initialized: this call has to enumerate anew and succeed
    // once the device answers.
    EXPECT_EQ(InitializeSonvex(), 0);
}

TEST_F(SonvexMemoryTest, WrongHandlesAndKindsAreRefused) {
    ASSERT_EQ(InitializeSonvex(), 0);
    const int capture = StartCaptureAudio(0, 1, 8000, 0, &CCaptureCollector::Callback);
    ASSERT_GT(capture, 0);
    const int playback = Keep(StartPlaybackAudio(1, 8000, 0));
    ASSERT_GT(playback, 0);
    const uint8_t data[4] = {};

    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // The calls run here, in list order, while both sessions are open; the loop below just
    // compares stored results. Handles count up, so playback + 100 is a well-formed number that no
    // session has yet, which gives SONVEX_ERR_NO_SESSION, whereas 0 and -1 are refused as
    // arguments.
    const Case cases[] = {
        {"push to capture", PlaybackAudioData(capture, data, 4), SONVEX_ERR_KIND},
        {"push handle 0", PlaybackAudioData(0, data, 4), SONVEX_ERR_ARGUMENT},
        {"push null data", PlaybackAudioData(playback, nullptr, 4), SONVEX_ERR_ARGUMENT},
        {"push no bytes", PlaybackAmrAudioData(playback, data, 0), SONVEX_ERR_ARGUMENT},
        {"push unknown", PlaybackAudioData(playback + 100, data, 4), SONVEX_ERR_NO_SESSION},
        {"capture volume of playback", GetAudioCaptureVolume(playback), SONVEX_ERR_KIND},
        {"playback volume of capture", GetAudioPlaybackVolume(capture), SONVEX_ERR_KIND},
        {"set playback volume of capture", SetAudioPlaybackVolume(capture, 10), SONVEX_ERR_KIND},
        {"set capture volume of playback", SetAudioCaptureVolume(playback, 10), SONVEX_ERR_KIND},
        {"pause capture", PausePlaybackAudio(capture), SONVEX_ERR_KIND},
        {"resume unknown", ResumePlaybackAudio(playback + 100), SONVEX_ERR_NO_SESSION},
        {"volume handle -1", GetAudioPlaybackVolume(-1), SONVEX_ERR_ARGUMENT},
        {"stop handle 0", StopCaptureAudio(0), SONVEX_ERR_ARGUMENT},
        {"push", PlaybackAudioData(playback, data, 4), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // Either stop export ends either kind.
    EXPECT_EQ(StopPlaybackAudio(capture), 0);
    EXPECT_EQ(StopCaptureAudio(playback), 0);
    // An ended handle is reported as unknown and no longer as one of the wrong kind.
    EXPECT_EQ(PlaybackAudioData(playback, data, 4), SONVEX_ERR_NO_SESSION);
    EXPECT_EQ(StopCaptureAudio(capture), SONVEX_ERR_NO_SESSION);
}

// Volumes run from 0 to 100 and a new session starts at 100. Values outside are refused and leave
// the last one in place: after 50, neither 101 nor -1 changes what is read back.
TEST_F(SonvexMemoryTest, VolumesMapToTheirRanges) {
    ASSERT_EQ(InitializeSonvex(), 0);
    const int playback = Keep(StartPlaybackAudio(1, 8000, 0));
    EXPECT_EQ(GetAudioPlaybackVolume(playback), 100);
    EXPECT_EQ(SetAudioPlaybackVolume(playback, 50), 0);
    EXPECT_EQ(GetAudioPlaybackVolume(playback), 50);
    EXPECT_EQ(SetAudioPlaybackVolume(playback, 101), SONVEX_ERR_ARGUMENT);
    EXPECT_EQ(SetAudioPlaybackVolume(playback, -1), SONVEX_ERR_ARGUMENT);
    EXPECT_EQ(GetAudioPlaybackVolume(playback), 50);

    // Keep serves captures too, since the StopPlaybackAudio call in TearDown ends either kind.
    const int capture = Keep(StartCaptureAudio(0, 1, 8000, 0, &CCaptureCollector::Callback));
    EXPECT_EQ(GetAudioCaptureVolume(capture), 100);
    EXPECT_EQ(SetAudioCaptureVolume(capture, 150), SONVEX_ERR_ARGUMENT);
    // Clamping 150 to 100 would read the same here; the error code of the call above is what shows
    // the refusal.
    EXPECT_EQ(GetAudioCaptureVolume(capture), 100);
    EXPECT_EQ(SetAudioCaptureVolume(capture, 0), 0);
    EXPECT_EQ(GetAudioCaptureVolume(capture), 0);
    EXPECT_EQ(SetAudioCaptureVolume(capture, -5), SONVEX_ERR_ARGUMENT);
}

// Neither handle goes to Keep, so UninitializeSonvex alone has to close both streams, including
// the playback that would have started without initialization.
TEST_F(SonvexMemoryTest, UninitializeEndsEverySession) {
    ASSERT_EQ(InitializeSonvex(), 0);
    const int capture = StartCaptureAudio(0, 1, 8000, 0, &CCaptureCollector::Callback);
    const int playback = StartPlaybackAudio(1, 8000, 0);
    ASSERT_GT(capture, 0);
    ASSERT_GT(playback, 0);
    EXPECT_EQ(Device().OpenCaptureCount(), 1);
    EXPECT_EQ(Device().OpenRenderCount(), 1);
    EXPECT_EQ(UninitializeSonvex(), 0);
    EXPECT_EQ(Device().OpenCaptureCount(), 0);
    EXPECT_EQ(Device().OpenRenderCount(), 0);
    EXPECT_EQ(GetAudioPlaybackVolume(playback), SONVEX_ERR_NO_SESSION);
}

// Stops a session while another thread pushes into it, in 20 rounds so that the stop falls at
// different moments of a push.
TEST_F(SonvexMemoryTest, PushAndStopFromTwoThreads) {
    for (int round = 0; round < 20; ++round) {
        const int playback = StartPlaybackAudio(1, 8000, 0);
        ASSERT_GT(playback, 0);
        std::atomic<bool> stopped{false};
        std::thread pusher([&] {
            const uint8_t data[320] = {};
            // A failing push is the sole way out of this loop, so if pushes still returned 0 after
            // the stop, the join below would hang.
            while (PlaybackAudioData(playback, data, sizeof data) == 0) {
            }
            stopped = true;
        });
        // This gives the pusher a chance to run but does not promise it. A stop that wins the race
        // passes as well, because the first push then fails.
        std::this_thread::yield();
        EXPECT_EQ(StopPlaybackAudio(playback), 0);
        pusher.join();
        EXPECT_TRUE(stopped);
    }
    EXPECT_EQ(Device().OpenRenderCount(), 0);
}

// A callback may use its own session's exports, but may not stop its own session.
std::atomic<int> g_volumeSeen{-100};
std::atomic<int> g_stopResult{-100};
// Runs on the capture thread. A stop waits for the running callback to return, so a callback
// stopping its own session would wait for itself; the export has to refuse instead.
int ReentrantCallback(int handle, const void*, int length) {
    g_volumeSeen = GetAudioCaptureVolume(handle);
    g_stopResult = StopCaptureAudio(handle);
    return length;
}

TEST_F(SonvexMemoryTest, CallbackCanCallExportsButNotStopItself) {
    ASSERT_EQ(InitializeSonvex(), 0);
    const int capture = Keep(StartCaptureAudio(0, 1, 8000, 0, &ReentrantCallback));
    ASSERT_GT(capture, 0);
    const int16_t pcm[8] = {};
    // Feed returns after the capture thread has handled the buffer, so both results are stored
    // before they are read.
    ASSERT_TRUE(Feed(pcm, sizeof pcm));
    EXPECT_EQ(g_volumeSeen.load(), 100);
    EXPECT_EQ(g_stopResult.load(), SONVEX_ERR_ARGUMENT);
    // The refused stop must have left the session alive, so the stop from the test's thread still
    // finds it.
    EXPECT_EQ(StopCaptureAudio(capture), 0);
}

// A callback held inside its call, and what the stop call had done by the time it was let go.
struct HeldCallback {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    // Written by the callback just before it returns and read by the test after the join.
    bool stopReturnedWhileHeld = false;
    // Atomic because the stopping thread sets it without taking the mutex.
    std::atomic<bool> stopReturned{false};
};
// Global because the callback is a plain function and gets no pointer of the test's own.
HeldCallback g_held;

int HoldingCallback(int, const void*, int length) {
    std::unique_lock lock(g_held.mutex);
    g_held.entered = true;
    g_held.changed.notify_all();
    g_held.changed.wait(lock, [] { return g_held.release; });
    // Taken while the callback is still running, so true here means the stop came back too early.
    g_held.stopReturnedWhileHeld = g_held.stopReturned;
    return length;
}

// The talkback sender reads its capture without a lock on the capture thread and clears it once the
// stop has returned: the stop must wait for a callback that runs.
TEST_F(SonvexMemoryTest, StopCaptureWaitsForTheCallbackThatRuns) {
    // These flags outlive a test run; when the test is repeated in one process, a release left
    // true would let the callback through at once.
    g_held.entered = g_held.release = g_held.stopReturnedWhileHeld = false;
    g_held.stopReturned = false;
    ASSERT_EQ(InitializeSonvex(), 0);
    const int capture = StartCaptureAudio(0, 1, 8000, 0, &HoldingCallback);
    ASSERT_GT(capture, 0);
    const int16_t pcm[8] = {};
    // Calls FeedCapture directly: Feed would also wait for the capture thread to become idle,
    // which cannot happen while the callback is held.
    ASSERT_TRUE(Device().FeedCapture(pcm, sizeof pcm));
    {
        std::unique_lock lock(g_held.mutex);
        ASSERT_TRUE(g_held.changed.wait_for(lock, 10s, [] { return g_held.entered; }));
    }
    // The stop needs a thread of its own, since it blocks until this thread releases the callback.
    std::thread stopper([&] {
        EXPECT_EQ(StopCaptureAudio(capture), 0);
        g_held.stopReturned = true;
    });
    // The session leaves the handle table as the stop begins; from then on only the held callback
    // stands between the stop and its return.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The volume query serves as a probe for the handle table. The deadline bounds the loop, and
    // the check after it tells a removed session from a timeout.
    while (GetAudioCaptureVolume(capture) != SONVEX_ERR_NO_SESSION &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(GetAudioCaptureVolume(capture), SONVEX_ERR_NO_SESSION);
    // A stop that did not wait would return now; give it the chance before the callback is let go.
    const auto grace = std::chrono::steady_clock::now() + 200ms;
    while (!g_held.stopReturned && std::chrono::steady_clock::now() < grace) {
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(g_held.mutex);
        // Set under the mutex, so the change cannot slip in between the callback's check of the
        // flag and its going to sleep, where the wakeup would be lost.
        g_held.release = true;
    }
    g_held.changed.notify_all();
    stopper.join();
    EXPECT_FALSE(g_held.stopReturnedWhileHeld);
    EXPECT_EQ(Device().OpenCaptureCount(), 0);
}

TEST_F(SonvexMemoryTest, PlaybackStartFailsWhenTheOutputCannotOpen) {
    Device().SetOpenFails(true);
    EXPECT_EQ(StartPlaybackAudio(1, 8000, 0), SONVEX_ERR_START);
    EXPECT_EQ(StartPlaybackAudioEx(1, 8000, 12, 0), SONVEX_ERR_START);
    Device().SetOpenFails(false);
    // Speech codecs decode to 16 bits, and AMR only at its band's rate and one channel.
    EXPECT_EQ(StartPlaybackAudioEx(1, 8000, 24, SONVEX_CODEC_G711_ALAW), SONVEX_ERR_START);
    EXPECT_EQ(StartPlaybackAudioEx(1, 44100, 16, SONVEX_CODEC_AMR_NB), SONVEX_ERR_START);
    EXPECT_EQ(Device().OpenRenderCount(), 0);
    // PCM is not bound by the codec limits above, so 24 bits, two channels and 44100 Hz start.
    EXPECT_GT(Keep(StartPlaybackAudioEx(2, 44100, 24, SONVEX_CODEC_PCM)), 0);
}

TEST(SonvexLibraryTest, SharedLibraryExportsTheInterface) {
    char self[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed array and the one byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto path = std::filesystem::path(self).parent_path() / "libsonvex.so";
    // RTLD_NOW resolves symbols at load time, so a missing dependency shows up here. RTLD_LOCAL
    // keeps the library's symbols out of the global scope.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    // dlsym needs the exact symbol, so the G711 functions appear under their mangled C++ names
    // while the session calls have plain C names.
    const char* names[] = {
        "InitializeSonvex",       "UninitializeSonvex",     "GetCaptureDeviceNum",
        "GetCaptureDeviceName",   "StartCaptureAudio",      "StartCaptureAudioEx",
        "StartCaptureAmrAudio",   "StopCaptureAudio",       "StartPlaybackAudio",
        "StartPlaybackAudioEx",   "StartPlaybackAmrAudio",  "StopPlaybackAudio",
        "PlaybackAudioData",      "PlaybackAmrAudioData",   "PausePlaybackAudio",
        "ResumePlaybackAudio",    "GetAudioPlaybackVolume", "SetAudioPlaybackVolume",
        "GetAudioCaptureVolume",  "SetAudioCaptureVolume",  "_ZN4G71110ALawEncodeEs",
        "_ZN4G71110ALawDecodeEh", "_ZN4G71110ULawEncodeEs", "_ZN4G71110ALawToULawEh",
    };
    for (const char* name : names) {
        EXPECT_NE(::dlsym(library, name), nullptr) << name;
    }
    // The codec and device layers stay private.
    EXPECT_EQ(::dlsym(library, "_Z11AdpcmEncodePKsiPhR10AdpcmState"), nullptr);
    // The cast must match the exported signature, a short in and an unsigned char out, because
    // dlsym checks no types.
    auto encode = reinterpret_cast<unsigned char (*)(short)>(::dlsym(library, "_ZN4G71110ALawEncodeEs"));
    ASSERT_NE(encode, nullptr);
    // A-law codes 0 as positive with magnitude 0, which is 0x80, and then inverts the even bits:
    // 0x80 ^ 0x55 = 0xD5.
    EXPECT_EQ(encode(0), 0xD5);
    ::dlclose(library);
}

} // namespace

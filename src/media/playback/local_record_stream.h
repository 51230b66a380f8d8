#pragma once

#include "app/async_event.h"
#include "app/sync_objects.h"
#include "app/thread.h"
#include "media/playback/media_frame_buffer.h"
#include "media/playback/media_sequence_reader.h"
#include "platform/win/ole_datetime.h"
#include "platform/win/oneshot_timer.h"

#include <atomic>
#include <mutex>

class CMediaStreamSource;

// Plays a local-record source: a reader thread reads the source's sequence, paces the frames by
// their times and the play speed, and hands them to the source. Play commands come from the UI
// thread; while the source is in a synchronous-play group the reader also keeps it in step with
// the group's reference.
class CLocalRecordStream : public CAsyncEventCallerProxy<CLocalRecordStream> {
public:
    explicit CLocalRecordStream(CMediaStreamSource* source);
    ~CLocalRecordStream() override;
    CLocalRecordStream(const CLocalRecordStream&) = delete;
    CLocalRecordStream& operator=(const CLocalRecordStream&) = delete;

    // Plays, then applies the mode asked for; false with a last-error text when the sequence
    // cannot be read or the mode is refused.
    bool Open(int playMode, float speed, const COleDateTime* start);
    // Ends the reader thread and waits for it.
    void Stop();
    bool SetPlayMode(int mode, float speed);
    bool SetSpeed(float speed);
    // Has the reader move to the time; false at once when the reader has ended, and false with a
    // last-error text when it does not answer within a few seconds.
    bool Seek(const COleDateTime& time);

    bool IsReaderRunning() const { return m_thread.IsRunning(); }
    float GetSpeed() const { return m_speed.load(); }
    int GetPlayMode() const { return m_mode.load(); }

    // Tells a test every delay the reader asks of its pace timer (0 when the next frame is due at
    // once); null to stop. Called on the reader thread.
    using PaceObserver = void (*)(CLocalRecordStream* stream, unsigned delayMs);
    static void SetPaceObserver(PaceObserver observer);

    // How long Seek waits for the reader.
    static constexpr unsigned kSeekWaitMs = 5000;

private:
    static int ThreadEntry(void* self);
    void ReaderThread();
    bool DoSeek(bool inGroup, uint64_t* lastTime);
    void PostCode(int code, int detail = 0);
    void OnEvent(int code, int detail, const void*, unsigned);
    // Starts the pace timer, or sets the pace event at once for a delay of 0.
    bool Pace(unsigned delayMs);

    CMediaStreamSource* m_source;
    CThread m_thread;
    kvt::CEvent m_paceEvent;
    kvt::CEvent m_commandEvent;
    kvt::CEvent m_seekDoneEvent;
    OneShotTimer m_timer;
    MediaFrameBuffer m_buffer;
    CMediaSequenceReader m_reader;
    // Written by the UI thread, read by the reader at the start of each pass.
    std::atomic<int> m_seekPending{0};
    std::mutex m_seekLock;
    COleDateTime m_seekTarget;
    std::atomic<int> m_mode{5};
    std::atomic<float> m_speed{1.0f};
    std::atomic<int> m_resync{1};
};

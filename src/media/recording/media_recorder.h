#pragma once
// Stream receivers that write what they receive into record files.

#include "media/recording/qor_recorder.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_receiver.h"

#include <QString>

#include <functional>

// A receiver that is its own path provider. Finished files and errors reach the owner through two
// optional callbacks, on the owner's thread.
class CMediaRecorder : public CMediaStreamReceiver, public CRecordFilePath {
public:
    using FileClosedCallback = std::function<void(CMediaRecorder* recorder, const QString& path,
                                                  const COleDateTime& start, const COleDateTime& end)>;
    // The recording stopped on its own (a write failed, no file could be opened); text says why.
    using ErrorCallback = std::function<void(CMediaRecorder* recorder, const QString& text)>;

    // The file-dialog filter of the formats the recorder can write.
    virtual QString GetFileFilter() const = 0;
    // A new file starts at the next key frame.
    virtual bool RequestNewFile() = 0;
    virtual bool IsRecording() = 0;
    virtual bool StartRecording(BOOL splitByDay) = 0;
    virtual void StopRecording() = 0;

    // Replaces both callbacks, then starts.
    bool Start(BOOL splitByDay, FileClosedCallback onFileClosed, ErrorCallback onError = {});

    // A live source without a fixed path takes the record manager's name for its channel; anything
    // else the next numbered name.
    void MakeNextPath(const COleDateTime& time, BOOL dayChanged) override;

    // An owner that chose the file name itself sets this before starting.
    void SetFixedPath(bool fixed) { m_fixedPath = fixed; }
    bool IsFixedPath() const { return m_fixedPath; }

protected:
    bool NamesFromRecordManager() const;
    void NotifyFileClosed(const QString& path, const COleDateTime& start, const COleDateTime& end);
    void NotifyError(const QString& text);

private:
    bool m_fixedPath = false;
    FileClosedCallback m_onFileClosed;
    ErrorCallback m_onError;
};

// The recorder of channels and players: feeds every frame to an embedded CQorRecorder and is its
// listener.
class CQorFileRecorder : public CMediaRecorder, public ITapeloEvent {
public:
    CQorFileRecorder() = default;
    ~CQorFileRecorder() override;

    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override;

    QString GetFileFilter() const override;
    bool RequestNewFile() override;
    bool IsRecording() override { return m_recorder.IsOpen(); }
    bool StartRecording(BOOL splitByDay) override;
    void StopRecording() override;

    void OnNewFile(uint64_t time) override;
    void OnError(const QString& text) override;
    void OnFileClosed(const QString& path, const COleDateTime& start, const COleDateTime& end) override;
    void OnRecorderClosed() override {}

    CQorRecorder& GetRecorder() { return m_recorder; }

private:
    CQorRecorder m_recorder;
};

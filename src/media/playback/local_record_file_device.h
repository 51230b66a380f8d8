#pragma once

#include "media/devices/device.h"
#include "media/playback/media_sequence.h"
#include "media/streams/stream_source.h"

#include <QString>

#include <map>
#include <memory>

class CChannel;
class CLocalRecordStream;

// The extension record of a local-record source: the pseudo-channel it plays on and the segments
// it plays. The sequence is emptied before the channel goes.
class CLocalStreamUserData : public CStreamExtension {
public:
    CLocalStreamUserData(CDevice* device, const ChannelInfoRecord& channel);
    ~CLocalStreamUserData() override;

    CChannel* GetChannel() const { return m_channel.get(); }
    CMediaSequence& GetSequence() { return m_sequence; }

private:
    std::unique_ptr<CChannel> m_channel;
    CMediaSequence m_sequence;
};

// A local-record source (stream type 4) with its extension record: a pseudo-channel of the device
// and an empty sequence, which becomes the source's segment sequence. The source has no
// reference yet; *channel receives the pseudo-channel.
CMediaStreamSource* CreateLocalRecordSource(CChannel** channel, CDevice* device,
                                            const ChannelInfoRecord& record, int frameFormat);

// Record files on this computer as one device without network side: every local-record source
// plays through a stream of this device, whose reader thread reads the source's sequence.
class CLocalRecordFileDevice : public CDevice {
public:
    static CLocalRecordFileDevice& GetInstance();
    // At exit: closes every stream and destroys the device.
    static void DestroyInstance();

    // A new source with one reference over the record file, or null with a last-error text.
    CMediaStreamSource* OpenRecordFile(const QString& path);

    bool OpenLocalStream(CMediaStreamSource* source, int playMode, float speed, const COleDateTime* start);
    void CloseLocalStream(CMediaStreamSource* source);
    bool SeekLocalStream(CMediaStreamSource* source, const COleDateTime& time);
    CLocalRecordStream* FindLocalStream(CMediaStreamSource* source);

    const DeviceModelOps* GetModelDescriptor() override { return nullptr; }
    void InitSourceFormat(CMediaStreamSource*) override {}
    CMediaStreamSource* GetTalkSource() override { return nullptr; }
    CMediaStreamSource* GetListenSource(int) override { return nullptr; }
    bool PtzControl(int, const PtzCommand*, int) override { return false; }
    bool RestoreImageDefaults(int) override { return false; }
    bool SetImageParam(int, int, int) override { return false; }
    bool GetImageParam(int, int, int*) override { return false; }
    void GetImageParamRange(int, int*, int*) override {}
    void EnumStreamTypes(IDeclareSupportStreamType*) override {}
    bool Login() override { return true; }
    void Logout() override {}
    CMediaStreamSource* CreateChannelSource(CChannel*) override { return nullptr; }
    // Local-record sources reach the device through its own stream operations above.
    bool OpenStream(CMediaStreamSource*, int, float, const COleDateTime*) override { return false; }
    void CloseStream(CMediaStreamSource*) override {}
    bool SeekStream(CMediaStreamSource*, const COleDateTime&) override { return false; }
    bool SetStreamPlayMode(CMediaStreamSource*, int) override { return false; }
    bool SetStreamSpeed(CMediaStreamSource*, float) override { return false; }

    ~CLocalRecordFileDevice() override;

private:
    CLocalRecordFileDevice();
    static std::unique_ptr<CLocalRecordFileDevice>& Instance();

    std::map<CMediaStreamSource*, std::unique_ptr<CLocalRecordStream>> m_streams;
};

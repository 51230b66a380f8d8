#include "media/playback/local_record_file_device.h"

#include "app/last_error.h"
#include "app/user_manager.h"
#include "media/devices/channel.h"
#include "media/devices/device_manager.h"
#include "media/playback/local_record_stream.h"
#include "media/recording/qor_file_reader.h"
#include "recfile/analyser/scrutel.h"

#include <QFileInfo>

namespace {

// A record file from disk plays with the logged-in user's local-record right; a file never opens with
// more rights than that. Only an operator's rights go by channel, and his devices are loaded with
// them: he holds it when one of his channels carries it. Anyone else holds every right whatever the
// device list holds, as the channels loaded for them do (an administrator with no device yet too).
int LocalRecordPermitOfUser() {
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    if (user == nullptr || user->m_role != USER_ROLE_OPERATOR)
        return -1;
    const CDeviceManager& manager = CDeviceManager::GetInstance();
    auto it = manager.BeginDevices();
    while (const CDevice* device = manager.GetNextDevice(it)) {
        for (int i = 0; i < device->GetChannelCount(); ++i) {
            const CChannel* channel = device->GetChannel(i);
            if (channel != nullptr && (channel->GetInfo().operatePermit & CHANNEL_PERMIT_LOCAL_RECORD) != 0)
                return CHANNEL_PERMIT_LOCAL_RECORD;
        }
    }
    return 0;
}

} // namespace

CLocalStreamUserData::CLocalStreamUserData(CDevice* device, const ChannelInfoRecord& channel)
    : m_channel(std::make_unique<CChannel>(channel, device)) {}

CLocalStreamUserData::~CLocalStreamUserData() {
    m_sequence.Clear();
    m_channel.reset();
}

CMediaStreamSource* CreateLocalRecordSource(CChannel** channel, CDevice* device,
                                            const ChannelInfoRecord& record, int frameFormat) {
    auto* source = new CMediaStreamSource(kStreamLocalRecord, frameFormat, nullptr, nullptr);
    auto data = std::make_unique<CLocalStreamUserData>(device, record);
    source->SetSequence(&data->GetSequence());
    if (channel)
        *channel = data->GetChannel();
    source->SetExtension(std::move(data));
    return source;
}

namespace {

DeviceRecord LocalDeviceRecord() {
    DeviceRecord record;
    record.info = LocalRecordDeviceInfo();
    return record;
}

} // namespace

CLocalRecordFileDevice::CLocalRecordFileDevice() : CDevice(0, LocalDeviceRecord(), nullptr) {}

CLocalRecordFileDevice::~CLocalRecordFileDevice() {
    // Each stream's destructor stops its reader.
    m_streams.clear();
}

std::unique_ptr<CLocalRecordFileDevice>& CLocalRecordFileDevice::Instance() {
    static std::unique_ptr<CLocalRecordFileDevice> instance;
    return instance;
}

CLocalRecordFileDevice& CLocalRecordFileDevice::GetInstance() {
    std::unique_ptr<CLocalRecordFileDevice>& instance = Instance();
    if (!instance)
        instance.reset(new CLocalRecordFileDevice);
    return *instance;
}

void CLocalRecordFileDevice::DestroyInstance() {
    Instance().reset();
}

CMediaStreamSource* CLocalRecordFileDevice::OpenRecordFile(const QString& path) {
    QorFileReader reader(QorFileAnalyse_create(0));
    QorFileInfo info;
    if (reader.Open(path) != 0 || reader.GetInfo(&info) != 0) {
        GetLastErrorText() = QStringLiteral("the file isn't a rcd file!");
        reader.Release();
        return nullptr;
    }
    ChannelInfoRecord record;
    record.channelNo = 0;
    // The file name without its extension; a name without '.' stays whole.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    record.name = name;
    record.operatePermit = LocalRecordPermitOfUser();

    CChannel* channel = nullptr;
    CMediaStreamSource* source = CreateLocalRecordSource(&channel, this, record, info.frameFormat);
    if (!source->GetChannel() && !source->GetDevice()) {
        source->SetChannelAndDevice(channel, this);
        InitSourceFormat(source);
    }
    reader.GetVideoInfo(&source->GetStreamInfo());
    reader.GetAudioInfo(&source->GetAudioFormatA());

    // The segment reaches the last frame: frames past its end would end the source before them.
    const uint64_t start = SystemTimeToMicroseconds(info.createTime);
    const uint64_t seconds = (uint64_t(info.durationMs) + 999) / 1000;
    source->GetSequence()->Insert(start, start + seconds * 1000000, 3, 0, path, QFileInfo(path).size(),
                                  source->GetStreamInfo(), source->GetAudioFormatA());
    source->AddRef();
    reader.Release();
    return source;
}

bool CLocalRecordFileDevice::OpenLocalStream(CMediaStreamSource* source, int playMode, float speed,
                                             const COleDateTime* start) {
    if (m_streams.count(source))
        return true;
    auto stream = std::make_unique<CLocalRecordStream>(source);
    if (!stream->Open(playMode, speed, start))
        return false;
    m_streams.emplace(source, std::move(stream));
    return true;
}

void CLocalRecordFileDevice::CloseLocalStream(CMediaStreamSource* source) {
    m_streams.erase(source);
}

bool CLocalRecordFileDevice::SeekLocalStream(CMediaStreamSource* source, const COleDateTime& time) {
    CLocalRecordStream* stream = FindLocalStream(source);
    return stream && stream->Seek(time);
}

CLocalRecordStream* CLocalRecordFileDevice::FindLocalStream(CMediaStreamSource* source) {
    auto it = m_streams.find(source);
    return it == m_streams.end() ? nullptr : it->second.get();
}

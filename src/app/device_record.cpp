/*
 * Holds the shared type lists and builds device records whose channels carry default settings.
 */
#include "app/device_record.h"

#include "ui/appearance_manager.h"
#include "ui/text_format.h"

const int kDeviceRecordTypes[] = {-1, 3, 7, 12, 10, 11, 0};
const int kDeviceEventTypes[] = {2, 3, 4, 5, 7, 8, 1};

ChannelInfoRecord ChannelInfoRecord::Default(int channelNo) {
    ChannelInfoRecord record;
    record.channelNo = channelNo;
    // The shown number counts from 1 while channelNo counts from 0, so channel 0 is named with 1.
    record.name = FormatTextV(
        QStringLiteral("%s%d"),
        CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_String_default_channel_name")),
        channelNo + 1);
    record.caps = 6;
    record.presetCount = 128;
    record.osdCmdNo = 95;
    record.operatePermit = -1;
    return record;
}

DeviceRecord DeviceRecord::DeviceRecordWithDefaultChannels(const DeviceInfoRecord& info) {
    DeviceRecord record;
    record.info = info;
    // A channelCount of zero or less leaves the channel list empty.
    for (int i = 0; i < info.channelCount; ++i)
        record.channels.push_back(ChannelInfoRecord::Default(i));
    return record;
}

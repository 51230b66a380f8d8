/*
 * Decides which of a device's alarm reports are news and passes those on to the event log and the
 * message bus. PostEvent finds the remembered entry, drops a repeat or refreshes the entry, then
 * logs and sends it, with FormatEventText supplying the text unless the device's own is used.
 * After Clear, the next report of each alarm counts as new.
 */
#include "media/devices/alarm_event_table.h"

#include "app/message.h"
#include "app/message_receiver.h"
#include "app/operate_log.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "platform/win/clock.h"
#include "ui/appearance_manager.h"

namespace {

} // namespace

// Indexed by the reported kind, so the row order matters; row 0 also serves kinds outside the
// table.
const AlarmEventKind CAlarmEventTable::kKinds[kKindCount] = {
    {kAlarmCategoryDevice, 0, "ID_string_unknown_alarm", "ID_string_unknown_alarm"},
    {kAlarmCategoryInput, 5, "ID_string_io_input_happen", "ID_string_io_input_over"},
    {kAlarmCategoryChannel, 3, "ID_string_video_lost_happen", "ID_string_video_lost_over"},
    {kAlarmCategoryChannel, 2, "ID_string_motion_happen", "ID_string_motion_over"},
    {kAlarmCategoryChannel, 4, "ID_string_video_block_happen", "ID_string_video_block_over"},
    {kAlarmCategoryChannel, 0, "ID_string_anti_dismantle_happen", "ID_string_anti_dismantle_over"},
    {kAlarmCategoryDevice, 0, "ID_string_temperature_alarm_happen", "ID_string_temperature_alarm_over"},
    {kAlarmCategoryDevice, 0, "ID_string_voltage_alarm_happen", "ID_string_voltage_alarm_over"},
    {kAlarmCategoryDevice, 0, "ID_string_unknown_alarm", "ID_string_unknown_alarm"},
};

CAlarmEventTable::CAlarmEventTable(CDevice* device) : m_device(device) {}

void CAlarmEventTable::PostEvent(int index, int kind, int value, int category, int state,
                                 const QString& text) {
    const DWORD now = GetTickCount();
    // The kind comes from the device: one outside the table is an unknown alarm.
    const AlarmEventKind& row = kKinds[kind >= 0 && kind < kKindCount ? kind : 0];

    // A new key or a changed state goes through at once; only an unchanged state is held against
    // the interval. With 1000 ms, a last tick of 0xFFFFFF00 and a current one of 0x100 differ by
    // 512, so the report is dropped. Dropping leaves the tick alone, so a lasting alarm is
    // reported again once the interval has passed.
    const auto key = std::make_tuple(category, index, value);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        AlarmEventEntry entry;
        entry.category = category;
        entry.index = index;
        entry.kind = kind;
        entry.value = value;
        it = m_entries.emplace(key, entry).first;
    } else if (it->second.state == state) {
        // Tick differences stay right across the 32-bit wrap.
        if (m_repeatInterval == -1 ||
            static_cast<DWORD>(now - it->second.tick) < static_cast<DWORD>(m_repeatInterval))
            return;
    }
    AlarmEventEntry& entry = it->second;
    // Set before the text is built, because FormatEventText reads it; null makes it fall back to a
    // channel number.
    entry.channel = nullptr;
    if (category == kAlarmCategoryChannel && index >= 0 && index < m_device->GetChannelCount())
        entry.channel = m_device->GetChannel(index);
    entry.state = state;
    entry.time = COleDateTime::GetCurrentTime();
    entry.tick = now;
    // Channel alarms ignore the device's text and use the table's.
    if (!text.isEmpty() && category != kAlarmCategoryChannel)
        entry.text = QStringLiteral("%1, %2").arg(m_device->GetName(), text);
    else
        entry.text = FormatEventText(state == kAlarmHappened ? row.happenedTextKey : row.endedTextKey, entry);

    COperateLogWriter::GetInstance().WriteEventLog(entry.channel, m_device, row.logType, entry.text);

    // The message carries the address of the map entry itself. Inserting other entries doesn't
    // move it, but the next accepted report of this key overwrites it.
    SendBusMessage(CDeviceMessage(nullptr, CDeviceMessage::kAlarm, entry.channel, m_device, 0, 0, &entry));
}

QString CAlarmEventTable::FormatEventText(const char* textKey, const AlarmEventEntry& entry) const {
    const QString device = m_device->GetName();
    const QString text = AppText(textKey);
    QString channel;
    if (entry.category == kAlarmCategoryChannel) {
        // Indexes count from 0, so index 2 without a channel object shows as number 3.
        channel = entry.channel != nullptr ? entry.channel->GetDisplayName()
                                           : AppText("ID_string_channel") + QString::number(entry.index + 1);
    }
    // Unknown kinds, 0 and 8 included, add the raw code to the text: value 42 ends in "(42)".
    if (entry.kind < 1 || entry.kind > 7)
        return QStringLiteral("%1, %2(%3)").arg(device, text, QString::number(entry.value));
    if (entry.kind == 1)
        return QStringLiteral("%1, %2%3, %4")
            .arg(device, AppText("ID_string_input_port"), QString::number(entry.index + 1), text);
    if (entry.kind >= 6)
        return QStringLiteral("%1, %2").arg(device, text);
    // Kinds 2 to 5 arrive here; an IP camera's text leaves the channel out.
    if (m_device->GetDeviceType() == kDeviceIPCamera)
        return QStringLiteral("%1,%2").arg(device, text);
    return QStringLiteral("%1, %2, %3").arg(device, channel, text);
}

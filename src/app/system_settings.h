#pragma once
// The program's local settings, read once from Config.ini in the data directory into public fields
// that callers read directly; each writer changes its own keys in the file and its field, and keeps
// every other key of the file, known or not.

#include "app/cfg_file.h"
#include "app/cpu_usage_counter.h"
#include "platform/win/ole_datetime.h"
#include "platform/win/variant.h"
#include "ui/volume_control.h"

#include <QString>

#include <cstdint>

class CSystemSettings {
public:
    // DVSPlatformAccess values.
    enum PlatformAccess { kPlatformNone = 0, kPlatformNorvale = 1, kPlatformVexlink = 2, kPlatformCdm = 3 };

    // The process-wide settings, read from the data directory on first use.
    static CSystemSettings& GetInstance();

    // Reads dataDirectory/Config.ini; programDirectory is where the program and its files are.
    CSystemSettings(const QString& dataDirectory, const QString& programDirectory);
    CSystemSettings(const CSystemSettings&) = delete;
    CSystemSettings& operator=(const CSystemSettings&) = delete;

    void Load();
    void LoadCustom();

    const QString& GetLanguage() const { return m_language; }

    void SetLanguage(const QString& language);
    void SetLastUserName(const QString& name);
    // Then creates the folder with every missing parent.
    void SetPictureDirectory(const QString& directory);
    void SetLocalRecordDirectory(const QString& directory);
    void SetSidePaneDock(int dock);
    void SetLayoutTourStayTime(int seconds);
    void SetLogRetention(int saveDays, int clearPeriodDays);
    // Written "%Y-%m-%d %H:%M:%S"; the field becomes that date-time (invalid when the time is).
    void SetLastClearLog(const SYSTEMTIME& time);
    void SetImageScale(int scale);
    // The unsigned 32-bit size held in size's bits (0x80000000 is 2 GiB).
    void SetRecFileSize(int size);
    void SetVideoDelayTime(int ms);
    // Any key of section System as text (at most 511 characters), the default converted to text
    // when the key is missing.
    VARIANT GetSystemValue(const QString& key, const VARIANT& defaultValue) const;
    void SetSystemValue(const QString& key, const VARIANT& value);

    // Hears the microphone's level (-1 when it cannot be read) each time its volume or mute changes
    // in the system mixer, on the UI thread.
    using MicrophoneVolumeListener = void (*)(int volume, void* user);
    void SetMicrophoneVolumeListener(MicrophoneVolumeListener listener, void* user);

    // Folders of the data the program makes, each with a trailing '/'.
    static QString DefaultPictureDirectory();
    static QString DefaultLocalRecordDirectory();
    static QString DefaultDownloadRecordDirectory();

    QString m_programDirectory; // with a trailing '/'
    QString m_defaultLanguage;
    QString m_skin;
    QString m_language;
    QString m_filePath;
    QString m_programDirectoryCopy; // without a trailing '/': base of the Custom file names
    int m_liveViewWindowCount = 4;
    int m_playbackWindowCount = 4;
    QString m_lastUserName;
    int m_playerCacheFrames = 0;
    QString m_serverAddress;
    std::uint16_t m_serverPort = 8080;
    QString m_pictureDirectory;
    QString m_localRecordDirectory;
    QString m_downloadRecordDirectory;
    QString m_localRecordFormat;
    int m_platformAccess = kPlatformNone;
    int m_recFilePackageTime = 10;
    int m_recFileSize = static_cast<int>(0x80000000u); // an unsigned 32-bit size held as its bit pattern
    int m_sidePaneDock = 1;
    int m_playerBkBitmapPosition = 0;
    QString m_logo;
    QString m_playerBkBitmap;
    int m_layoutTourStayTime = 20;
    float m_latitudeRectify = 0.0f;
    float m_longitudeRectify = 0.0f;
    int m_logSaveTime = 7;
    int m_logClearPeriod = 1;
    COleDateTime m_lastClearLog;
    int m_enableDvrRegServer = 0;
    std::uint16_t m_dvrRegSvrPort = 5080;
    CVolumeControl m_microphoneVolume;
    CCpuUsageCounter m_processorQuery;
    int m_processorCounterId = -1; // -1 when the counter could not be added
    QString m_autoMgcfg5386;
    QString m_privateKeyFile; // a file name only
    QString m_defaultDeviceModel;
    std::uint16_t m_regSvrPort = 7080;
    std::uint16_t m_streamSvrPort = 7082;
    int m_networkTimeout = 30; // seconds
    // Where LAN search probes go ("127.0.0.x[:port],..."); empty: the device library's own list.
    QString m_lanSearchAddresses;
    int m_imageScale = 0;      // 0 keep the picture's aspect ratio, 1 fill the window
    int m_enableVideoEffects = 0;
    int m_transformWithAudio = 0;
    int m_playRecordWithAudio = 0;
    int m_videoDelayTime = 150; // ms

private:
    CCfgFile File() const { return CCfgFile(m_filePath); }
    void WriteSystemInt(const char* key, int value);
    static void OnMicrophoneVolumeChange(CVolumeControl* control, int mode, BOOL isVolume, void* user);

    MicrophoneVolumeListener m_microphoneVolumeListener = nullptr;
    void* m_microphoneVolumeUser = nullptr;
};

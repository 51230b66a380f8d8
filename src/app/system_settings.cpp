/*
 * Keeps the program's settings as plain members, read from Config.ini when the object is built.
 * The constructor works out the paths, then Load fills the members and puts defaults in place of
 * missing text, with LoadCustom resolving the bitmap paths on the way. Setters of stored values
 * write the file and update the member together, while GetSystemValue and SetSystemValue work on
 * the file by key and bypass the members. Microphone volume changes take a separate path, from the
 * volume control to one registered listener.
 */
#include "app/system_settings.h"

#include "app/utilities.h"
#include "platform/win/service.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// A 32-bit value written unsigned ("2147483648") or signed ("-5"), kept as its bit pattern; text
// outside both ranges gives the default.
int ReadUnsigned32(const CCfgFile& file, const QString& key, std::uint32_t defaultValue) {
    // Read as text and parsed in 64 bits, because the upper half of the unsigned range does not
    // fit an int. Missing or empty text fails to parse and gives the default.
    const QString text = file.ReadString(QString(), QStringLiteral("System"), key).trimmed();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > static_cast<qlonglong>(UINT32_MAX))
        return static_cast<int>(defaultValue);
    // "2147483648" becomes the bits 0x80000000, which as an int is -2147483648; "-5" becomes
    // 4294967291 and then -5 again.
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// Constant-initialised, so the settings read correctly whenever they are first built: the device
// manager's built-in models take their default passwords from them before main, possibly before
// this file's own dynamic initialisation has run.
constexpr QLatin1StringView kAppearance("Appearance");
constexpr QLatin1StringView kCustom("Custom");
constexpr QLatin1StringView kSystem("System");

QString WithSlash(QString directory) {
    if (!directory.endsWith(QLatin1Char('/'))) {
        directory += QLatin1Char('/');
    }
    return directory;
}

QString DataFolder(const char* name) {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG convention is to ignore a relative path, so an unset, empty or relative value falls
    // back to the folder under the home directory.
    if (!base.startsWith(QLatin1Char('/'))) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    // With XDG_DATA_HOME set to /srv/data, "record" gives /srv/data/tessaron/record/, with the
    // closing slash.
    return base + QStringLiteral("/tessaron/") + QLatin1String(name) + QLatin1Char('/');
}

// A value of 9 or less becomes 10.
int AtLeastTen(int value) {
    return value > 9 ? value : 10;
}

int PlatformAccessFromText(const QString& text) {
    // The position of a name is the value returned, so "vexlink" in any letter case gives 2.
    // Reordering the names would change what a stored setting means.
    static const char* const kNames[] = {"None", "Norvale", "Vexlink", "Cdm"};
    for (int i = 0; i < 4; ++i) {
        if (text.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    // Unknown text counts as no platform instead of an error.
    return CSystemSettings::kPlatformNone;
}

} // namespace

CSystemSettings& CSystemSettings::GetInstance() {
    // Built on the first call, and only once even if several threads make it together. The
    // settings file is read at that moment, so the data directory must be settled before then.
    static CSystemSettings instance(QString::fromStdString(GetDataDirectory()),
                                    QString::fromStdString(GetProgramDirectory()));
    return instance;
}

CSystemSettings::CSystemSettings(const QString& dataDirectory, const QString& programDirectory) {
    // One member keeps the final slash and the copy drops it: /opt/app gives /opt/app/ and
    // /opt/app. Both must be set before Load, because LoadCustom builds paths from the copy.
    m_programDirectory = WithSlash(programDirectory);
    m_programDirectoryCopy = m_programDirectory;
    m_programDirectoryCopy.chop(1);
    m_filePath = WithSlash(dataDirectory) + QStringLiteral("Config.ini");
    m_microphoneVolume.m_callback = &CSystemSettings::OnMicrophoneVolumeChange;
    // The control holds a plain pointer to this object, and the static callback casts it back, so
    // the object must stay at its address.
    m_microphoneVolume.m_callbackUser = this;
    Load();
}

// There is one listener at a time: a new call replaces the last, and null turns the reports off.
// The user pointer is handed back unchanged.
void CSystemSettings::SetMicrophoneVolumeListener(MicrophoneVolumeListener listener, void* user) {
    m_microphoneVolumeListener = listener;
    m_microphoneVolumeUser = user;
}

void CSystemSettings::OnMicrophoneVolumeChange(CVolumeControl* control, int, BOOL, void* user) {
    auto* self = static_cast<CSystemSettings*>(user);
    // The volume is asked of the control itself; the callback's own number is ignored.
    if (self->m_microphoneVolumeListener != nullptr)
        self->m_microphoneVolumeListener(control->GetVolume(), self->m_microphoneVolumeUser);
}

// Only works out a path, as the two functions below do; nothing is created on disk.
QString CSystemSettings::DefaultPictureDirectory() {
    return DataFolder("picture");
}
QString CSystemSettings::DefaultLocalRecordDirectory() {
    return DataFolder("record");
}
QString CSystemSettings::DefaultDownloadRecordDirectory() {
    return DataFolder("DownloadRecord");
}

void CSystemSettings::Load() {
    // This file object serves the reads below; LoadCustom gets one of its own and does not depend
    // on it.
    const CCfgFile file = File();
    m_defaultLanguage =
        file.ReadString(QStringLiteral("English"), kAppearance, QStringLiteral("Default_Language"));
    m_skin = file.ReadString(QString(), kAppearance, QStringLiteral("Skin"));
    m_language = file.ReadString(QString(), kAppearance, QStringLiteral("Language"));
    m_sidePaneDock = file.ReadInt(kAppearance, QStringLiteral("side_pane_dock"), 1);
    m_playerBkBitmapPosition = file.ReadInt(kAppearance, QStringLiteral("Player_bk_bitmap_position"), 0);
    LoadCustom();

    m_liveViewWindowCount = file.ReadInt(kSystem, QStringLiteral("LiveView_window_num"), 4);
    m_playbackWindowCount = file.ReadInt(kSystem, QStringLiteral("Playback_window_num"), 4);
    m_lastUserName = file.ReadString(QString(), kSystem, QStringLiteral("LastUserName"));
    m_playerCacheFrames = file.ReadInt(kSystem, QStringLiteral("Player_cache_frame"), 0);
    m_serverAddress = file.ReadString(QString(), kSystem, QStringLiteral("ServerAddress"));
    m_serverPort = static_cast<std::uint16_t>(file.ReadInt(kSystem, QStringLiteral("ServerPort"), 8080));
    m_pictureDirectory = file.ReadString(QString(), kSystem, QStringLiteral("PictureDirectory"));
    // Tested after the read, so a missing entry and an empty one both get the default folder. The
    // default is not written back, so it follows XDG_DATA_HOME at the next start. The two record
    // folders work the same way.
    if (m_pictureDirectory.isEmpty()) {
        m_pictureDirectory = DefaultPictureDirectory();
    }
    m_localRecordDirectory = file.ReadString(QString(), kSystem, QStringLiteral("LocalRecordDirectory"));
    if (m_localRecordDirectory.isEmpty()) {
        m_localRecordDirectory = DefaultLocalRecordDirectory();
    }
    m_downloadRecordDirectory =
        file.ReadString(QString(), kSystem, QStringLiteral("DownloadRecordDirectory"));
    if (m_downloadRecordDirectory.isEmpty()) {
        m_downloadRecordDirectory = DefaultDownloadRecordDirectory();
    }
    m_localRecordFormat =
        file.ReadString(QStringLiteral("rcd"), kSystem, QStringLiteral("LocalRecordFormat"));
    // "None" stands in for a missing entry, and misspelt text ends at the same value.
    m_platformAccess = PlatformAccessFromText(
        file.ReadString(QStringLiteral("None"), kSystem, QStringLiteral("DVSPlatformAccess")));
    // A stored 5 is raised to 10, while 12 stays 12.
    m_recFilePackageTime = AtLeastTen(file.ReadInt(kSystem, QStringLiteral("RecFilePackageTime"), 10));
    // The default is 2 GB in bytes. As an int it is negative, so code that compares or adds this
    // member must cast it to unsigned first.
    m_recFileSize = ReadUnsigned32(file, QStringLiteral("RecFileSize"), 0x80000000u);
    m_layoutTourStayTime = AtLeastTen(file.ReadInt(kSystem, QStringLiteral("LayoutTourStayTime"), 20));
    m_latitudeRectify = file.ReadFloat(QStringLiteral("Lattitude_Rectify"), 0.0f);
    m_longitudeRectify = file.ReadFloat(QStringLiteral("Longnitude_Rectify"), 0.0f);
    m_logSaveTime = file.ReadInt(kSystem, QStringLiteral("LogSaveTime"), 7);
    m_logClearPeriod = file.ReadInt(kSystem, QStringLiteral("LogClearPeriod"), 1);
    // A missing entry reads as the start of 1970, earlier than a real clearing, so no separate
    // mark for "not cleared yet" is needed.
    m_lastClearLog.ParseDateTime(
        file.ReadString(QStringLiteral("1970-1-1 0:0:0"), kSystem, QStringLiteral("LastClearLog")));
    m_enableDvrRegServer = file.ReadInt(kSystem, QStringLiteral("enableDvrRegServer"), 0);
    m_dvrRegSvrPort =
        static_cast<std::uint16_t>(file.ReadInt(kSystem, QStringLiteral("DvrRegSvrPort"), 5080));
    // Not a value from the file: each Load adds a counter to the query and keeps the id it
    // returns.
    m_processorCounterId = m_processorQuery.AddCounter();
    m_autoMgcfg5386 = file.ReadString(QString(), kSystem, QStringLiteral("AutoMgcfg5386"));
    m_privateKeyFile = file.ReadString(QString(), kSystem, QStringLiteral("PrivateKeyFile"));
    m_defaultDeviceModel =
        file.ReadString(QStringLiteral("TVQ_5386H"), kSystem, QStringLiteral("DefaultDeviceModel"));
    m_regSvrPort = static_cast<std::uint16_t>(file.ReadInt(kSystem, QStringLiteral("RegSvrPort"), 7080));
    m_streamSvrPort =
        static_cast<std::uint16_t>(file.ReadInt(kSystem, QStringLiteral("StreamSvrPort"), 7082));
    m_networkTimeout = file.ReadInt(kSystem, QStringLiteral("NetworkTimeout"), 30);
    m_lanSearchAddresses = file.ReadString(QString(), kSystem, QStringLiteral("LanSearchAddresses"));
    m_imageScale = file.ReadInt(kSystem, QStringLiteral("ImageScale"), 0);
    m_enableVideoEffects = file.ReadInt(kSystem, QStringLiteral("EnableVideoEffects"), 0);
    m_transformWithAudio = file.ReadInt(kSystem, QStringLiteral("TransformWithAudio"), 0);
    m_playRecordWithAudio = file.ReadInt(kSystem, QStringLiteral("PlayRecordWithAudio"), 0);
    m_videoDelayTime = file.ReadInt(kSystem, QStringLiteral("VideoDelayTime"), 150);
}

void CSystemSettings::LoadCustom() {
    const CCfgFile file = File();
    // The file holds a bare name: "logo1" with the program in /opt/app gives /opt/app/logo1.bmp.
    // An empty name stays empty and does not become "/opt/app/.bmp", because CPlayerSkin::Load
    // takes an empty path to mean no picture.
    auto bitmapPath = [this](const QString& name) {
        return name.isEmpty() ? QString()
                              : m_programDirectoryCopy + QLatin1Char('/') + name + QStringLiteral(".bmp");
    };
    m_logo = bitmapPath(file.ReadString(QString(), kCustom, QStringLiteral("Logo")));
    m_playerBkBitmap = bitmapPath(file.ReadString(QString(), kCustom, QStringLiteral("Player_bk_bitmap")));
}

// Changes the file only; the calling setter updates the matching member itself.
void CSystemSettings::WriteSystemInt(const char* key, int value) {
    File().WriteInt(kSystem, QLatin1String(key), value);
}

void CSystemSettings::SetLanguage(const QString& language) {
    File().WriteString(kAppearance, QStringLiteral("Language"), language);
    m_language = language;
}

void CSystemSettings::SetLastUserName(const QString& name) {
    File().WriteString(kSystem, QStringLiteral("LastUserName"), name);
    m_lastUserName = name;
}

void CSystemSettings::SetPictureDirectory(const QString& directory) {
    File().WriteString(kSystem, QStringLiteral("PictureDirectory"), directory);
    m_pictureDirectory = directory;
    // A chosen folder is created along with the setting, whereas Load only names one.
    CreateDirectoryRecursive(directory);
}

void CSystemSettings::SetLocalRecordDirectory(const QString& directory) {
    File().WriteString(kSystem, QStringLiteral("LocalRecordDirectory"), directory);
    m_localRecordDirectory = directory;
    CreateDirectoryRecursive(directory);
}

void CSystemSettings::SetSidePaneDock(int dock) {
    File().WriteInt(kAppearance, QStringLiteral("side_pane_dock"), dock);
    m_sidePaneDock = dock;
}

void CSystemSettings::SetLayoutTourStayTime(int seconds) {
    WriteSystemInt("LayoutTourStayTime", seconds);
    m_layoutTourStayTime = seconds;
}

// The two numbers are separate keys in the file, so a change of either rewrites both.
void CSystemSettings::SetLogRetention(int saveDays, int clearPeriodDays) {
    WriteSystemInt("LogSaveTime", saveDays);
    WriteSystemInt("LogClearPeriod", clearPeriodDays);
    m_logSaveTime = saveDays;
    m_logClearPeriod = clearPeriodDays;
}

void CSystemSettings::SetLastClearLog(const SYSTEMTIME& time) {
    // The member is set first because the text for the file is formatted from it. Year, month and
    // day keep the order of Load's default text, so ParseDateTime can read the result back.
    m_lastClearLog = COleDateTime(time);
    File().WriteString(kSystem, QStringLiteral("LastClearLog"), m_lastClearLog.Format("%Y-%m-%d %H:%M:%S"));
}

void CSystemSettings::SetImageScale(int scale) {
    WriteSystemInt("ImageScale", scale);
    m_imageScale = scale;
}

void CSystemSettings::SetRecFileSize(int size) {
    // Written as the unsigned value, so "2GB" reads "2147483648" as other writers of the file expect.
    File().WriteString(kSystem, QStringLiteral("RecFileSize"),
                       QString::number(static_cast<std::uint32_t>(size)));
    // The member keeps the signed form: for 2 GB it is -2147483648 while the file reads
    // "2147483648", and ReadUnsigned32 turns that text back into the same int.
    m_recFileSize = size;
}

void CSystemSettings::SetVideoDelayTime(int ms) {
    WriteSystemInt("VideoDelayTime", ms);
    m_videoDelayTime = ms;
}

// The default is turned into text first, since the file is read as text, and one that cannot be
// converted counts as an empty string. The result is a string whatever type the default had: a
// missing key with the number 30 as default gives "30", which the caller must convert.
VARIANT CSystemSettings::GetSystemValue(const QString& key, const VARIANT& defaultValue) const {
    VARIANT text;
    if (FAILED(VariantChangeType(&text, &defaultValue, 0, VT_BSTR))) {
        text = VARIANT(QString());
    }
    return VARIANT(File().ReadString(text.bstrVal, kSystem, key));
}

void CSystemSettings::SetSystemValue(const QString& key, const VARIANT& value) {
    VARIANT text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) {
        // A value with no text form is dropped, and the entry in the file stays as it was.
        return;
    }
    // A member that Load filled from the same key keeps its old value until the next Load.
    File().WriteString(kSystem, key, text.bstrVal);
}

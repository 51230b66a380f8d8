/*
 * Loads the languages and the skin from shared libraries in the program folder and hands out the
 * texts, colours, fonts and layout values found in their ini dictionaries. LoadLanguages collects
 * the languages and picks one, ApplyLanguage then decodes its texts, and SetLanguage repeats that
 * step for another choice. LoadSkin fills the dictionaries that the colour, font, layout and
 * bitmap getters read. Both kinds of change are passed on by walking the widget trees and calling
 * the clients registered under the widgets met there. The dictionaries are filled before such a
 * walk, so that a client asking back gets the new values.
 */
#include "ui/appearance_manager.h"

#include "app/system_settings.h"
#include "platform/win/codepage.h"
#include "platform/win/message_box.h"
#include "resources/language/language_library.h"
#include "resources/skin/skin_library.h"
#include "ui/appearance_client.h"
#include "ui/controls/bitmap_ex.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"
#include "ui/shared_library_check.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QTranslator>
#include <QtGui/QFontDatabase>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <dlfcn.h>

// Set by ApplyLanguage to the chosen language's code page, or to CP_THREAD_ACP when that language
// names none. With no valid language selected it keeps its last value.
UINT g_codePage = CP_THREAD_ACP;

namespace {

struct CaptionRow {
    int id;
    const char* key;
};

// The -1 row is the caption for all types together; an unsigned id reaches it through the cast in
// LookupName.
constexpr CaptionRow kRecordTypeRows[] = {
    {0, "ID_string_record_unknown"},        {1, "ID_string_record_manual"},
    {2, "ID_string_record_scheme"},         {3, "ID_string_record_normal"},
    {4, "ID_string_record_motion"},         {5, "ID_string_record_network_failure"},
    {6, "ID_string_record_alarm_in"},       {7, "ID_string_record_alarm"},
    {8, "ID_string_record_all_alarm"},      {9, "ID_string_record_locked"},
    {10, "ID_string_record_normal_locked"}, {11, "ID_string_record_alarm_locked"},
    {12, "ID_string_record_all_locked"},    {-1, "ID_string_record_all"},
};

// There is no row for id 0: FillCaptionTables sets that entry to an empty text itself, so looking
// up 0 gives a blank and not the question marks of an unknown id.
constexpr CaptionRow kRecordEventRows[] = {
    {1, "ID_string_rec_event_unknown"},     {2, "ID_string_rec_event_none"},
    {3, "ID_string_rec_event_io_alarm"},    {4, "ID_string_rec_event_motion"},
    {5, "ID_string_rec_event_video_lost"},  {6, "ID_string_rec_event_schedule"},
    {7, "ID_string_rec_event_video_block"}, {8, "ID_string_rec_event_anti_dismantle"},
    {-1, "ID_string_rec_event_all"},
};

constexpr CaptionRow kPlayStateRows[] = {
    {1, "ID_string_play_state_play_normal"}, {2, "ID_string_play_state_play_frame"},
    {3, "ID_string_play_state_paused"},      {4, "ID_string_play_state_stopped"},
    {5, "ID_string_play_state_closed"},      {-1, "ID_string_play_state_sync_wait"},
};

// Ids 1, 2 and 5 get no caption here, so LookupName answers them with its placeholder. Ids 6, 7
// and 8 share one caption.
constexpr CaptionRow kParamDirSelectorRows[] = {
    {3, "ID_string_select_chnl"}, {4, "ID_string_code_stream"},   {6, "ID_string_osd_type"},
    {7, "ID_string_osd_type"},    {8, "ID_string_osd_type"},      {9, "ID_string_detection_type"},
    {10, "ID_string_log_type"},   {11, "ID_string_alarm_source"}, {12, "ID_string_output_port"},
    {13, "ID_string_sys_alarm"},  {14, "ID_string_disk_alarm"},   {15, "ID_string_network_type"},
};

constexpr CaptionRow kFunctionButtonRows[] = {
    {1, "ID_string_set"},
    {2, "ID_string_set_alarm_schedule"},
    {3, "ID_string_set_region"},
    {4, "ID_string_linkage_action"},
    {5, "ID_string_set_rec_schedule"},
};

constexpr CaptionRow kConnectFailureRows[] = {
    {1, "ID_string_protocol_mismatch"},
    {2, "ID_string_user_auth_failed"},
    {3, "ID_string_create_stream_conn_failed"},
    {4, "ID_string_model_mismatch"},
};

// Caption of every device parameter id.
constexpr CaptionRow kParamNameRows[] = {
    {1, "ID_string_language"},
    {2, "ID_string_video_standard"},
    {3, "ID_string_time_format"},
    {4, "ID_string_time_zone"},
    {5, "ID_string_time_adjust_method"},
    {9, "ID_string_time"},
    {11, "ID_string_dev_name"},
    {12, "ID_string_enable_NTP"},
    {13, "ID_string_NTP_server"},
    {14, "ID_string_sync_internal"},
    {15, "ID_string_enable_manual_time"},
    {16, "ID_string_use_daylight_saving_time"},
    {17, "ID_string_daylight_saving_start_time"},
    {22, "ID_string_daylight_saving_end_time"},
    {29, "ID_string_connection_mode"},
    {31, "ID_string_enable_network"},
    {32, "ID_string_connect_establish_mode"},
    {33, "ID_string_retry_connect_number"},
    {34, "ID_string_dhcp"},
    {35, "ID_string_ip"},
    {36, "ID_string_mask"},
    {37, "ID_string_gateway"},
    {38, "ID_string_multicast"},
    {39, "ID_string_multicast_port"},
    {40, "ID_string_dns"},
    {41, "ID_string_dns1"},
    {42, "ID_string_dns2"},
    {43, "ID_string_id"},
    {44, "ID_string_pwd"},
    {45, "ID_string_enable_wifi"},
    {46, "ID_string_pwd"},
    {47, "ID_string_wifi_type"},
    {48, "ID_string_wifi_mode"},
    {49, "ID_string_encrypt_type"},
    {50, "ID_string_auth_mode"},
    {51, "ID_string_pppoe_start"},
    {52, "ID_string_pppoe_account"},
    {53, "ID_string_pppoe_password"},
    {54, "ID_string_APN"},
    {55, "ID_string_dial_up_number"},
    {56, "ID_string_SMS_activation_number"},
    {57, "ID_string_voice_activation_number"},
    {58, "ID_string_active_by_short_msg"},
    {59, "ID_string_active_by_voice"},
    {60, "ID_string_message_port"},
    {61, "ID_string_stream_port"},
    {63, "ID_string_web_port"},
    {64, "ID_string_enable_ddns"},
    {65, "ID_string_ddns_provider"},
    {66, "ID_string_update_interval"},
    {67, "ID_string_domain_name"},
    {68, "ID_string_user_account"},
    {69, "ID_string_password"},
    {70, "ID_string_lock_hold_space"},
    {71, "ID_string_lock_hold_time"},
    {72, "ID_string_recording_stream"},
    {73, "ID_string_record_IFrame_only"},
    {74, "ID_string_onvif_auth"},
    {75, "ID_string_preview_scr_layout"},
    {76, "ID_string_full_scr_channel"},
    {77, "ID_string_preview_dwell_time"},
    {78, "ID_string_channel_wnd_assign"},
    {79, "ID_string_H_offset"},
    {80, "ID_string_V_offset"},
    {81, "ID_string_width"},
    {82, "ID_string_height"},
    {83, "ID_string_listen_in_channel"},
    {84, "ID_string_sub_audio_stream"},
    {85, "ID_string_max_backup_rec_size"},
    {86, "ID_string_enable"},
    {87, "ID_string_media_play_sequence"},
    {88, "ID_string_lock_log"},
    {89, "ID_string_max_hold_time"},
    {90, "ID_string_repeat_interval"},
    {91, "ID_string_company_name"},
    {92, "ID_string_route_no"},
    {93, "ID_string_license_plate"},
    {94, "ID_string_travel_sample_period"},
    {95, "ID_string_limit_speed"},
    {96, "ID_string_Gps_access"},
    {97, "ID_string_gps_sample_period"},
    {98, "ID_string_gps_upload_period"},
    {99, "ID_string_auto_logon_platform"},
    {100, "ID_string_enable_talkback"},
    {101, "ID_string_reg_server_addr"},
    {102, "ID_string_standby_reg_server_addr"},
    {103, "ID_string_reg_server_port"},
    {106, "ID_string_media_server_port"},
    {107, "ID_string_enable_band_adapt"},
    {108, "ID_string_brightness"},
    {109, "ID_string_contrast"},
    {110, "ID_string_hue"},
    {111, "ID_string_saturation"},
    {112, "ID_string_sharpness"},
    {113, "ID_string_osd_channel_name"},
    {114, "ID_string_enable_noise_reduce"},
    {115, "ID_string_noise_reduce_level"},
    {116, "ID_string_flip_image"},
    {117, "ID_string_enable_day_night_mode"},
    {118, "ID_string_exposure_control"},
    {119, "ID_string_shutter_maxtime"},
    {120, "ID_string_shutter_mintime"},
    {121, "ID_string_osd_channel_name"},
    {122, "ID_string_osd_time"},
    {123, "ID_string_osd_gps"},
    {124, "ID_string_osd_travel"},
    {125, "ID_string_osd_vehicle"},
    {126, "ID_string_osd_channel_name"},
    {127, "ID_string_osd_time"},
    {128, "ID_string_osd_gps"},
    {129, "ID_string_osd_travel"},
    {130, "ID_string_osd_vehicle"},
    {131, "ID_string_osd_channel_name"},
    {132, "ID_string_osd_time"},
    {133, "ID_string_osd_gps"},
    {134, "ID_string_osd_travel"},
    {135, "ID_string_osd_vehicle"},
    {137, "ID_string_osd_h_offset"},
    {138, "ID_string_osd_V_offset"},
    {139, "ID_string_osd_position"},
    {140, "ID_string_osd_position"},
    {141, "ID_string_enable"},
    {142, "ID_string_resolution"},
    {143, "ID_string_code_style"},
    {144, "ID_string_bitrate_type"},
    {145, "ID_string_code_ratio"},
    {146, "ID_string_image_quality"},
    {147, "ID_string_frame_per_sec"},
    {148, "ID_string_frame_interval"},
    {149, "ID_string_record_audio"},
    {150, "ID_string_embed_watermark"},
    {151, "ID_string_audio_codec"},
    {152, "ID_string_sample_rate"},
    {153, "ID_string_audio_sample_bit"},
    {154, "ID_string_audio_channel"},
    {155, "ID_string_protocol"},
    {156, "ID_string_address_code"},
    {157, "ID_string_baud"},
    {158, "ID_string_data"},
    {159, "ID_string_stop"},
    {160, "ID_string_parity"},
    {161, "ID_string_lens_filter_mode"},
    {162, "ID_string_day_zone"},
    {164, "ID_string_night_zone"},
    {166, "ID_string_adc"},
    {167, "ID_string_switch_time"},
    {168, "ID_string_enable_dc_iris"},
    {169, "ID_string_balance_duty"},
    {170, "ID_string_WDR_mode"},
    {171, "ID_string_backlight"},
    {172, "ID_string_meter_mode"},
    {173, "ID_string_awb_mode"},
    {174, "ID_string_exposure_level"},
    {175, "ID_string_vout_type"},
    {176, "ID_string_vout_mode"},
    {177, "ID_string_enable"},
    {179, "ID_string_pre_rec_time"},
    {180, "ID_string_post_rec_time"},
    {181, "ID_string_sensitivity"},
    {182, "ID_string_thread_hold"},
    {184, "ID_string_alarm_light"},
    {185, "ID_string_alarm_scr_warn"},
    {186, "ID_string_alarm_buzzer"},
    {187, "ID_string_alarm_report"},
    {188, "ID_string_trigger_freeze_image"},
    {189, "ID_string_trigger_frame_image"},
    {190, "ID_string_trigger_full_screen"},
    {191, "ID_string_trigger_full_screen"},
    {192, "ID_string_trigger_full_screen"},
    {193, "ID_string_alarm_schedule"},
    {194, "ID_string_alarm_filter_time"},
    {197, "ID_string_enable_detect_area"},
    {199, "ID_string_alarm_in_type"},
    {200, "ID_string_alarm_out_type"},
    {201, "ID_string_alarm_time"},
    {202, "ID_string_input_port_remark"},
    {203, "ID_string_enable_manual_rec"},
    {204, "ID_string_enable_schedule_rec"},
    {205, "ID_string_enable_auto_record"},
    {206, "ID_string_alarm_rec_hold"},
    {207, "ID_string_enable_sync_backup"},
    {208, "ID_string_record_type"},
    {209, "ID_string_start_time"},
    {210, "ID_string_end_time"},
    {211, "ID_string_enable_start_on_ignition"},
    {212, "ID_string_start_delay_second"},
    {213, "ID_string_enable_shut_on_stalled"},
    {214, "ID_string_shut_delay_minute"},
    {215, "ID_string_enable_timing_shut"},
    {216, "ID_string_shut_time"},
    {217, "ID_string_max_temperature"},
    {218, "ID_string_min_temperature"},
    {219, "ID_string_enable_play_pic"},
    {220, "ID_string_pic_dwell_time"},
    {221, "ID_string_cam_video_dwell_time"},
    {222, "ID_string_cam_video_start_pos"},
    {223, "ID_String_enable_email"},
    {224, "ID_String_enable_picattached"},
    {225, "ID_String_enable_ssl"},
    {226, "ID_String_enable_certificate"},
    {227, "ID_string_snap_interval"},
    {228, "ID_String_smtp_server"},
    {229, "ID_String_smtp_port"},
    {230, "ID_string_user_account"},
    {231, "ID_String_password"},
    {232, "ID_String_sender_name"},
    {233, "ID_String_sender_address"},
    {234, "ID_String_cc1_name"},
    {235, "ID_String_cc1_address"},
    {236, "ID_String_cc2_name"},
    {237, "ID_String_cc2_address"},
    {238, "ID_String_cc3_name"},
    {239, "ID_String_cc3_address"},
    {240, "ID_string_send_mode"},
    {241, "ID_string_snappic_num"},
    {242, "ID_String_enable_ftp"},
    {243, "ID_String_ftp_server"},
    {244, "ID_String_ftp_port"},
    {245, "ID_String_user_account"},
    {246, "ID_String_password"},
    {247, "ID_string_confirm_password"},
    {248, "ID_string_snap_interval"},
    {249, "ID_string_enable_anomyous"},
    {250, "ID_string_ftp_dir"},
    {251, "ID_string_ftp_dir2"},
    {252, "ID_string_ftp_dir3"},
    {253, "ID_string_send_mode"},
    {254, "ID_string_snappic_num"},
    {255, "ID_string_send_mode"},
    {256, "ID_string_snap_interval"},
    {257, "ID_string_snappic_num"},
    {258, "ID_string_enable"},
    {259, "ID_string_snap_interval"},
    {260, "ID_string_snappic_num"},
    {261, "ID_string_enable"},
    {262, "ID_string_snap_interval"},
    {263, "ID_string_snappic_num"},
    {264, "ID_string_enable"},
    {265, "ID_string_snap_interval"},
    {266, "ID_string_snappic_num"},
    {267, "ID_string_enable"},
    {268, "ID_string_snap_interval"},
    {269, "ID_string_snappic_num"},
    {270, "ID_string_enable"},
    {271, "ID_string_snap_interval"},
    {272, "ID_string_snappic_num"},
    {273, "ID_string_osd"},
    {275, "ID_string_osd_X"},
    {276, "ID_string_osd_Y"},
    {277, "ID_string_stream_media_svr_addr"},
    {278, "ID_string_stream_media_svr_port"},
};

// The program's own map from the user's UI language to the beginning of a language id.
constexpr char kLanguageIdIni[] = "[Lang_ID]\r\n0409=en\r\n0809=en\r\n0804=zh-CN\r\n";

// The user's UI language as a Windows language identifier.
WORD UserDefaultUILanguage() {
    // Reduces the system locale to three Windows identifiers, each of which has an entry in
    // kLanguageIdIni. Chinese of any territory becomes 0x0804 and thus zh-CN; a French system
    // falls through to 0x0409 and gets English.
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::Chinese)
        return 0x0804;
    if (locale.language() == QLocale::English && locale.territory() == QLocale::UnitedKingdom)
        return 0x0809;
    return 0x0409;
}

QString ProgramFolder() {
    return QCoreApplication::applicationDirPath();
}

// Loads a library of the program folder; on failure, failure says which file and why.
void* LoadLibraryFromProgramFolder(const QString& name, QString& failure) {
    const QString path = QDir(ProgramFolder()).filePath(name);
    failure.clear();
    const QByteArray fileName = path.toUtf8();
    // dlopen runs a library's initialisers, so the file is checked before it: a non-empty text
    // from the check becomes the failure and dlopen is not called.
    if (const std::string damage = CheckSharedLibraryFile(fileName.constData()); !damage.empty()) {
        failure = path + QStringLiteral(": ") + QString::fromStdString(damage);
        return nullptr;
    }
    // RTLD_NOW resolves the symbols here, so an undefined function shows up as a load failure and
    // not at its first call. RTLD_LOCAL keeps the library's symbols out of the lookup of libraries
    // loaded later.
    void* module = dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror forgets its text once read, so it is kept in reason. The text can begin with the
        // path; that beginning and the colon and space are cut, so that the path appears once in
        // failure.
        QString reason = QString::fromLocal8Bit(dlerror());
        if (reason.startsWith(path + QStringLiteral(": ")))
            reason.remove(0, path.size() + 2);
        failure = path + QStringLiteral(": ") + reason;
    }
    return module;
}

QString LibraryFailure(const QString& name, const QString& reason) {
    return QDir(ProgramFolder()).filePath(name) + QStringLiteral(": ") + reason;
}

// Overwrites what an id held before, so a refill after a language change needs no clearing. A key
// without a text yields the key itself.
void Fill(CaptionTable& table, const CaptionRow* rows, size_t count, const CAppearanceManager& manager) {
    for (size_t i = 0; i < count; ++i)
        table[rows[i].id] = manager.GetString(QString::fromLatin1(rows[i].key));
}

template <size_t N>
void Fill(CaptionTable& table, const CaptionRow (&rows)[N], const CAppearanceManager& manager) {
    Fill(table, rows, N, manager);
}

// Qt's translations keep the file kinds a file dialog lists ("Folder", "%1 File") under the file
// dialog's context, while Qt asks for them under its icon provider's: they are looked up there too.
class CQtTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && context != nullptr && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
        return text;
    }
};

// Turns a language id into the form QLocale parses: "zh-CN" becomes "zh_CN". QString(languageId)
// makes a copy because replace changes the string in place. An empty id, meaning no language,
// gives the C locale.
QLocale LocaleOfLanguage(const QString& languageId) {
    return languageId.isEmpty() ? QLocale::c()
                                : QLocale(QString(languageId).replace(QLatin1Char('-'), QLatin1Char('_')));
}

// Qt's own texts (standard buttons, edit menus, file dialogs) in the program's language, from the
// translations Qt installs. Without one for the language, or without a language, they stay English.
void InstallQtTranslation(const QString& languageId) {
    // The translator is a child of the application object, which deletes it on its own
    // destruction. QPointer turns null then, so a later call neither removes nor deletes it a
    // second time.
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    // The old translator goes before the empty id is looked at, so that changing to no language
    // also brings Qt's English texts back.
    if (installed != nullptr) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (languageId.isEmpty())
        return;
    auto* translator = new CQtTextsTranslator(app);
    const QLocale locale = LocaleOfLanguage(languageId);
    // QLocale gives the C locale for an id it does not know, and then no file is searched. Only a
    // translator that found its file, such as qtbase_zh_CN, is installed and remembered; otherwise
    // installed stays null.
    if (locale.language() != QLocale::C &&
        translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

// Message boxes take the skin's dialog colours and font, as every other window does.
void ApplyMessageBoxLook(const CAppearanceManager& manager) {
    const QPalette palette = manager.GetSkinPalette();
    QFont font;
    manager.GetFont(&font, QStringLiteral("ID_font_dialog"));
    SetMessageBoxLook(palette, font);
}

} // namespace

// Built on first use. The constructor picks the default font at that time, so the first call
// should come after the QGuiApplication exists; registering a client already counts as such a
// call.
CAppearanceManager& CAppearanceManager::GetInstance() {
    static CAppearanceManager instance;
    return instance;
}

CAppearanceManager::CAppearanceManager() {
    m_defaultFont = QGuiApplication::instance() != nullptr
                        ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                        : QFont();
}

// Runs once: the flag is set before anything can fail, so a failed load is not tried again. It
// only chooses a language. ApplyLanguage has to follow to load the texts, because SetLanguage
// returns early for the index chosen here.
void CAppearanceManager::LoadLanguages(const QString& dllName) {
    if (m_languagesLoaded)
        return;
    m_languagesLoaded = true;
    m_currentLanguage = -1;
    m_languages.clear();

    m_languageModule = LoadLibraryFromProgramFolder(dllName, m_loadFailure);
    if (m_languageModule == nullptr)
        return;
    auto enumLanguage = reinterpret_cast<EnumLanguageFunc>(dlsym(m_languageModule, "EnumLanguage"));
    if (enumLanguage == nullptr) {
        m_loadFailure = LibraryFailure(dllName, QStringLiteral("it has no EnumLanguage export"));
        dlclose(m_languageModule);
        m_languageModule = nullptr;
        return;
    }
    enumLanguage(&CAppearanceManager::EnumLanguageCallback, this);
    if (m_languages.empty())
        m_loadFailure = LibraryFailure(dllName, QStringLiteral("it holds no language"));

    // A configured id that matches no record exactly, case included, leaves -1 and leads to the
    // choice by system language below.
    const QString configured = CSystemSettings::GetInstance().GetLanguage();
    for (const LanguageRecord& record : m_languages) {
        if (record.id == configured) {
            m_currentLanguage = record.index;
            break;
        }
    }
    if (m_defaultLanguage < 0 && !m_languages.empty())
        m_defaultLanguage = 0;
    // The size leaves out the terminating zero. The map has to be loaded before
    // FindLanguageForUILanguage reads it.
    LoadIniDictionary(kLanguageIdIni, sizeof kLanguageIdIni - 1, m_uiLanguageMap, CP_UTF8);
    if (m_currentLanguage < 0) {
        m_currentLanguage = FindLanguageForUILanguage(UserDefaultUILanguage());
        // The language found is also put into the settings, as SetLanguage does, so that setting
        // and current index agree.
        if (m_currentLanguage >= 0)
            CSystemSettings::GetInstance().SetLanguage(
                m_languages[static_cast<size_t>(m_currentLanguage)].id);
    }
}

int CAppearanceManager::EnumLanguageCallback(const char* id, const void* iniData, uint32_t iniSize,
                                             void* context) {
    static_cast<CAppearanceManager*>(context)->AddLanguage(id, iniData, iniSize);
    return 1;
}

// Reads two entries of the language's ini data and appends a record. An entry without id, data or
// name is dropped, which leaves no gap, since the index is taken from the list's size on
// appending.
void CAppearanceManager::AddLanguage(const char* id, const void* iniData, uint32_t iniSize) {
    if (id == nullptr || iniData == nullptr)
        return;
    QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(iniData), static_cast<qsizetype>(iniSize));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // The code page is plain digits in any code page; the name is then decoded with the language's
    // own code page rather than whatever language happened to be current.
    QString codePageText;
    GetLanguageInfoString(QStringLiteral("Code_page"), stream, QString(), &codePageText, CP_UTF8);
    const UINT codePage = static_cast<UINT>(std::max(0, IniTextToInt(codePageText)));
    QString name;
    GetLanguageInfoString(QStringLiteral("name"), stream, QString(), &name,
                          codePage != 0 ? codePage : CP_THREAD_ACP);
    if (name.isEmpty())
        return;
    LanguageRecord record;
    // The index equals the record's position in m_languages, which is what lets m_currentLanguage
    // serve as a subscript. Removing or sorting records would break that.
    record.index = static_cast<int>(m_languages.size());
    record.id = QString::fromUtf8(id);
    record.name = name;
    record.codePage = codePage;
    // Only the pointer is kept. ApplyLanguage reads the dictionary through it on each language
    // change, so the memory must stay valid; LoadLanguages therefore leaves the library open after
    // enumerating it.
    record.iniData = iniData;
    record.iniSize = iniSize;
    m_languages.push_back(record);
}

// Takes the first record whose id begins with the prefix mapped to the identifier. For 0x0409 the
// key is "0409", the prefix "en", and a record "en-US" matches; for 0x0804 the prefix is "zh-CN",
// so "zh-TW" does not. Without a match the default language is returned, which may be negative.
int CAppearanceManager::FindLanguageForUILanguage(WORD langId) const {
    QString prefix;
    GetIniString(QStringLiteral("Lang_ID"), QString::asprintf("%04hx", langId), m_uiLanguageMap, nullptr,
                 &prefix, CP_UTF8);
    for (const LanguageRecord& record : m_languages)
        if (record.id.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
            return record.index;
    return m_defaultLanguage;
}

// Loads the texts of m_currentLanguage and passes the change on. The order matters: texts first,
// then the caption tables built from them and Qt's translation, and the clients last, so that a
// client asking for strings in its handler gets the new ones.
BOOL CAppearanceManager::ApplyLanguage() {
    if (m_currentLanguage < 0 || m_currentLanguage >= static_cast<int>(m_languages.size())) {
        // No language: every text falls back to its key.
        m_languageTexts.clear();
        FillCaptionTables();
        InstallQtTranslation(QString());
        return TRUE;
    }
    const LanguageRecord& record = m_languages[static_cast<size_t>(m_currentLanguage)];
    // Decoded with the language's own code page, not the previous language's.
    LoadIniDictionary(record.iniData, record.iniSize, m_languageTexts,
                      record.codePage != 0 ? record.codePage : CP_THREAD_ACP);
    // The runtime locale and g_codePage change together; a language without a code page resets
    // both, so the previous language's setting does not linger.
    if (record.codePage != 0) {
        SetRuntimeLocaleForCodePage(record.codePage);
        g_codePage = record.codePage;
    } else {
        SetRuntimeLocaleForCodePage(CP_THREAD_ACP);
        g_codePage = CP_THREAD_ACP;
    }
    FillCaptionTables();
    InstallQtTranslation(record.id);
    if (QApplication::instance() != nullptr)
        NotifyClients(nullptr, 1);
    return TRUE;
}

// Starts from the application's palette and replaces the roles named below with skin colours. The
// present colour serves as the default, so a role whose key the skin lacks keeps its colour. Only
// the text roles use a different key in the disabled group.
QPalette CAppearanceManager::GetSkinPalette() const {
    QPalette palette = QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette();
    const auto set = [&](QPalette::ColorGroup group, QPalette::ColorRole role, const char* key) {
        const QColor current = palette.color(group, role);
        const COLORREF fallback = RGB(current.red(), current.green(), current.blue());
        palette.setColor(group, role, ColorFromRef(GetColor(QLatin1String(key), fallback)));
    };
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        set(group, QPalette::Window, "ID_color_dlg_bkgnd");
        set(group, QPalette::Base, "ID_color_edit_bkgnd");
        set(group, QPalette::AlternateBase, "ID_color_list_alt_bkgnd");
        set(group, QPalette::Button, "ID_color_panel_bkgnd");
        for (QPalette::ColorRole role :
             {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            set(group, role, "ID_color_panel_border");
        set(group, QPalette::Highlight, "ID_color_accent");
        set(group, QPalette::HighlightedText, "ID_color_heading_active_text");
        const char* text = group == QPalette::Disabled ? "ID_color_text_dim" : "ID_color_text";
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            set(group, role, text);
    }
    return palette;
}

QLocale CAppearanceManager::GetLanguageLocale() const {
    if (m_currentLanguage < 0 || m_currentLanguage >= static_cast<int>(m_languages.size()))
        return QLocale::c();
    return LocaleOfLanguage(m_languages[static_cast<size_t>(m_currentLanguage)].id);
}

// The tables hold finished texts, not keys, so they have to be refilled after each change of
// m_languageTexts; ApplyLanguage does so on both of its paths.
void CAppearanceManager::FillCaptionTables() {
    Fill(RecordTypeNames, kRecordTypeRows, *this);
    RecordEventNames[0] = QString();
    Fill(RecordEventNames, kRecordEventRows, *this);
    Fill(PlayStateNames, kPlayStateRows, *this);
    Fill(ParamDirSelectorNames, kParamDirSelectorRows, *this);
    Fill(ParamNames, kParamNameRows, *this);
    Fill(FunctionButtonNames, kFunctionButtonRows, *this);
    Fill(ConnectFailureNames, kConnectFailureRows, *this);
}

// Only the first call does the work; later ones return TRUE at once and do not load again.
// m_skinLoading is TRUE from here until the clients have been notified and laid out.
BOOL CAppearanceManager::LoadSkin(const QString& dllName) {
    if (m_skinLoaded)
        return TRUE;
    m_skinLoaded = true;
    m_skinLoading = TRUE;
    m_skinModule = LoadLibraryFromProgramFolder(dllName, m_loadFailure);
    if (m_skinModule == nullptr) {
        m_skinLoading = FALSE;
        return FALSE;
    }
    auto findIni = reinterpret_cast<SkinFindIniFunc>(dlsym(m_skinModule, kSkinFindIniExport));
    if (findIni == nullptr)
        m_loadFailure = LibraryFailure(
            dllName, QStringLiteral("it has no %1 export").arg(QLatin1String(kSkinFindIniExport)));
    // A return of 0 from the export means that the ini was found. Otherwise, a missing export
    // included, the dictionary is emptied and loading goes on.
    auto loadIni = [&](const char* name, CIniDictionary& dictionary) {
        const void* data = nullptr;
        uint32_t size = 0;
        if (findIni != nullptr && findIni(name, &data, &size) == 0)
            LoadIniDictionary(data, size, dictionary, CP_UTF8);
        else
            dictionary.clear();
    };
    // Both dictionaries come before the message box look and the notifications, since these read
    // skin values or let clients read them.
    loadIni("RESID_INI", m_skinResourceIds);
    loadIni("SKINLAYOUT_INI", m_skinLayout);

    CBitmapEx icons;
    icons.LoadFromSkin(QStringLiteral("app_icons"));
    m_appIcons.clear();
    // The strip holds five icons side by side. A width of 160 gives 32 pixels each; at 163 the
    // last three columns are left out, and below 5 the result is 0 and the list stays empty.
    const int iconWidth = icons.GetWidth() / 5;
    if (iconWidth > 0)
        for (int i = 0; i < 5; ++i)
            m_appIcons.push_back(icons.GetImage().copy(i * iconWidth, 0, iconWidth, icons.GetHeight()));

    ApplyMessageBoxLook(*this);
    if (QApplication::instance() != nullptr) {
        // The clients learn of the new skin first and are laid out in a second walk, so a layout
        // can rely on what OnAppearanceChanged has set in another window.
        NotifyClients(nullptr, 0);
        RecalcLayoutAll(nullptr);
    }
    m_skinLoading = FALSE;
    return TRUE;
}

QString CAppearanceManager::GetLanguageName(int index) const {
    if (index < 0 || index >= static_cast<int>(m_languages.size()))
        return QString();
    return m_languages[static_cast<size_t>(index)].name;
}

// An index out of range changes nothing. The current language returns TRUE without being loaded
// again, so this cannot be used to refresh the texts.
BOOL CAppearanceManager::SetLanguage(int index) {
    if (index < 0 || index >= static_cast<int>(m_languages.size()))
        return FALSE;
    if (index == m_currentLanguage)
        return TRUE;
    CSystemSettings::GetInstance().SetLanguage(m_languages[static_cast<size_t>(index)].id);
    m_currentLanguage = index;
    return ApplyLanguage();
}

// A missing or empty text returns the key, so an untranslated caption shows up as its key in the
// window and callers need not test for an empty result.
QString CAppearanceManager::GetString(const QString& key) const {
    QString value;
    GetIniString(QStringLiteral("Strings"), key, m_languageTexts, nullptr, &value, CP_UTF8);
    return value.isEmpty() ? key : value;
}

// Formats the text found for the key, or the key itself if there is none. out must not be null; it
// is returned so that a call can be used inside an expression.
QString* CAppearanceManager::FormatString(QString* out, const QString& key,
                                          std::span<const CFormatArg> args) const {
    *out = FormatSlotText(GetString(key), args);
    return out;
}

// Common reader of the comma-separated skin values. The text is cut to maxChars before it is
// split, then surplus fields are dropped: "1,2,3,4,5" with fieldCount 4 gives 1, 2, 3, 4. Empty
// fields are kept, so "12,," counts as three. An absent value gives an empty list.
QStringList CAppearanceManager::LayoutFields(const QString& section, const QString& key, int maxChars,
                                             int fieldCount) const {
    QString value;
    GetIniString(section, key, m_skinLayout, nullptr, &value, CP_UTF8);
    if (value.isEmpty())
        return {};
    QStringList fields = value.left(maxChars).split(QLatin1Char(','));
    if (fields.size() > fieldCount)
        fields.erase(fields.begin() + fieldCount, fields.end());
    return fields;
}

// Expects three fields: red, green and blue. With fewer the default is returned; a fourth is
// dropped. Only the low byte of each number counts, so 300 becomes 44.
COLORREF CAppearanceManager::GetColor(const QString& key, COLORREF defaultColor) const {
    const QStringList f = LayoutFields(QStringLiteral("Colors"), key, 19, 3);
    if (f.size() != 3)
        return defaultColor;
    return RGB(static_cast<BYTE>(IniTextToInt(f[0]) & 0xFF), static_cast<BYTE>(IniTextToInt(f[1]) & 0xFF),
               static_cast<BYTE>(IniTextToInt(f[2]) & 0xFF));
}

int CAppearanceManager::GetLayoutInt(const QString& key) const {
    return GetIniInt(QStringLiteral("Layout"), key, m_skinLayout, nullptr, CP_UTF8);
}

// The skin stores position and size, while RECT holds edges: "10,20,100,30" becomes left 10, top
// 20, right 110, bottom 50. With fewer than four fields the caller's rectangle is untouched, so it
// should be initialised before the call.
void CAppearanceManager::GetLayoutRect(const QString& key, RECT* rect) const {
    const QStringList f = LayoutFields(QStringLiteral("Layout"), key, 99, 4);
    if (f.size() != 4 || rect == nullptr)
        return;
    const int x = IniTextToInt(f[0]), y = IniTextToInt(f[1]);
    *rect = RECT{x, y, x + IniTextToInt(f[2]), y + IniTextToInt(f[3])};
}

// Unlike GetLayoutRect, this writes a result for a missing or incomplete entry as well: 0 by 0.
void CAppearanceManager::GetLayoutSize(const QString& key, SIZE* size) const {
    if (size == nullptr)
        return;
    const QStringList f = LayoutFields(QStringLiteral("Layout"), key, 99, 2);
    *size = f.size() == 2 ? SIZE{IniTextToInt(f[0]), IniTextToInt(f[1])} : SIZE{0, 0};
}

void CAppearanceManager::GetParamAdjustIconSize(SIZE* size) const {
    GetLayoutSize(QStringLiteral("ID_Layout_gen_para_ad_icon_size"), size);
}

// One value serves all four sides; two are horizontal and vertical, so "8,4" gives left and right
// 8, top and bottom 4; four are the sides as they stand, with no size to add as in GetLayoutRect.
void CAppearanceManager::GetLayoutMargins(const QString& key, RECT* margins) const {
    if (margins == nullptr)
        return;
    const QStringList f = LayoutFields(QStringLiteral("Layout"), key, 99, 4);
    switch (f.size()) {
    case 0:
        *margins = RECT{0, 0, 0, 0};
        break;
    case 1: {
        const int a = IniTextToInt(f[0]);
        *margins = RECT{a, a, a, a};
        break;
    }
    case 2: {
        const int h = IniTextToInt(f[0]), v = IniTextToInt(f[1]);
        *margins = RECT{h, v, h, v};
        break;
    }
    case 4:
        *margins = RECT{IniTextToInt(f[0]), IniTextToInt(f[1]), IniTextToInt(f[2]), IniTextToInt(f[3])};
        break;
    default: // three fields leave the margins as they are
        break;
    }
}

// Starts from the default font and changes what the entry names: "Arial,-12,1" gives Arial at 12
// pixels in bold, "14,0" keeps the family and sets 14 pixels and normal weight. An entry of one
// field matches neither form and leaves the default font. A missing key still returns TRUE.
BOOL CAppearanceManager::GetFont(QFont* font, const QString& key) const {
    if (font == nullptr)
        return FALSE;
    QFont result = m_defaultFont;
    const QStringList f = LayoutFields(QStringLiteral("Fonts"), key, 99, 3);
    QString height, bold;
    if (f.size() == 3) {
        if (!f[0].isEmpty())
            result.setFamily(f[0].left(31));
        height = f[1];
        bold = f[2];
    } else if (f.size() == 2) {
        height = f[0];
        bold = f[1];
    }
    if (!height.isEmpty()) {
        // A negative height is the character height, a positive one the cell height; both become
        // pixel sizes here, and 0 keeps the default size.
        const int h = IniTextToInt(height);
        if (h != 0)
            result.setPixelSize(std::abs(h));
    }
    if (!bold.isEmpty())
        result.setWeight(IniTextToInt(bold) != 0 ? QFont::Bold : QFont::Normal);
    *font = result;
    return TRUE;
}

int CAppearanceManager::GetSkinBitmapId(const QString& name) const {
    return GetIniInt(QStringLiteral("bitmap_res_id"), name, m_skinResourceIds, nullptr, CP_UTF8);
}

QString CAppearanceManager::LookupName(const CaptionTable& table, UINT id) const {
    const auto it = table.find(static_cast<int>(id));
    if (it != table.end())
        return it->second;
    return QStringLiteral("??? (%1)").arg(id);
}

// One client per owner: a second registration under the same widget replaces the first. The map
// holds bare pointers and owns neither side, so a client must be unregistered before it goes.
void CAppearanceManager::RegisterClient(QWidget* owner, CAppearanceClient* client) {
    m_clients[owner] = client;
}

// The entry is found by the owner's address alone; the widget is not touched, so this works while
// the owner is being destroyed.
void CAppearanceManager::UnregisterClient(QWidget* owner) {
    m_clients.erase(owner);
}

// Null is a normal answer: a widget without a client is passed over, and the walks still go into
// its children.
CAppearanceClient* CAppearanceManager::FindClient(QWidget* owner) const {
    const auto it = m_clients.find(owner);
    return it != m_clients.end() ? it->second : nullptr;
}

// A window's child widgets, held so that one a client deletes on the way (a page that rebuilds its
// children on a language change) is skipped instead of visited.
static std::vector<QPointer<QWidget>> ChildWidgets(QWidget* window) {
    std::vector<QPointer<QWidget>> widgets;
    for (QObject* child : window->children())
        if (child->isWidgetType())
            widgets.emplace_back(static_cast<QWidget*>(child));
    return widgets;
}

// The same for the process's top-level windows.
static std::vector<QPointer<QWidget>> TopLevelWindows() {
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.emplace_back(window);
    return windows;
}

// The list of children is taken once, so a child created by a handler during the loop is not
// visited here. Mode 0 reports a new skin, any other value a new language. The window's own client
// is looked up only after the children are done.
void CAppearanceManager::NotifyWindow(QWidget* window, int mode) {
    // Children in stacking order from the bottom, each subtree before its root, then the window.
    for (const QPointer<QWidget>& child : ChildWidgets(window))
        if (child)
            NotifyWindow(child, mode);
    if (CAppearanceClient* client = FindClient(window)) {
        if (mode == 0) {
            client->OnAppearanceChanged();
        } else {
            client->OnLanguageChanged();
            // Only clients that asked for it through SetRelayoutOnLanguage are laid out again
            // after a change of texts.
            if (client->GetRelayoutOnLanguage())
                client->RecalcLayout();
        }
    }
}

// With a first window only its subtree is told. A dialog that has a parent widget is both among
// its parent's children and among the top-level windows, so it can be told twice in one round, and
// handlers have to bear repetition.
void CAppearanceManager::NotifyClients(QWidget* first, int mode) {
    if (first != nullptr) {
        NotifyWindow(first, mode);
        return;
    }
    // Every top-level window of the process, the lower ones first.
    for (const QPointer<QWidget>& window : TopLevelWindows())
        if (window)
            NotifyWindow(window, mode);
}

// The reverse order of NotifyWindow: the window lays itself out first, so a child works with the
// size its parent has given it. The children are listed after that, so any the layout created are
// included.
void CAppearanceManager::RecalcWindow(QWidget* window) {
    if (CAppearanceClient* client = FindClient(window))
        client->RecalcLayout();
    for (const QPointer<QWidget>& child : ChildWidgets(window))
        if (child)
            RecalcWindow(child);
}

void CAppearanceManager::RecalcLayoutAll(QWidget* first) {
    if (first != nullptr) {
        RecalcWindow(first);
        return;
    }
    for (const QPointer<QWidget>& window : TopLevelWindows())
        if (window)
            RecalcWindow(window);
}

// The text is fetched once, so after a language change the item keeps the old one until this is
// called again.
void SetDlgItemTextFromKey(QWidget* dialog, int id, const QString& key) {
    SetDlgItemText(dialog, id, CAppearanceManager::GetInstance().GetString(key));
}

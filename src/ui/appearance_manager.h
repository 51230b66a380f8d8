#pragma once
// The one source of everything on screen that depends on the language or the skin: texts by
// "ID_string_..." key, colours ("ID_color_..."), layout values ("ID_Layout_..."), fonts
// ("ID_font_..."), skin bitmaps by name, the application icons and the caption tables of integer
// codes. Loads Language.so and Skin.so from the program folder, keeps the registry of appearance
// clients and re-texts or re-skins them. UI thread only.

#include "platform/win/rect.h"
#include "platform/win/types.h"
#include "ui/ini_reader.h"
#include "ui/text_format.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtGui/QImage>

#include <map>
#include <vector>

class QWidget;
class CAppearanceClient;

// Code page of the current language (Windows numbering; 3 = the thread's default, UTF-8 here). Set
// by CAppearanceManager::ApplyLanguage; device texts are converted with it.
extern UINT g_codePage;

struct LanguageRecord {
    int index = 0;
    QString id;
    QString name;
    UINT codePage = 0;
    const void* iniData = nullptr; // memory of the language library, not owned
    DWORD iniSize = 0;
};

using CaptionTable = std::map<int, QString>;

class CAppearanceManager {
public:
    static CAppearanceManager& GetInstance();

    CAppearanceManager(const CAppearanceManager&) = delete;
    CAppearanceManager& operator=(const CAppearanceManager&) = delete;

    // Loading; each library is loaded once per process.
    void LoadLanguages(const QString& dllName);
    BOOL ApplyLanguage();
    BOOL LoadSkin(const QString& dllName);
    // Why the library of the last LoadLanguages or LoadSkin cannot be used: its path and the
    // reason, as "PATH: REASON". Empty when it loaded.
    const QString& GetLoadFailure() const { return m_loadFailure; }

    // Languages: the name is a null text past the end (combo boxes list names until then).
    QString GetLanguageName(int index) const;
    int GetCurrentLanguage() const { return m_currentLanguage; }
    // The locale of the current language, for dates and numbers that Qt formats (C without one).
    QLocale GetLanguageLocale() const;
    // Qt's palette in the skin's colours: dialog, panel, edit, border, accent and (dim) text.
    QPalette GetSkinPalette() const;
    int GetLanguageCount() const { return static_cast<int>(m_languages.size()); }
    BOOL SetLanguage(int index);

    // Lookups. A missing or empty text gives the key itself.
    QString GetString(const QString& key) const;
    // Formats the key's text with the safe formatter (slot list "#a,b#" honoured). Returns out.
    QString* FormatString(QString* out, const QString& key, std::span<const CFormatArg> args) const;
    template <typename... Args>
    QString* FormatString(QString* out, const QString& key, const Args&... args) const {
        const CFormatArg list[] = {CFormatArg(args)..., CFormatArg(0)};
        return FormatString(out, key, std::span<const CFormatArg>(list, sizeof...(Args)));
    }
    COLORREF GetColor(const QString& key, COLORREF defaultColor) const;
    int GetLayoutInt(const QString& key) const;
    void GetLayoutRect(const QString& key, RECT* rect) const;
    void GetLayoutSize(const QString& key, SIZE* size) const;
    // The icons of the live view's picture settings pane.
    void GetParamAdjustIconSize(SIZE* size) const;
    void GetLayoutMargins(const QString& key, RECT* margins) const;
    BOOL GetFont(QFont* font, const QString& key) const;
    int GetSkinBitmapId(const QString& name) const;
    void* GetSkinModule() const { return m_skinModule; }
    const std::vector<QImage>& GetAppIcons() const { return m_appIcons; }
    BOOL IsSkinLoading() const { return m_skinLoading; }

    // The caption of id in one of the tables below, or "??? (id)".
    QString LookupName(const CaptionTable& table, UINT id) const;

    // Clients.
    void RegisterClient(QWidget* owner, CAppearanceClient* client);
    void UnregisterClient(QWidget* owner);
    CAppearanceClient* FindClient(QWidget* owner) const;
    // mode 0: skin changed; mode 1: language changed. Children and lower windows come first.
    void NotifyClients(QWidget* first, int mode);
    // Parents are laid out before their children.
    void RecalcLayoutAll(QWidget* first);

    // The default font, base of every skin font.
    QFont GetDefaultFont() const { return m_defaultFont; }

    // Caption tables, filled by ApplyLanguage.
    CaptionTable RecordTypeNames;
    CaptionTable RecordEventNames;
    CaptionTable PlayStateNames;
    CaptionTable ParamDirSelectorNames;
    CaptionTable ParamNames;
    CaptionTable FunctionButtonNames;
    CaptionTable ConnectFailureNames;

private:
    CAppearanceManager();
    ~CAppearanceManager() = default;

    void AddLanguage(const char* id, const void* iniData, uint32_t iniSize);
    int FindLanguageForUILanguage(WORD langId) const;
    void FillCaptionTables();
    void NotifyWindow(QWidget* window, int mode);
    void RecalcWindow(QWidget* window);
    // The value text of a skin layout key, cut to maxChars, split into at most fieldCount fields.
    QStringList LayoutFields(const QString& section, const QString& key, int maxChars, int fieldCount) const;

    static int EnumLanguageCallback(const char* id, const void* iniData, uint32_t iniSize, void* context);

    std::map<QWidget*, CAppearanceClient*> m_clients;
    QFont m_defaultFont;
    BOOL m_skinLoading = FALSE;
    std::vector<LanguageRecord> m_languages;
    int m_currentLanguage = -1;
    int m_defaultLanguage = -1;
    std::vector<QImage> m_appIcons; // images: the manager outlives the application object
    void* m_skinModule = nullptr;
    void* m_languageModule = nullptr;
    QString m_loadFailure;
    CIniDictionary m_skinResourceIds;
    CIniDictionary m_skinLayout;
    CIniDictionary m_languageTexts;
    CIniDictionary m_uiLanguageMap;
    bool m_skinLoaded = false;
    bool m_languagesLoaded = false;
};

// The current language's text of a key; the key itself when the language has none.
inline QString AppText(const char* key) {
    return CAppearanceManager::GetInstance().GetString(QString::fromLatin1(key));
}

// Sets control id's text of a dialog to the text of key.
void SetDlgItemTextFromKey(QWidget* dialog, int id, const QString& key);

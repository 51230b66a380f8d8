#pragma once
// Reader of the INI texts that the language and skin libraries deliver in memory: UTF-16LE with a
// byte-order mark, or multibyte text in a code page. Either loads a whole text into a dictionary
// keyed by UPPER(SECTION + "_@@_" + KEY), or searches a stream once for one key.

#include "platform/win/types.h"

#include <QtCore/QHash>
#include <QtCore/QString>

class QIODevice;

using CIniDictionary = QHash<QString, QString>;

// Visitor of the parser.
class CIniDisposer {
public:
    virtual ~CIniDisposer() = default;
    // 0 skips the rest of the line.
    virtual int OnSection(const QString& section) = 0;
    // 0 ends the parse.
    virtual int OnKeyValue(const QString& key, const QString& value) = 0;
};

// Fills a dictionary; the first value of a key wins.
class MAKE_DICT : public CIniDisposer {
public:
    explicit MAKE_DICT(CIniDictionary& dictionary) : m_dictionary(dictionary) {}
    int OnSection(const QString& section) override;
    int OnKeyValue(const QString& key, const QString& value) override;

private:
    CIniDictionary& m_dictionary;
    QString m_section;
};

// Finds the first value of one key inside one section.
class FIND_VALUE : public CIniDisposer {
public:
    FIND_VALUE(const QString& section, const QString& key, QString* result);
    int OnSection(const QString& section) override;
    int OnKeyValue(const QString& key, const QString& value) override;

private:
    QString m_section;
    QString m_key;
    QString* m_result;
    bool m_inside = false;
};

// Parses INI bytes. Multibyte text is decoded with codePage (Windows numbering).
void ParseIni(const void* data, UINT size, UINT codePage, CIniDisposer& disposer);
void ParseIni(QIODevice& stream, UINT codePage, CIniDisposer& disposer);

// Empties the dictionary and loads the text into it.
void LoadIniDictionary(const void* data, UINT size, CIniDictionary& dictionary, UINT codePage);

// The dictionary's key of section and key: section trimmed, key with leading blanks skipped.
QString IniDictionaryKey(const QString& section, const QString& key);

// With a stream: rewinds it and searches it; without: looks the key up in the dictionary. Not
// found gives the empty text. Returns out.
QString* GetIniString(const QString& section, const QString& key, const CIniDictionary& dictionary,
                      QIODevice* stream, QString* out, UINT codePage);
QString* GetIniStringOrDefault(const QString& section, const QString& key, const CIniDictionary& dictionary,
                               const QString& defaultValue, QString* out);
int GetIniInt(const QString& section, const QString& key, const CIniDictionary& dictionary, QIODevice* stream,
              UINT codePage);
QString* GetLanguageInfoString(const QString& key, QIODevice& stream, const QString& defaultValue,
                               QString* out, UINT codePage);

// Decimal text to int as the C run time reads it: leading blanks, optional sign, digits; anything
// else ends the number (no digits give 0); values beyond int saturate.
int IniTextToInt(QStringView text);

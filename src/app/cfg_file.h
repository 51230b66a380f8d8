#pragma once
// Typed reads of one INI file with defaults; numbers convert as the C runtime converts them, so a
// text that is not a number reads 0 and an empty text gives the default.

#include <QString>

class CCfgFile {
public:
    explicit CCfgFile(const QString& path) : m_path(path) {}

    int ReadInt(const QString& section, const QString& key, int defaultValue) const;
    // Section System.
    float ReadFloat(const QString& key, float defaultValue) const;
    QString ReadString(const QString& defaultValue, const QString& section, const QString& key) const;
    // Writes one key; false when the file cannot be written.
    bool WriteString(const QString& section, const QString& key, const QString& value) const;
    bool WriteInt(const QString& section, const QString& key, int value) const;

    const QString& GetPath() const { return m_path; }

    // The leading integer of a text (blanks, sign, digits; saturating), 0 when there is none.
    static int TextToInt(const QString& text);
    // The leading floating-point number of a text, 0 when there is none.
    static double TextToDouble(const QString& text);

private:
    QString m_path;
};

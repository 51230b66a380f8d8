/*
 * Reads and writes single keys of one INI file through the profile calls and converts between text
 * and numbers. The object keeps just the path and passes it along with each call, so it holds no
 * parsed copy of the file. The numeric reads ask with an empty default, which lets an absent key
 * and an empty value take the same way to the caller's default.
 */
#include "app/cfg_file.h"

#include "platform/win/profile.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kNumberChars = 100;
constexpr DWORD kStringChars = 511;

} // namespace

int CCfgFile::TextToInt(const QString& text) {
    std::string s = text.toStdString();
    long long value = std::strtoll(s.c_str(), nullptr, 10);
    // Saturates instead of wrapping: "3000000000" gives 2147483647. strtoll has already clamped to
    // the long long range, so even longer digit strings end at the same limits.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double CCfgFile::TextToDouble(const QString& text) {
    // A decimal point whatever the user's locale: the file reads the same everywhere.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    std::string s = text.toStdString();
    return strtod_l(s.c_str(), nullptr, cLocale);
}

int CCfgFile::ReadInt(const QString& section, const QString& key, int defaultValue) const {
    QString text;
    GetPrivateProfileString(section, key, QString(), text, kNumberChars, m_path);
    return text.isEmpty() ? defaultValue : TextToInt(text);
}

float CCfgFile::ReadFloat(const QString& key, float defaultValue) const {
    QString text;
    GetPrivateProfileString(QStringLiteral("System"), key, QString(), text, kNumberChars, m_path);
    return text.isEmpty() ? defaultValue : static_cast<float>(TextToDouble(text));
}

QString CCfgFile::ReadString(const QString& defaultValue, const QString& section, const QString& key) const {
    QString text;
    GetPrivateProfileString(section, key, defaultValue, text, kStringChars, m_path);
    return text;
}

bool CCfgFile::WriteString(const QString& section, const QString& key, const QString& value) const {
    return WritePrivateProfileString(section, key, value, m_path) != FALSE;
}

bool CCfgFile::WriteInt(const QString& section, const QString& key, int value) const {
    return WriteString(section, key, QString::number(value));
}

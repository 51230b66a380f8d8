/*
 * Parses INI text line by line and hands sections and keys to a visitor, whose return values steer
 * the parse. ParseIni decodes the bytes, SplitLines cuts them into lines and ParseLine calls the
 * visitor. MAKE_DICT collects values for many later lookups, while FIND_VALUE stops at one match.
 * GetIniString picks the stream search or the dictionary, and the other getters add defaults or
 * number conversion on top of it.
 */
#include "ui/ini_reader.h"

#include "platform/win/codepage.h"

#include <QtCore/QBuffer>
#include <QtCore/QIODevice>

#include <climits>

namespace {

// Shared by MAKE_DICT and IniDictionaryKey: both must build the same text, or lookups miss what
// was loaded.
constexpr const char* kSeparator = "_@@_";

// Splits the decoded text into lines: LF ends a line; a CR takes the character after it, which ends
// the line (so CR LF ends it like LF, and CR before a letter ends it with that letter).
template <typename Unit, typename Emit> void SplitLines(const Unit* text, size_t count, Emit emit) {
    std::basic_string<Unit> line;
    for (size_t i = 0; i < count; ++i) {
        const Unit c = text[i];
        if (c == Unit('\n')) {
            emit(line);
            line.clear();
        } else if (c == Unit('\r')) {
            if (i + 1 < count && text[i + 1] != Unit('\n'))
                line.push_back(text[i + 1]);
            // Skips the character taken by the CR, so "a", CR, LF, "b" gives the lines "a" and "b"
            // with no empty line between them.
            ++i;
            emit(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // A last line without a line end still counts.
    if (!line.empty())
        emit(line);
}

// One line: returns false when the parse must end.
bool ParseLine(const QString& line, CIniDisposer& disposer) {
    if (line.isEmpty())
        return true;
    const qsizetype open = line.indexOf(QLatin1Char('['));
    // The last bracket closes the name, so "[a]b]" names the section "a]b".
    const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A bracket pair names a section only in front of the "=": a value such as "Channel [%d]" keeps
    // its line a key line instead of moving every later key into a section "%d".
    const bool section = open >= 0 && close > open && (equals < 0 || close < equals);
    if (section) {
        // A 0 from the visitor drops only this line and the parse goes on; otherwise the text
        // after the section can still be read as a key line.
        if (disposer.OnSection(line.mid(open + 1, close - open - 1).trimmed()) == 0)
            return true;
    }
    if (equals >= 0)
        return disposer.OnKeyValue(line.left(equals).trimmed(), line.mid(equals + 1)) != 0;
    return true;
}

} // namespace

int MAKE_DICT::OnSection(const QString& section) {
    m_section = section;
    return 1;
}

int MAKE_DICT::OnKeyValue(const QString& key, const QString& value) {
    // Upper case makes lookups ignore case. Keys ahead of the first section get an empty section
    // name in front of the separator.
    const QString full = (m_section + QLatin1String(kSeparator) + key).toUpper();
    if (!m_dictionary.contains(full))
        m_dictionary.insert(full, value);
    return 1;
}

FIND_VALUE::FIND_VALUE(const QString& section, const QString& key, QString* result)
    : m_section(section.trimmed()), m_key(key.trimmed()), m_result(result) {}

int FIND_VALUE::OnSection(const QString& section) {
    // Decided anew at each section line, so a section that occurs twice is searched in both
    // places.
    m_inside = section.compare(m_section, Qt::CaseInsensitive) == 0;
    return m_inside ? 1 : 0;
}

int FIND_VALUE::OnKeyValue(const QString& key, const QString& value) {
    if (!m_inside)
        return 1;
    if (key.compare(m_key, Qt::CaseInsensitive) != 0)
        return 1;
    if (m_result != nullptr)
        *m_result = value;
    // Ends the parse, which makes the first match win.
    return 0;
}

void ParseIni(const void* data, UINT size, UINT codePage, CIniDisposer& disposer) {
    if (data == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // SplitLines cannot be interrupted; after a stop the remaining lines are still cut but neither
    // decoded nor passed on.
    bool stop = false;
    // The byte-order mark takes precedence over codePage, which is then unused.
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // UTF-16LE; a trailing odd byte is dropped.
        const size_t units = (size - 2) / 2;
        std::u16string text(units, u'\0');
        // Low byte first: the bytes 41 00 become 0x0041. The bounds hold because 7 bytes give (7 -
        // 2) / 2 = 2 units, the last one ending at byte index 5.
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
        SplitLines(text.data(), text.size(), [&](const std::u16string& line) {
            if (!stop)
                stop = !ParseLine(QString::fromStdU16String(line), disposer);
        });
        return;
    }
    // Lines are cut before decoding. This works for UTF-8 and the Windows double-byte code pages,
    // where no trail byte equals CR or LF.
    SplitLines(reinterpret_cast<const char*>(bytes), size, [&](const std::string& line) {
        if (!stop)
            stop = !ParseLine(CodePageToUnicode(codePage, line), disposer);
    });
}

void ParseIni(QIODevice& stream, UINT codePage, CIniDisposer& disposer) {
    stream.seek(0);
    const QByteArray bytes = stream.readAll();
    ParseIni(bytes.constData(), static_cast<UINT>(bytes.size()), codePage, disposer);
}

void LoadIniDictionary(const void* data, UINT size, CIniDictionary& dictionary, UINT codePage) {
    dictionary.clear();
    MAKE_DICT visitor(dictionary);
    ParseIni(data, size, codePage, visitor);
}

// Trailing blanks of key stay in the result, while loaded keys were trimmed at both ends, so
// callers must pass key without them.
QString IniDictionaryKey(const QString& section, const QString& key) {
    qsizetype start = 0;
    while (start < key.size() && key[start].isSpace())
        ++start;
    return (section.trimmed() + QLatin1String(kSeparator) + key.mid(start)).toUpper();
}

QString* GetIniString(const QString& section, const QString& key, const CIniDictionary& dictionary,
                      QIODevice* stream, QString* out, UINT codePage) {
    // FIND_VALUE writes only on a match, so clearing first is what makes a missing key give the
    // empty text.
    out->clear();
    if (stream != nullptr) {
        FIND_VALUE visitor(section, key, out);
        ParseIni(*stream, codePage, visitor);
        return out;
    }
    *out = dictionary.value(IniDictionaryKey(section, key));
    return out;
}

QString* GetIniStringOrDefault(const QString& section, const QString& key, const CIniDictionary& dictionary,
                               const QString& defaultValue, QString* out) {
    GetIniString(section, key, dictionary, nullptr, out, CP_UTF8);
    // A key that is present with an empty value gets the default too.
    if (out->isEmpty() && !defaultValue.isNull())
        *out = defaultValue;
    return out;
}

int GetIniInt(const QString& section, const QString& key, const CIniDictionary& dictionary, QIODevice* stream,
              UINT codePage) {
    QString value;
    GetIniString(section, key, dictionary, stream, &value, codePage);
    // A result of 0 can mean a missing key, an empty value, text without digits or a real 0.
    return value.isEmpty() ? 0 : IniTextToInt(value);
}

QString* GetLanguageInfoString(const QString& key, QIODevice& stream, const QString& defaultValue,
                               QString* out, UINT codePage) {
    GetIniString(QStringLiteral("Language_Info"), key, CIniDictionary(), &stream, out, codePage);
    if (out->isEmpty())
        *out = defaultValue;
    return out;
}

// For example, " -12px" gives -12: the blank is skipped, the sign noted, and "p" ends the digits.
int IniTextToInt(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Holding the value at 2147483648 keeps the next multiplication within long long however
        // many digits follow. It is one above INT_MAX so that its negative is exactly INT_MIN; a
        // positive value is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

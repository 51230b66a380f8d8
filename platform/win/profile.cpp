#include "platform/win/profile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <optional>

namespace {

struct ProfileFile {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool endsWithEol = true;
};

ProfileFile ReadProfile(const QString& fileName) {
    ProfileFile file;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        return file;
    }
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    if (text.contains(QStringLiteral("\r\n"))) {
        file.eol = QStringLiteral("\r\n");
    }
    file.endsWithEol = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    file.lines = text.split(QLatin1Char('\n'));
    if (file.endsWithEol) {
        file.lines.removeLast();
    }
    for (QString& line : file.lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return file;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QString> SectionName(const QString& line) {
    QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('['))) {
        return std::nullopt;
    }
    int close = trimmed.indexOf(QLatin1Char(']'));
    QString name = close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1);
    return name.trimmed();
}

bool SameName(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Lines [first, end) of the first section with that name: first is the header line.
struct SectionRange {
    int first = -1;
    int end = -1;
};

SectionRange FindSection(const QStringList& lines, const QString& section) {
    SectionRange range;
    for (int i = 0; i < lines.size(); ++i) {
        std::optional<QString> name = SectionName(lines[i]);
        if (!name) {
            continue;
        }
        if (range.first >= 0) {
            range.end = i;
            return range;
        }
        if (SameName(*name, section)) {
            range.first = i;
        }
    }
    if (range.first >= 0) {
        range.end = lines.size();
    }
    return range;
}

int FindKey(const QStringList& lines, const SectionRange& range, const QString& key) {
    for (int i = range.first + 1; i < range.end; ++i) {
        int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && SameName(lines[i].left(eq), key)) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> ReadValue(const QString& section, const QString& key, const QString& fileName) {
    ProfileFile file = ReadProfile(fileName);
    SectionRange range = FindSection(file.lines, section);
    if (range.first < 0) {
        return std::nullopt;
    }
    int line = FindKey(file.lines, range, key);
    if (line < 0) {
        return std::nullopt;
    }
    const QString& text = file.lines[line];
    QString value = text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

bool WriteProfile(const ProfileFile& file, const QString& fileName) {
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    QString text;
    for (const QString& line : file.lines) {
        text += line;
        text += file.eol;
    }
    out.write(text.toUtf8());
    return out.commit();
}

} // namespace

DWORD GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                              QString& returned, DWORD size, const QString& fileName) {
    if (size == 0) {
        returned.clear();
        return 0;
    }
    std::optional<QString> value = ReadValue(section, key, fileName);
    returned = (value ? *value : defaultValue).left(static_cast<qsizetype>(size) - 1);
    return static_cast<DWORD>(returned.size());
}

UINT GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                          const QString& fileName) {
    std::optional<QString> value = ReadValue(section, key, fileName);
    if (!value) {
        return static_cast<UINT>(defaultValue);
    }
    QString text = *value;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::int64_t number = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        number = number * 10 + (text[i].unicode() - '0');
        if (number > 0xFFFFFFFFll) {
            number = 0xFFFFFFFFll;
        }
    }
    return static_cast<UINT>(negative ? -number : number);
}

BOOL WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName) {
    if (section.trimmed().isEmpty()) {
        return FALSE;
    }
    ProfileFile file = ReadProfile(fileName);
    SectionRange range = FindSection(file.lines, section);
    if (key.isNull()) {
        if (range.first >= 0) {
            file.lines.erase(file.lines.begin() + range.first, file.lines.begin() + range.end);
        }
        return WriteProfile(file, fileName) ? TRUE : FALSE;
    }
    int line = range.first >= 0 ? FindKey(file.lines, range, key) : -1;
    if (value.isNull()) {
        if (line >= 0) {
            file.lines.removeAt(line);
        }
        return WriteProfile(file, fileName) ? TRUE : FALSE;
    }
    if (line >= 0) {
        // Keep the key as the file spells it.
        const QString& old = file.lines[line];
        file.lines[line] = old.left(old.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
    } else if (range.first >= 0) {
        int insertAt = range.end;
        while (insertAt > range.first + 1 && file.lines[insertAt - 1].trimmed().isEmpty()) {
            --insertAt;
        }
        file.lines.insert(insertAt, key + QLatin1Char('=') + value);
    } else {
        file.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        file.lines.append(key + QLatin1Char('=') + value);
    }
    return WriteProfile(file, fileName) ? TRUE : FALSE;
}

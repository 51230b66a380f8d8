#include "platform/win/profile.h"

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace {

// One line of the file: its text is [begin, end), without the line ending; the next line starts at
// next.
struct Line {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// The file as it stands, byte for byte, and where its lines are. Only LF ends a line; a CR before
// it belongs to the ending, any other byte (NUL, a lone CR, bytes of another code page) to the text.
struct ProfileFile {
    QByteArray bytes;
    std::vector<Line> lines;
    bool exists = false;

    QByteArrayView Text(const Line& line) const {
        return QByteArrayView(bytes).sliced(line.begin, line.end - line.begin);
    }
    QByteArrayView Ending(const Line& line) const {
        return QByteArrayView(bytes).sliced(line.end, line.next - line.end);
    }
    // Where line i starts; the end of the file for i == lines.size().
    qsizetype Start(size_t i) const { return i < lines.size() ? lines[i].begin : bytes.size(); }
    // The line ending new lines get: the file's first one, LF in a file without any.
    QByteArray NewLine() const {
        for (const Line& line : lines) {
            if (line.next > line.end) {
                return Ending(line).toByteArray();
            }
        }
        return QByteArrayLiteral("\n");
    }
};

ProfileFile ReadProfile(const QString& fileName) {
    ProfileFile file;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        return file;
    }
    file.exists = true;
    file.bytes = f.readAll();
    // A byte-order mark stays where it is, outside the first line's text.
    qsizetype pos = file.bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < file.bytes.size()) {
        Line line;
        line.begin = pos;
        const qsizetype lf = file.bytes.indexOf('\n', pos);
        line.end = lf < 0 ? file.bytes.size() : lf;
        line.next = lf < 0 ? file.bytes.size() : lf + 1;
        if (lf >= 0 && line.end > line.begin && file.bytes[line.end - 1] == '\r') {
            --line.end;
        }
        file.lines.push_back(line);
        pos = line.next;
    }
    return file;
}

// Names in the file are compared as UTF-8 text; bytes of any other encoding never match a name the
// program asks for, and are never rewritten.
bool SameName(QByteArrayView inFile, const QString& wanted) {
    const QByteArrayView name = inFile.trimmed();
    const QString trimmedWanted = wanted.trimmed();
    // UTF-8 takes one to three bytes per UTF-16 unit: a long line is not decoded to learn that.
    if (name.size() < trimmedWanted.size() || name.size() > 3 * trimmedWanted.size()) {
        return false;
    }
    return QString::fromUtf8(name).compare(trimmedWanted, Qt::CaseInsensitive) == 0;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QByteArrayView> SectionName(QByteArrayView text) {
    const QByteArrayView trimmed = text.trimmed();
    if (!trimmed.startsWith('[')) {
        return std::nullopt;
    }
    const qsizetype close = trimmed.indexOf(']');
    return close < 0 ? trimmed.sliced(1) : trimmed.sliced(1, close - 1);
}

// Lines [first, end) of the first section with that name: first is the header line.
struct SectionRange {
    size_t first = 0;
    size_t end = 0;
    bool found = false;
};

SectionRange FindSection(const ProfileFile& file, const QString& section) {
    SectionRange range;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        std::optional<QByteArrayView> name = SectionName(file.Text(file.lines[i]));
        if (!name) {
            continue;
        }
        if (range.found) {
            range.end = i;
            return range;
        }
        if (SameName(*name, section)) {
            range.first = i;
            range.found = true;
        }
    }
    range.end = file.lines.size();
    return range;
}

std::optional<size_t> FindKey(const ProfileFile& file, const SectionRange& range, const QString& key) {
    if (!range.found) {
        return std::nullopt;
    }
    for (size_t i = range.first + 1; i < range.end; ++i) {
        const QByteArrayView text = file.Text(file.lines[i]);
        const qsizetype eq = text.indexOf('=');
        if (eq >= 0 && SameName(text.first(eq), key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<QString> ReadValue(const QString& section, const QString& key, const QString& fileName) {
    const ProfileFile file = ReadProfile(fileName);
    const std::optional<size_t> line = FindKey(file, FindSection(file, section), key);
    if (!line) {
        return std::nullopt;
    }
    const QByteArrayView text = file.Text(file.lines[*line]);
    QString value = QString::fromUtf8(text.sliced(text.indexOf('=') + 1).trimmed());
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

bool HasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The file with one range of bytes replaced; nothing else in it changes.
QByteArray Splice(const QByteArray& bytes, qsizetype from, qsizetype to, const QByteArray& with) {
    QByteArray result;
    result.reserve(bytes.size() - (to - from) + with.size());
    result.append(QByteArrayView(bytes).first(from));
    result.append(with);
    result.append(QByteArrayView(bytes).sliced(to));
    return result;
}

QByteArray ChangedProfile(const ProfileFile& file, const QString& section, const QString& key,
                          const QString& value) {
    const SectionRange range = FindSection(file, section);
    if (key.isNull()) {
        if (!range.found) {
            return file.bytes;
        }
        return Splice(file.bytes, file.Start(range.first), file.Start(range.end), {});
    }
    const std::optional<size_t> found = FindKey(file, range, key);
    if (value.isNull()) {
        if (!found) {
            return file.bytes;
        }
        const Line& line = file.lines[*found];
        return Splice(file.bytes, line.begin, line.next, {});
    }
    if (found) {
        // The key stays as the file spells it; the line keeps its ending.
        const Line& line = file.lines[*found];
        const QByteArrayView text = file.Text(line);
        const QByteArray changed =
            text.first(text.indexOf('=')).trimmed().toByteArray() + '=' + value.toUtf8();
        return Splice(file.bytes, line.begin, line.end, changed);
    }
    const QByteArray entry = key.toUtf8() + '=' + value.toUtf8();
    if (range.found) {
        // After the section's last line that is not blank.
        size_t after = range.end - 1;
        while (after > range.first && file.Text(file.lines[after]).trimmed().isEmpty()) {
            --after;
        }
        const Line& previous = file.lines[after];
        if (previous.next == previous.end) {
            // The last line of a file without a final line ending: the file still ends without one.
            return Splice(file.bytes, previous.next, previous.next, file.NewLine() + entry);
        }
        return Splice(file.bytes, previous.next, previous.next, entry + file.Ending(previous).toByteArray());
    }
    const QByteArray newLine = file.NewLine();
    QByteArray added;
    if (!file.lines.empty() && file.lines.back().next == file.lines.back().end) {
        added += newLine;
    }
    added += '[' + section.toUtf8() + ']' + newLine + entry + newLine;
    return Splice(file.bytes, file.bytes.size(), file.bytes.size(), added);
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
    // A line break would write other lines than the one asked for.
    if (section.trimmed().isEmpty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        return FALSE;
    }
    const ProfileFile file = ReadProfile(fileName);
    const QByteArray changed = ChangedProfile(file, section, key, value);
    if (file.exists && changed == file.bytes) {
        return TRUE;
    }
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(changed) != changed.size()) {
        return FALSE;
    }
    return out.commit() ? TRUE : FALSE;
}

/*
 * Expands printf-style conversions against a typed argument list. FormatText and FormatSlotText
 * differ in which argument they supply for the n-th request; both give FormatWith a getter, and it
 * parses each conversion and hands it to Convert. Convert chooses by the kind of value the
 * argument really holds, and CFormat gives snprintf a format rebuilt from the parsed parts, so the
 * text itself never reaches the C library as a format.
 */
#include "ui/text_format.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kSlotCount = 50;
const QString kMissing = QStringLiteral("???");

struct FieldFormat {
    QString flags;
    int width = -1;
    // -1 stands for no precision: CFormat then leaves it out, and Convert does not cut a text.
    int precision = -1;
    QChar conversion;
};

// Pads a finished text to the field width.
QString Pad(QString text, const FieldFormat& field) {
    // The width counts UTF-16 units. A longer text is never cut, and the fill is spaces even with
    // the 0 flag.
    if (field.width > text.size()) {
        const QString fill(field.width - text.size(), QLatin1Char(' '));
        text = field.flags.contains(QLatin1Char('-')) ? text + fill : fill + text;
    }
    return text;
}

// Runs the C formatter on one conversion whose argument type is known to match.
template <typename T>
QString CFormat(const FieldFormat& field, const char* length, char conversion, T value) {
    // Flag "-", width 8, precision 2 and conversion f become "%-8.2f".
    std::string format = "%" + field.flags.toStdString();
    if (field.width >= 0)
        format += std::to_string(field.width);
    if (field.precision >= 0)
        format += "." + std::to_string(field.precision);
    // The length must fit T, "ll" for the 64-bit integers and empty for double, or snprintf would
    // read its argument wrongly.
    format += length;
    format += conversion;
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    if (n < 0)
        return kMissing;
    // snprintf returns the length it needed, not the length it wrote. 1e300 as "%.256f" needs 558
    // characters, of which the buffer keeps 511.
    return QString::fromUtf8(buffer, std::min<int>(n, static_cast<int>(sizeof buffer) - 1));
}

QString Convert(const FieldFormat& field, const CFormatArg* arg) {
    if (arg == nullptr)
        return kMissing;
    const auto& value = arg->Value();
    // FormatWith lets only ASCII letters through to here, so the cast loses nothing.
    const char c = static_cast<char>(field.conversion.unicode());
    switch (c) {
    case 'd':
    case 'i':
        if (const auto* v = std::get_if<long long>(&value))
            return CFormat(field, "ll", 'd', *v);
        if (const auto* v = std::get_if<unsigned long long>(&value))
            return CFormat(field, "ll", 'd', static_cast<long long>(*v));
        return kMissing;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        if (const auto* v = std::get_if<unsigned long long>(&value))
            return CFormat(field, "ll", c, *v);
        // CFormatArg has already widened the value to 64 bits, so an int of -1 shown with %x gives
        // sixteen f digits, not eight.
        if (const auto* v = std::get_if<long long>(&value))
            return CFormat(field, "ll", c, static_cast<unsigned long long>(*v));
        return kMissing;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        if (const auto* v = std::get_if<double>(&value))
            return CFormat(field, "", c, *v);
        if (const auto* v = std::get_if<long long>(&value))
            return CFormat(field, "", c, static_cast<double>(*v));
        if (const auto* v = std::get_if<unsigned long long>(&value))
            return CFormat(field, "", c, static_cast<double>(*v));
        return kMissing;
    case 'c':
    case 'C':
        // One UTF-16 unit is built from the low 16 bits, so 65 gives "A". The precision has no
        // effect here.
        if (const auto* v = std::get_if<long long>(&value))
            return Pad(QString(QChar(static_cast<char16_t>(*v))), field);
        if (const auto* v = std::get_if<unsigned long long>(&value))
            return Pad(QString(QChar(static_cast<char16_t>(*v))), field);
        return kMissing;
    case 's':
    case 'S': {
        // Any kind of argument can be shown as text. The std::get<double> at the end cannot throw,
        // because the other three kinds have been tested by then.
        QString text;
        if (const auto* v = std::get_if<QString>(&value))
            text = *v;
        else if (const auto* v = std::get_if<long long>(&value))
            text = QString::number(*v);
        else if (const auto* v = std::get_if<unsigned long long>(&value))
            text = QString::number(*v);
        else
            text = QString::number(std::get<double>(value));
        if (field.precision >= 0)
            text.truncate(field.precision);
        return Pad(text, field);
    }
    default:
        return kMissing;
    }
}

// Formats with a getter that yields the argument of the n-th conversion (null when missing).
template <typename ArgAt> QString FormatWith(const QString& format, ArgAt argAt) {
    QString out;
    // Counts the arguments requested, not the conversions: "%*d" takes two, first the width and
    // then the value.
    int next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            out += ch;
            continue;
        }
        if (i + 1 >= n) {
            out += ch;
            break;
        }
        if (format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        FieldFormat field;
        qsizetype j = i + 1;
        // A leading 0 is taken as a flag, so "%05d" has the flag 0 and the width 5.
        while (j < n && QStringLiteral("-+ #0").contains(format[j]))
            field.flags += format[j++];
        auto readNumber = [&](int* target) {
            if (j < n && format[j] == QLatin1Char('*')) {
                const CFormatArg* a = argAt(next++);
                // Only a signed integer counts for "*"; a missing argument or another kind gives
                // 0.
                const long long* v = a != nullptr ? std::get_if<long long>(&a->Value()) : nullptr;
                *target = v != nullptr ? static_cast<int>(std::clamp<long long>(*v, -256, 256)) : 0;
                ++j;
                return;
            }
            int value = 0;
            bool any = false;
            while (j < n && format[j].isDigit()) {
                // Limiting after each digit keeps the int from overflowing: 256 followed by a 9
                // makes 2569 and falls back to 256.
                value = std::min(value * 10 + format[j].digitValue(), 256);
                ++j;
                any = true;
            }
            if (any)
                *target = value;
        };
        readNumber(&field.width);
        if (field.width < 0) { // "*" with a negative width means left-aligned
            field.flags += QLatin1Char('-');
            field.width = -field.width;
        }
        if (j < n && format[j] == QLatin1Char('.')) {
            ++j;
            // A dot without digits means precision 0. It is set beforehand because readNumber
            // leaves its target alone when it finds no number.
            field.precision = 0;
            readNumber(&field.precision);
            field.precision = std::max(field.precision, 0);
        }
        // Length modifiers carry no meaning: the argument knows its own type.
        while (j < n) {
            if (QStringLiteral("hlLqjztw").contains(format[j])) {
                ++j;
            } else if (format[j] == QLatin1Char('I')) {
                // Skips the I64 and I32 prefixes of Microsoft's C library, so "%I64d" is read like
                // "%d".
                ++j;
                if (j + 1 < n && ((format[j] == QLatin1Char('6') && format[j + 1] == QLatin1Char('4')) ||
                                  (format[j] == QLatin1Char('3') && format[j + 1] == QLatin1Char('2'))))
                    j += 2;
            } else {
                break;
            }
        }
        // The text ended inside a conversion, so everything from its percent sign on is shown as
        // written.
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        field.conversion = format[j];
        if (field.conversion == QLatin1Char('n')) {
            ++next; // consumes its argument and writes nothing
        } else if (QStringLiteral("diuxXofFeEgGcCsS").contains(field.conversion)) {
            out += Convert(field, argAt(next++));
        } else {
            // An unknown letter requests no argument for itself: "%p %d" prints "%p " and then the
            // first argument.
            out += format.mid(i, j - i + 1); // not a conversion: shown as written
        }
        // The loop's ++i then steps past the conversion letter.
        i = j;
    }
    return out;
}

} // namespace

QString FormatText(const QString& format, std::span<const CFormatArg> args) {
    return FormatWith(format, [&](int index) -> const CFormatArg* {
        return index >= 0 && static_cast<size_t>(index) < args.size() ? &args[static_cast<size_t>(index)]
                                                                      : nullptr;
    });
}

QString FormatSlotText(const QString& text, std::span<const CFormatArg> args) {
    // A text starting with "##" has no slot list and is formatted whole, with both signs kept.
    if (text.size() < 2 || text[0] != QLatin1Char('#') || text[1] == QLatin1Char('#'))
        return FormatText(text, args);
    // Without a closing "#" the whole text counts as the list, and the result is empty.
    const qsizetype close = text.indexOf(QLatin1Char('#'), 1);
    const QString list = text.mid(1, close < 0 ? -1 : close - 1);
    const QString rest = close < 0 ? QString() : text.mid(close + 1);
    std::array<const CFormatArg*, kSlotCount> slots{};
    const QStringList numbers = list.split(QLatin1Char(','));
    for (qsizetype k = 0; k < numbers.size(); ++k) {
        bool ok = false;
        const int slot = numbers[k].trimmed().toInt(&ok);
        if (!ok || slot < 0 || slot >= kSlotCount)
            continue;
        if (static_cast<size_t>(k) < args.size())
            slots[static_cast<size_t>(slot)] = &args[static_cast<size_t>(k)];
    }
    return FormatWith(rest, [&](int index) -> const CFormatArg* {
        return index >= 0 && index < kSlotCount ? slots[static_cast<size_t>(index)] : nullptr;
    });
}

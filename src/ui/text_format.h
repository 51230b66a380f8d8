#pragma once
// The one formatter for texts that come from the language files (or any text used as a format).
// printf-style conversions read a typed argument list, so a format can never read past what the
// caller passed or reinterpret an argument: a missing argument, or one of the wrong kind for its
// conversion, prints "???"; %n prints nothing and writes nothing.

#include <QtCore/QString>

#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

class CFormatArg {
public:
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T>) CFormatArg(T value)
        : m_value(static_cast<long long>(value)) {}
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) CFormatArg(T value)
        : m_value(static_cast<unsigned long long>(value)) {}
    CFormatArg(bool value) : m_value(static_cast<long long>(value)) {}
    CFormatArg(double value) : m_value(value) {}
    CFormatArg(const QString& value) : m_value(value) {}
    CFormatArg(const char* utf8) : m_value(QString::fromUtf8(utf8 != nullptr ? utf8 : "(null)")) {}
    CFormatArg(const std::string& utf8) : m_value(QString::fromStdString(utf8)) {}
    CFormatArg(const char16_t* text) : m_value(QString::fromUtf16(text != nullptr ? text : u"(null)")) {}

    const std::variant<long long, unsigned long long, double, QString>& Value() const { return m_value; }

private:
    std::variant<long long, unsigned long long, double, QString> m_value;
};

// printf rules over the arguments in their order.
QString FormatText(const QString& format, std::span<const CFormatArg> args);

// Language-text rules: a text that starts with "#a,b,...#" reorders the arguments, the k-th number
// naming the slot (0 to 49) that receives the k-th argument; the rest is formatted with the slots in
// order. Without that prefix the same as FormatText.
QString FormatSlotText(const QString& text, std::span<const CFormatArg> args);

template <typename... Args> QString FormatTextV(const QString& format, const Args&... args) {
    const CFormatArg list[] = {CFormatArg(args)..., CFormatArg(0)};
    return FormatText(format, std::span<const CFormatArg>(list, sizeof...(Args)));
}

/*
 * Converts text between UTF-8 and numbered code pages through iconv. The public functions look the
 * number up in one table and pass the charset name to Convert; the QString forms go through the
 * UTF-8 ones. An unlisted number gives a null name, which Convert turns into an empty result with
 * ok false. Each conversion opens and closes its own descriptor, so conversions share no state.
 */
#include "platform/win/codepage.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <iconv.h>

namespace {

struct CodePageName {
    UINT codePage;
    const char* charset;
};

constexpr CodePageName kCodePages[] = {
    {CP_ACP, "UTF-8"},     {CP_OEMCP, "UTF-8"},   {CP_THREAD_ACP, "UTF-8"}, {CP_UTF8, "UTF-8"},
    {437, "CP437"},        {850, "CP850"},        {866, "CP866"},           {874, "CP874"},
    {932, "CP932"},        {936, "CP936"},        {949, "CP949"},           {950, "CP950"},
    {1200, "UTF-16LE"},    {1201, "UTF-16BE"},    {1250, "CP1250"},         {1251, "CP1251"},
    {1252, "CP1252"},      {1253, "CP1253"},      {1254, "CP1254"},         {1255, "CP1255"},
    {1256, "CP1256"},      {1257, "CP1257"},      {1258, "CP1258"},         {10000, "MACINTOSH"},
    {20127, "ASCII"},      {20866, "KOI8-R"},     {21866, "KOI8-U"},        {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"}, {28595, "ISO-8859-5"}, {28597, "ISO-8859-7"},    {28605, "ISO-8859-15"},
    {51949, "EUC-KR"},     {54936, "GB18030"},    {20932, "EUC-JP"},        {50220, "ISO-2022-JP"},
};

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Converts through iconv. An input sequence that is invalid or that the target lacks is replaced
// and skipped: one byte of a code page, one whole character of UTF-8 input.
std::string Convert(const char* from, const char* to, std::string_view input, std::string_view replacement,
                    bool* ok) {
    if (ok != nullptr) {
        *ok = true;
    }
    // iconv_open also fails for a charset the installed iconv lacks, so a number that
    // IsCodePageSupported accepts can still end here.
    iconv_t cd = (from != nullptr && to != nullptr) ? iconv_open(to, from) : reinterpret_cast<iconv_t>(-1);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (ok != nullptr) {
            *ok = false;
        }
        return {};
    }
    const bool utf8Input = std::string_view(from) == "UTF-8";
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    for (;;) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        if (inLeft == 0) {
            // With the input used up, a null input makes iconv write what it still owes:
            // ISO-2022-JP text, for instance, may need the escape back to ASCII.
            size_t rc = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (rc == static_cast<size_t>(-1) && errno == E2BIG) {
                continue;
            }
            break;
        }
        size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // E2BIG only means that the buffer is full: iconv has moved in and inLeft past what it
        // converted, and the next pass goes on from there with an empty buffer.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) {
            continue;
        }
        if (ok != nullptr) {
            *ok = false;
        }
        out.append(replacement);
        // Here in points at the start of the sequence iconv refused. For the euro sign E2 82 AC
        // going to ISO-8859-1 the lead byte gives 3, so a single '?' stands for the character. The
        // minimum keeps a sequence cut off at the end of the input from running past it.
        size_t skip = utf8Input ? std::min(Utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft) : 1;
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

} // namespace

const char* CodePageCharset(UINT codePage) {
    for (const CodePageName& entry : kCodePages) {
        if (entry.codePage == codePage) {
            return entry.charset;
        }
    }
    return nullptr;
}

bool IsCodePageSupported(UINT codePage) {
    return CodePageCharset(codePage) != nullptr;
}

std::string CodePageToUtf8(UINT codePage, std::string_view bytes, bool* ok) {
    return Convert(CodePageCharset(codePage), "UTF-8", bytes, "\xEF\xBF\xBD", ok);
}

std::string Utf8ToCodePage(UINT codePage, std::string_view utf8, bool* ok) {
    return Convert("UTF-8", CodePageCharset(codePage), utf8, "?", ok);
}

QString CodePageToUnicode(UINT codePage, std::string_view bytes, bool* ok) {
    return QString::fromStdString(CodePageToUtf8(codePage, bytes, ok));
}

std::string UnicodeToCodePage(UINT codePage, const QString& text, bool* ok) {
    return Utf8ToCodePage(codePage, text.toStdString(), ok);
}

bool SetRuntimeLocaleForCodePage(UINT /*codePage*/) {
    // False when the system has no C.UTF-8 locale; the current one then stays.
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

// Build tool: turns the UTF-8 language sources into the stored INIs of Language.so and writes them
// as C arrays. Each language is stored either as UTF-16LE with a byte-order mark or in the code page
// its [Language_Info] names, so that the program's code-page path is exercised by a real language.
//
// language_pack OUT.cpp ID:utf16:SOURCE ID:codepage:SOURCE ...
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns each ID:ENCODING:SOURCE argument into one Pack and writes the packs as byte arrays plus
// the table that language_packs.h declares. Load() splits the argument and reads the file,
// CleanSource() normalises the text and picks out the code page, and Convert() encodes the result.
// OUT.cpp is opened only after the last language has loaded, so a failed one ends the run with
// exit code 1 and leaves an existing output as it was.
struct Pack {
    std::string id;
    std::string bytes;
};

// The result is false in every case, so a caller can report an error and give up in one return
// statement.
bool Fail(const std::string& message) {
    std::cerr << "language_pack: " << message << '\n';
    return false;
}

// Drops comment lines (starting with ';') and trailing CRs; lines end in CR LF in the stored INI.
std::string CleanSource(const std::string& text, int* codePage) {
    std::istringstream in(text);
    std::string line, out, section;
    *codePage = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == ';')
            continue;
        // The section name holds until the next header, so Code_page counts only inside
        // [Language_Info]. The key with its '=' is 10 characters long: "Code_page=1252" gives
        // 1252, and a value that is no number gives 0, which Load() refuses for the codepage
        // encoding.
        if (!line.empty() && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (section == "Language_Info" && line.rfind("Code_page=", 0) == 0)
            *codePage = std::atoi(line.c_str() + 10);
        out += line;
        out += "\r\n";
    }
    return out;
}

bool Convert(const std::string& in, const std::string& to, std::string* out, const std::string& source) {
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Fail("no converter to " + to);
    // Four output bytes per input byte exceed what UTF-16 needs, at most two per UTF-8 byte; the
    // unused tail is cut off below.
    std::string result(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = result.data();
    size_t dstLeft = result.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
        // iconv leaves src at the first character it could not convert, so the line feeds before
        // it give a line number, counted from 1 in the text passed in.
        const size_t offset = static_cast<size_t>(src - in.data());
        const auto line = 1 + std::count(in.begin(), in.begin() + static_cast<long>(offset), '\n');
        return Fail(source + ":" + std::to_string(line) + ": text cannot be stored in " + to);
    }
    result.resize(result.size() - dstLeft);
    *out = std::move(result);
    return true;
}

bool Load(const std::string& argument, Pack* pack) {
    const auto a = argument.find(':');
    // Only the first two colons separate, so the path may hold more of them: "en:utf16:a/en.ini"
    // gives "en", "utf16" and "a/en.ini".
    const auto b = argument.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos)
        return Fail("bad argument " + argument);
    pack->id = argument.substr(0, a);
    const std::string encoding = argument.substr(a + 1, b - a - 1);
    const std::string path = argument.substr(b + 1);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Fail("cannot read " + path);
    std::stringstream raw;
    raw << file.rdbuf();
    int codePage = 0;
    const std::string text = CleanSource(raw.str(), &codePage);
    if (encoding == "utf16") {
        std::string utf16;
        if (!Convert(text, "UTF-16LE", &utf16, path))
            return false;
        // Converting to UTF-16LE adds no byte-order mark, so it is put in front here.
        pack->bytes = std::string("\xFF\xFE", 2) + utf16;
        return true;
    }
    if (encoding == "codepage") {
        if (codePage <= 0)
            return Fail(path + ": [Language_Info] names no Code_page");
        return Convert(text, "CP" + std::to_string(codePage), &pack->bytes, path);
    }
    return Fail("unknown encoding " + encoding);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: language_pack OUT.cpp ID:utf16|codepage:SOURCE...\n";
        return 2;
    }
    std::vector<Pack> packs(static_cast<size_t>(argc - 2));
    for (int i = 2; i < argc; ++i)
        if (!Load(argv[i], &packs[static_cast<size_t>(i - 2)]))
            return 1;

    std::ostringstream out;
    // The include matters: a const table has internal linkage unless the header's extern
    // declaration comes first.
    out << "// Written by language_pack at build time.\n#include \"language_packs.h\"\n\n";
    for (size_t i = 0; i < packs.size(); ++i) {
        out << "static const unsigned char kPack" << i << "[] = {";
        // Going through unsigned char keeps bytes from 0x80 up from being printed as huge
        // sign-extended numbers.
        for (size_t k = 0; k < packs[i].bytes.size(); ++k)
            out << (k % 24 == 0 ? "\n" : "")
                << static_cast<unsigned>(static_cast<unsigned char>(packs[i].bytes[k])) << ',';
        out << "};\n";
    }
    out << "\nconst LanguagePack kLanguagePacks[] = {\n";
    for (size_t i = 0; i < packs.size(); ++i)
        out << "    {\"" << packs[i].id << "\", kPack" << i << ", sizeof(kPack" << i << ")},\n";
    out << "};\nconst int kLanguagePackCount = " << packs.size() << ";\n";

    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file ? 0 : 1;
}

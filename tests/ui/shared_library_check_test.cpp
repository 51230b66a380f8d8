// The check a resource library passes before it is loaded: copies of the shipped skin library cut
// at the places the loader depends on, or made for another machine, are refused with a reason; a
// damaged library reaches the appearance manager as a load failure, never as a fault in the loader.
#include "ui/shared_library_check.h"

#include "platform/win/service.h"
#include "ui/appearance_manager.h"
#include "ui_test_support.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

// Gives an empty array when the file cannot be opened, so a test that goes on to read the header
// checks the size first.
QByteArray ShippedLibrary(const char* name) {
    QFile file(QString::fromStdString(GetProgramDirectory()) + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SharedLibraryCheckTest : public ::testing::Test {
protected:
    // Truncates an existing file, so a loop can reuse one name for all its cases. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string Write(const char* name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path.toStdString();
    }
    QTemporaryDir m_dir;
};

TEST_F(SharedLibraryCheckTest, ALibraryCutShortIsRefusedWhereverTheCutFalls) {
    const QByteArray library = ShippedLibrary("Skin.so");
    // This size makes 5000 bytes a real cut and also covers the header copy below.
    ASSERT_GT(library.size(), 64 * 1024);
    EXPECT_EQ(CheckSharedLibraryFile(Write("whole.so", library).c_str()), "");

    // Headers are copied out with memcpy because a byte array promises no alignment for them.
    ElfW(Ehdr) header;
    std::memcpy(&header, library.constData(), sizeof header);
    // With more than two entries, a cut after one and a half still falls inside the program header
    // table.
    ASSERT_GT(header.e_phnum, 2);
    ASSERT_GT(header.e_shnum, 2);
    // The loadable segment that reaches furthest into the file, cut in its middle.
    ElfW(Phdr) lastLoad{};
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, library.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
        // A segment without file bytes is passed over, since no cut can fall inside it. The zeroed
        // start value lets the first loadable segment through.
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0 && segment.p_offset >= lastLoad.p_offset)
            lastLoad = segment;
    }
    ASSERT_GT(lastLoad.p_filesz, 2u);
    // A cut at e_shoff must leave every loadable segment whole; otherwise the check would name a
    // segment and not the section header table.
    ASSERT_GE(header.e_shoff, lastLoad.p_offset + lastLoad.p_filesz) << "section headers come last";

    // The length of 40 lies inside the ELF header of either class, 52 or 64 bytes. The 5000 byte
    // case matches only the end of the phrase, leaving open which kind of segment is named. The
    // last case needs the section header table to end the file, so that losing one byte damages
    // that table.
    const struct {
        const char* name;
        int64_t length;
        const char* reason;
    } cases[] = {
        {"empty", 0, "its ELF header ends past"},
        {"in the header", 40, "its ELF header ends past"},
        {"in the program headers", int64_t(header.e_phoff + sizeof(ElfW(Phdr)) * 3 / 2),
         "its program header table ends past"},
        {"5000 bytes", 5000, "segment ends past"},
        {"in a loadable segment", int64_t(lastLoad.p_offset + lastLoad.p_filesz / 2),
         "a loadable segment ends past"},
        {"before the section headers", int64_t(header.e_shoff), "its section header table ends past"},
        {"in the section headers", int64_t(header.e_shoff + header.e_shnum * sizeof(ElfW(Shdr)) / 2),
         "its section header table ends past"},
        {"one byte short", library.size() - 1, "its section header table ends past"},
    };
    // Each message must hold three things: that the file is cut short, which part is lost, and the
    // length the file really has.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason = CheckSharedLibraryFile(Write("cut.so", library.left(c.length)).c_str());
        EXPECT_NE(reason.find("it is cut short: "), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_NE(reason.find(" its " + std::to_string(c.length) + " bytes"), std::string::npos) << reason;
    }
}

TEST_F(SharedLibraryCheckTest, OnlyASharedObjectOfThisMachineIsAccepted) {
    const QByteArray library = ShippedLibrary("Skin.so");
    ASSERT_FALSE(library.isEmpty());
    // Overwrites as many bytes as it is given, so the copy keeps its length and all later offsets
    // still hold.
    auto patched = [&](size_t offset, const QByteArray& bytes) {
        QByteArray copy = library;
        copy.replace(qsizetype(offset), bytes.size(), bytes);
        return copy;
    };
    // The patched header fields are 16 bits wide and stored in the host's byte order, as the
    // library's own are.
    auto half = [](uint16_t value) { return QByteArray(reinterpret_cast<const char*>(&value), 2); };
    // The junk is long enough to hold a header, so it is refused for its content and not its
    // length. Every other case changes a single field, which ties the reason to that field. The
    // byte order case differs from the shipped library only on a little-endian machine.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"junk", QByteArray(8192, 'x'), "invalid ELF header"},
        {"other class", patched(EI_CLASS, QByteArray(1, sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64)),
         "it is not a library for this machine"},
        {"other byte order", patched(EI_DATA, QByteArray(1, ELFDATA2MSB)),
         "it is not a library for this machine"},
        {"other machine", patched(offsetof(ElfW(Ehdr), e_machine), half(EM_SPARCV9)),
         "it is not a library for this machine"},
        {"relocatable object", patched(offsetof(ElfW(Ehdr), e_type), half(ET_REL)),
         "it is not a shared library"},
        {"no program headers", patched(offsetof(ElfW(Ehdr), e_phnum), half(0)),
         "its program header table is damaged"},
        {"other section header size",
         patched(offsetof(ElfW(Ehdr), e_shentsize), half(sizeof(ElfW(Shdr)) + 8)),
         "its section header table is damaged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSharedLibraryFile(Write("patched.so", c.bytes).c_str()), c.reason) << c.name;

    EXPECT_EQ(CheckSharedLibraryFile(m_dir.filePath("absent.so").toUtf8().constData()),
              std::strerror(ENOENT));
    EXPECT_EQ(CheckSharedLibraryFile(m_dir.path().toUtf8().constData()), "it is not a regular file");
    // A pipe in the library's place must not hang the start.
    const QByteArray fifo = m_dir.filePath("fifo.so").toUtf8();
    // Nobody opens this pipe for writing, and a plain blocking open for reading would wait for a
    // writer.
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    EXPECT_EQ(CheckSharedLibraryFile(fifo.constData()), "it is not a regular file");
}

// Each library through the manager in a process of its own: the load fails with its path and reason.
TEST_F(SharedLibraryCheckTest, ACutLanguageLibraryIsALoadFailure) {
    EnsureApp();
    const std::string path = Write("Language.so", ShippedLibrary("Language.so").left(5000));
    // The manager is one object for the whole process, so the count of 0 below holds only if no
    // earlier test in the process loaded a language.
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QString::fromStdString(path));
    EXPECT_TRUE(manager.GetLoadFailure().startsWith(QString::fromStdString(path) + ": it is cut short: "))
        << manager.GetLoadFailure().toStdString();
    EXPECT_EQ(manager.GetLanguageCount(), 0);
    // With no language loaded, a string's identifier comes back as its text.
    EXPECT_EQ(manager.GetString("ID_string_hello"), "ID_string_hello");
}

TEST_F(SharedLibraryCheckTest, ACutSkinLibraryIsALoadFailure) {
    EnsureApp();
    const std::string path = Write("Skin.so", ShippedLibrary("Skin.so").left(5000));
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    // Here the return value tells of the failure as well as GetLoadFailure().
    EXPECT_FALSE(manager.LoadSkin(QString::fromStdString(path)));
    EXPECT_TRUE(manager.GetLoadFailure().startsWith(QString::fromStdString(path) + ": it is cut short: "))
        << manager.GetLoadFailure().toStdString();
}

} // namespace

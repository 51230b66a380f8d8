#pragma once

// A private alsa-lib configuration for tests on machines without a sound card: the default device
// plays into a raw file through the file plugin and captures from another raw file, both over the
// null device. It is selected through ALSA_CONFIG_PATH before alsa-lib is first used.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CPrivateAlsaConfig {
public:
    explicit CPrivateAlsaConfig(const std::filesystem::path& folder)
        : m_folder(folder), m_output(folder / "out.raw"), m_input(folder / "in.raw") {
        std::filesystem::create_directories(folder);
        std::ofstream(m_input, std::ios::binary | std::ios::trunc).flush();
        const auto config = folder / "asoundrc";
        std::ofstream file(config, std::ios::trunc);
        file << "pcm.null { type null }\n"
             << "pcm.!default {\n"
             << "  type asym\n"
             << "  playback.pcm \"sonvex_out\"\n"
             << "  capture.pcm \"sonvex_in\"\n"
             << "  hint { show on description \"Private test device\" }\n"
             << "}\n"
             << "pcm.sonvex_out {\n"
             << "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n"
             << "  file \"" << m_output.string() << "\"\n"
             << "  hint { show on description \"Test output\" }\n"
             << "}\n"
             << "pcm.sonvex_in {\n"
             << "  type file\n  slave.pcm \"null\"\n  format \"raw\"\n  file \"/dev/null\"\n"
             << "  infile \"" << m_input.string() << "\"\n"
             << "  hint { show on description \"Test input\" }\n"
             << "}\n";
        file.close();
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    }

    ~CPrivateAlsaConfig() { ::unsetenv("ALSA_CONFIG_PATH"); }

    const std::filesystem::path& OutputFile() const { return m_output; }
    const std::filesystem::path& InputFile() const { return m_input; }

    void WriteInput(const void* data, size_t bytes) const {
        std::ofstream(m_input, std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(data), bytes);
    }

    std::string ReadOutput() const {
        std::ifstream file(m_output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A folder of its own under the test's data directory.
    static std::filesystem::path TestFolder(const char* name) {
        const char* home = std::getenv("TESSARON_HOME");
        return std::filesystem::path(home != nullptr ? home
                                                     : std::filesystem::temp_directory_path().c_str()) /
               (std::string("alsa-") + name);
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_output;
    std::filesystem::path m_input;
};

// The settings built during static initialisation, as the program builds them for the device
// manager's built-in models. This file's objects initialise before the library's, so the settings
// are read here before anything of their own file has been initialised dynamically.
#include "app/system_settings.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The launcher gives the process a fresh data directory; the file is there before main.
bool WriteEarlyConfig() {
    const char* home = std::getenv("TESSARON_HOME");
    if (home == nullptr || *home == '\0')
        return false;
    std::FILE* file = std::fopen((std::string(home) + "/Config.ini").c_str(), "w");
    if (file == nullptr)
        return false;
    std::fputs("[Appearance]\r\nLanguage=Chinese\r\n"
               "[Custom]\r\nLogo=logo\r\n"
               "[System]\r\nLiveView_window_num=9\r\nDefaultDevicePassword=early-secret\r\n",
               file);
    return std::fclose(file) == 0;
}

const bool g_configWritten = WriteEarlyConfig();
CSystemSettings& g_settings = CSystemSettings::GetInstance();

TEST(SystemSettingsBeforeMain, EverySectionIsRead) {
    ASSERT_TRUE(g_configWritten);
    EXPECT_EQ(g_settings.m_language, QStringLiteral("Chinese"));
    EXPECT_EQ(g_settings.m_logo, g_settings.m_programDirectory + QStringLiteral("logo.bmp"));
    EXPECT_EQ(g_settings.m_liveViewWindowCount, 9);
    EXPECT_EQ(g_settings.GetSystemValue(QStringLiteral("DefaultDevicePassword"), VARIANT(QString())).bstrVal,
              QStringLiteral("early-secret"));
}

} // namespace

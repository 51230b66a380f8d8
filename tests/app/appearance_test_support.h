#pragma once
// For tests of the program's dialogs: one widget application per process (each test case runs in
// a process of its own) and the shipped language and skin libraries, in English.

#include "app/system_settings.h"
#include "ui/appearance_manager.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

inline void LoadShippedAppearance() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv); // never destroyed: statics holding Qt objects outlive it
    CSystemSettings::GetInstance().SetLanguage(QStringLiteral("en-US"));
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QStringLiteral("Language.so"));
    manager.ApplyLanguage();
    manager.LoadSkin(QStringLiteral("Skin.so"));
}

// The shipped Simplified Chinese language's index; -1 when it is not there.
inline int ShippedChineseLanguage() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    for (int i = 0; i < manager.GetLanguageCount(); ++i)
        if (manager.GetLanguageName(i) == QString::fromUtf16(u"\u7B80\u4F53\u4E2D\u6587"))
            return i;
    return -1;
}

// Texts a window shows, each with the language key it is to come from.
using KeyedTexts = std::vector<std::pair<const char*, QString>>;

// For a window made in English and one made in the shipped Chinese: every text it shows follows each
// switch of the language, both ways. make builds the window (a CBaseDialog) in the current language;
// texts reads what it shows now. Each text must differ between the two languages, or the check would
// mean nothing. English is set again at the end.
template <typename Make, typename Texts> void ExpectTextsFollowEveryLanguageSwitch(Make make, Texts texts) {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const int english = manager.GetCurrentLanguage();
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0) << "the shipped Chinese language is missing";
    const auto expectCurrentLanguage = [](const KeyedTexts& shown) {
        for (const auto& [key, text] : shown)
            EXPECT_EQ(text.toStdString(), AppText(key).toStdString()) << key;
    };
    for (const auto& [first, second] : {std::pair{english, chinese}, std::pair{chinese, english}}) {
        SCOPED_TRACE(first == english ? "made in English" : "made in Chinese");
        ASSERT_TRUE(manager.SetLanguage(first));
        const auto window = make();
        const KeyedTexts made = texts(*window);
        ASSERT_FALSE(made.empty());
        expectCurrentLanguage(made);
        for (const int language : {second, first, second}) {
            ASSERT_TRUE(manager.SetLanguage(language));
            expectCurrentLanguage(texts(*window));
        }
        const KeyedTexts switched = texts(*window);
        ASSERT_EQ(switched.size(), made.size());
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_NE(switched[i].second.toStdString(), made[i].second.toStdString())
                << made[i].first << ": the two languages must differ for the check to mean anything";
        window->DestroyWindow();
    }
    manager.SetLanguage(english);
}

// Runs body for the pictures taken for a look by eye: once in the current language (English) and
// once in the shipped Simplified Chinese, with the pictures' name suffix ("en", "zh"); then the
// first language is set again.
inline void ForEachPictureLanguage(const std::function<void(const QString& suffix)>& body) {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    const int english = manager.GetCurrentLanguage();
    const int chinese = ShippedChineseLanguage();
    ASSERT_GE(chinese, 0) << "the shipped Chinese language is missing";
    for (auto [language, suffix] : {std::pair{english, "en"}, std::pair{chinese, "zh"}}) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(manager.SetLanguage(language));
        body(QString::fromLatin1(suffix));
        if (testing::Test::HasFatalFailure())
            break;
    }
    manager.SetLanguage(english);
}

// For a test that ends with pictures: when TESSARON_SHOT_DIR is set, saves the widget as it shows
// in each picture language as "<name>_<suffix>.png" there; otherwise nothing.
inline void SavePicturesWhenAsked(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TESSARON_SHOT_DIR");
    if (folder.isEmpty())
        return;
    ASSERT_TRUE(QDir().mkpath(folder));
    ForEachPictureLanguage([&](const QString& suffix) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(folder + "/" + name + "_" + suffix + ".png"));
    });
}

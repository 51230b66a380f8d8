#pragma once
// For tests of the program's dialogs: one widget application per process (each test case runs in
// a process of its own) and the shipped language and skin libraries, in English.

#include "app/system_settings.h"
#include "ui/appearance_manager.h"

#include <QtWidgets/QApplication>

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

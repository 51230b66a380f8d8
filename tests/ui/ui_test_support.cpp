/*
 * Sets up the application, then loads and applies the test language before loading the test skin.
 */
#include "ui_test_support.h"

#include "ui/appearance_manager.h"

void LoadTestAppearance() {
    EnsureApp();
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    manager.LoadLanguages(QStringLiteral("TestLanguage.so"));
    manager.ApplyLanguage();
    manager.LoadSkin(QStringLiteral("TestSkin.so"));
}

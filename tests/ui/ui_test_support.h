#pragma once
// Shared set-up of the UI tests: one widget application per process (each test case runs in a
// process of its own) and the small test language and skin libraries.

#include <QtWidgets/QApplication>

inline QApplication* EnsureApp() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: statics that hold Qt objects go away after it at process exit.
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return qApp;
}

// Loads TestLanguage.so (current language from Config.ini or the first) and TestSkin.so.
void LoadTestAppearance();

#include "ui/base_dialog.h"

#include <map>
#include <vector>

// A dialog that records the WM_COMMAND and WM_NOTIFY messages of its children and answers chosen
// notification codes with a scripted result.
class CRecordingDialog : public CBaseDialog {
public:
    struct Message {
        UINT message;
        int id;
        UINT code;
    };

    CRecordingDialog() : CBaseDialog(0, nullptr, BACKGROUND_OPAQUE) {
        Create();
        hide(); // children added now are shown with it by the test's show()
        resize(400, 300);
    }

    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        messages.push_back({WM_COMMAND, LOWORD(wParam), HIWORD(wParam)});
        return TRUE;
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        messages.push_back({WM_NOTIFY, static_cast<int>(header->idFrom), header->code});
        const auto it = answers.find(header->code);
        *result = it != answers.end() ? it->second : 0;
        return TRUE;
    }

    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const Message& m : messages)
            codes.push_back(m.code);
        return codes;
    }

    std::vector<Message> messages;
    std::map<UINT, LRESULT> answers;
};

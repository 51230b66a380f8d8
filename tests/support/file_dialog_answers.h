#pragma once
// Answers every file dialog of the program with a path (empty: Cancel) for its lifetime and keeps
// what each dialog offered, so that no test waits for a user.

#include "platform/win/message_box.h"
#include "ui/controls/file_dialog_ex.h"

#include <QString>

#include <vector>

class FileDialogAnswers {
public:
    explicit FileDialogAnswers(QString path) : m_path(std::move(path)) {
        m_previous = CFileDialogEx::SetModalHandler([this](CFileDialogEx& dialog) {
            names.push_back(dialog.GetFileName());
            filters.push_back(dialog.GetFilter());
            suffixes.push_back(dialog.defaultSuffix());
            folders.push_back(dialog.directory().absolutePath());
            if (m_path.isEmpty())
                return IDCANCEL;
            dialog.SetPathName(m_path);
            return IDOK;
        });
    }
    FileDialogAnswers(const FileDialogAnswers&) = delete;
    FileDialogAnswers& operator=(const FileDialogAnswers&) = delete;
    ~FileDialogAnswers() { CFileDialogEx::SetModalHandler(std::move(m_previous)); }

    void SetPath(QString path) { m_path = std::move(path); }

    // What each dialog offered: the file name, the filter, the default suffix and the folder it opened in.
    std::vector<QString> names, filters, suffixes, folders;

private:
    QString m_path;
    CFileDialogEx::ModalHandler m_previous;
};

#pragma once
// Save-file (or open-file) dialog whose default extension follows the chosen file type.

#include <QtWidgets/QFileDialog>

#include <functional>

class CFileDialogEx : public QFileDialog {
public:
    // filter: "Description|pattern|...||". An empty default extension takes the first pattern's.
    CFileDialogEx(const QString& defaultExtension, const QString& fileName, const QString& filter,
                  QWidget* parent = nullptr, bool openFile = false);

    // Runs the dialog modally: IDOK (1) with the chosen file in GetPathName(), else IDCANCEL (2). An
    // installed modal handler answers instead of a window (tests: nothing waits for a user).
    int DoModal();
    QString GetPathName() const { return m_pathName; }
    void SetPathName(const QString& path) { m_pathName = path; }
    // The file name and filter the dialog was made with.
    const QString& GetFileName() const { return m_fileName; }
    const QString& GetFilter() const { return m_filter; }
    bool IsOpenFileDialog() const { return m_openFile; }

    // Installs a handler for every DoModal; null brings back the window. Returns the previous one.
    using ModalHandler = std::function<int(CFileDialogEx& dialog)>;
    static ModalHandler SetModalHandler(ModalHandler handler);

    // Called when the user picks another type (1-based filter index).
    void OnTypeChange(int filterIndex);

    // The extension of the filter entry's pattern: the pattern without its first two characters.
    static QString ExtensionOfFilter(const QString& filter, int filterIndex);
    // Qt's filter list of a "|"-separated filter.
    static QStringList NameFilters(const QString& filter);

private:
    QString m_filter;
    QString m_fileName;
    QString m_pathName;
    bool m_openFile;
};

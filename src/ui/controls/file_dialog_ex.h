#pragma once
// Save-file dialog whose default extension follows the chosen file type.

#include <QtWidgets/QFileDialog>

class CFileDialogEx : public QFileDialog {
public:
    // filter: "Description|pattern|...||". An empty default extension takes the first pattern's.
    CFileDialogEx(const QString& defaultExtension, const QString& fileName, const QString& filter,
                  QWidget* parent = nullptr);

    // Called when the user picks another type (1-based filter index).
    void OnTypeChange(int filterIndex);

    // The extension of the filter entry's pattern: the pattern without its first two characters.
    static QString ExtensionOfFilter(const QString& filter, int filterIndex);
    // Qt's filter list of a "|"-separated filter.
    static QStringList NameFilters(const QString& filter);

private:
    QString m_filter;
};

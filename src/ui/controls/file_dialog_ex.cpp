/*
 * Wraps Qt's file dialog around a "|"-separated filter. Entries splits the filter into pairs, from
 * which NameFilters builds Qt's list and ExtensionOfFilter takes the default suffix; choosing
 * another type updates that suffix through OnTypeChange. DoModal runs either the installed handler
 * or the real window and leaves the result in m_pathName. The handler is one global, shared by all
 * dialogs.
 */
#include "ui/controls/file_dialog_ex.h"

#include "ui/appearance_manager.h"

#include <QtCore/QIdentityProxyModel>
#include <QtGui/QFileSystemModel>

namespace {
CFileDialogEx::ModalHandler g_fileDialogHandler;

// Qt writes the files' dates in the computer's locale; the dialog shows them in the program's
// language, as its words are.
class CFileDateModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return CAppearanceManager::GetInstance().GetLanguageLocale().toString(
                    files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// Description and pattern pairs of a filter.
QList<QPair<QString, QString>> Entries(const QString& filter) {
    QStringList parts = filter.split(QLatin1Char('|'));
    QList<QPair<QString, QString>> entries;
    // Steps over whole pairs and stops at an empty description: "Text|*.txt||" splits into "Text",
    // "*.txt" and two empty parts, which gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        entries.append({parts[i], parts[i + 1]});
    }
    return entries;
}
} // namespace

QString CFileDialogEx::ExtensionOfFilter(const QString& filter, int filterIndex) {
    const auto entries = Entries(filter);
    if (filterIndex < 1 || filterIndex > entries.size())
        return QString();
    return entries[filterIndex - 1].second.mid(2);
}

QStringList CFileDialogEx::NameFilters(const QString& filter) {
    QStringList filters;
    for (const auto& [description, pattern] : Entries(filter)) {
        // Qt reads the patterns from the parentheses.
        QString patterns = pattern;
        // Any parentheses in the description are replaced by the real patterns: "Pictures
        // (all)|*.png;*.jpg" becomes "Pictures (*.png *.jpg)".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << description.section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") + patterns +
                       ')';
    }
    return filters;
}

CFileDialogEx::CFileDialogEx(const QString& defaultExtension, const QString& fileName, const QString& filter,
                             QWidget* parent, bool openFile)
    : QFileDialog(parent), m_filter(filter), m_fileName(fileName), m_openFile(openFile) {
    setAcceptMode(openFile ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(openFile ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    setOption(QFileDialog::DontConfirmOverwrite, false);
    setProxyModel(new CFileDateModel(this));
    setNameFilters(NameFilters(filter));
    selectFile(fileName);
    setDefaultSuffix(defaultExtension.isEmpty() ? ExtensionOfFilter(filter, 1) : defaultExtension);
    QObject::connect(this, &QFileDialog::filterSelected, this, [this](const QString& selected) {
        // Qt's list counts from 0 and the filter index from 1. A name that is not found gives -1 +
        // 1 = 0, for which ExtensionOfFilter returns an empty text, so the suffix stays as it was.
        OnTypeChange(static_cast<int>(nameFilters().indexOf(selected)) + 1);
    });
}

void CFileDialogEx::OnTypeChange(int filterIndex) {
    const QString extension = ExtensionOfFilter(m_filter, filterIndex);
    if (!extension.isEmpty())
        setDefaultSuffix(extension);
}

CFileDialogEx::ModalHandler CFileDialogEx::SetModalHandler(ModalHandler handler) {
    ModalHandler previous = std::move(g_fileDialogHandler);
    g_fileDialogHandler = std::move(handler);
    return previous;
}

int CFileDialogEx::DoModal() {
    constexpr int kOk = 1, kCancel = 2;
    // Clears the path of an earlier run, so that a cancelled dialog does not still report it.
    m_pathName.clear();
    // The handler has to call SetPathName as well as return 1; with an empty path the answer is
    // still cancel.
    if (g_fileDialogHandler)
        return g_fileDialogHandler(*this) == kOk && !m_pathName.isEmpty() ? kOk : kCancel;
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
        return kCancel;
    m_pathName = selectedFiles().constFirst();
    return kOk;
}

#pragma once
// Small shared helpers: size texts, combo boxes and report lists, folders, file names, host
// names, times and colours.

#include "platform/win/ole_datetime.h"
#include "platform/win/rect.h"
#include "platform/win/types.h"

#include <QComboBox>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <cstdint>

// A size or speed as "1023 Bytes", "1.00 KB", "10.0 KB", "1023 KB", "1.00 MB" ... (K = 1024). Below
// 1024 (or negative) the count is followed by byteUnit when given (non-null), else by the suffix.
// The text is cut to bufferLength - 1 characters; returns its length.
int FormatSizeText(std::int64_t bytes, const char* byteUnit, const char* suffix, int bufferLength,
                   QString& out);

// Selects the first item whose item data (Qt::UserRole) equals the value; else leaves the selection.
void SelectComboItemByData(QComboBox& combo, std::int64_t value);

// Writes the 1-based row number into column 0 of every row of a report list.
template <typename List> void RenumberListRows(List& list) {
    for (int row = 0; row < list.GetItemCount(); ++row) {
        list.SetItemText(row, 0, QString::number(row + 1));
    }
}

// Creates every missing folder of the path; TRUE when the folder exists afterwards. A relative path
// with no parent cannot be created. made, when given, receives the folders this call created,
// outermost first; on failure errno says why and failed, when given, receives the folder that could
// not be made (the path itself or one of its parents).
BOOL CreateDirectoryRecursive(const QString& path, QStringList* made = nullptr, QString* failed = nullptr);
// Removes folders that CreateDirectoryRecursive made (its made list), innermost first, each only while
// it is empty: one that holds anything stays, and so does every folder above it.
void RemoveMadeDirectories(const QStringList& made);
// Deletes a folder with everything in it, without asking; symbolic links are removed, not followed.
// FALSE when the path is not a folder or something could not be deleted.
BOOL DeleteDirectoryTree(const QString& path);

// A name from outside (a device's or channel's name) as one file name: separators and control
// characters become "_", and so does a leading dot (no "..", no hidden file).
QString SafeFileName(const QString& name);

// The first IPv4 address of a host name or address text, in network byte order; 0 when it does not
// resolve.
std::uint32_t ResolveHostIPv4(const QString& host);

// Seconds since 1970 of a local date-time, daylight saving decided by the C runtime; -1 when the
// date is not valid.
std::int64_t OleDateTimeToTime64AutoDst(const COleDateTime& time);

// The localized name of a user role: 0 super user, 1 administrator, 2 general user; "???" for any
// other role.
QString GetUserRoleText(int role);

// Each of red, green and blue: (1 - alpha/255) * from + alpha/255 * to, truncated.
COLORREF BlendColor(int alpha, COLORREF from, COLORREF to);

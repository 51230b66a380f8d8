/*
 * Turns raw values into forms the interface and the file system can use: byte counts into short
 * size texts, host names into IPv4 addresses, role numbers into localized names, outside names
 * into file names. The functions share no state. Folder creation and cleanup form a pair:
 * RemoveMadeDirectories walks the list that CreateDirectoryRecursive filled, from its end.
 */
#include "app/utilities.h"

#include "ui/appearance_manager.h"

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

// Takes the first step whose limit lies above the count, so decimals drop as the number grows.
// With suffix "B", 1536 gives "1.50 KB" and 20480 gives "20.0 KB"; 1048575 is divided as an
// integer and gives "1023 KB", where rounding would show 1024.
int FormatSizeText(std::int64_t bytes, const char* byteUnit, const char* suffix, int bufferLength,
                   QString& out) {
    constexpr std::int64_t K = 1024, M = K * 1024, G = M * 1024;
    const QString unit = QString::fromUtf8(suffix != nullptr ? suffix : "");
    const double n = static_cast<double>(bytes);
    QString text;
    if (bytes < K) {
        text =
            QStringLiteral("%1 %2").arg(bytes).arg(byteUnit != nullptr ? QString::fromUtf8(byteUnit) : unit);
    } else {
        struct Step {
            std::int64_t limit;
            std::int64_t divisor;
            int decimals; // -1: integer division
            char prefix;
        };
        static constexpr Step kSteps[] = {
            {10 * K, K, 2, 'K'}, {100 * K, K, 1, 'K'}, {M, K, -1, 'K'},
            {10 * M, M, 2, 'M'}, {100 * M, M, 1, 'M'}, {G, M, -1, 'M'},
            {10 * G, G, 2, 'G'}, {100 * G, G, 1, 'G'}, {INT64_MAX, G, -1, 'G'},
        };
        for (const Step& step : kSteps) {
            if (bytes < step.limit || step.limit == INT64_MAX) {
                QString number = step.decimals < 0 ? QString::number(bytes / step.divisor)
                                                   : QString::number(n / static_cast<double>(step.divisor),
                                                                     'f', step.decimals);
                if (step.decimals >= 0) {
                    number = number.rightJustified(4); // the field width of "%4.2f"
                }
                text = number + QLatin1Char(' ') + QLatin1Char(step.prefix) + unit;
                break;
            }
        }
    }
    out = bufferLength > 0 ? text.left(bufferLength - 1) : QString();
    return static_cast<int>(out.size());
}

void SelectComboItemByData(QComboBox& combo, std::int64_t value) {
    for (int i = 0; i < combo.count(); ++i) {
        const QVariant data = combo.itemData(i);
        // An item without data yields an invalid QVariant that converts to 0, so without the
        // isValid test it would match a search for 0.
        if (data.isValid() && data.toLongLong() == value) {
            combo.setCurrentIndex(i);
            return;
        }
    }
}

// Recurses up to the nearest existing folder, then makes the missing ones on the way back. For
// "/a/b/c" with just "/a" present it makes "/a/b", then "/a/b/c". A failure does not undo folders
// already made; they stay in made, so the caller can remove them.
BOOL CreateDirectoryRecursive(const QString& path, QStringList* made, QString* failed) {
    if (path.isEmpty()) {
        return FALSE;
    }
    QString dir = path;
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    if (QFileInfo(dir).isDir()) {
        return TRUE;
    }
    const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
    if (dir == QLatin1String("/") || slash < 0) {
        if (failed != nullptr) {
            *failed = dir;
        }
        return FALSE;
    }
    const QString parent = slash == 0 ? QStringLiteral("/") : dir.left(slash);
    if (!CreateDirectoryRecursive(parent, made, failed)) {
        return FALSE;
    }
    if (::mkdir(QFile::encodeName(dir).constData(), 0777) == 0) {
        if (made != nullptr) {
            made->append(dir);
        }
        return TRUE;
    }
    // Saved because the folder check below may overwrite errno, which the caller reads for the
    // reason.
    const int error = errno;
    if (QFileInfo(dir).isDir()) {
        return TRUE; // made meanwhile by someone else
    }
    if (failed != nullptr) {
        *failed = dir;
    }
    errno = error;
    return FALSE;
}

void RemoveMadeDirectories(const QStringList& made) {
    for (auto it = made.crbegin(); it != made.crend(); ++it) {
        if (::rmdir(QFile::encodeName(*it).constData()) != 0) {
            return;
        }
    }
}

BOOL DeleteDirectoryTree(const QString& path) {
    const QFileInfo info(path);
    // isDir follows a symbolic link, so without the link test the contents of the link's target
    // would be deleted. An empty path would make QDir stand for the current directory.
    if (path.isEmpty() || info.isSymLink() || !info.isDir()) {
        return FALSE;
    }
    return QDir(path).removeRecursively() ? TRUE : FALSE;
}

std::uint32_t ResolveHostIPv4(const QString& host) {
    if (host.isEmpty()) {
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return 0;
    }
    std::uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return address;
}

std::int64_t OleDateTimeToTime64AutoDst(const COleDateTime& time) {
    return time.GetAsTimeT();
}

COLORREF BlendColor(int alpha, COLORREF from, COLORREF to) {
    const double a = alpha / 255.0;
    // Needs alpha within 0 to 255 so that the result fits a byte: 0 gives from, 255 gives to, and
    // 128 between 0 and 100 gives 50.
    auto mix = [a](BYTE f, BYTE t) { return static_cast<BYTE>((1.0 - a) * f + a * t); };
    return RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
               mix(GetBValue(from), GetBValue(to)));
}

QString GetUserRoleText(int role) {
    static const char* const kKeys[] = {"ID_string_super_user", "ID_string_admin", "ID_string_general_user"};
    if (role < 0 || role > 2) {
        return QStringLiteral("???");
    }
    return CAppearanceManager::GetInstance().GetString(QLatin1String(kKeys[role]));
}

QString SafeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    // Runs after the separators are replaced: "../a" is ".._a" by now and ends as "_._a".
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe;
}

#include "app/single_instance_guard.h"

#include "platform/win/service.h"
#include "platform/win/shared_block.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kConnectWaitMs = 5000;

// A folder only this user can enter: the session's runtime folder, else one of our own under /tmp.
QString PrivateFolder() {
    auto owned = [](const QByteArray& path) {
        struct stat info {};
        return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
               (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    };
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && owned(runtime)) {
        return QString::fromLocal8Bit(runtime);
    }
    QByteArray fallback = "/tmp/tessaron-" + QByteArray::number(::geteuid());
    if (::mkdir(fallback.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return {};
    }
    return owned(fallback) ? QString::fromLocal8Bit(fallback) : QString();
}

QByteArray LittleEndian(DWORD value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Instances that were killed leave their lock file and socket behind, each under the name of its
// own data directory. A lock file nobody holds, and a socket without its lock file, belong to no
// running process.
void RemoveStaleGuards(const QString& folder, const QString& prefix) {
    QDir dir(folder);
    const QDir::Filters filters = QDir::Files | QDir::System | QDir::Hidden;
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.lock")}, filters)) {
        const QByteArray lockPath = dir.filePath(name).toLocal8Bit();
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat named {};
        // Still the file of that name once locked: its owner did not just remove it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(lockPath.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            ::unlink(lockPath.constData());
        }
        ::close(fd);
    }
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.socket")}, filters)) {
        const QString base = name.chopped(static_cast<qsizetype>(std::strlen(".socket")));
        if (!dir.exists(base + QStringLiteral(".lock"))) {
            ::unlink(dir.filePath(name).toLocal8Bit().constData());
        }
    }
}

DWORD FromLittleEndian(const QByteArray& bytes) {
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

} // namespace

CSingleInstanceGuard& CSingleInstanceGuard::GetInstance() {
    static CSingleInstanceGuard guard;
    return guard;
}

CSingleInstanceGuard::CSingleInstanceGuard() = default;

CSingleInstanceGuard::~CSingleInstanceGuard() {
    CloseInstanceGuard();
}

QString CSingleInstanceGuard::GuardPath(const QString& dataDirectory) {
    QString folder = PrivateFolder();
    if (folder.isEmpty()) {
        return {};
    }
    return folder + QString::fromStdString(CSharedBlock::ObjectName("Tessaron", dataDirectory.toStdString()));
}

BOOL CSingleInstanceGuard::OpenInstanceGuard() {
    CloseInstanceGuard();
    m_path = GuardPath(QString::fromStdString(GetDataDirectory()));
    if (m_path.isEmpty()) {
        return FALSE;
    }
    // Starts take turns with each other's removal of stale files, so that no start finds its lock
    // file removed between opening and locking it.
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    const QString folder = m_path.left(slash);
    const QString prefix = m_path.mid(slash + 1).section(QLatin1Char('.'), 0, 1) + QLatin1Char('.');
    const int turn =
        ::open((folder + QLatin1Char('/') + prefix + QStringLiteral("turn")).toLocal8Bit().constData(),
               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (turn >= 0 && ::flock(turn, LOCK_EX) == 0) {
        RemoveStaleGuards(folder, prefix);
    }
    const BOOL opened = LockGuardFile();
    if (turn >= 0) {
        ::close(turn);
    }
    return opened;
}

BOOL CSingleInstanceGuard::LockGuardFile() {
    QByteArray lockPath = (m_path + ".lock").toLocal8Bit();
    // The first instance removes the file when it ends; a lock taken on a file that was removed
    // meanwhile guards nothing, so that case tries again on the new file.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (m_fd < 0) {
            return FALSE;
        }
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            bool taken = errno == EWOULDBLOCK;
            if (!taken) {
                ::close(m_fd);
                m_fd = -1;
            }
            m_alreadyExisted = taken;
            return taken ? TRUE : FALSE;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(m_fd, &held) == 0 && ::stat(lockPath.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_alreadyExisted = false;
            return TRUE;
        }
        ::close(m_fd);
        m_fd = -1;
    }
    return FALSE;
}

BOOL CSingleInstanceGuard::IsSecondInstance() {
    if (m_fd < 0) {
        return FALSE;
    }
    QString socketPath = m_path + ".socket";
    if (m_alreadyExisted) {
        // The first instance may still be on its way to listening.
        QLocalSocket socket;
        QDeadlineTimer deadline(kConnectWaitMs);
        for (;;) {
            socket.connectToServer(socketPath);
            if (socket.waitForConnected(1000) || deadline.hasExpired()) {
                break;
            }
            QThread::msleep(50);
        }
        if (socket.state() == QLocalSocket::ConnectedState) {
            socket.write(LittleEndian(WM_ACTIVATE_INSTANCE));
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        return TRUE;
    }
    QByteArray block(kBlockSize, '\0');
    block.replace(0, 4, LittleEndian(static_cast<DWORD>(::getpid())));
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, block.constData(), block.size(), 0) != block.size()) {
        return FALSE;
    }
    // We hold the lock, so a socket file left by a crashed instance is stale.
    QLocalServer::removeServer(socketPath);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CSingleInstanceGuard::OnNewConnection);
    m_pServer->listen(socketPath);
    return FALSE;
}

void CSingleInstanceGuard::WriteWord(int offset, DWORD value) {
    if (m_fd >= 0 && !m_alreadyExisted) {
        [[maybe_unused]] ssize_t written = ::pwrite(m_fd, LittleEndian(value).constData(), 4, offset);
    }
}

void CSingleInstanceGuard::SetMainWindow(HWND hWnd) {
    m_hMainWnd = hWnd;
    WriteWord(4, hWnd);
}

void CSingleInstanceGuard::OnNewConnection() {
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto read = [this, socket] {
            while (socket->bytesAvailable() >= 4) {
                // Only the activation request is accepted from the socket.
                if (FromLittleEndian(socket->read(4)) == WM_ACTIVATE_INSTANCE && m_hMainWnd != 0) {
                    PostMessage(m_hMainWnd, WM_ACTIVATE_INSTANCE, 0, 0);
                }
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

void CSingleInstanceGuard::CloseInstanceGuard() {
    if (m_pServer != nullptr) {
        m_pServer->close();
        delete m_pServer;
        m_pServer = nullptr;
    }
    if (m_fd >= 0) {
        // Removed while still locked, so no later instance can take a lock on the old file.
        if (!m_alreadyExisted) {
            ::unlink((m_path + ".lock").toLocal8Bit().constData());
        }
        ::close(m_fd);
        m_fd = -1;
    }
    m_alreadyExisted = false;
    m_hMainWnd = 0;
}

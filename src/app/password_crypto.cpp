/*
 * Protects two kinds of password in different ways. User passwords become one-way hashes that can
 * only be verified; device passwords are encrypted with a secret key so that they can be read
 * back. The key lives in a file whose path comes from the settings: the first encryption creates
 * it if it is absent, and later calls take it from a process-wide cache. Losing or replacing that
 * file makes the device passwords stored under it unreadable, while user hashes do not depend on
 * it.
 */
#include "app/password_crypto.h"

#include "app/system_settings.h"
#include "platform/win/service.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kDefaultKeyFile[] = "tessaron.key";
const char kStoredPrefix[] = "sb1:";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// A user password's UTF-8 bytes, wiped when they go, so that no freed copy of it is left behind.
struct WipedUtf8 {
    explicit WipedUtf8(const QString& text) : bytes(text.toUtf8()) {}
    ~WipedUtf8() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
    // QByteArray shares its buffer between copies, and data() detaches from a shared one: with a
    // copy around, the wipe would clear a fresh duplicate and leave the original bytes.
    WipedUtf8(const WipedUtf8&) = delete;
    WipedUtf8& operator=(const WipedUtf8&) = delete;
    QByteArray bytes;
};

// sodium_init returns 1 when the library is already initialised, so calling this before each
// operation is fine.
bool InitSodium() {
    return sodium_init() >= 0;
}

QString ErrnoText() {
    return QString::fromLocal8Bit(strerror(errno));
}

// Reads the key file; absent tells a missing file apart from an unreadable or damaged one.
bool ReadKey(const QString& path, Key& key, bool& absent, QString& error) {
    absent = false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only ENOENT counts as absent. A file that exists but cannot be opened must not lead to a
        // new key.
        absent = errno == ENOENT;
        error = QStringLiteral("Cannot read the key file %1: %2").arg(path, ErrnoText());
        return false;
    }
    struct stat st {};
    ssize_t got = -1;
    // Only a regular file of exactly the key's length is read; a shorter or longer one is reported
    // as damaged.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(key.size()))
        got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (got != static_cast<ssize_t>(key.size())) {
        sodium_memzero(key.data(), key.size());
        error = QStringLiteral("The key file %1 is damaged.").arg(path);
        return false;
    }
    return true;
}

// O_EXCL makes creation fail when the file already exists, so an existing key is never
// overwritten. Mode 0600 limits access to the owner.
bool CreateKey(const QString& path, Key& key, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = QStringLiteral("Cannot create the key file %1: %2").arg(path, ErrnoText());
        return false;
    }
    randombytes_buf(key.data(), key.size());
    // The fsync comes before success is reported, so no password is encrypted with a key that has
    // not been flushed to disk.
    const bool ok =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    // close and unlink may change errno, so the write's value is saved here and restored for the
    // message. The unlink keeps a partial file from being taken for a damaged key next time.
    const int writeErrno = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        sodium_memzero(key.data(), key.size());
        errno = writeErrno;
        error = QStringLiteral("Cannot write the key file %1: %2").arg(path, ErrnoText());
        return false;
    }
    return true;
}

// The key of the current key file, read once per path; create makes a new file when there is none.
bool LoadKey(bool create, Key& key, QString& error) {
    struct Cache {
        QString path;
        Key key{};
        bool valid = false;
        ~Cache() { sodium_memzero(key.data(), key.size()); }
    };
    static Cache cache;
    const QString path = PasswordCrypto::KeyFilePath();
    // A changed path setting misses the cache and loads the other file. A file replaced under the
    // same path is not noticed while its path stays cached. The cache has no lock, so calls must
    // not overlap.
    if (cache.valid && cache.path == path) {
        key = cache.key;
        return true;
    }
    bool absent = false;
    if (!ReadKey(path, key, absent, error)) {
        // A damaged or unreadable file ends here even with create set; replacing it would cut off
        // the passwords encrypted with the old key.
        if (!absent || !create)
            return false;
        if (!CreateKey(path, key, error)) {
            // Another process may have created it meanwhile.
            if (!ReadKey(path, key, absent, error))
                return false;
        }
    }
    cache.path = path;
    cache.key = key;
    cache.valid = true;
    return true;
}

} // namespace

namespace PasswordCrypto {

// The result is a text that carries its own salt and cost parameters, so the same password hashes
// differently each time and has to be checked with VerifyUserPassword, not compared. An empty
// result means failure, for instance too little memory for the hash.
QString HashUserPassword(const QString& password) {
    if (!InitSodium())
        return {};
    WipedUtf8 plain(password);
    char hash[crypto_pwhash_STRBYTES];
    const int rc =
        crypto_pwhash_str(hash, plain.bytes.constData(), static_cast<unsigned long long>(plain.bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    if (rc != 0)
        return {};
    return QString::fromLatin1(hash);
}

bool VerifyUserPassword(const QString& storedHash, const QString& password) {
    if (!InitSodium())
        return false;
    const QByteArray hash = storedHash.toLatin1();
    // A valid hash fits in crypto_pwhash_STRBYTES including its terminating null, so anything that
    // long or longer cannot be one. An empty hash matches no password.
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    WipedUtf8 plain(password);
    return crypto_pwhash_str_verify(hash.constData(), plain.bytes.constData(),
                                    static_cast<unsigned long long>(plain.bytes.size())) == 0;
}

QString KeyFilePath() {
    const QString setting = CSystemSettings::GetInstance().m_privateKeyFile.trimmed();
    const QString name = setting.isEmpty() ? QString::fromLatin1(kDefaultKeyFile) : setting;
    if (QFileInfo(name).isAbsolute())
        return name;
    // A relative name is resolved against the data directory, not the process's current directory.
    return QDir(QString::fromStdString(GetDataDirectory())).filePath(name);
}

bool EncryptDevicePassword(const QString& password, QString& stored, QString& error) {
    if (!InitSodium()) {
        error = QStringLiteral("The cryptography library cannot be initialised.");
        return false;
    }
    Key key;
    if (!LoadKey(true, key, error))
        return false;
    const QByteArray plain = password.toUtf8();
    // Layout: nonce, then authentication tag and ciphertext. An 8-byte password gives 24 + 16 + 8
    // = 48 bytes, which is 64 Base64 characters, or 68 with the prefix.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // Each encryption needs a fresh nonce, since reusing one with the same key would expose the
    // contents. It is not secret and is stored in front of the box.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    stored = QString::fromLatin1(kStoredPrefix) + QString::fromLatin1(box.toBase64());
    return true;
}

bool DecryptDevicePassword(const QString& stored, QString& password, QString& error) {
    // An empty stored value stands for an empty password and needs no key file.
    if (stored.isEmpty()) {
        password.clear();
        return true;
    }
    if (!InitSodium()) {
        error = QStringLiteral("The cryptography library cannot be initialised.");
        return false;
    }
    const QString prefix = QString::fromLatin1(kStoredPrefix);
    const QByteArray box = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    // The length check guarantees that the sizes computed below are not negative. A box of exactly
    // 40 bytes is valid and holds an empty password.
    if (!stored.startsWith(prefix) ||
        box.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) {
        error = QStringLiteral("A stored device password is not in the encrypted form.");
        return false;
    }
    Key key;
    // No key is created here: a new one could not open an existing box, and the missing file would
    // be hidden behind a mismatch error.
    if (!LoadKey(false, key, error))
        return false;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const int cipherSize = box.size() - static_cast<int>(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherSize - static_cast<int>(crypto_secretbox_MACBYTES), '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES,
                                              static_cast<unsigned long long>(cipherSize), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    // The tag check fails for a wrong key as well as for altered data; password is left unchanged
    // then.
    if (rc != 0) {
        error = QStringLiteral("A stored device password does not match the key file %1.").arg(KeyFilePath());
        return false;
    }
    password = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), plain.size());
    return true;
}

} // namespace PasswordCrypto

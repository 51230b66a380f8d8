/*
 * Checks the two ways passwords are stored: one-way hashes for user passwords and reversible
 * encryption for device passwords. The device tests share one key file on disk, which the first
 * encryption creates and later calls use again, so the stored texts depend on that file. Failures
 * come back as false plus an error text, and the tests match parts of that text.
 */
#include "app/password_crypto.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace PasswordCrypto;

namespace {

TEST(PasswordCrypto, UserPasswordHashesVerifyOnlyTheirPassword) {
    const QString hash = HashUserPassword("s3cret 密码");
    ASSERT_FALSE(hash.isEmpty());
    EXPECT_FALSE(hash.contains("s3cret"));
    EXPECT_TRUE(VerifyUserPassword(hash, "s3cret 密码"));
    EXPECT_FALSE(VerifyUserPassword(hash, "s3cret"));
    EXPECT_FALSE(VerifyUserPassword(hash, "S3cret 密码"));
    EXPECT_FALSE(VerifyUserPassword(hash, ""));
    EXPECT_FALSE(VerifyUserPassword("", "s3cret 密码"));
    // The stored text equals the password here, so a fallback to plain comparison would wrongly
    // accept it.
    EXPECT_FALSE(VerifyUserPassword("not a hash", "not a hash"));
    // A new salt each time.
    EXPECT_NE(hash, HashUserPassword("s3cret 密码"));
}

TEST(PasswordCrypto, DevicePasswordsRoundTripThroughTheKeyFile) {
    const QString keyPath = KeyFilePath();
    // Needs a data directory without a key file, or the creation checked below would prove
    // nothing.
    ASSERT_FALSE(QFile::exists(keyPath));
    QString stored, error;
    ASSERT_TRUE(EncryptDevicePassword("123456", stored, error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(keyPath));
    struct stat st {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(keyPath).constData(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_FALSE(stored.contains("123456"));

    QString again;
    ASSERT_TRUE(EncryptDevicePassword("123456", again, error));
    EXPECT_NE(stored, again);

    // The empty password must survive as well, and non-ASCII letters, quotes and brackets must
    // come back unchanged.
    for (const QString& plain : {QString("123456"), QString(""), QString("päss'word\"[]")}) {
        QString box, back;
        ASSERT_TRUE(EncryptDevicePassword(plain, box, error));
        ASSERT_TRUE(DecryptDevicePassword(box, back, error)) << error.toStdString();
        EXPECT_EQ(plain, back);
    }
}

TEST(PasswordCrypto, TamperedOrForeignStoredPasswordsFailClearly) {
    QString stored, error, plain;
    ASSERT_TRUE(EncryptDevicePassword("123456", stored, error));
    // Flip one bit of the sealed bytes (not of the text, whose last letters may carry padding).
    const QString prefix = stored.left(stored.indexOf(':') + 1);
    QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    sealed[sealed.size() - 2] = static_cast<char>(sealed[sealed.size() - 2] ^ 0x01);
    const QString tampered = prefix + QString::fromLatin1(sealed.toBase64());
    EXPECT_FALSE(DecryptDevicePassword(tampered, plain, error));
    EXPECT_TRUE(error.contains("does not match the key file")) << error.toStdString();
    EXPECT_FALSE(DecryptDevicePassword("123456", plain, error));
    EXPECT_TRUE(error.contains("not in the encrypted form"));
    // An empty stored value counts as an empty password and succeeds, unlike other text that lacks
    // the encrypted form.
    EXPECT_TRUE(DecryptDevicePassword("", plain, error));
    EXPECT_TRUE(plain.isEmpty());
}

} // namespace

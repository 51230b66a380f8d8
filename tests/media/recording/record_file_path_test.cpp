/*
 * Checks how CRecordFilePath names recording files and how MakeRecordPathComponent turns a device
 * name into a folder name. Setting a path creates its folder; MakeNextPath then keeps the name if
 * it is free or adds a number in brackets before the extension. The tests create files between the
 * calls, because the choice depends on what is on the disk.
 */
#include "media/recording/record_file_path.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

std::string Current(CRecordFilePath& provider) {
    QString path;
    provider.GetCurrentPath(&path);
    return path.toStdString();
}

TEST(RecordFilePath, SetPathCreatesTheFolderAndSplitsTheExtension) {
    QTemporaryDir root;
    const QString path = root.path() + "/20240110/Front door/1_20240110120000.rcd";
    CRecordFilePath provider(path);
    EXPECT_TRUE(QDir(root.path() + "/20240110/Front door").exists());
    EXPECT_EQ(Current(provider), path.toStdString());
    EXPECT_EQ(provider.GetExtension().toStdString(), ".rcd");
}

TEST(RecordFilePath, NextPathCountsPastNamesThatExist) {
    // A chosen clip name may hold what looks like a format slot.
    for (const char* name : {"export", "night %2 cam %1"}) {
        SCOPED_TRACE(name);
        QTemporaryDir root;
        const QString base = root.path() + "/clips/" + name;
        CRecordFilePath provider(base + ".rcd");
        const COleDateTime now = COleDateTime::GetCurrentTime();

        provider.MakeNextPath(now, FALSE);
        EXPECT_EQ(Current(provider), (base + ".rcd").toStdString()) << "a free name is taken as it stands";

        Touch(base + ".rcd");
        Touch(base + "(3).rcd");
        // SetPath starts again from the plain name. That is taken, so (2) comes next; once (2)
        // exists too, (3) is found on the disk and the result is (4).
        provider.SetPath(base + ".rcd");
        provider.MakeNextPath(now, FALSE);
        EXPECT_EQ(Current(provider), (base + "(2).rcd").toStdString());
        Touch(base + "(2).rcd");
        provider.MakeNextPath(now, FALSE);
        EXPECT_EQ(Current(provider), (base + "(4).rcd").toStdString()) << "(3) exists already";
    }
}

// The dot in the folder v1.2 must not count as the start of an extension, or the number would land
// inside the folder's name.
TEST(RecordFilePath, NameWithoutExtensionAndFolderWithDot) {
    QTemporaryDir root;
    const QString path = root.path() + "/v1.2/clip";
    CRecordFilePath provider(path);
    EXPECT_EQ(provider.GetExtension().toStdString(), "");
    Touch(path);
    provider.MakeNextPath(COleDateTime::GetCurrentTime(), FALSE);
    EXPECT_EQ(Current(provider), (path + "(2)").toStdString());
}

// Slashes and null characters become underscores. Dots stay, except where the whole name is one or
// two dots, which the file system reads as this folder or its parent; an empty name becomes an
// underscore so that the path keeps its level.
TEST(RecordFilePath, DeviceNamesBecomeOneSafeFolderName) {
    struct Case {
        QString name;
        QString folder;
    } cases[] = {
        {"Front door", "Front door"},
        {QString::fromUtf8("大门 摄像机"), QString::fromUtf8("大门 摄像机")},
        {"../../etc", ".._.._etc"},
        {"a/b", "a_b"},
        {"..", "__"},
        {".", "_"},
        {"", "_"},
        {QString("x") + QChar(u'\0') + "y", "x_y"},
        {"...", "..."},
    };
    for (const Case& c : cases) {
        const QString folder = MakeRecordPathComponent(c.name);
        EXPECT_EQ(folder.toStdString(), c.folder.toStdString());
        EXPECT_FALSE(folder.contains(u'/'));
        EXPECT_FALSE(folder.contains(QChar(u'\0')));
        EXPECT_NE(folder, ".");
        EXPECT_NE(folder, "..");
    }
}

} // namespace

#pragma once
// An X display of the test's own: an Xvfb on the first free display number, started as a child of
// the test (support/test_child.h), so that it ends with the test however the test ends. Only clients
// given its cookie (AddTo) may connect. Start it, and the clients, from the test's main thread.

#include "support/test_child.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

class CTestDisplay {
public:
    CTestDisplay() = default;
    CTestDisplay(const CTestDisplay&) = delete;
    CTestDisplay& operator=(const CTestDisplay&) = delete;

    ~CTestDisplay() { Kill(); }

    // Starts the server with one screen of that size and depth; false when there is no Xvfb or it
    // did not come up within 30 s.
    bool Start(const QString& screen = QStringLiteral("1280x1024x24")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || !m_folder.isValid() || !WriteCookie())
            return false;
        PrepareTestChild(m_server);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        // -displayfd: the server takes the first free number and writes it to its standard output.
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"),
                              AuthorityFile(), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-screen"), QStringLiteral("0"), screen});
        QByteArray number;
        QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && !deadline.hasExpired() &&
               m_server.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            number += m_server.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }

    // What a Qt client of this display needs: DISPLAY and XAUTHORITY, Qt's X plugin, and no session
    // bus (the private display has none; left to find one, D-Bus tries to launch one over X and leaks
    // in doing so).
    void AddTo(QProcessEnvironment& environment) const {
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("XAUTHORITY"), AuthorityFile());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    }

    // The display goes away under its clients.
    void Kill() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

private:
    QString AuthorityFile() const { return m_folder.filePath(QStringLiteral("Xauthority")); }

    // One MIT-MAGIC-COOKIE-1 entry for any address and any display number, read by the server at
    // its start and by the clients: the number is not known before the server has chosen it.
    bool WriteCookie() const {
        QByteArray cookie(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), cookie.size() / 4);
        QFile file(AuthorityFile());
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QDataStream out(&file); // big-endian, as the file format wants
        const QByteArray name("MIT-MAGIC-COOKIE-1");
        out << quint16(0xffff) << quint16(0) << quint16(0) << quint16(name.size());
        out.writeRawData(name.constData(), static_cast<int>(name.size()));
        out << quint16(cookie.size());
        out.writeRawData(cookie.constData(), static_cast<int>(cookie.size()));
        return out.status() == QDataStream::Ok && file.flush();
    }

    QTemporaryDir m_folder;
    QProcess m_server;
    QString m_display;
};

// Takes the display away from a client that runs on it (its channels merged) and waits for the
// client's end, at most a minute, killing it after that. The client must end by Qt's X plugin's
// exit(), not by a signal, with exitCode. What it wrote is appended to output.
inline void ExpectEndWithoutDisplay(CTestDisplay& display, QProcess& client, int exitCode, QString& output) {
    display.Kill();
    const bool ended = client.waitForFinished(60000);
    if (!ended) {
        client.kill();
        client.waitForFinished(30000);
    }
    output += QString::fromUtf8(client.readAll());
    ASSERT_TRUE(ended) << "still running without its display:\n" << output.toStdString();
    if (client.exitStatus() == QProcess::NormalExit)
        EXPECT_EQ(exitCode, client.exitCode()) << output.toStdString();
    else
        ADD_FAILURE() << "ended by signal " << client.exitCode() << ":\n" << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The X11 connection broke"))) << output.toStdString();
}

#pragma once
// corvia-devsim as a separate process with one device, for benchmarks that measure the program's
// side alone; stopped (SIGTERM) and waited for at the end.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdint>
#include <string>

namespace bench {

class SimulatorProcess {
public:
    // device: the simulator's --device text (type=...,channels=...,...). False with the reason in
    // error when it did not start or did not report its ports.
    bool Start(const QString& device, std::string* error) {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/corvia-devsim");
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("--device"), device});
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            *error = "corvia-devsim did not start: " + program.toStdString();
            return false;
        }
        // One line per device once it listens: "... message port N stream port N search port N".
        static const QRegularExpression ports(QStringLiteral("message port (\\d+) stream port (\\d+)"));
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(60000))
            out += m_process.readAllStandardOutput();
        const QRegularExpressionMatch match = ports.match(QString::fromUtf8(out));
        if (!match.hasMatch()) {
            *error = "corvia-devsim did not report its ports: " + out.toStdString() +
                     m_process.readAllStandardError().toStdString();
            return false;
        }
        messagePort = uint16_t(match.captured(1).toUInt());
        streamPort = uint16_t(match.captured(2).toUInt());
        return true;
    }
    ~SimulatorProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    uint16_t messagePort = 0;
    uint16_t streamPort = 0;

private:
    QProcess m_process;
};

} // namespace bench

#pragma once
// The single-instance guard. The first instance holds an exclusive lock on a per-user lock file (the
// kernel drops it when the process ends, crashed or not) and listens on a local socket beside it; a
// later instance finds the lock taken, sends the activation message through the socket and quits.
// The lock file holds the 40-byte block of the first instance: its process id at offset 0 and its
// main window's handle at offset 4.

#include "platform/win/message.h"

#include <QObject>
#include <QString>

class QLocalServer;

// Posted to the first instance's main window when another instance starts.
constexpr UINT WM_ACTIVATE_INSTANCE = WM_APP + 2;

class CSingleInstanceGuard : public QObject {
public:
    static constexpr int kBlockSize = 40;

    static CSingleInstanceGuard& GetInstance();

    CSingleInstanceGuard();
    ~CSingleInstanceGuard() override;

    // Removes the lock files and sockets that ended instances left behind, then opens the lock file
    // and tries the lock. FALSE when there is no usable per-user place for it; start-up then goes
    // on without a guard.
    BOOL OpenInstanceGuard();
    // Lock held by another process: asks it to activate itself and returns TRUE. Otherwise records
    // this process as the first instance, starts listening (needs the application object) and
    // returns FALSE.
    BOOL IsSecondInstance();
    // The first instance's main window, which activation requests are posted to.
    void SetMainWindow(HWND hWnd);
    // Stops listening and drops the lock.
    void CloseInstanceGuard();

    // The per-user folder of the lock and the socket, and their common base name for this data
    // directory.
    static QString GuardPath(const QString& dataDirectory);

private:
    BOOL LockGuardFile();
    void WriteWord(int offset, DWORD value);
    void OnNewConnection();

    int m_fd = -1;
    bool m_alreadyExisted = false;
    HWND m_hMainWnd = 0;
    QString m_path;
    QLocalServer* m_pServer = nullptr;
};

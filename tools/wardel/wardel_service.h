#pragma once
// The watchdog service's commands: install, start, stop and remove. The service's record lives in
// the data directory; starting detaches a daemon that records its pid there.

#include <string>

class CServiceRecord;

class CWardelService {
public:
    CWardelService();

    // Each returns the process exit code and prints what happened.
    int Install();
    int Start();
    int Stop();
    int Remove();

private:
    // Prints that the service is not installed when it is not.
    bool LoadInstalled(CServiceRecord& record) const;
    static bool IsRunning(const CServiceRecord& record);
    bool StopDaemon(const CServiceRecord& daemon);

    std::string m_dataDirectory;
    std::string m_recordPath;
    std::string m_selfProgram;
};

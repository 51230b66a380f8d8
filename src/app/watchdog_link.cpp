/*
 * Announces the running program in a shared memory block and keeps clearing the heartbeat word
 * there, so that a watchdog can tell a live event loop from a hung one. Open maps the block, fills
 * its fields and starts a timer; the timer calls AnswerHeartbeat until Close stops it, marks the
 * program as not running and unmaps the block.
 */
#include "app/watchdog_link.h"

#include "app/system_settings.h"
#include "app/user_manager.h"
#include "app/watchdog_block.h"
#include "platform/win/service.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <string_view>

namespace {

// The view points into the QString's own buffer, so the string must outlive it. A temporary passed
// within one call expression lasts long enough.
std::u16string_view Utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

} // namespace

CWatchdogLink& CWatchdogLink::GetInstance() {
    static CWatchdogLink link;
    return link;
}

QString CWatchdogLink::ProgramPath() {
    // The name is appended without a separator, so m_programDirectory has to end with one.
    return CSystemSettings::GetInstance().m_programDirectory + QStringLiteral("tessaron");
}

CWatchdogLink::CWatchdogLink() = default;

CWatchdogLink::~CWatchdogLink() {
    Close();
}

int CWatchdogLink::Open() {
    CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    return Open(user != nullptr ? user->m_account : QString());
}

int CWatchdogLink::Open(const QString& account) {
    using namespace WatchdogBlock;
    // A repeated Open starts afresh: the old timer and mapping go first, and after a failure the
    // link is closed.
    Close();
    // Opening checks that the block is this user's own and closed to everyone else.
    if (!m_block.Open(CSharedBlock::ObjectName(kName, GetDataDirectory()), kSize)) {
        return 0;
    }
    m_block.WriteU32(kProcessId, static_cast<std::uint32_t>(::getpid()));
    m_block.WriteU32(kThreadId, static_cast<std::uint32_t>(::gettid()));
    m_block.WriteU32(kRunning, 1);
    m_block.WriteU32(kHeartbeat, 0);
    m_block.WriteText(kAccount, kAccountUnits, Utf16(account));
    m_block.WriteText(kProgramPath, kProgramPathUnits, Utf16(ProgramPath()));
    // The watchdog never gets a password.
    m_block.Clear(kPassword, kPasswordUnits * 2);

    // The answer comes from the opening (UI) thread's event loop, so a hung loop goes unanswered.
    if (QCoreApplication::instance() != nullptr) {
        m_pAnswerTimer = std::make_unique<QTimer>();
        QObject::connect(m_pAnswerTimer.get(), &QTimer::timeout, [this] { AnswerHeartbeat(); });
        m_pAnswerTimer->start(kAnswerIntervalMs);
    }
    return 1;
}

void CWatchdogLink::Close() {
    // The timer's lambda holds this, so it goes before the block it writes to.
    m_pAnswerTimer.reset();
    if (m_block.IsOpen()) {
        m_block.WriteU32(WatchdogBlock::kRunning, 0);
        m_block.WriteU32(WatchdogBlock::kHeartbeat, 0);
    }
    m_block.Close();
}

void CWatchdogLink::AnswerHeartbeat() {
    if (m_block.IsOpen()) {
        m_block.WriteU32(WatchdogBlock::kHeartbeat, 0);
    }
}

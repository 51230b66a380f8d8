#include "views/live_view_layout_list.h"

#include "app/config_database.h"
#include "app/message_receiver.h"
#include "app/system_settings.h"
#include "app/user_manager.h"
#include "platform/win/variant.h"
#include "ui/appearance_manager.h"

namespace {

int CurrentUserId() {
    const CUserInfo* user = CUserManager::GetInstance().GetCurrentUser();
    return user != nullptr ? user->m_userId : 0;
}

} // namespace

CLiveViewLayoutList::CLiveViewLayoutList(int displayIndex)
    : m_current(m_layouts.end()), m_displayIndex(displayIndex) {
    VARIANT value = CSystemSettings::GetInstance().GetSystemValue(LayoutCountKey(), VARIANT(1));
    VARIANT number;
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
        m_nextLayoutNumber = number.lVal;
}

CLiveViewLayoutList::~CLiveViewLayoutList() = default;

QString CLiveViewLayoutList::LayoutCountKey() const {
    return QStringLiteral("LayoutCount%1").arg(m_displayIndex);
}

int CLiveViewLayoutList::LoadLayouts(CMultiDisplayDlg* grid) {
    std::vector<LiveViewLayoutRecord> records;
    if (!CConfigDatabase::GetInstance().ReadLayouts(CurrentUserId(), m_displayIndex, records))
        return 0;
    m_pGrid = grid;
    for (const LiveViewLayoutRecord& record : records)
        m_layouts.push_back(
            std::make_unique<CLiveViewLayout>(record, static_cast<int>(m_layouts.size()), grid));
    if (m_layouts.empty()) {
        LiveViewLayoutRecord record;
        MakeDefaultName(record.name);
        record.displayNumber = CSystemSettings::GetInstance().m_liveViewWindowCount;
        record.stayTime = 20;
        AddLayout(record);
    }
    ApplyLayout(m_layouts.begin());
    return 1;
}

CLiveViewLayoutList::Position CLiveViewLayoutList::AddLayout(const LiveViewLayoutRecord& record) {
    LiveViewLayoutRecord stored = record;
    if (!CConfigDatabase::GetInstance().InsertLayout(stored, CurrentUserId(), m_displayIndex))
        return m_layouts.end();
    m_layouts.push_back(
        std::make_unique<CLiveViewLayout>(stored, static_cast<int>(m_layouts.size()), m_pGrid));
    ++m_nextLayoutNumber;
    CSystemSettings::GetInstance().SetSystemValue(LayoutCountKey(), VARIANT(m_nextLayoutNumber));
    return std::prev(m_layouts.end());
}

void CLiveViewLayoutList::ApplyLayout(Position position) {
    if (position == m_current || position == m_layouts.end())
        return;
    // The grid's windows follow the layout once the live-view grid exists.
    m_current = position;
    SendBusMessage(CLiveViewLayoutMessage(this, 0, position->get()));
}

CLiveViewLayoutList::Position CLiveViewLayoutList::FindPosition(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_layouts.size())
        return m_layouts.end();
    return std::next(m_layouts.begin(), index);
}

int CLiveViewLayoutList::SaveLayouts() {
    for (const auto& layout : m_layouts) {
        if (layout->Save() == 0)
            return 0;
    }
    return 1;
}

void CLiveViewLayoutList::MakeDefaultName(QString& out) const {
    out = CAppearanceManager::GetInstance().GetString(QStringLiteral("ID_string_layout")) +
          QString::number(m_nextLayoutNumber);
}

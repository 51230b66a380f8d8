#pragma once
// The saved layouts of one live-view worktable (display 0 in the main window, 1 on the secondary
// monitor) for the logged-in user, and which of them is current.

#include "app/timer_service.h"
#include "platform/win/types.h"
#include "views/live_view_layout.h"

#include <QString>

#include <list>
#include <memory>

struct LiveViewLayoutRecord;

class CLiveViewLayoutList {
public:
    using LayoutList = std::list<std::unique_ptr<CLiveViewLayout>>;
    using Position = LayoutList::iterator;

    explicit CLiveViewLayoutList(int displayIndex);
    CLiveViewLayoutList(const CLiveViewLayoutList&) = delete;
    CLiveViewLayoutList& operator=(const CLiveViewLayoutList&) = delete;
    ~CLiveViewLayoutList();

    // Reads the user's layouts of this display; a user without any gets one default layout. The
    // first becomes current. 0 when the database fails.
    int LoadLayouts(CMultiDisplayDlg* grid);
    // Inserts the layout and appends it; End() when the database refuses it.
    Position AddLayout(const LiveViewLayoutRecord& record);
    // A new empty layout of the configured window count.
    Position AddNamedLayout(const QString& name);
    // Deletes the layout's row and the layout; the later ones move up. 0 when the database refuses.
    int DeleteLayout(int index);
    // Makes the layout current and announces it; nothing when it is current already.
    void ApplyLayout(Position position);
    Position FindPosition(int index);
    // Saves every layout in list order; a refused one keeps its stored rows and the others are
    // still saved. 1 when all were saved.
    int SaveLayouts();
    // The layout tour: the next layout every LayoutTourStayTime seconds. StartTour gives 0 (with the
    // last-error text) when it cannot start.
    int StartTour();
    void StopTour();
    void OnTourTimer();
    // The language's layout word followed by this display's next layout number.
    void MakeDefaultName(QString& out) const;

    Position Begin() { return m_layouts.begin(); }
    Position End() { return m_layouts.end(); }
    Position GetCurrentPosition() const { return m_current; }
    size_t GetCount() const { return m_layouts.size(); }
    int GetDisplayIndex() const { return m_displayIndex; }
    int GetNextLayoutNumber() const { return m_nextLayoutNumber; }
    CMultiDisplayDlg* GetGrid() const { return m_pGrid; }
    BOOL IsTourRunning() const { return m_tourRunning; }

private:
    QString LayoutCountKey() const;
    static void TourTimerProc(UINT id, void* user);
    static UINT TourIntervalMs();

    CMultiDisplayDlg* m_pGrid = nullptr;
    LayoutList m_layouts;
    Position m_current;
    TimerRecord m_tourTimer;
    BOOL m_tourRunning = FALSE;
    int m_displayIndex;
    int m_nextLayoutNumber = 1;
};

#pragma once
// A sequence tour: a named list of channels that one window of the live-view grid shows in turn,
// each for the tour's dwell time. Elements stay sorted by their order number.

#include <QString>

#include <list>

class CChannel;
class CMultiDisplayDlg;

class CSequenceTour {
public:
    struct Element {
        CChannel* channel;
        int order;
    };
    using ElementList = std::list<Element>;

    CSequenceTour(int tourId, const QString& name, int dwellTime);
    CSequenceTour(const CSequenceTour&) = delete;
    CSequenceTour& operator=(const CSequenceTour&) = delete;
    ~CSequenceTour();

    void AddChannel(CChannel* channel, int order);
    // Sorts the elements by order; a running tour goes on after the channel it shows.
    void ResetPosition();
    // While running: the channel to show now; the position moves on, after the last element back
    // to the first. Null when the tour does not run.
    CChannel* NextChannel();
    // The channel leaves the tour; its row is deleted too unless its device is being deleted. 0
    // when the row cannot be deleted (the element stays).
    int RemoveChannel(CChannel* channel, bool deviceDeleted);
    // Runs the tour in the grid's window: the window shows the first channel at once and the next
    // one every dwell time, and the grid counts the tour among its running ones. False when the
    // tour runs already, has no channel or the window does not exist. No command starts a tour yet.
    bool Start(CMultiDisplayDlg* grid, int index);
    // Stops a running tour: its window closes, and the grid counts one running tour less.
    void Stop();

    int GetTourId() const { return m_tourId; }
    const QString& GetName() const { return m_name; }
    int GetDwellTime() const { return m_dwellTime; }
    bool IsRunning() const { return m_running; }
    // The grid moved the tour's pane to another position.
    void SetWindowIndex(int index) { m_windowIndex = index; }
    int GetWindowIndex() const { return m_windowIndex; }
    CChannel* GetCurrentChannel() const { return m_pCurrentChannel; }
    const ElementList& GetElements() const { return m_elements; }

private:
    friend class CSequenceTourManager;
    ElementList::iterator FindElement(CChannel* channel);
    // The element after it, the first after the last.
    ElementList::iterator NextElement(ElementList::iterator it);

    int m_tourId;
    QString m_name;
    int m_dwellTime;
    int m_nextOrder = 0;
    ElementList m_elements;
    bool m_running = false;
    CMultiDisplayDlg* m_pGrid = nullptr;
    int m_windowIndex = 0;
    ElementList::iterator m_position;
    CChannel* m_pCurrentChannel = nullptr;
};

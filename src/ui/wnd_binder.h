#pragma once
// Re-lays out the children of a resizable dialog: each edge of a child keeps its distance to the
// opposite edge (0), keeps its relative place in the parent (1), or follows another edge plus an
// offset, computed after (2) or with (3) the first pass. MapRectProportional carries a rectangle from
// one frame to another in proportion, as a proportional edge moves.

#include "platform/win/rect.h"

#include <memory>
#include <vector>

class QWidget;

class CWndBinder {
public:
    enum { KEEP_SIZE = 0, PROPORTIONAL = 1, TIED_LATE = 2, TIED_EARLY = 3 };
    enum { BIND_LEFT = 1, BIND_TOP = 2, BIND_RIGHT = 4, BIND_BOTTOM = 8 };

    struct EdgeBinding {
        int mode = KEEP_SIZE;
        const LONG* anchor = nullptr;
        int offset = 0;
    };

    struct ChildBinding {
        EdgeBinding edges[4]; // left, top, right, bottom
        CRect initial;
        CRect newRect;
        QWidget* child = nullptr;
    };

    virtual ~CWndBinder() = default;

    void Attach(QWidget* parent);
    // The child's four edge bindings, all keep-size; null when the child is bound already.
    EdgeBinding* AddWindow(QWidget* child);
    EdgeBinding* FindBinding(QWidget* child);
    ChildBinding* FindChildBinding(QWidget* child);
    void BindAllChildren(unsigned flags);
    void RecalcLayout();

private:
    QWidget* m_parent = nullptr;
    CRect m_initialParent;
    CRect m_currentParent;
    std::vector<std::unique_ptr<ChildBinding>> m_bindings;
};

// Maps a rectangle from one frame to another, scaling by the frames' widths and heights.
void MapRectProportional(const RECT& rect, const RECT& from, const RECT& to, RECT& out);

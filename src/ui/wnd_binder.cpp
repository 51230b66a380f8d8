/*
 * Lays out child widgets against a resizable parent, edge by edge. Attach records the parent's
 * starting rectangle and AddWindow the child's; the caller then sets modes in the returned edge
 * array. RecalcLayout scales from those starting rectangles, not from the last layout, so rounding
 * errors do not add up over many resizes. It computes in two passes and moves the widgets only at
 * the end.
 */
#include "ui/wnd_binder.h"

#include <QtWidgets/QWidget>

namespace {

// Follows the index order of ChildBinding::edges; an index other than 0 to 2 yields bottom.
LONG& Edge(CRect& r, int i) {
    switch (i) {
    case 0:
        return r.left;
    case 1:
        return r.top;
    case 2:
        return r.right;
    default:
        return r.bottom;
    }
}

} // namespace

void CWndBinder::Attach(QWidget* parent) {
    // Frees the edge arrays as well, so pointers obtained from AddWindow or FindBinding end here.
    m_bindings.clear();
    m_parent = parent;
    m_initialParent = m_currentParent = parent != nullptr ? CRect(parent->rect()) : CRect();
}

CWndBinder::EdgeBinding* CWndBinder::AddWindow(QWidget* child) {
    if (child == nullptr || FindChildBinding(child) != nullptr)
        return nullptr;
    // Each binding has its own heap block, so the returned edge pointer, and anchors into a
    // binding's rectangles, stay valid while the vector grows.
    auto binding = std::make_unique<ChildBinding>();
    binding->child = child;
    binding->initial = binding->newRect = CRect(child->geometry());
    m_bindings.push_back(std::move(binding));
    return m_bindings.back()->edges;
}

CWndBinder::ChildBinding* CWndBinder::FindChildBinding(QWidget* child) {
    for (auto& binding : m_bindings)
        if (binding->child == child)
            return binding.get();
    return nullptr;
}

CWndBinder::EdgeBinding* CWndBinder::FindBinding(QWidget* child) {
    ChildBinding* binding = FindChildBinding(child);
    return binding != nullptr ? binding->edges : nullptr;
}

void CWndBinder::BindAllChildren(unsigned flags) {
    if (m_parent == nullptr)
        return;
    const QObjectList children = m_parent->children();
    for (QObject* object : children) {
        // Top-level windows are placed on the screen, not inside the parent.
        if (!object->isWidgetType() || static_cast<QWidget*>(object)->isWindow())
            continue;
        auto* child = static_cast<QWidget*>(object);
        EdgeBinding* edges = FindBinding(child);
        if (edges == nullptr)
            edges = AddWindow(child);
        // Only flagged edges change: flags 5 makes left and right proportional and leaves top and
        // bottom in their earlier mode.
        for (int i = 0; i < 4; ++i)
            if (flags & (1u << i))
                edges[i].mode = PROPORTIONAL;
    }
}

void CWndBinder::RecalcLayout() {
    if (m_parent == nullptr)
        return;
    m_currentParent = CRect(m_parent->rect());
    // Rebuilds a keep-size edge from its opposite: a child that started at 10 to 110 and whose
    // right edge is now 150 gets left 50.
    auto keepSize = [](ChildBinding& b) {
        if (b.edges[0].mode == KEEP_SIZE)
            b.newRect.left = b.newRect.right + b.initial.left - b.initial.right;
        if (b.edges[1].mode == KEEP_SIZE)
            b.newRect.top = b.newRect.bottom + b.initial.top - b.initial.bottom;
        if (b.edges[2].mode == KEEP_SIZE)
            b.newRect.right = b.initial.right + b.newRect.left - b.initial.left;
        if (b.edges[3].mode == KEEP_SIZE)
            b.newRect.bottom = b.initial.bottom + b.newRect.top - b.initial.top;
    };
    for (auto& b : m_bindings) {
        for (int i = 0; i < 4; ++i) {
            const EdgeBinding& e = b->edges[i];
            if (e.mode == PROPORTIONAL) {
                const bool horizontal = i == 0 || i == 2;
                const int initialStart = horizontal ? m_initialParent.left : m_initialParent.top;
                const int initialSize = horizontal ? m_initialParent.Width() : m_initialParent.Height();
                const int currentStart = horizontal ? m_currentParent.left : m_currentParent.top;
                const int currentSize = horizontal ? m_currentParent.Width() : m_currentParent.Height();
                // A parent that started with no size gives no proportion: the edge keeps its offset.
                const double scale = initialSize != 0 ? double(currentSize) / initialSize : 1.0;
                // A parent growing from 200 to 300 gives scale 1.5, so an edge at 51 becomes 76.5
                // and, with the added half, 77.
                Edge(b->newRect, i) =
                    static_cast<LONG>((Edge(b->initial, i) - initialStart) * scale + currentStart + 0.5);
            } else if (e.mode == TIED_EARLY && e.anchor != nullptr) {
                // The anchor is read during this pass, so one in another child is current only if
                // that child was bound earlier.
                Edge(b->newRect, i) = *e.anchor + e.offset;
            }
        }
        keepSize(*b);
    }
    // Late ties see the finished first pass, whatever the binding order. The size rule runs again
    // because a tied edge may have moved.
    for (auto& b : m_bindings) {
        for (int i = 0; i < 4; ++i)
            if (b->edges[i].mode == TIED_LATE && b->edges[i].anchor != nullptr)
                Edge(b->newRect, i) = *b->edges[i].anchor + b->edges[i].offset;
        keepSize(*b);
    }
    for (auto& b : m_bindings)
        b->child->setGeometry(b->newRect.ToQRect());
}

// The source frame needs a nonzero width and height, as both are divisors. The output may be the
// input rectangle itself but not a frame, whose left and top are read again for the right and
// bottom edges.
void MapRectProportional(const RECT& rect, const RECT& from, const RECT& to, RECT& out) {
    const float fromWidth = static_cast<float>(from.right - from.left);
    const float fromHeight = static_cast<float>(from.bottom - from.top);
    const float toWidth = static_cast<float>(to.right - to.left);
    const float toHeight = static_cast<float>(to.bottom - to.top);
    auto map = [](LONG value, LONG fromEdge, float toSize, float fromSize, LONG toEdge) {
        return static_cast<LONG>((value - fromEdge) * toSize / fromSize + toEdge + 0.5f);
    };
    out.left = map(rect.left, from.left, toWidth, fromWidth, to.left);
    out.top = map(rect.top, from.top, toHeight, fromHeight, to.top);
    out.right = map(rect.right, from.right, toWidth, fromWidth, to.right);
    out.bottom = map(rect.bottom, from.bottom, toHeight, fromHeight, to.bottom);
}

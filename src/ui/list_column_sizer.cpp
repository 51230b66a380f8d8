/*
 * Shares a list's free width among chosen columns in proportion to the widths they had when
 * captured. CaptureColumns comes first and records every column as fixed, then SetStretch marks
 * the ones that may grow, and ResizeColumns applies the shares. ResizeColumns computes from the
 * captured widths, not the current ones, so repeated calls do not add up rounding errors.
 * FollowClientWidth installs a filter that repeats the resize when the viewport changes size.
 */
#include "ui/list_column_sizer.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

namespace {

int SizerColumnCount(const QTreeView* list) {
    return list->header()->count();
}

QString SizerColumnHeading(const QTreeView* list, int column) {
    return list->model() != nullptr ? list->model()->headerData(column, Qt::Horizontal).toString()
                                    : QString();
}

// Watches the list's viewport, which changes width when a scroll bar comes or goes.
class CClientWidthFilter : public QObject {
public:
    explicit CClientWidthFilter(CListColumnSizer* sizer) : m_sizer(sizer) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            m_sizer->ResizeColumns();
        // The base class answers false, so the viewport still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned; the sizer owns this filter, so the pointer stays valid for the filter's lifetime.
    CListColumnSizer* m_sizer;
};

} // namespace

CListColumnSizer::CListColumnSizer(QTreeView* list) : m_list(list) {}

// The filter goes with the sizer; Qt drops a deleted filter from the viewport it watched.
CListColumnSizer::~CListColumnSizer() = default;

void CListColumnSizer::FollowClientWidth() {
    // A second call keeps the filter already installed.
    if (m_list == nullptr || m_clientWidthFilter != nullptr)
        return;
    m_clientWidthFilter = std::make_unique<CClientWidthFilter>(this);
    m_list->viewport()->installEventFilter(m_clientWidthFilter.get());
}

// Capturing again forgets the stretch marks and the minimum widths, so SetStretch has to follow
// it.
void CListColumnSizer::CaptureColumns() {
    m_columns.clear();
    m_total = 0;
    m_stretchTotal = 0;
    if (m_list == nullptr)
        return;
    for (int i = 0; i < SizerColumnCount(m_list); ++i) {
        m_columns.push_back({TRUE, m_list->columnWidth(i), 0});
        m_total += m_columns.back().width;
    }
}

void CListColumnSizer::SetStretch(int column) {
    // The check of fixed keeps a column marked twice from being added to m_stretchTotal twice.
    if (column < 0 || column >= static_cast<int>(m_columns.size()) || !m_columns[column].fixed)
        return;
    m_columns[column].fixed = FALSE;
    m_stretchTotal += m_columns[column].width;
}

void CListColumnSizer::ResizeColumns() {
    if (m_list == nullptr || m_columns.empty())
        return;
    // Stretching columns that were captured at no width have nothing to share the space by.
    if (m_stretchTotal <= 0)
        return;
    // The list's client width, known at once after a resize (the viewport follows later).
    const QScrollBar* bar = m_list->verticalScrollBar();
    const int client = m_list->contentsRect().width() - (bar->isVisible() ? bar->width() : 0);
    // The client width less the fixed columns. Take captured widths 100, 50 and 150 with the last
    // two stretching: m_total is 300 and m_stretchTotal 200, so a client width of 500 leaves 400,
    // and the two get 100 and 300.
    const int available = client + m_stretchTotal - m_total;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        if (c.fixed)
            continue;
        const int w = std::max(c.width, c.minimum);
        int width = static_cast<int>(double(w) * available / m_stretchTotal + 0.5);
        // In a narrow list the share can fall below the base width: with 100 available, the column
        // of 50 would get 25 and stays at 50. The columns may then exceed the client width.
        width = std::max(width, w);
        m_list->setColumnWidth(static_cast<int>(i), static_cast<short>(width));
    }
}

void CListColumnSizer::FitToHeaderText() {
    if (m_list == nullptr)
        return;
    for (int i = 0; i < SizerColumnCount(m_list); ++i) {
        const int needed =
            m_list->fontMetrics().horizontalAdvance(SizerColumnHeading(m_list, i).left(255)) + 16;
        if (m_list->columnWidth(i) < needed) {
            m_list->setColumnWidth(i, needed);
            // ResizeColumns would otherwise shrink the column below its heading again. Only
            // captured columns have a place for this minimum.
            if (i < static_cast<int>(m_columns.size()))
                m_columns[static_cast<size_t>(i)].minimum = needed;
        }
    }
}

#pragma once
// Keeps the columns of a report list filling its width: the columns marked to stretch share the
// free width in proportion to their captured widths and never get narrower than captured. Works on
// any report list (CListCtrlEx, CListCtrlOwnerData).

#include "platform/win/types.h"

#include <memory>
#include <vector>

class QObject;
class QTreeView;

class CListColumnSizer {
public:
    struct Column {
        BOOL fixed = TRUE;
        int width = 0;
        int minimum = 0;
    };

    explicit CListColumnSizer(QTreeView* list = nullptr);
    ~CListColumnSizer();

    void CaptureColumns();
    // Marks a captured column as stretching.
    void SetStretch(int column);
    void ResizeColumns();
    void FitToHeaderText();
    // Resizes the columns again whenever the list's client width changes on its own, as when its
    // vertical scroll bar comes or goes (else a horizontal one appears with it).
    void FollowClientWidth();

    QTreeView* m_list;
    std::vector<Column> m_columns;
    int m_total = 0;
    int m_stretchTotal = 0;

private:
    std::unique_ptr<QObject> m_clientWidthFilter;
};

#pragma once
// Keeps the columns of a report list filling its width: the columns marked to stretch share the
// free width in proportion to their captured widths and never get narrower than captured. Works on
// any report list (CListCtrlEx, CListCtrlOwnerData).

#include "platform/win/types.h"

#include <vector>

class QTreeView;

class CListColumnSizer {
public:
    struct Column {
        BOOL fixed = TRUE;
        int width = 0;
        int minimum = 0;
    };

    explicit CListColumnSizer(QTreeView* list = nullptr) : m_list(list) {}

    void CaptureColumns();
    // Marks a captured column as stretching.
    void SetStretch(int column);
    void ResizeColumns();
    void FitToHeaderText();

    QTreeView* m_list;
    std::vector<Column> m_columns;
    int m_total = 0;
    int m_stretchTotal = 0;
};

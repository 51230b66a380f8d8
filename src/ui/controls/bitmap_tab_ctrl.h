#pragma once
// Skinned tab strip: tabs cut from a four-cell picture (0 selected, 2 normal) and stretched to
// their texts, overlapping their neighbours, the selected one drawn on top, hit-tested by the shape
// of their pictures, and scrolled with two buttons when they do not fit. Tells the parent about
// selection changes (TCN_SELCHANGING, cancelable, and TCN_SELCHANGE), double and right clicks.

#include "platform/win/message.h"
#include "platform/win/rect.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_ex.h"

#include <QtGui/QFont>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class CBitmapTabCtrl;

struct TabSkinRecord {
    QString itemBitmap;
    QString backgroundBitmap;
    QString scrollButtonBitmap;
    int textMarginLeft = 0, textMarginTop = 0, textMarginRight = 0, textMarginBottom = 0;
    int overlap = 0;
};

// The skin keys of a tab strip: its three pictures, text margins, overlap, border, two fonts and two
// text colours.
struct TabSkinKeys {
    const char* itemBitmap;
    const char* backgroundBitmap;
    const char* scrollButtonBitmap;
    const char* textMargins;
    const char* overlap;
    const char* border;
    const char* normalFont;
    const char* selectedFont;
    const char* normalTextColor;
    const char* selectedTextColor;
};

// NM_DBLCLK and NM_RCLICK carry the pointer position in screen coordinates.
struct NMTABCLICK {
    NMHDR hdr;
    POINT point;
};

class CBitmapTabItem {
public:
    explicit CBitmapTabItem(CBitmapTabCtrl* owner) : m_owner(owner) {}

    // Width from the text in the normal and the selected font, at least two thirds of a cell + 5.
    void Measure(const QFont& normal, const QFont* selected);
    void BuildImages();
    void DropImages();
    void Draw(QPainter* dc, const QFont& font, COLORREF color);
    BOOL HitTest(const QPoint& point) const;
    int Width() const { return m_rect.Width(); }

    CBitmapTabCtrl* m_owner;
    QImage m_images[4];
    QRegion m_regions[2];
    QString m_text;
    CRect m_rect;
    BOOL m_selected = FALSE;
    BOOL m_visible = FALSE;
    void* m_itemData = nullptr;
    BOOL m_imagesBuilt = FALSE;
    int m_index = 0;
};

class CBitmapTabCtrl : public QWidget, public MessageTarget {
public:
    explicit CBitmapTabCtrl(QWidget* parent = nullptr, int id = 0);
    ~CBitmapTabCtrl() override;

    void SetSkin(const TabSkinRecord& skin);
    // Reads the keys from the appearance manager; fonts the skin lacks stay baseFont.
    void LoadSkin(const TabSkinKeys& keys, const QFont& baseFont);
    // Returns the index the tab got (past the end appends).
    int InsertItem(int index, const QString& text, void* itemData = nullptr);
    void DeleteItem(int index);
    void DeleteAllItems();
    int SetCurSel(int index);
    int GetCurSel() const { return m_selection; }
    void SetItemText(int index, const QString& text);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CBitmapTabItem* GetItem(int index) const;
    // The tab under a client point, or -1.
    int HitTest(const QPoint& point) const;
    int GetItemIndex(int position) const { return position; }

    void SetFonts(const QFont& normal, const QFont* selected);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Owner settings.
    BOOL m_itemsAtTop = FALSE;
    int m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
    COLORREF m_selectedTextColor = 0;
    COLORREF m_normalTextColor = 0;

    // State (read by the items and tests).
    CBitmapEx m_itemBitmap;
    CBitmapEx m_backgroundBitmap;
    int m_itemCellWidth = 0;
    int m_itemHeight = 0;
    CBitmapButtonEx m_previous;
    CBitmapButtonEx m_next;
    CRect m_scrollArea;
    BOOL m_previousEnabled = FALSE;
    BOOL m_nextEnabled = FALSE;
    int m_textMargins[4] = {0, 0, 0, 0};
    int m_overlap = 0;
    int m_stripHeight = 0;
    int m_totalWidth = 0;
    QFont m_normalFont;
    QFont m_selectedFont;
    bool m_hasSelectedFont = false;
    std::vector<std::unique_ptr<CBitmapTabItem>> m_items;
    int m_selection = -1;
    int m_firstVisible = -1;
    int m_visibleCount = 0;

    // Lays the tabs out as a paint does (rectangles, visible flags, scroll buttons).
    void LayoutItems();
    // Order in which the laid-out tabs are drawn (the selected one last).
    std::vector<int> DrawOrder() const;

protected:
    CRect TabArea() const;
    void SelectItem(int index);
    void EnsureVisible(int index);
    void ResetScroll();
    void LayoutScrollButtons();
    void UpdateScrollButtons(BOOL nextNeeded, BOOL previousNeeded);
    void Renumber(int from);
    int Share(int index) const;
    LRESULT NotifyParent(UINT code, const QPoint* screenPoint = nullptr);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

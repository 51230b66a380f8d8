#pragma once
// A bitmap button whose picture and tool-tip text come from the selected item; a click calls the
// drop-down handler instead of telling the parent.

#include "ui/controls/bitmap_button_ex.h"

#include <functional>
#include <map>

struct DropDownItem {
    QString textKey;
    QString bitmapKey;
    int imageCount = 6;
};

class CDropDownButton : public CBitmapButtonEx {
public:
    using Handler = std::function<void(const CRect& windowRect, const CPoint& cursor)>;

    explicit CDropDownButton(QWidget* parent = nullptr, int id = 0, DWORD style = BS_PUSHBUTTON);

    // FALSE when id is current or unknown.
    BOOL SelectItem(int id);
    void UpdateText();
    void SetDropDownHandler(Handler handler) { m_handler = std::move(handler); }
    int GetCurrentId() const { return m_currentId; }
    const DropDownItem* GetCurrentItem() const { return m_currentItem; }

    std::map<int, DropDownItem> m_items;

protected:
    BOOL OnClicked() override;

private:
    int m_currentId = 0;
    const DropDownItem* m_currentItem = nullptr;
    Handler m_handler;
};

#pragma once
// The control templates of the IP camera configuration pages: each page lists its controls as rows
// {id, type, text key, rectangle, flags}; the helpers create them with their ids and put their texts in.

#include <QtCore/QString>

#include <memory>
#include <span>
#include <vector>

class CParamCtrlBinder;
class CParamDirBinder;
class QWidget;

struct PageCtrl {
    enum Type : int {
        kLabel,
        kEdit,
        kPassword, // an edit that shows only mask characters
        kCombo,
        kCheck,
        kRadio,
        kButton,
        kDateTime,
        kTime, // a time of day
        kIpAddress,
        kSpin, // up-down buttons; the edit of the row before is its buddy
        kCaption,
        kCheckList,
    };
    enum Flags : int { kHidden = 1, kDisabled = 2 };
    int id;
    int type;
    const char* textKey; // null: no text of its own (a bound label or check box gets the parameter's name)
    int x, y, w, h;
    int flags = 0;
};

// Creates the controls of the rows as children of page, in row order.
void CreatePageControls(QWidget* page, std::span<const PageCtrl> rows);
// Puts the current language's texts into the rows that have a key.
void ApplyPageTexts(QWidget* page, std::span<const PageCtrl> rows);

// One bound control: its parameter, the binder kind, its label control (0: none), which of the
// page's directory binders it is bound under, and the label's text key (null: the parameter's name).
struct PageBinding {
    int control;
    int kind;
    int param;
    int label;
    int binder = 0;
    const char* labelKey = nullptr;
};

// Creates the labels the bindings name and the rows did not create: each left of its control, width
// pixels wide and gap pixels before it, and hidden with a hidden control. The bindings put the texts in.
void CreateBindingLabels(QWidget* page, std::span<const PageBinding> bindings, int width, int gap = 4);

// The control binders of a page, one per row, made and bound in row order.
class CPageBindings {
public:
    CPageBindings();
    ~CPageBindings();
    void Bind(std::span<const PageBinding> rows, std::span<CParamDirBinder* const> dirBinders);
    // The binder of a control (the first when it has two); null when the page does not bind it.
    CParamCtrlBinder* Find(int controlId) const;

private:
    std::vector<int> m_controls;
    std::vector<std::unique_ptr<CParamCtrlBinder>> m_binders;
};

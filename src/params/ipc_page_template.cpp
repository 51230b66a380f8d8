/*
 * Builds the child controls of a page from tables of rows and ties them to parameters.
 * CreatePageControls makes the widgets and gives each its control ID, and the later steps find
 * widgets again through that ID on the same page. ApplyPageTexts fills in the texts,
 * CreateBindingLabels adds a label to the left of controls that lack one, and CPageBindings keeps
 * one binder per binding row. Controls must therefore exist before texts or labels are applied.
 */
#include "params/ipc_page_template.h"

#include "params/param_ctrl_binder.h"
#include "ui/appearance_manager.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/controls/spin_button_ctrl.h"
#include "ui/dialog_item.h"

#include <QtGui/QPainter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace {

// A section caption: its title, and a 1-pixel frame in the skin's border colour below it. Drawn here
// because the style's group box scales a framed picture over the whole section on every paint, which
// cost more than all the other controls of a page together.
class CIpcSectionCaption : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() + 2;
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect strokes one pixel beyond the given width and height, hence the extra -1. With a
        // height of 100 and a text height of 16, top is 18 and the rectangle height 81, so the
        // bottom line lands on row 99, the last one.
        painter.drawRect(QRect(0, top, width() - 1, height() - 1 - top));
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QRect(1, 0, width() - 2, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title());
    }
};

} // namespace

void CreatePageControls(QWidget* page, std::span<const PageCtrl> rows) {
    QWidget* previous = nullptr;
    for (const PageCtrl& row : rows) {
        QWidget* control = nullptr;
        switch (row.type) {
        case PageCtrl::kLabel:
            control = new QLabel(page);
            break;
        case PageCtrl::kEdit:
            control = new QLineEdit(page);
            break;
        case PageCtrl::kPassword: {
            auto* edit = new QLineEdit(page);
            edit->setEchoMode(QLineEdit::Password);
            control = edit;
            break;
        }
        case PageCtrl::kCombo:
            control = new QComboBox(page);
            break;
        case PageCtrl::kCheck:
            control = new QCheckBox(page);
            break;
        case PageCtrl::kRadio: {
            // The pages keep radio pairs exclusive themselves, through the items they stand for.
            auto* radio = new QRadioButton(page);
            // Qt makes radio buttons with the same parent exclusive by default, and here they all
            // share the page, so separate pairs would clear each other.
            radio->setAutoExclusive(false);
            control = radio;
            break;
        }
        case PageCtrl::kButton:
            control = new QPushButton(page);
            break;
        case PageCtrl::kDateTime:
            control = new CDateTimeCtrl(page, row.id);
            break;
        case PageCtrl::kTime:
            control = new CDateTimeCtrl(page, row.id, true);
            break;
        case PageCtrl::kIpAddress:
            control = new CIPAddressCtrl(page, row.id);
            break;
        case PageCtrl::kSpin: {
            auto* spin = new CSpinButtonCtrl(page, row.id);
            // The buddy is the control made just before this one, so a spin row must directly
            // follow its edit row. The cast gives null if that control is not a QLineEdit or if
            // the spin comes first.
            spin->SetBuddy(qobject_cast<QLineEdit*>(previous));
            control = spin;
            break;
        }
        case PageCtrl::kCaption:
            control = new CIpcSectionCaption(page);
            // Puts the caption below its siblings, so that it neither paints over the controls
            // inside its frame nor takes their mouse clicks, whatever the row order.
            control->lower();
            break;
        case PageCtrl::kCheckList:
            control = new CCheckListBox(page, row.id);
            break;
        // An unknown type creates nothing and leaves previous as it was.
        default:
            continue;
        }
        SetDlgCtrlID(control, row.id);
        control->setGeometry(row.x, row.y, row.w, row.h);
        if (row.flags & PageCtrl::kHidden)
            control->hide();
        if (row.flags & PageCtrl::kDisabled)
            control->setEnabled(false);
        previous = control;
    }
    // Runs after the loop because texts are applied by looking controls up by ID.
    ApplyPageTexts(page, rows);
}

void ApplyPageTexts(QWidget* page, std::span<const PageCtrl> rows) {
    for (const PageCtrl& row : rows) {
        if (!row.textKey)
            continue;
        QWidget* control = GetDlgItem(page, row.id);
        if (auto* box = qobject_cast<QGroupBox*>(control))
            box->setTitle(AppText(row.textKey));
        else if (control)
            SetWindowText(control, AppText(row.textKey));
    }
}

// Skips rows with no label ID, no control on the page or a label already present, so repeating the
// call adds no duplicates.
void CreateBindingLabels(QWidget* page, std::span<const PageBinding> bindings, int width, int gap) {
    for (const PageBinding& row : bindings) {
        QWidget* control = row.label ? GetDlgItem(page, row.control) : nullptr;
        if (!control || GetDlgItem(page, row.label))
            continue;
        auto* label = new QLabel(page);
        SetDlgCtrlID(label, row.label);
        // With a control at x 200, a gap of 8 and a width of 120, the label starts at 72 and ends
        // 8 pixels before the control.
        label->setGeometry(control->x() - gap - width, control->y() + 2, width, 20);
        // isVisibleTo ignores whether the page itself is shown yet; isVisible would be false for
        // every control on a hidden page.
        if (!control->isVisibleTo(page))
            label->hide();
    }
}

CPageBindings::CPageBindings() = default;
CPageBindings::~CPageBindings() = default;

// Replaces all earlier bindings, so pointers obtained from Find before this call become invalid.
// Each row's binder value indexes dirBinders unchecked and must lie within it.
void CPageBindings::Bind(std::span<const PageBinding> rows, std::span<CParamDirBinder* const> dirBinders) {
    m_controls.clear();
    m_binders.clear();
    for (const PageBinding& row : rows) {
        auto binder = std::make_unique<CParamCtrlBinder>();
        binder->Bind(row.param, dirBinders[size_t(row.binder)], row.label, row.kind, row.control,
                     row.labelKey ? QString::fromLatin1(row.labelKey) : QString());
        // Both vectors grow together, since Find uses an index from one to read the other.
        m_controls.push_back(row.control);
        m_binders.push_back(std::move(binder));
    }
}

// Returns the first match if a control is bound twice, or null if it is not bound; CPageBindings
// keeps ownership.
CParamCtrlBinder* CPageBindings::Find(int controlId) const {
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i] == controlId)
            return m_binders[i].get();
    return nullptr;
}

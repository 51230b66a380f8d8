/*
 * Drives dialogs, tip boxes, panes, menus and the progress box through a live Qt application and
 * reads the outcome back from the widgets or from the messages an owner dialog recorded. The
 * appearance manager, system settings and thread main window are shared across tests, so tests
 * begin by loading the language or skin they rely on, and those that register a main window clear
 * it before that window is destroyed. A modal call blocks the test body, so work that must happen
 * while a box is open is queued with a zero timer first and runs inside the modal loop.
 */
#include "ui/base_dialog.h"

#include "app/system_settings.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/dialog_page_switcher.h"
#include "ui/folding_pane_dlg.h"
#include "ui/popup_dialog.h"
#include "ui/progress_box.h"
#include "ui/side_pane.h"
#include "ui/translate_menu.h"
#include "ui/worktable.h"
#include "ui_test_support.h"

#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

namespace {

// A dialog with one label whose text comes from a key, counting its layouts.
class CTextDialog : public CBaseDialog {
public:
    explicit CTextDialog(QWidget* parent = nullptr) : CBaseDialog(500, parent, BACKGROUND_OPAQUE) {
        // The dialog is the label's parent, so Qt deletes the label with it. The id must match the
        // one used in ApplyTexts, which finds the label by id and not through this pointer.
        label = new QLabel(this);
        SetDlgCtrlID(label, 1001);
    }
    void ApplyTexts() override { SetDlgItemTextFromKey(this, 1001, "ID_string_hello"); }
    // Qt sends a resize event only when the size really changes, so growing by one pixel makes
    // every skin change produce one. NoRelayoutWhileTheSkinLoads depends on that event.
    void ApplySkin() override { resize(width() + 1, height()); }
    void RecalcLayout() override {
        ++layouts;
        // Separates layouts run during a skin load from the later ones, which the total alone
        // cannot do.
        if (CAppearanceManager::GetInstance().IsSkinLoading())
            ++layoutsWhileLoading;
    }

    QLabel* label;
    int layouts = 0;
    int layoutsWhileLoading = 0;
};

TEST(BaseDialog, LanguageSwitchReTextsOpenDialogs) {
    // The language is fixed before anything loads, because the first expectation compares against
    // the English text.
    CSystemSettings::GetInstance().SetLanguage("en-US");
    LoadTestAppearance();
    CTextDialog dialog;
    dialog.Create();
    dialog.show();
    // Declared after its parent, so it is destroyed first and detaches itself. In the opposite
    // order the parent would delete an object that lives on the stack.
    CTextDialog child(&dialog);
    child.Create(&dialog);
    EXPECT_EQ(child.label->text(), "Hello");
    // Switches to the language at index 1. Neither dialog is touched directly afterwards, so the
    // new texts can only have arrived through the manager, and they must reach the child as well,
    // although it was never shown itself.
    ASSERT_TRUE(CAppearanceManager::GetInstance().SetLanguage(1));
    EXPECT_EQ(dialog.label->text(), QString::fromUtf16(u"\u4F60\u597D"));
    EXPECT_EQ(child.label->text(), QString::fromUtf16(u"\u4F60\u597D"));
    EXPECT_TRUE(dialog.IsInitialised());
    EXPECT_NE(dialog.GetSafeHwnd(), 0u);
    EXPECT_EQ(GetDlgItem(&dialog, 1001), dialog.label);
}

// Ids are found depth first in child order; an id goes with its control, so a control made later (even
// at the same address) has none until it is given one; texts go to "text" or else "title".
TEST(BaseDialog, ControlIdsAndTexts) {
    EnsureApp();
    QWidget dialog;
    auto* first = new QWidget(&dialog);
    auto* inner = new QLabel(first);
    auto* second = new QPushButton(&dialog);
    auto* group = new QGroupBox(&dialog);
    SetDlgCtrlID(inner, 7);
    // The same id is given twice on purpose: inner sits one level deeper but in the earlier
    // branch, so a depth-first search meets it before second, while a level-by-level search would
    // return second.
    SetDlgCtrlID(second, 7);
    SetDlgCtrlID(group, 9);
    EXPECT_EQ(GetDlgItem(&dialog, 7), inner);
    EXPECT_EQ(GetDlgItem(first, 7), inner);
    EXPECT_EQ(GetDlgItem(&dialog, 8), nullptr);
    // A group box has no "text" property, so this goes through the "title" fallback, and
    // GetWindowText has to read from the same place.
    SetDlgItemText(&dialog, 9, QStringLiteral("Section"));
    EXPECT_EQ(group->title(), "Section");
    EXPECT_EQ(GetWindowText(group), "Section");
    SetWindowText(second, QStringLiteral("Go"));
    EXPECT_EQ(second->text(), "Go");
    // Deleting the parent deletes inner too, so id 7 must now resolve to the remaining control and
    // not to a dangling pointer.
    delete first;
    EXPECT_EQ(GetDlgItem(&dialog, 7), second);
    // Repeating the allocation makes it likely that a label lands on an address used before, which
    // is when an id remembered by address alone would show up again.
    for (int i = 0; i < 100; ++i) {
        auto* made = new QLabel(&dialog);
        EXPECT_EQ(GetDlgCtrlID(made), 0);
        delete made;
    }
}

TEST(BaseDialog, NoRelayoutWhileTheSkinLoads) {
    EnsureApp();
    CAppearanceManager::GetInstance().LoadLanguages("TestLanguage.so");
    CTextDialog dialog;
    dialog.Create();
    dialog.show();
    // Creating and showing the dialog may already have laid it out, so counting restarts here.
    dialog.layouts = 0;
    // The load calls ApplySkin, which widens the dialog by one pixel. A count of one afterwards
    // means the resize caused no layout of its own while the manager still reported loading.
    ASSERT_TRUE(CAppearanceManager::GetInstance().LoadSkin("TestSkin.so"));
    EXPECT_EQ(dialog.layoutsWhileLoading, 1); // the manager's own walk, not the resize
    dialog.resize(300, 200);
    // At least two: one from the manager's walk during the load and one from the resize to 300 x
    // 200 after it.
    EXPECT_GE(dialog.layouts, 2);
}

TEST(BaseDialog, EnterAndEscCloseOnlyPopups) {
    LoadTestAppearance();
    CTextDialog pane;
    pane.Create();
    pane.show();
    // A plain base dialog has to stay open on both keys, otherwise a pane embedded in a window
    // could vanish while the user types.
    QTest::keyClick(&pane, Qt::Key_Escape);
    QTest::keyClick(&pane, Qt::Key_Return);
    EXPECT_TRUE(pane.isVisible());

    // Each key is paired with the value DoModal must return: Return gives 1, Escape gives 2.
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, 1}, std::pair{Qt::Key_Escape, 2}}) {
        CPopupDialog popup(600, nullptr);
        int returned = -1;
        // Queued before DoModal, which does not return until the popup closes. The popup is the
        // timer's context object, so the callback cannot outlive it, and key = key makes a copy
        // because a structured binding cannot be captured directly before C++20.
        QTimer::singleShot(0, &popup, [&popup, key = key] { QTest::keyClick(&popup, key); });
        returned = popup.DoModal();
        EXPECT_EQ(returned, result);
    }
}

TEST(BaseDialog, TipBoxSizesToItsTextAndClosesOnlyOnRequest) {
    LoadTestAppearance();
    CTextDialog dialog;
    dialog.Create();
    int result = -1;
    bool stillOpenAfterEsc = false;
    QSize firstSize, secondSize;
    // Runs inside the loop of the ShowTipBoxModal call further down. The captured locals stay
    // valid because that call returns before they go out of scope.
    QTimer::singleShot(0, &dialog, [&] {
        CTipBoxDlg& box = dialog.GetTipBox();
        QTest::keyClick(&box, Qt::Key_Escape);
        stillOpenAfterEsc = box.IsOpen() && box.isVisible();
        firstSize = box.size();
        // The box is already open, so this call has to replace the text, resize the box and
        // return. If it waited for a second close, CloseTipBox below would never be reached.
        dialog.ShowTipBoxModal("%s\n%s", QString("short"), QString("a much longer second line of text"));
        secondSize = box.size();
        dialog.CloseTipBox();
    });
    result = dialog.ShowTipBoxModal("%s", QString("short"));
    EXPECT_TRUE(stillOpenAfterEsc);
    // A box closed by CloseTipBox, not by a button, returns 0 from the modal call.
    EXPECT_EQ(result, 0);
    // The second text has a longer line and one line more, so both dimensions must grow.
    EXPECT_GT(secondSize.width(), firstSize.width());
    EXPECT_GT(secondSize.height(), firstSize.height());
    EXPECT_EQ(dialog.GetTipBox().m_textRect.left, 15);
    // The text of the inner call is still there after closing: the dialog keeps one box, and the
    // latest text replaces the earlier one.
    EXPECT_EQ(dialog.GetTipBox().m_text, "short\na much longer second line of text");
}

// On the shipped skin's dark background a dialog's static texts and its tip box's text stand out.
TEST(BaseDialog, TextsStandOutFromTheSkinsBackground) {
    EnsureApp();
    CAppearanceManager::GetInstance().LoadSkin("Skin.so");
    // Lightness runs from 0 to 255, so a light text of 220 on a background of 40 gives 180 and
    // passes, while 120 on 40 gives 80 and fails.
    const auto contrast = [](const QColor& a, const QColor& b) {
        return std::abs(a.lightness() - b.lightness());
    };
    CTextDialog dialog;
    dialog.Create();
    EXPECT_GT(
        contrast(dialog.palette().color(QPalette::WindowText), dialog.palette().color(QPalette::Window)),
        100);
    dialog.ShowTipBox("%s", QString("Working"));
    CTipBoxDlg& box = dialog.GetTipBox();
    // The modeless call has returned with the box still open, so it can be rendered to an image
    // here without a timer.
    const QImage image = box.grab().toImage();
    const QColor background = ColorFromRef(box.m_backgroundColor);
    // Keeps the strongest contrast found, not an average: most of the rectangle can be background,
    // and smoothed glyph edges lie between the two colours.
    int most = 0;
    const QRect text = box.m_textRect.ToQRect();
    // The comparisons include the end values because QRect's bottom() and right() name the last
    // pixel inside the rectangle.
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            most = std::max(most, contrast(image.pixelColor(x, y), background));
    EXPECT_GT(most, 100);
    dialog.CloseTipBox();
}

TEST(BaseDialog, ModelessTipBoxDisablesTheMainWindow) {
    LoadTestAppearance();
    QWidget mainWindow;
    SetThreadMainWindow(&mainWindow);
    CTextDialog dialog(&mainWindow);
    dialog.Create(&mainWindow);
    // The format works as in printf: %d takes 50 and %% yields one percent sign, giving "Working
    // 50%".
    dialog.ShowTipBox("Working %d%%", 50);
    // Nothing blocks the caller in modeless use, so disabling the main window is what keeps the
    // user out. CloseTipBox has to enable it again.
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_TRUE(dialog.GetTipBox().isVisible());
    EXPECT_FALSE(dialog.GetTipBox().m_okButton->isVisible());
    EXPECT_EQ(dialog.GetTipBox().m_text, "Working 50%");
    dialog.CloseTipBox();
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(dialog.GetTipBox().isVisible());
    // The registered pointer refers to a stack widget, so it is cleared before that widget is
    // destroyed and later tests cannot pick it up.
    SetThreadMainWindow(nullptr);
}

// A tip box belongs to the window it speaks for and its title bar offers only close, wide enough for
// the whole title: modal over the active dialog, modeless (a tool window) over the dialog that shows
// it, and modal again after a modeless one.
TEST(BaseDialog, TipBoxIsTransientForItsWindowAndOffersOnlyClose) {
    LoadTestAppearance();
    QWidget mainWindow;
    mainWindow.show();
    SetThreadMainWindow(&mainWindow);
    CTextDialog dialog;
    dialog.Create();
    dialog.show();
    // The modal box takes the active window as its owner, so the dialog is made active explicitly
    // and not left to the window system.
    QApplication::setActiveWindow(&dialog);
    CTipBoxDlg& box = dialog.GetTipBox();
    const auto expectBelongs = [&](Qt::WindowType type, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(box.isWindow());
        EXPECT_EQ(box.windowType(), type);
        const Qt::WindowFlags flags = box.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // windowHandle() is null until a native window exists. A failed ASSERT leaves only this
        // lambda, so the test goes on and still closes the box.
        ASSERT_NE(box.windowHandle(), nullptr);
        EXPECT_EQ(box.windowHandle()->transientParent(), dialog.windowHandle());
        EXPECT_GE(box.width(), MessageBoxTitleWidth(&box));
        EXPECT_TRUE(dialog.frameGeometry().contains(box.geometry().center()));
    };
    QTimer::singleShot(0, &dialog, [&] {
        expectBelongs(Qt::Dialog, "modal");
        dialog.CloseTipBox();
    });
    dialog.ShowTipBoxModal("%s", QString("OK"));
    dialog.ShowTipBox("%s", QString("OK"));
    expectBelongs(Qt::Tool, "modeless");
    dialog.CloseTipBox();
    // The modeless box may have changed which window is active, so the owner is set again before
    // the next modal call.
    QApplication::setActiveWindow(&dialog);
    QTimer::singleShot(0, &dialog, [&] {
        expectBelongs(Qt::Dialog, "modal after modeless");
        // Ends the modal loop. Without it the ShowTipBoxModal call below would not return.
        dialog.CloseTipBox();
    });
    dialog.ShowTipBoxModal("%s", QString("OK"));
    SetThreadMainWindow(nullptr);
}

TEST(BaseDialog, MenusAreTranslatedOnBothLevels) {
    LoadTestAppearance();
    QMenu menu;
    menu.addAction("ID_string_hello");
    menu.addSeparator();
    QMenu* sub = menu.addMenu("ID_string_show");
    sub->addAction("ID_string_hide");
    // The key is 10 + 120 = 130 characters long and must come back as 99.
    sub->addAction("ID_string_" + QString(120, 'x'));
    TranslateMenu(&menu);
    // Translation changes texts in place: the action, the separator and the sub-menu's own action
    // make three entries before and after.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[0]->text(), "Hello");
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), "Show");
    EXPECT_EQ(sub->actions()[0]->text(), "Hide");
    EXPECT_EQ(sub->actions()[1]->text().size(), 99);
}

TEST(BaseDialog, FoldingPaneHeightAndFoldRequests) {
    EnsureApp();
    CAppearanceManager::GetInstance().LoadSkin("Skin.so");
    CRecordingDialog owner;
    CFoldingPaneDlg pane(4100, &owner);
    pane.Create(&owner);
    pane.resize(200, 150);
    pane.m_contentHeight = 100;
    const CRect& m = pane.GetMargins();
    ASSERT_GT(m.top, 0);
    // Unfolded, the height is both margins plus the content; folded, only the top margin remains,
    // which is the strip that takes the clicks.
    EXPECT_EQ(pane.GetPaneHeight(), m.top + 100 + m.bottom);
    pane.SetFolded(TRUE);
    EXPECT_EQ(pane.GetPaneHeight(), m.top);
    owner.show();
    // Half the top margin lies in the header strip. This click and the one on the fold button must
    // each send exactly one request to the owner.
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(50, m.top / 2));
    QTest::mouseClick(&pane.m_foldButton, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(owner.Codes(), (std::vector<UINT>{NM_FOLD_REQUEST, NM_FOLD_REQUEST}));
    EXPECT_EQ(owner.messages[0].id, 4100);
    pane.m_foldable = FALSE;
    // Not being foldable wins over the folded flag, which is still set: the height is 0, not the
    // top margin, and header clicks send nothing, so the count stays at two.
    EXPECT_EQ(pane.GetPaneHeight(), 0);
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(50, m.top / 2));
    EXPECT_EQ(owner.messages.size(), 2u);
}

TEST(BaseDialog, SidePaneHandleSitsInTheBorderFacingTheView) {
    EnsureApp();
    CSystemSettings::GetInstance().SetLanguage("en-US");
    CAppearanceManager::GetInstance().LoadLanguages("TestLanguage.so");
    CAppearanceManager::GetInstance().ApplyLanguage();
    CAppearanceManager::GetInstance().LoadSkin("Skin.so");
    for (const BOOL dockRight : {FALSE, TRUE}) {
        CRecordingDialog owner;
        CSidePane pane(&owner);
        pane.m_dockRight = dockRight;
        pane.Create(&owner);
        owner.show(); // a hidden window gets its resize only when shown
        pane.resize(220, 400);
        const CRect inner = pane.GetInnerRect();
        const QRect handle = pane.m_handle.geometry();
        ASSERT_GT(handle.width(), 0);
        // Docked right, the handle ends where the inner area begins: with inner.left at 10 and a
        // handle 8 wide it starts at 2. Docked left, it starts at the inner area's right edge.
        EXPECT_EQ(handle.left(), dockRight ? inner.left - handle.width() : inner.right);
        EXPECT_EQ(handle.top(), (inner.Height() - handle.height()) / 2);
        // The tip names what a click would do next, so it reads "Hide" while the pane is open and
        // "Show" once collapsed.
        EXPECT_EQ(pane.GetToolTip().GetToolText(&pane.m_handle), "Hide");
        pane.SetCollapsed(TRUE);
        EXPECT_EQ(pane.GetToolTip().GetToolText(&pane.m_handle), "Show");
        // The click is reported to the owner under the pane's dialog id, not under an id of the
        // handle.
        QTest::mouseClick(&pane.m_handle, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(owner.Codes().back(), NM_FOLD_REQUEST);
        EXPECT_EQ(owner.messages.back().id, IDD_SIDE_PANE);
    }
}

class CountingPage : public CDialogPage {
public:
    void OnShow() override { ++shows; }
    void OnHide() override { ++hides; }
    int shows = 0, hides = 0;
};

TEST(BaseDialog, PageSwitcherIsInertUntilActive) {
    EnsureApp();
    QWidget host;
    QRadioButton r1(&host), r2(&host);
    QWidget w1(&host), w2(&host);
    CountingPage p1, p2;
    p1.m_pWindow = &w1;
    p2.m_pWindow = &w2;
    CDialogPageSwitcher switcher;
    switcher.m_pages[1] = {&r1, &p1};
    switcher.m_pages[2] = {&r2, &p2};
    // While inactive the switcher only remembers the id. Page 1 becomes current without OnShow,
    // which is why leaving it later must not call OnHide.
    switcher.SelectPage(1);
    EXPECT_EQ(switcher.m_currentId, 1);
    EXPECT_EQ(p1.shows, 0);
    switcher.m_active = TRUE;
    switcher.SelectPage(2);
    EXPECT_EQ(p2.shows, 1);
    EXPECT_TRUE(r2.isChecked());
    EXPECT_EQ(p1.hides, 0); // page 1 was never shown
    // Selecting the current page again must not show it a second time.
    switcher.SelectPage(2);
    EXPECT_EQ(p2.shows, 1);
    switcher.SelectPage(1);
    EXPECT_EQ(p2.hides, 1);
    EXPECT_EQ(p1.shows, 1);
    EXPECT_TRUE(switcher.FindPage(3) == nullptr);
}

} // namespace

namespace {

TEST(BaseDialog, CommandStatesComeFromTheWorktablesMainViewPane) {
    LoadTestAppearance();
    CTextDialog pane, toolbar;
    pane.Create();
    toolbar.Create();
    CTextDialog child(&toolbar);
    child.Create(&toolbar);
    CBitmapButtonEx button(&child, 1007);
    child.AddCmdUIControl(1007, &button);
    child.UpdateControlsCmdUI(); // no worktable: nothing happens
    EXPECT_TRUE(button.isEnabled());
    CWorktable worktable(1007);
    // Only the toolbar is registered. The child has to reach the worktable by way of its parent.
    worktable.AddWindow(&toolbar);
    worktable.m_pMainViewPane = &pane;
    // The handler sits on the main view pane while the button belongs to the toolbar's child, so
    // the update has to cross from one window tree to the other.
    pane.SetUpdateHandler(1007, [](CCmdUI* ui) {
        ui->Enable(FALSE);
        ui->SetCheck(1);
    });
    EXPECT_EQ(child.GetWorktable(), &worktable); // found through the parent
    child.UpdateControlsCmdUI();
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.GetCheck());
}

// What one update handler does to the menu besides recording that it ran.
enum class MenuEdit { None, DeleteSelf, RemoveSelf, RemoveFirst, RemoveNext, AddAfterSelf };

struct MenuUpdateCase {
    const char* name;
    // 0 matches no item, so the plain case edits nothing.
    UINT editingId; // the item whose handler edits the menu
    MenuEdit edit;
    std::vector<UINT> expected; // handlers run, in order
};

// Menu: 101, separator, sub-menu {201, 202}, 102, 103, 104. Every item is updated exactly once,
// whatever a handler removes or adds on the way.
TEST(BaseDialog, MenuCommandStatesReachEveryItemWhileHandlersEditTheMenu) {
    // Editing an item that has already run leaves the list unchanged. Only changes ahead of the
    // walk show: 103 drops out when 102 deletes it, and 105 runs between 102 and 103 when 102
    // inserts it.
    const MenuUpdateCase cases[] = {
        {"plain", 0, MenuEdit::None, {101, 201, 202, 102, 103, 104}},
        {"handler deletes its own item", 102, MenuEdit::DeleteSelf, {101, 201, 202, 102, 103, 104}},
        {"handler removes its own item in the sub-menu",
         201,
         MenuEdit::RemoveSelf,
         {101, 201, 202, 102, 103, 104}},
        {"last item of the sub-menu deletes itself",
         202,
         MenuEdit::DeleteSelf,
         {101, 201, 202, 102, 103, 104}},
        {"handler removes an item before it", 103, MenuEdit::RemoveFirst, {101, 201, 202, 102, 103, 104}},
        {"handler removes the item after it", 102, MenuEdit::RemoveNext, {101, 201, 202, 102, 104}},
        {"handler adds an item after its own",
         102,
         MenuEdit::AddAfterSelf,
         {101, 201, 202, 102, 105, 103, 104}},
    };
    LoadTestAppearance();
    for (const MenuUpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTextDialog dialog;
        dialog.Create();
        QMenu menu;
        const auto add = [](QMenu* to, UINT id) {
            QAction* action = to->addAction(QString::number(id));
            // The command id travels in the action's data; the text is only a label.
            action->setData(id);
            return action;
        };
        add(&menu, 101);
        menu.addSeparator();
        QMenu* sub = menu.addMenu("sub");
        add(sub, 201);
        add(sub, 202);
        add(&menu, 102);
        add(&menu, 103);
        add(&menu, 104);

        std::vector<UINT> ran;
        // 105 gets a handler in advance, although its item exists only once AddAfterSelf has
        // inserted it.
        for (UINT id : {101u, 102u, 103u, 104u, 105u, 201u, 202u}) {
            dialog.SetUpdateHandler(id, [&, id](CCmdUI* ui) {
                ran.push_back(id);
                // Must come before the edit, since DeleteSelf destroys the action this call works
                // on.
                ui->Enable(FALSE);
                if (id != c.editingId)
                    return;
                QAction* self = ui->m_pAction;
                QWidget* owner = self->associatedObjects().isEmpty()
                                     ? nullptr
                                     : qobject_cast<QWidget*>(self->associatedObjects().first());
                ASSERT_NE(owner, nullptr);
                // A separate copy of the list, so positions taken from it stay valid while the
                // menu changes.
                const QList<QAction*> items = owner->actions();
                const qsizetype at = items.indexOf(self);
                switch (c.edit) {
                case MenuEdit::None:
                    break;
                case MenuEdit::DeleteSelf:
                    // Destroying an action also takes it out of the menu, so the walk must not
                    // touch it once the handler returns.
                    delete self;
                    break;
                case MenuEdit::RemoveSelf:
                    // The action leaves the menu but stays alive, because the menu is still its
                    // parent object.
                    owner->removeAction(self);
                    break;
                case MenuEdit::RemoveFirst:
                    // Deletes 101, which has already run, and moves 104 from index 5 to 4. A walk
                    // that simply went on from index 4 to 5 would miss it.
                    delete items.first();
                    break;
                case MenuEdit::RemoveNext:
                    delete items.at(at + 1);
                    break;
                case MenuEdit::AddAfterSelf: {
                    auto* added = new QAction("105", owner);
                    added->setData(105u);
                    // A null position makes insertAction append, which covers an item that is last
                    // in its menu.
                    owner->insertAction(at + 1 < items.size() ? items.at(at + 1) : nullptr, added);
                    break;
                }
                }
            });
        }
        dialog.UpdateMenuCmdUI(&menu);
        EXPECT_EQ(ran, c.expected);
        // Top-level items that survive the edits must all be disabled. The separator and the
        // sub-menu's own action have no handler and are skipped.
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && action->menu() == nullptr)
                EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
}

} // namespace

namespace {

TEST(BaseDialog, ProgressBoxShowsItsTextWithTheButtonDisabled) {
    LoadTestAppearance();
    CProgressBox box("Upgrading firmware", nullptr);
    box.Create();
    EXPECT_EQ(box.windowTitle(), "TSR");
    EXPECT_EQ(box.m_label->text(), "Upgrading firmware");
    // The button is looked up by id 1, which shows that the id and the caption belong to the same
    // control.
    EXPECT_EQ(GetWindowText(GetDlgItem(&box, 1)), "OK");
    EXPECT_FALSE(box.m_button->isEnabled());
    EXPECT_EQ(box.m_progress->minimum(), 0);
    EXPECT_EQ(box.m_progress->maximum(), 100);
    box.SetPos(40);
    EXPECT_EQ(box.GetPos(), 40);
    EXPECT_EQ(GetDlgCtrlID(box.m_progress), CProgressBox::IDC_PROGRESS);
}

} // namespace

#include "ui/base_dialog.h"

#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/dialog_item.h"
#include "ui/worktable.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <vector>

COLORREF GetSysColorBtnFace() {
    return RGB(240, 240, 240);
}

COLORREF GetSysColorBtnText() {
    return RGB(0, 0, 0);
}

HWND GetParentHwnd(const QWidget* widget) {
    for (const QWidget* w = widget != nullptr ? widget->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget()) {
        if (const HWND h = GetWidgetHwnd(w))
            return h;
    }
    return 0;
}

CBaseDialog::CBaseDialog(UINT templateId, QWidget* parent, int backgroundMode)
    : QDialog(parent), CAppearanceClient(this), m_backgroundColor(GetSysColorBtnFace()),
      m_textColor(GetSysColorBtnText()),
      m_backgroundMode(backgroundMode == BACKGROUND_TRANSPARENT ? BACKGROUND_TRANSPARENT : BACKGROUND_OPAQUE),
      m_templateId(templateId) {
    CAppearanceManager::GetInstance().GetFont(&m_dialogFont, QStringLiteral("ID_font_dialog"));
    // Children stay inside their parent until Create() says otherwise.
    setWindowFlags(Qt::Widget);
    hide();
}

CBaseDialog::~CBaseDialog() {
    m_toolTip.DestroyWindow();
    DetachHandle();
}

BOOL CBaseDialog::Create(QWidget* parent) {
    if (m_hWnd != 0)
        return FALSE;
    if (parent != nullptr || m_child)
        setParent(parent != nullptr ? parent : parentWidget(), m_child ? Qt::Widget : Qt::Dialog);
    else
        setWindowFlags(Qt::Dialog);
    AttachHandle();
    setFont(m_dialogFont);
    CreateChildDialogs();
    OnInitDialog();
    // Child panes are visible from creation, as their templates say; pop-ups show when run.
    if (m_child)
        show();
    return TRUE;
}

int CBaseDialog::DoModal() {
    SetChildWindow(false);
    if (m_hWnd == 0)
        Create(parentWidget());
    setWindowModality(Qt::ApplicationModal);
    m_result = 0;
    exec();
    const int result = m_result;
    DestroyWindow();
    return result;
}

void CBaseDialog::EndDialog(int result) {
    m_result = result;
    QDialog::done(result);
}

void CBaseDialog::done(int result) {
    m_result = result;
    QDialog::done(result);
}

void CBaseDialog::DestroyWindow() {
    if (m_hWnd == 0)
        return;
    OnDestroy();
    hide();
    DetachHandle();
}

void CBaseDialog::InitDialogSteps() {
    InitControls();
    ApplyTexts();
    OnAppearanceChanged();
    m_initialised = TRUE;
}

BOOL CBaseDialog::OnInitDialog() {
    InitDialogSteps();
    return TRUE;
}

void CBaseDialog::OnDestroy() {
    m_initialised = FALSE;
}

LRESULT CBaseDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        // Like a dialog: the OK and Cancel buttons run OnOK and OnCancel.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 1)
            OnOK();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 2)
            OnCancel();
        return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        OnNotify(wParam, lParam, &result);
        return result;
    }
    case WM_NCLBUTTONDOWN:
        // A press on what stands for the caption moves the window, as the window manager does with
        // a real caption; the button is still down while this message arrives.
        if (wParam == HTCAPTION && window()->windowHandle() != nullptr)
            window()->windowHandle()->startSystemMove();
        return 0;
    default:
        return 0;
    }
}

BOOL CBaseDialog::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}

BOOL CBaseDialog::OnNotify(WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

LRESULT CBaseDialog::NotifyParentCode(UINT_PTR id, UINT code) {
    NMHDR header;
    header.hwndFrom = m_hWnd;
    header.idFrom = id;
    header.code = code;
    return SendMessage(GetParentHwnd(this), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

void CBaseDialog::OnAppearanceChanged() {
    CAppearanceManager& manager = CAppearanceManager::GetInstance();
    m_backgroundColor = manager.GetColor(QStringLiteral("ID_color_dlg_bkgnd"), GetSysColorBtnFace());
    // The skin's text colour goes with its background colour (as in message boxes): the system's
    // button text is black, unreadable on a dark skin.
    m_textColor = manager.GetColor(QStringLiteral("ID_color_text"), GetSysColorBtnText());
    // Static controls take the dialog's colours: on the dialog's own colour when opaque, on
    // whatever is behind them when transparent.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorFromRef(m_backgroundColor));
    pal.setColor(QPalette::WindowText, ColorFromRef(m_textColor));
    // A disabled control (check box, radio button, label) draws its text in the skin's dimmed text
    // colour, else in a colour halfway to the background, so that it looks disabled.
    const COLORREF halfway = RGB((GetRValue(m_textColor) + GetRValue(m_backgroundColor)) / 2,
                                 (GetGValue(m_textColor) + GetGValue(m_backgroundColor)) / 2,
                                 (GetBValue(m_textColor) + GetBValue(m_backgroundColor)) / 2);
    pal.setColor(QPalette::Disabled, QPalette::WindowText,
                 ColorFromRef(manager.GetColor(QStringLiteral("ID_color_text_dim"), halfway)));
    setPalette(pal);
    setAutoFillBackground(m_backgroundMode == BACKGROUND_OPAQUE);
    ApplySkin();
    update();
}

void CBaseDialog::OnLanguageChanged() {
    ApplyTexts();
}

void CBaseDialog::OnSize() {
    if (m_initialised && !CAppearanceManager::GetInstance().IsSkinLoading())
        RecalcLayout();
}

CRect CBaseDialog::GetInnerRect() const {
    CRect inner = GetClientRect();
    inner.left += m_margins.left;
    inner.top += m_margins.top;
    inner.right -= m_margins.right;
    inner.bottom -= m_margins.bottom;
    return inner;
}

void CBaseDialog::DrawBackground(QPainter* dc, const CRect&) {
    BlitBitmap(dc, m_background, 0, 0, m_background.GetWidth(), m_background.GetHeight(), 0, 0);
}

void CBaseDialog::PaintBackground(QPainter* dc) {
    CRect client = GetClientRect();
    if (m_background.IsLoaded())
        DrawBackground(dc, client);
    else if (m_backgroundMode == BACKGROUND_OPAQUE)
        dc->fillRect(client.ToQRect(), ColorFromRef(m_backgroundColor));
    DrawBorder(dc, client);
    DrawClient(dc, GetInnerRect());
}

void CBaseDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintBackground(&painter);
}

void CBaseDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    OnSize();
}

void CBaseDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnOK();
        break;
    case Qt::Key_Escape:
        OnCancel();
        break;
    default:
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CBaseDialog::closeEvent(QCloseEvent* event) {
    // The window's close box acts as Cancel; only pop-ups end on it.
    event->ignore();
    OnCancel();
}

CWorktable* CBaseDialog::GetWorktable() const {
    if (m_pWorktable != nullptr)
        return m_pWorktable;
    for (const QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (const auto* dialog = dynamic_cast<const CBaseDialog*>(w)) {
            if (dialog->m_pWorktable != nullptr)
                return dialog->m_pWorktable;
        }
    }
    return nullptr;
}

void CBaseDialog::SetUpdateHandler(UINT id, std::function<void(CCmdUI*)> handler) {
    m_updateHandlers[id] = std::move(handler);
}

BOOL CBaseDialog::RunUpdateHandler(CCmdUI* cmdUI) {
    const auto it = m_updateHandlers.find(cmdUI->m_nID);
    if (it == m_updateHandlers.end() || !it->second)
        return FALSE;
    it->second(cmdUI);
    return TRUE;
}

void CBaseDialog::UpdateControlsCmdUI() {
    const CWorktable* worktable = GetWorktable();
    CBaseDialog* pane = worktable != nullptr ? worktable->GetMainViewPane() : nullptr;
    if (pane == nullptr)
        return;
    for (const auto& [id, control] : m_cmdUIControls) {
        CCmdUI cmdUI(id, control);
        pane->RunUpdateHandler(&cmdUI);
    }
}

void CBaseDialog::UpdateMenuCmdUI(QMenu* menu, QMenu* parentMenu) {
    Q_UNUSED(parentMenu);
    if (menu == nullptr)
        return;
    // A handler may add or remove items, its own among them, so positions are not stable: each pass
    // takes the first item not yet updated. Handled items are held weakly, so an item deleted by a
    // handler can never be mistaken for a new one made at the same address.
    std::vector<QPointer<QAction>> handled;
    const auto wasHandled = [&handled](const QAction* action) {
        return std::any_of(handled.begin(), handled.end(),
                           [action](const QPointer<QAction>& done) { return done.data() == action; });
    };
    for (;;) {
        QAction* next = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && !wasHandled(action)) {
                next = action;
                break;
            }
        }
        if (next == nullptr)
            return;
        handled.emplace_back(next);
        if (QMenu* sub = next->menu()) {
            UpdateMenuCmdUI(sub, menu);
            continue;
        }
        CCmdUI cmdUI(next->data().toUInt(), next);
        RunUpdateHandler(&cmdUI);
    }
}

void CBaseDialog::CreateToolTip() {
    m_toolTip.Create(this);
    m_toolTip.SetInitialDelay(100);
    m_toolTip.Activate(TRUE);
}

int CBaseDialog::ShowTipBoxText(const QString& text, bool modal) {
    m_tipBox.m_text = text;
    if (m_tipBox.IsOpen()) {
        m_tipBox.AutoSize();
        m_tipBox.repaint();
        return 0;
    }
    m_tipBox.m_backgroundColor = m_backgroundColor;
    m_tipBox.m_textColor = m_textColor;
    m_tipBox.m_pFont = &m_dialogFont;
    if (modal)
        return m_tipBox.DoModal();
    return m_tipBox.ShowModeless(this);
}

void CBaseDialog::CloseTipBox() {
    m_tipBox.Close();
}

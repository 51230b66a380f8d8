/*
 * Measures a read from construction and creates a modal box at the first Step that finds the delay
 * over. Cancel only sets a flag while Step runs the pending events, so the reading loop must check
 * Step's result and stop by itself.
 */
#include "setup/ipc/read_progress.h"

#include "ui/appearance_manager.h"
#include "ui/dialog_item.h"
#include "ui/progress_box.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QPushButton>

CReadProgress::CReadProgress(QWidget* owner, const QString& text) : m_owner(owner), m_text(text) {
    m_timer.start();
}

CReadProgress::~CReadProgress() {
    if (m_box != nullptr)
        m_box->DestroyWindow();
}

void CReadProgress::ShowNow() {
    if (m_box != nullptr)
        return;
    m_box = std::make_unique<CProgressBox>(m_text, m_owner != nullptr ? m_owner->window() : nullptr);
    m_box->Create(m_owner != nullptr ? m_owner->window() : nullptr);
    // The box's button is its Cancel here: the read ends the box, the user may only stop the read.
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(m_box.get(), 1))) {
        button->setText(AppText("ID_string_btn_Cancel"));
        button->setEnabled(true);
        QObject::connect(button, &QPushButton::clicked, button, [this] { m_cancelled = true; });
    }
    m_box->setWindowModality(Qt::ApplicationModal);
    m_box->show();
}

bool CReadProgress::Step(int64_t done, int64_t total) {
    if (m_box == nullptr && m_timer.elapsed() >= kShowAfterMs)
        ShowNow();
    if (m_box != nullptr) {
        // The product is formed in 64 bits, so large byte counts fit; 3 of 8 gives 37. A total of
        // 0 shows 0 and avoids the division.
        m_box->SetPos(total > 0 ? int(done * 100 / total) : 0);
        QCoreApplication::processEvents();
    }
    return !m_cancelled;
}

#pragma once
// Keeps the user in control of a long read on the UI thread (a log backup file of gigabytes, a
// device log paged over a slow link): once the read has taken a moment, a progress box with a
// Cancel button shows, and every step lets the box's events run so that Cancel can be pressed.

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

class CProgressBox;
class QWidget;

class CReadProgress {
public:
    // The box appears only when the read takes longer than this.
    static constexpr int kShowAfterMs = 400;

    CReadProgress(QWidget* owner, const QString& text);
    ~CReadProgress();
    CReadProgress(const CReadProgress&) = delete;
    CReadProgress& operator=(const CReadProgress&) = delete;

    // Reports done of total; false once the user cancelled.
    bool Step(int64_t done, int64_t total);
    bool IsCancelled() const { return m_cancelled; }
    // Shows the box at once (tests, and reads known to be long).
    void ShowNow();
    CProgressBox* GetBox() const { return m_box.get(); }

private:
    QWidget* m_owner;
    QString m_text;
    QElapsedTimer m_timer;
    std::unique_ptr<CProgressBox> m_box;
    bool m_cancelled = false;
};

#pragma once
// Saving a clip of the focused playback pane: a device recording is downloaded into a file inside the
// file transfer dialog; a local recording is cut out of its record files and copied in the clip
// dialog below while the pane plays on.

#include "media/playback/record_transfer.h"
#include "platform/win/ole_datetime.h"
#include "ui/popup_dialog.h"

class CMediaPlayer;
class IFlumenSource;
class QLabel;
class QProgressBar;
class QPushButton;

class CSaveClipDialog : public CPopupDialog {
public:
    enum { IDD = 214, IDC_PROGRESS = 1942, IDC_STATUS = 1116 };
    static constexpr UINT WM_CLIP_NOTIFY = WM_APP + 1;

    explicit CSaveClipDialog(QWidget* parent = nullptr);
    ~CSaveClipDialog() override;

    // Set before DoModal.
    void SetSource(IFlumenSource* source) { m_source = source; }
    void SetPath(const QString& path) { m_path = path; }
    void SetThreadPriority(int priority) { m_priority = priority; }

    BOOL OnInitDialog() override;
    void ApplyTexts() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool IsFinished() const { return m_finished; }
    CRecordTransfer& GetTransfer() { return m_transfer; }

    QProgressBar* m_progress;
    QLabel* m_status;
    QPushButton* m_button;

private:
    CRecordTransfer m_transfer;
    IFlumenSource* m_source = nullptr;
    QString m_path;
    int m_priority = 0;
    bool m_finished = false;
};

// The file name a clip is offered under: "<display name>_<start>" for a device clip (the name made
// safe as a file name), "rec_<start>" for a local one; the start as "%Y%m%d%H%M%S".
QString DefaultClipFileName(const QString* displayName, const COleDateTime& start);

// Saves [start, end] of the player's recording into a file the user chooses (the file dialog opens in
// the folder of the last clip chosen, the first time in the local record folder), by the road its
// source takes. An empty or inverted range is refused with a message before anything stops or starts.
// Returns the dialog's result (IDOK when a clip was written).
int SaveClip(CMediaPlayer* player, const COleDateTime& start, const COleDateTime& end, QWidget* parent);

// The clip a first press of Save offers for the player on the given day: from its play position, or
// from the time given instead (the start of its recordings when that lies outside them), for one
// minute, kept inside the day's recordings. False, nothing set, when the player shows no recording
// of that day.
bool SuggestClipRange(CMediaPlayer* player, int year, int month, int day, COleDateTime* start,
                      COleDateTime* end, const COleDateTime* from = nullptr);

/*
 * Declares two nested dialogs: a folding pane that owns, by value, the client dialog carrying the
 * search controls. The client keeps the chosen channel and the current searcher as plain pointers,
 * both null at first, and is told of finished searches and of device messages through the two
 * receiver interfaces it overrides. Its accessors hand out references to the controls themselves,
 * not copies, so a change made through them shows in the pane at once.
 */
#pragma once
// The record search pane of the playback side pane: the user picks a channel in the device list, a
// day and presses Search; the day's records open as one playback stream in the focused pane of the
// playback grid. The pane carries the playback control bar and hands it the searched day.

#include "app/message_receiver.h"
#include "media/playback/record_searcher.h"
#include "ui/base_dialog.h"
#include "ui/controls/bitmap_button_ex.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/sp_combo_box.h"
#include "ui/folding_pane_dlg.h"
#include "ui/wnd_binder.h"
#include "views/playback_control_bar.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

class CChannel;
class CMultiDisplayDlg;

class CSearchRecordPaneClientDlg : public CBaseDialog,
                                   public CRecordSearcherNotifyReceiver,
                                   public CMonitorMessageReceiver {
public:
    enum {
        IDD = 148,
        IDC_BTN_SEARCH = 1113,
        IDC_STATIC_CHANNEL = 1526,
        IDC_EDIT_CHANNEL = 1552,
        IDC_DATE = 1532,
        IDC_COMBO_RECORD_TYPE = 1596,
        IDC_STATIC_RECORD_TYPE = 1578,
        IDC_COMBO_EVENT_TYPE = 1957,
        IDC_STATIC_EVENT_TYPE = 1955,
        IDC_RADIO_LOCAL = 2370,
        IDC_RADIO_REMOTE = 2372,
    };

    explicit CSearchRecordPaneClientDlg(QWidget* parent = nullptr);
    ~CSearchRecordPaneClientDlg() override;

    BOOL OnInitDialog() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

    void SelectChannel(CChannel* channel);
    void UpdateSearcher();
    void OnSearch();
    void OnSearchFinished(CRecordSearcher* searcher, int code) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;

    CChannel* GetChannel() const { return m_channel; }
    CRecordSearcher* GetSearcher() const { return m_searcher; }
    CPlaybackControlBar& GetControlBar() { return m_controlBar; }
    CDateTimeCtrl& GetDatePicker() { return m_date; }
    QLabel& GetChannelLabel() { return m_channelLabel; }
    QLineEdit& GetChannelField() { return m_channelField; }
    CSpComboBox& GetRecordTypeList() { return m_recordTypes; }
    CSpComboBox& GetEventTypeList() { return m_eventTypes; }
    CBitmapButtonEx& GetSearchButton() { return m_btnSearch; }
    // Public way in to the private rule, for code that changes the record type list through
    // GetRecordTypeList and needs the event type controls brought into line.
    void OnRecordTypeChanged() { ApplyEventTypeRule(); }

private:
    void FillTypeLists();
    void ApplyEventTypeRule();
    CMultiDisplayDlg* GetGrid() const;

    CPlaybackControlBar m_controlBar;
    // Members are built in declaration order and destroyed in reverse, so the binder exists before
    // the controls below it and outlives them; moving it under them would reverse that.
    CWndBinder m_binder;
    // Null until a channel is set, so users of GetChannel have to allow for null; the same holds
    // for the searcher and GetSearcher.
    CChannel* m_channel = nullptr;
    CRecordSearcher* m_searcher = nullptr;
    int m_searchOnDevice = 1;
    // Starts at -1, which is no list position, so it cannot be mistaken for the first entry, 0.
    int m_eventTypeIndex = -1;
    CBitmapButtonEx m_btnSearch;
    // The widgets are members, not heap objects: they are destroyed before the dialog's QWidget
    // base and so leave its child list before Qt deletes the children still in it.
    QLabel m_channelLabel;
    QLineEdit m_channelField;
    CDateTimeCtrl m_date;
    QLabel m_recordTypeLabel;
    CSpComboBox m_recordTypes;
    QLabel m_eventTypeLabel;
    CSpComboBox m_eventTypes;
    QRadioButton m_radioLocal;
    QRadioButton m_radioRemote;
    QFont m_buttonFont;
};

class CSearchRecordPaneDlg : public CFoldingPaneDlg {
public:
    enum { IDD = 147 };

    explicit CSearchRecordPaneDlg(QWidget* parent = nullptr);

    void CreateChildDialogs() override;
    void ApplySkin() override;
    void ApplyTexts() override;
    void RecalcLayout() override;

    CSearchRecordPaneClientDlg& GetClient() { return m_client; }

private:
    CSearchRecordPaneClientDlg m_client;
};

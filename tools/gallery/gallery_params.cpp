/*
 * Lays out one row per entry of kParamRows and one column per look, and shows live values of a
 * simulated camera in them. Row and look give each control its ID; InitControls creates the
 * widgets under these IDs, OnInitDialog binds the same IDs to parameters and OnSize finds the
 * widgets by them again, so the three must agree. Open then starts the device side, waits until
 * the camera is online, loads the page and lets ShowLooks force the display states of all columns
 * but the first.
 */
#include "gallery_params.h"

#include "app/thread_context.h"
#include "params/device_param_cache.h"
#include "platform/corvia/corvia.h"
#include "platform/win/message.h"
#include "ui/appearance_manager.h"
#include "ui/controls/bitmap_painters.h"
#include "ui/controls/check_list_box.h"
#include "ui/controls/date_time_ctrl.h"
#include "ui/controls/ip_address_ctrl.h"
#include "ui/controls/spin_button_ctrl.h"
#include "ui/dialog_item.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

// Chooses the binder a row's parameter is bound through; OnInitDialog sends any value other than
// the first two to m_motion.
enum RowDir { kRootDir, kChannelDir, kMotionDir };

// The kind decides both which widget InitControls creates and how the binder treats it. Only one
// row may be kSpin, because m_spinEdits has one slot per look and a second such row would bind the
// same slots again.
struct ParamRow {
    int paramId;
    int kind;
    RowDir dir;
    // Pixels, for the controls only; the row's label keeps its fixed height of 24.
    int height;
};

// One parameter per control kind: a noise level in an edit, the exposure level in an edit with its
// spin, a server address, the device's clock, the motion alarm's outputs, the time zone and the
// talkback switch.
const ParamRow kParamRows[CGalleryParamView::kRows] = {
    {115, CParamCtrlBinder::kEdit, kChannelDir, 26},     {174, CParamCtrlBinder::kSpin, kChannelDir, 26},
    {101, CParamCtrlBinder::kIpAddress, kRootDir, 26},   {9, CParamCtrlBinder::kDateTime, kRootDir, 26},
    {183, CParamCtrlBinder::kCheckList, kMotionDir, 48}, {4, CParamCtrlBinder::kCombo, kRootDir, 26},
    {100, CParamCtrlBinder::kCheckBox, kRootDir, 26},
};

const char* const kLookKeys[CGalleryParamView::kLooks] = {
    "ID_string_gallery_editable", "ID_string_gallery_read_only", "ID_string_gallery_disabled",
    "ID_string_gallery_unsupported"};
// Runs parallel to kLookKeys: the same index must mean the same look in both. Entry 0 is not
// applied, as ShowLooks starts at 1.
const int kLookStates[CGalleryParamView::kLooks] = {
    CParamCtrlBinder::kStateEditable, CParamCtrlBinder::kStateReadOnly, CParamCtrlBinder::kStateDisabled,
    CParamCtrlBinder::kStateUnsupported};

// Ten IDs per row, so a look must stay below 10: row 1, look 2 is 5012, its spin edit 5512 and its
// label 5901. With the seven rows here the three ranges cannot meet.
int ControlId(size_t row, int look) {
    return 5000 + int(row) * 10 + look;
}
int BuddyId(size_t row, int look) {
    return 5500 + int(row) * 10 + look;
}
int LabelId(size_t row) {
    return 5900 + int(row);
}

// The columns start at x = 12 + 170 + look * 200, that is 182, 382, 582 and 782. A control is 188
// wide; in the spin row this splits into 170 for the edit and 18 for the spin.
constexpr int kLabelWidth = 170;
constexpr int kColumnWidth = 200;
constexpr int kSpinWidth = 18;

} // namespace

CGalleryParamView::CGalleryParamView(QWidget* parent) : CParamConfigBaseDlg(4300, parent) {}

// The device goes first, while the simulator it is logged in to and the library still run. Members
// are destroyed only after this body, which would be too late for m_device, hence the explicit
// reset; it does nothing when Open ended before creating one. The event handle is detached last,
// so it exists throughout the shutdown.
CGalleryParamView::~CGalleryParamView() {
    Reset();
    m_device.reset();
    m_server.Stop();
    CORVIA_Uninitialize();
    m_events.DetachHandle();
}

// The page is the Qt parent of each widget and deletes it. Apart from the headings no pointer is
// kept, so a widget without its ID could not be found later.
void CGalleryParamView::InitControls() {
    for (int look = 0; look < kLooks; ++look)
        m_headings[size_t(look)] = new QLabel(this);
    for (size_t row = 0; row < std::size(kParamRows); ++row) {
        SetDlgCtrlID(new QLabel(this), LabelId(row));
        for (int look = 0; look < kLooks; ++look) {
            const int id = ControlId(row, look);
            switch (kParamRows[row].kind) {
            case CParamCtrlBinder::kEdit:
                SetDlgCtrlID(new QLineEdit(this), id);
                break;
            // Two widgets share this cell: the spin takes the ordinary control ID and the edit the
            // buddy ID, so each can have a binder of its own.
            case CParamCtrlBinder::kSpin: {
                auto* edit = new QLineEdit(this);
                SetDlgCtrlID(edit, BuddyId(row, look));
                (new CSpinButtonCtrl(this, id))->SetBuddy(edit);
                break;
            }
            case CParamCtrlBinder::kIpAddress:
                new CIPAddressCtrl(this, id);
                break;
            case CParamCtrlBinder::kDateTime:
                new CDateTimeCtrl(this, id);
                break;
            case CParamCtrlBinder::kCheckList:
                new CCheckListBox(this, id);
                break;
            case CParamCtrlBinder::kCombo:
                SetDlgCtrlID(new QComboBox(this), id);
                break;
            // Also catches a kind that has no case above, which would appear as a check box.
            default:
                SetDlgCtrlID(new QCheckBox(this), id);
                break;
            }
        }
    }
}

// Both child directories are initialised from the root and linked before any control is bound
// through them.
BOOL CGalleryParamView::OnInitDialog() {
    CParamConfigBaseDlg::OnInitDialog();
    CParamDirBinder* root = GetRootBinder();
    m_channel.InitForChild(root, kParamDirChannel, 0, nullptr);
    // The camera has one alarm input: the motion directory follows it.
    m_motion.InitForChild(root, kParamDirAlarmInput, 1, nullptr);
    m_channel.Link();
    m_motion.Link();
    for (size_t row = 0; row < std::size(kParamRows); ++row) {
        const ParamRow& entry = kParamRows[row];
        CParamDirBinder* dir = entry.dir == kRootDir      ? root
                               : entry.dir == kChannelDir ? &m_channel
                                                          : &m_motion;
        // Only look 0 passes the label's ID; the others pass 0, so the one label of a row belongs
        // to a single binder.
        for (int look = 0; look < kLooks; ++look) {
            // The alarm outputs' list has no name of its own in the parameter-name table.
            m_binders[row][look].Bind(entry.paramId, dir, look == 0 ? LabelId(row) : 0, entry.kind,
                                      ControlId(row, look),
                                      entry.paramId == 183 ? "ID_string_output_port" : "");
            // The edit is bound to the same parameter as its spin, but as a plain edit.
            if (entry.kind == CParamCtrlBinder::kSpin)
                m_spinEdits[look].Bind(entry.paramId, dir, 0, CParamCtrlBinder::kEdit, BuddyId(row, look));
        }
    }
    return TRUE;
}

void CGalleryParamView::ApplyTexts() {
    for (int look = 0; look < kLooks; ++look)
        m_headings[size_t(look)]->setText(AppText(kLookKeys[look]));
}

void CGalleryParamView::ApplySkin() {
    CParamConfigBaseDlg::ApplySkin();
    // Copied after the base class has applied its skin; only the text colour differs from the
    // page's own palette.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ColorFromRef(CAppearanceManager::GetInstance().GetColor(
                                           QStringLiteral("ID_color_text"), RGB(255, 255, 255))));
    for (QLabel* heading : m_headings)
        heading->setPalette(pal);
    for (size_t row = 0; row < std::size(kParamRows); ++row)
        GetDlgItem(this, LabelId(row))->setPalette(pal);
}

// Needs the widgets of InitControls, since the lookups are used directly. Rows start at y = 42 and
// advance by height + 10: 42, 78, 114, 150, 186, then 244 after the 48 pixel list, and 280.
void CGalleryParamView::OnSize() {
    CParamConfigBaseDlg::OnSize();
    int y = 12;
    for (int look = 0; look < kLooks; ++look)
        m_headings[size_t(look)]->setGeometry(12 + kLabelWidth + look * kColumnWidth, y, kColumnWidth - 12,
                                              22);
    y += 30;
    for (size_t row = 0; row < std::size(kParamRows); ++row) {
        const int height = kParamRows[row].height;
        GetDlgItem(this, LabelId(row))->setGeometry(12, y, kLabelWidth - 8, 24);
        for (int look = 0; look < kLooks; ++look) {
            const int x = 12 + kLabelWidth + look * kColumnWidth;
            const int width = kColumnWidth - 12;
            if (kParamRows[row].kind == CParamCtrlBinder::kSpin) {
                GetDlgItem(this, BuddyId(row, look))->setGeometry(x, y, width - kSpinWidth, height);
                GetDlgItem(this, ControlId(row, look))
                    ->setGeometry(x + width - kSpinWidth, y, kSpinWidth, height);
            } else {
                GetDlgItem(this, ControlId(row, look))->setGeometry(x, y, width, height);
            }
        }
        y += height + 10;
    }
}

LRESULT CGalleryParamView::CEventWindow::WindowProc(UINT message, WPARAM, LPARAM lParam) {
    CThreadContext* context = CThreadContext::GetCurrent();
    // The number must match the one Open gives to SetPostingWindow; lParam carries the event to
    // dispatch. On a thread without a context the message is dropped.
    if (message == WM_APP + 1 && context)
        context->GetAsyncEventRegistry().Dispatch(reinterpret_cast<void*>(lParam));
    return 0;
}

// On failure the parts already started are left running for the destructor to end. The error
// pointer must not be null.
bool CGalleryParamView::Open(std::string* error) {
    CThreadContext* context = CThreadContext::GetCurrent();
    if (!context) {
        *error = "no thread context";
        return false;
    }
    context->GetTimerService().Create();
    // Set before the library starts and the login begins, so that their events already have a
    // window to go to.
    context->GetAsyncEventRegistry().SetPostingWindow(m_events.AttachHandle(), WM_APP + 1);
    context->SetActive(true);
    CORVIA_Initialize();
    devsim::DevSimDeviceConfig config;
    config.type = kDeviceIPCamera;
    config.searchPort = 0;
    config.liveIdle = true;
    config.alarmInputs = 1;
    config.alarmOutputs = 2;
    config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
    devsim::CSimDevice* sim = m_server.AddDevice(config, error);
    if (!sim)
        return false;
    DeviceRecord record;
    record.deviceId = 1;
    record.info.deviceType = kDeviceIPCamera;
    record.info.name = QStringLiteral("camera");
    record.info.addressKind = kAddressIPv4;
    record.info.address = QStringLiteral("127.0.0.1");
    // The ports are asked from the running simulator, so the record can be filled only after
    // AddDevice has succeeded.
    record.info.messagePort = sim->MessagePort();
    record.info.streamPort = sim->StreamPort();
    record.info.account = QStringLiteral("admin");
    record.info.password = QStringLiteral("s3cret");
    record.info.channelCount = 1;
    record.info.alarmInputCount = config.alarmInputs;
    record.info.alarmOutputCount = config.alarmOutputs;
    record.info.capabilityFlags = 2;
    record.channels.push_back(ChannelInfoRecord::Default(0));
    m_device = std::make_unique<CCorvia20Device>(record);
    if (!m_device->Login()) {
        *error = "login failed";
        return false;
    }
    // A successful Login() does not yet mean online. The loop keeps handling this thread's events
    // for up to 20 seconds, in turns of at most 10 ms, and the state is tested again afterwards
    // because either condition may have ended it.
    QElapsedTimer wait;
    wait.start();
    while (!m_device->IsOnline() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!m_device->IsOnline()) {
        *error = "the camera did not come online";
        return false;
    }
    // The device clock is editable only with the time set by hand.
    CDeviceParamCache* cache = m_device->GetParamCache();
    // Saved only if the parameter exists and the new value was accepted; otherwise Open carries on
    // without it.
    if (CParamItem* manual = cache->FindParam(cache->GetRoot(), 15);
        manual && !ParamFailed(cache->SetParamInt(1, manual)))
        cache->SaveParam(manual);
    Show();
    LoadFor(m_device.get(), 0, 0);
    // Comes after the load, so that the forced states are the last ones set.
    ShowLooks();
    return true;
}

// Column 0 keeps the state its binders gave it. Each other look is set on its seven row binders
// and on the spin's edit, which would otherwise not follow the spin beside it.
void CGalleryParamView::ShowLooks() {
    for (int look = 1; look < kLooks; ++look) {
        for (auto& row : m_binders)
            row[look].SetDisplayState(kLookStates[look]);
        m_spinEdits[look].SetDisplayState(kLookStates[look]);
    }
}

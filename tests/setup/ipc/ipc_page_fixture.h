#pragma once
// The configuration pages against a simulated IP camera over loopback: the camera logged in, shown
// and selected in a device list pane's tree, the shipped texts and skin, and scripted message boxes.

#include "app/appearance_test_support.h"
#include "media/corvia_device_fixture.h"

#include "device_tree/device_list_pane_dlg.h"
#include "params/device_param_cache.h"
#include "params/param_dir.h"
#include "platform/corvia/messages.h"
#include "params/param_ctrl_binder.h"
#include "platform/win/message_box.h"
#include "platform/win/rect.h"
#include "ui/dialog_item.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <functional>
#include <memory>
#include <string>

// The simulator keeps the records of the dedicated parameter calls under these numbers.
constexpr int SimRecord(corvia::RecordFunction function) {
    return 0x10000 + int(function);
}

inline bool SameRect(const RECT& a, const RECT& b) {
    return CRect(a).EqualRect(b);
}

class IpcPageFixture : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        LoadShippedAppearance();
        m_savedCodePage = g_codePage;
        m_pane = std::make_unique<CDeviceListPaneDlg>();
        SetSendMode(1);
    }
    void TearDown() override {
        m_pane.reset();
        g_codePage = m_savedCodePage;
        SetSendMode(1);
        CorviaDeviceFixture::TearDown();
    }

    // The program's device for the simulated one, logged in; null (with a failure) otherwise.
    CCorvia20Device* Online(const devsim::DevSimDeviceConfig& config, const char* model = "IPC") {
        m_sim = StartSimDevice(config);
        return OnlineWithDefaultChannels(m_sim, [&](DeviceRecord& record) {
            record.info.name = QStringLiteral("camera");
            record.info.model = QString::fromLatin1(model);
            record.info.modelWord = 2;
            for (ChannelInfoRecord& channel : record.channels)
                channel.streamType = 1;
        });
    }

    // The device's item in the pane's device tree, selected.
    HTREEITEM SelectDevice(CDevice* device) {
        CPellTreeCtrl& tree = m_pane->m_deviceTree;
        HTREEITEM item = tree.FindItem(device);
        if (!item)
            item = tree.InsertDeviceItem(device, TVI_ROOT);
        tree.SelectItem(item);
        return item;
    }

    // Acts on the next modal dialog of class T once it is on screen (polled, so it does not matter
    // when the dialog's own event loop starts).
    template <typename T> static void AnswerModal(std::function<void(T*)> answer) {
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, answer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = dynamic_cast<T*>(w); dialog && dialog->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    answer(dialog);
                    return;
                }
        });
        poll->start();
    }

    std::vector<uint8_t> Stored(int command, int key = 0) { return m_sim->Store().Stored(command, key); }

    CParamItem* DeviceItem(std::initializer_list<std::pair<int, int>> path, int id) {
        CDeviceParamCache* cache = m_device->GetParamCache();
        CParamDir* dir = cache->GetRoot();
        for (auto [kind, index] : path)
            if (!(dir = dir ? cache->FindSubDir(kind, dir, index) : nullptr))
                return nullptr;
        return cache->FindParam(dir, id);
    }

    template <typename T = QWidget> static T* Control(QWidget* page, int id) {
        return static_cast<T*>(GetDlgItem(page, id));
    }
    static void Click(QWidget* page, int id) { Control<QAbstractButton>(page, id)->click(); }
    // A choice the user makes in a combo box.
    static void Choose(QWidget* page, int id, int index) {
        auto* combo = Control<QComboBox>(page, id);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    std::unique_ptr<CDeviceListPaneDlg> m_pane;
    devsim::CSimDevice* m_sim = nullptr;
    ScriptedMessageBoxes m_boxes;
    UINT m_savedCodePage = 0;
};

// One page of the sheet over a simulated camera: made, shown and loaded for it.
template <typename Page> class IpcPageTest : public IpcPageFixture {
protected:
    void TearDown() override {
        if (page) {
            page->DestroyWindow();
            page.reset();
        }
        IpcPageFixture::TearDown();
    }
    // prepare runs once the camera is online, before the page loads.
    bool Load(const devsim::DevSimDeviceConfig& config, const std::function<void()>& prepare = {}) {
        camera = Online(config);
        if (!camera)
            return false;
        if (prepare)
            prepare();
        page = std::make_unique<Page>();
        page->Create();
        page->resize(800, 600);
        page->Show();
        page->LoadFor(camera, 0, 0);
        return true;
    }
    bool Checked(int id) { return Control<QAbstractButton>(page.get(), id)->isChecked(); }
    void SetChecked(int id, bool on) {
        if (Checked(id) != on)
            Click(page.get(), id);
    }

    std::unique_ptr<Page> page;
    CCorvia20Device* camera = nullptr;
};

#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <vector>

#include "platform/win/message.h"

class CBinderContainer;
class CDeviceParamCache;
class CParamDirBinder;
class QWidget;

// A dialog button with a fixed meaning in the parameter model. A record owned by its page.
struct ParamFuncButton {
    enum : int {
        kSave = 1,
        kAlarmSchedule = 2,
        kDetectionRegion = 3,
        kAlarmLinkage = 4,
        kRecordSchedule = 5,
        kCustom = 6,
    };
    struct Def {
        int controlId;
        int type;
        int enableParamId;
    };

    ParamFuncButton() = default;
    ~ParamFuncButton();
    ParamFuncButton(const ParamFuncButton&) = delete;
    ParamFuncButton& operator=(const ParamFuncButton&) = delete;

    // An empty caption key shows the caption of the button's type.
    void Init(const Def& init, CParamDirBinder* dirBinder, const QString& captionKey = QString());
    // The caption in the current language.
    void ApplyText();
    void UpdateEnabled();
    // 1 when handled.
    int OnClicked(CBinderContainer* container);

    QWidget* button = nullptr;
    HWND hwnd = 0;
    int type = 0;
    CParamDirBinder* dirBinder = nullptr;
    QString captionKey;
    CBinderContainer* container = nullptr;
    CDeviceParamCache* cache = nullptr;

private:
    bool Enabled();
    std::vector<QMetaObject::Connection> m_routes;
};

#pragma once

#include "params/param_item.h"
#include "platform/win/message.h"

#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <vector>

class CBinderContainer;
class CDeviceParamCache;
class CParamDirBinder;
class QWidget;

// Ties one dialog control (and the label beside it) to one parameter id: finds the item in the
// directory its directory binder points to, shows the value with the look the item's flags ask for,
// and writes the user's input back through the cache's typed writes.
class CParamCtrlBinder final : public CParamItemLink {
public:
    // Control kinds.
    enum : int {
        kEdit = 0,
        kCombo = 2,
        kSpin = 3,
        kCheckBox = 4,
        kIpAddress = 5,
        kDateTime = 6,
        kCheckList = 7,
        kQuadGrid = 9,
    };
    // Display states.
    enum : int {
        kStateNew = 0,
        kStateBlank = 1,
        kStateEditable = 2,
        kStateReadOnly = 3,
        kStateDisabled = 4,
        kStateUnsupported = 5,
    };
    // StoreValue results.
    enum : int {
        kStored = 0,
        kStoreOutOfRange = 1,
        kStoreNoItem = 2,
        kStoreNotEditable = 3,
    };

    CParamCtrlBinder() = default;
    ~CParamCtrlBinder();
    CParamCtrlBinder(const CParamCtrlBinder&) = delete;
    CParamCtrlBinder& operator=(const CParamCtrlBinder&) = delete;

    // Binds control controlId (and label labelId, 0 for none) of the container's dialog to the id.
    // An empty label key shows the parameter's name.
    void Bind(int paramId, CParamDirBinder* dirBinder, int labelId, int kind, int controlId,
              const QString& labelKey = QString());
    // The label's and the check box's texts, and an enum combo's choices, in the current language.
    void ApplyTexts();
    void ResolveParam();
    // Loads the item and shows it; the load or show result.
    int ShowValue();
    int StoreValue();
    // Immediate store of check boxes and enum combos; non-zero for codes 0 and 1.
    int OnControlNotify(UINT code);
    void SetDisplayState(int state);

    int GetParamId() const { return m_paramId; }
    int GetKind() const { return m_kind; }
    int GetDisplayState() const { return m_state; }
    CParamItem* GetItem() const { return m_item; }
    CParamDirBinder* GetDirBinder() const { return m_dirBinder; }
    QWidget* GetControl() const { return m_control; }
    QWidget* GetLabel() const { return m_label; }
    HWND GetControlHwnd() const { return m_controlHwnd; }

    void UnlinkItem(CParamItem* item) override;

private:
    void SetItem(CParamItem* item);
    void ClearControl();
    int ShowByKind();
    void RefillCheckList();

    CBinderContainer* m_container = nullptr;
    CDeviceParamCache* m_cache = nullptr;
    int m_paramId = 0;
    CParamDirBinder* m_dirBinder = nullptr;
    QWidget* m_label = nullptr;
    QWidget* m_control = nullptr;
    HWND m_controlHwnd = 0;
    int m_kind = -1;
    CParamItem* m_item = nullptr;
    int m_state = kStateNew;
    QString m_labelKey;
    std::vector<QMetaObject::Connection> m_routes;
};

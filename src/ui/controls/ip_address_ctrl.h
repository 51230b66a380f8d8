#pragma once
// IP address box: a dotted IPv4 text, also read and written as a 32-bit host-order number.

#include "platform/win/types.h"

#include <QtWidgets/QLineEdit>

class CIPAddressCtrl : public QLineEdit {
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr, int id = 0);

    // The number of fields that are filled (4 for a whole address); address gets the value in host
    // order, missing fields as 0.
    int GetAddress(DWORD& address) const;
    void SetAddress(DWORD address);
    void ClearAddress() { clear(); }
    // True when no field is filled.
    bool IsBlank() const;
};

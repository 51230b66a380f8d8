/*
 * Limits typing to dotted IPv4 text and converts between that text and a 32-bit number with the
 * first field in the highest byte.
 */
#include "ui/controls/ip_address_ctrl.h"

#include "ui/dialog_item.h"

#include <QtGui/QRegularExpressionValidator>

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent, int id) : QLineEdit(parent) {
    SetDlgCtrlID(this, id);
    // Up to four dot-separated fields of 0 to 255; a field may be left empty while typing.
    static const QRegularExpression kDotted(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|\d{1,2})?\.){0,3}(25[0-5]|2[0-4]\d|1\d\d|\d{1,2})?$)");
    setValidator(new QRegularExpressionValidator(kDotted, this));
    // Four fields of three digits and three dots make 15 characters.
    setMaxLength(15);
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
    const QStringList fields = text().split('.');
    address = 0;
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned value = 0;
        if (i < fields.size() && !fields[i].isEmpty()) {
            bool ok = false;
            value = fields[i].toUInt(&ok);
            if (ok && value <= 255)
                ++filled;
            else
                value = 0;
        }
        // Empty fields still shift in a zero, so the others keep their place: "10..0.5" gives
        // 0x0A000005 with 3 fields filled.
        address = (address << 8) | value;
    }
    return filled;
}

void CIPAddressCtrl::SetAddress(DWORD address) {
    setText(QString("%1.%2.%3.%4")
                .arg((address >> 24) & 0xFF)
                .arg((address >> 16) & 0xFF)
                .arg((address >> 8) & 0xFF)
                .arg(address & 0xFF));
}

bool CIPAddressCtrl::IsBlank() const {
    DWORD address = 0;
    return GetAddress(address) == 0;
}

#pragma once
// For tests of the setup worktable's pages: the shipped texts and skin in English, the database of
// the test's own data directory, and logged-in users of given roles and system permits.

#include "app/appearance_test_support.h"
#include "app/last_error.h"
#include "app/user_manager.h"
#include "platform/win/message_box.h"
#include "ui/dialog_item.h"

#include <QtGui/QColor>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace prefstest {

// First member of a fixture whose members are widgets: the application and the shipped texts and
// skin exist before them.
struct ShippedAppearance {
    ShippedAppearance() { LoadShippedAppearance(); }
};

// Registers the super administrator "root" (first use) and makes a user of the role and permits
// the logged-in user. Returns that user.
inline CUserInfo* LogIn(int role, int sysPermit, const QString& account = QStringLiteral("tester")) {
    CUserManager& users = CUserManager::GetInstance();
    if (users.GetSuperAdmin() == nullptr) {
        EXPECT_TRUE(users.LoadUsers()) << GetLastErrorText().toStdString();
        EXPECT_TRUE(users.RegisterSuperAdmin(QStringLiteral("root"), QStringLiteral("rootpw")))
            << GetLastErrorText().toStdString();
    }
    if (role == USER_ROLE_SUPER_ADMIN) {
        users.CurrentUserSlot() = users.GetSuperAdmin();
        return users.GetSuperAdmin();
    }
    CUserInfo* user = users.FindUser(account);
    if (user == nullptr) {
        users.CurrentUserSlot() = users.GetSuperAdmin();
        UserRecord record;
        record.account = account;
        record.name = account;
        record.role = role;
        record.sysPermit = sysPermit;
        user = users.AddUser(record, QStringLiteral("pw"));
        EXPECT_NE(nullptr, user) << GetLastErrorText().toStdString();
    }
    user->m_role = role;
    user->m_sysPermit = sysPermit;
    users.CurrentUserSlot() = user;
    return user;
}

// A click on a child button as its parent hears it.
inline void Click(QWidget* dialog, int id) {
    SendMessage(GetWidgetHwnd(dialog), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

inline std::vector<QString> BoxTexts(const ScriptedMessageBoxes& boxes) {
    std::vector<QString> texts;
    for (const ScriptedMessageBoxes::Box& box : boxes.Boxes())
        texts.push_back(box.text);
    return texts;
}

// A column of a report list shows the whole of a text: its width holds the text in the list's own
// font with the style's margins on both sides.
inline ::testing::AssertionResult ColumnHoldsText(const QTreeView& list, int column, const QString& text) {
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    const int needed = list.fontMetrics().horizontalAdvance(text) + 2 * margin;
    if (needed <= list.columnWidth(column))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" needs " << needed
                                         << " pixels, column " << column << " has " << list.columnWidth(column);
}

// Contrast of two colours as the usual relative-luminance ratio (1 for equal colours, 21 for black
// on white).
inline double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace prefstest

#pragma once
// A message box with a formatted text. The format may be a language text: it goes through the safe
// formatter, so a wrong or missing argument shows "???" instead of reading past the arguments. The
// common use after a failed operation is MessageBoxFormat(0, "%s\r\n%s", caption, GetLastErrorText()).

#include "platform/win/message_box.h"
#include "ui/text_format.h"

// Returns the button pressed (IDOK, IDCANCEL, ...).
template <typename... Args> int MessageBoxFormat(UINT flags, const QString& format, const Args&... args) {
    const CFormatArg list[] = {CFormatArg(args)..., CFormatArg(0)};
    return AfxMessageBox(FormatSlotText(format, std::span<const CFormatArg>(list, sizeof...(Args))), flags);
}

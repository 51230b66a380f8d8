#pragma once
// The one process-wide description of the last failure. Wrappers of the device library, the
// database and the model replace it when a call fails (a success leaves it alone); dialogs show it
// under the caption of the operation that failed. UI thread only.

#include "ui/text_format.h"

#include <QString>

QString& GetLastErrorText();

// text = line + "\r\n" + text: puts a line of context in front of a message.
void PrependErrorLine(QString& text, const QString& line);

// The same with a formatted line, e.g. "SDK_GetStateInfo(CMD_GET_DEV_SERIALNO) return code:%d.".
template <typename... Args>
void PrependErrorLineFormat(QString& text, const QString& format, const Args&... args) {
    PrependErrorLine(text, FormatTextV(format, args...));
}

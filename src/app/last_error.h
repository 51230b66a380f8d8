#pragma once
// The one process-wide description of the last failure. Wrappers of the device library, the
// database and the model replace it when a call fails (a success leaves it alone); dialogs show it
// under the caption of the operation that failed. UI thread only.

#include <QString>

QString& GetLastErrorText();

// text = line + "\r\n" + text: puts a line of context in front of a message.
void PrependErrorLine(QString& text, const QString& line);

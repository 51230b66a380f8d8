#pragma once
// Text of one code page (usually from a device record, in the current language's code page) and its
// Unicode form, each made from the other on first request and kept.

#include "platform/win/types.h"

#include <QString>

#include <optional>
#include <string>

class CCodePageText {
public:
    CCodePageText(const char* text, UINT codePage);
    CCodePageText(const QString& text, UINT codePage);

    // Null when neither form was given.
    const QString& GetWide();
    const char* GetMultiByte();

private:
    std::optional<std::string> m_multiByte;
    std::optional<QString> m_wide;
    UINT m_codePage;
};

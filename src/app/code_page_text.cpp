/*
 * Keeps one text in two forms: the constructor stores the form it was given, and the getter of the
 * other converts it once and caches the result. A null input leaves both unset, which the getters
 * report as null.
 */
#include "app/code_page_text.h"

#include "platform/win/codepage.h"

CCodePageText::CCodePageText(const char* text, UINT codePage) : m_codePage(codePage) {
    if (text != nullptr) {
        m_multiByte = std::string(text);
    }
}

CCodePageText::CCodePageText(const QString& text, UINT codePage) : m_codePage(codePage) {
    if (!text.isNull()) {
        m_wide = text;
    }
}

const QString& CCodePageText::GetWide() {
    static const QString kNull;
    if (!m_wide && m_multiByte) {
        m_wide = CodePageToUnicode(m_codePage, *m_multiByte);
    }
    return m_wide ? *m_wide : kNull;
}

const char* CCodePageText::GetMultiByte() {
    if (!m_multiByte && m_wide) {
        m_multiByte = UnicodeToCodePage(m_codePage, *m_wide);
    }
    return m_multiByte ? m_multiByte->c_str() : nullptr;
}

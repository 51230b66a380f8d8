#pragma once
// Mix-in of everything that re-reads the skin or the language: registered with the appearance
// manager under its owner window from construction to destruction.

#include "platform/win/types.h"

class QWidget;

class CAppearanceClient {
public:
    explicit CAppearanceClient(QWidget* owner);
    CAppearanceClient(const CAppearanceClient&) = delete;
    CAppearanceClient& operator=(const CAppearanceClient&) = delete;
    virtual ~CAppearanceClient();

    virtual void OnAppearanceChanged() {}
    virtual void OnLanguageChanged() {}
    virtual void RecalcLayout() {}

    QWidget* GetOwner() const { return m_owner; }
    BOOL GetRelayoutOnLanguage() const { return m_relayoutOnLanguage; }
    void SetRelayoutOnLanguage(BOOL relayout) { m_relayoutOnLanguage = relayout; }

private:
    QWidget* m_owner;
    BOOL m_relayoutOnLanguage = FALSE;
};

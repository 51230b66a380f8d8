/*
 * Keeps the manager's owner-to-client map in step with this object's lifetime; the owner pointer
 * is the key.
 */
#include "ui/appearance_client.h"

#include "ui/appearance_manager.h"

CAppearanceClient::CAppearanceClient(QWidget* owner) : m_owner(owner) {
    CAppearanceManager::GetInstance().RegisterClient(owner, this);
}

CAppearanceClient::~CAppearanceClient() {
    CAppearanceManager::GetInstance().UnregisterClient(m_owner);
}

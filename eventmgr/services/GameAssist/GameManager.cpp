#include <new>

#include "GameAssist.h"
#include "GameNotificationWnd.h"
#include "OSInfo.h"
#include "OrnMon.h"

namespace {

// The library's one manager, from load to unload.
CGameManager g_manager;

// Whether the window object (and with it the game list, which saves the
// user's games) is torn down at unload. Windows 8 and later are no type of
// their own (0), so the NT platform counts as well.
bool DeletesWindowAtUnload() {
  OSInfo info;
  return OSInfo::os_ > OSInfo::OS_NT4 ||
         (OSInfo::os_ == OSInfo::OS_UNKNOWN && OSInfo::platformId_ == VER_PLATFORM_WIN32_NT);
}

}  // namespace

extern "C" GAMEASSIST_API CGameManager* GameManager() { return &g_manager; }

CGameManager::CGameManager() : m_pWindow(new (std::nothrow) CGameNotificationWnd) {}
CGameManager::CGameManager(const CGameManager& other) : m_pWindow(other.m_pWindow) {}
CGameManager& CGameManager::operator=(const CGameManager& other) {
  m_pWindow = other.m_pWindow;
  return *this;
}

CGameManager::~CGameManager() {
  if (this != &g_manager || !m_pWindow) return;  // a copy does not own the window
  DisableHook();
  if (m_pWindow->GetSafeHwnd() && IsWindow(m_pWindow->GetSafeHwnd())) m_pWindow->Shutdown();
  if (DeletesWindowAtUnload()) {
    delete m_pWindow;
    m_pWindow = nullptr;
  }
}

void CGameManager::Initialize(HWND host) {
  if (!m_pWindow) return;
  m_pWindow->SetHost(host, kGameStateMessage);
  m_pWindow->Create(nullptr, nullptr);
}

void CGameManager::AddCurrentAppAsGame() {
  if (m_pWindow) m_pWindow->AddCurrentAppAsGame();
}

void CGameManager::MarkCurrentAppAsPotentialGame() {
  if (m_pWindow) m_pWindow->MarkCurrentAppAsPotentialGame();
}

void CGameManager::AddAppAsGame(const wchar_t* exeName) {
  if (m_pWindow) m_pWindow->AddAppAsGame(exeName);
}

BOOL CGameManager::EnableHook() {
  if (!m_pWindow) return FALSE;
  const BOOL answer = AddHookClient(HookForeground, m_pWindow->GetSafeHwnd(), kGameForegroundMessage);
  m_pWindow->SignalStart();
  return answer;
}

BOOL CGameManager::DisableHook() {
  if (!m_pWindow) return FALSE;
  const BOOL answer = RemoveHookClient(HookForeground, m_pWindow->GetSafeHwnd(), kGameForegroundMessage);
  m_pWindow->SignalStop();
  return answer;
}

IGameList* CGameManager::GameList() { return m_pWindow ? &m_pWindow->List() : nullptr; }

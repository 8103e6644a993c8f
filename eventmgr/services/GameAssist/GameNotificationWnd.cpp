#include "GameNotificationWnd.h"

#include "GameNames.h"

namespace {
constexpr wchar_t kClassName[] = L"Velmaris Gaming Notification Window Class";
constexpr wchar_t kTitle[] = L"Velmaris Gaming Notification Window";
constexpr wchar_t kStartEventName[] = L"Velmaris Game Hook Start";
constexpr wchar_t kStopEventName[] = L"Velmaris Game Hook Stop";

// Auto-reset, not signalled; an existing event of the name is opened.
HANDLE NamedEvent(const wchar_t* name) { return CreateEventW(nullptr, FALSE, FALSE, name); }
}  // namespace

BEGIN_MESSAGE_MAP(CGameNotificationWnd, CHiddenWnd)
ON_MESSAGE(kGameForegroundMessage, OnForegroundChanged)
ON_WM_CREATE()
END_MESSAGE_MAP()

CGameNotificationWnd::CGameNotificationWnd()
    : m_ignored{L"Velmaris.exe", L"Explorer.exe", L"Iexplore.exe", L"sidebar.exe"},
      m_startEvent(NamedEvent(kStartEventName)),
      m_stopEvent(NamedEvent(kStopEventName)) {}

CGameNotificationWnd::~CGameNotificationWnd() {
  if (m_startEvent) CloseHandle(m_startEvent);
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

BOOL CGameNotificationWnd::Create(const wchar_t*, const wchar_t*) { return CHiddenWnd::Create(kClassName, kTitle); }

void CGameNotificationWnd::SetHost(HWND host, UINT message) {
  m_host = host;
  m_hostMessage = message;
}

int CGameNotificationWnd::OnCreate(CREATESTRUCTW*) {
  if (Default() == -1) return -1;
  m_gameList.Initialize();
  return 0;
}

LRESULT CGameNotificationWnd::OnForegroundChanged(WPARAM window, LPARAM) {
  DWORD processId = 0;
  GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &processId);
  if (m_gameList.IsSideBar(processId)) return 0;

  CProcessInformation record;
  Report(m_gameList.ProcessActivation(processId, record));
  m_currentApp.clear();
  m_potentialGame.clear();
  if (!IsIgnored(record.m_name)) m_currentApp = record.m_name;
  return 1;
}

void CGameNotificationWnd::MarkCurrentAppAsPotentialGame() {
  if (!m_currentApp.empty()) m_potentialGame = m_currentApp;
}

void CGameNotificationWnd::AddCurrentAppAsGame() {
  if (m_potentialGame.empty()) m_potentialGame = m_currentApp;
  if (m_potentialGame.empty() || IsIgnored(m_potentialGame)) return;
  m_gameList.AddGameDefinition(m_potentialGame, 1);
  m_potentialGame.clear();
  if (m_reportedState == 0) Report(1);
}

void CGameNotificationWnd::AddAppAsGame(const wchar_t* exeName) {
  const CStdStr<wchar_t> name = gameassist::UpperName(exeName ? exeName : L"");
  if (IsIgnored(name)) return;
  m_gameList.AddGameDefinition(name, GameModuleList{name}, 1);
}

bool CGameNotificationWnd::IsIgnored(const CStdStr<wchar_t>& name) const {
  for (const auto& ignored : m_ignored) {
    if (gameassist::NamesEqual(ignored, name)) return true;
  }
  return false;
}

void CGameNotificationWnd::Report(int state) {
  if (state == m_reportedState) return;
  m_reportedState = state;
  if (m_host) ::PostMessageW(m_host, m_hostMessage, static_cast<WPARAM>(state), 0);
}

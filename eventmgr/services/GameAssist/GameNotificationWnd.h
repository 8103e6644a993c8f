// The game manager's hidden window: it takes the hook library's foreground
// notifications (1558), decides through the embedded game list whether the
// new foreground process is a game, and posts 1563 to the host on a change.
#pragma once

#include <windows.h>

#include <list>

#include "GameAssist.h"
#include "HiddenWnd.h"

class CGameNotificationWnd : public CHiddenWnd {
 public:
  CGameNotificationWnd();
  ~CGameNotificationWnd() override;

  // Always the gaming notification class and title.
  BOOL Create(const wchar_t* className, const wchar_t* title) override;

  void SetHost(HWND host, UINT message);
  void SignalStart() { SetEvent(m_startEvent); }
  void SignalStop() { SetEvent(m_stopEvent); }
  CGameList& List() { return m_gameList; }

  void MarkCurrentAppAsPotentialGame();
  void AddCurrentAppAsGame();
  void AddAppAsGame(const wchar_t* exeName);

  LRESULT OnForegroundChanged(WPARAM window, LPARAM);
  int OnCreate(CREATESTRUCTW* create);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  bool IsIgnored(const CStdStr<wchar_t>& name) const;
  void Report(int state);

  CStdStr<wchar_t> m_currentApp;
  CStdStr<wchar_t> m_potentialGame;
  std::list<CStdStr<wchar_t>> m_ignored;
  CGameList m_gameList;
  int m_reportedState = 0;
  HWND m_host = nullptr;
  UINT m_hostMessage = 0;
  HANDLE m_startEvent = nullptr;
  HANDLE m_stopEvent = nullptr;
};

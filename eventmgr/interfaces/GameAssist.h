// The game classes of GameAssist.dll and its game manager. The settings
// interface reads the definitions in place (the vector's members are inline
// over the one shared C++ runtime), so the classes are exported whole, with
// type information; it reaches the list through the manager and a checked
// cast to CGameList.
#pragma once

#include <windows.h>

#include <list>
#include <vector>

#include "StdStr.h"
#include "Wait.h"  // CSubject, CObserver (OrnUtil)

#ifdef GAMEASSIST_BUILD
#define GAMEASSIST_API __declspec(dllexport)
#else
#define GAMEASSIST_API __declspec(dllimport)
#endif

// Module names as the process finder lists them.
typedef std::list<CStdStr<wchar_t>> GameModuleList;

// One game: a display name and the modules (executables or libraries, file
// names without folder) that identify its processes.
class GAMEASSIST_API CGameDefinition {
 public:
  CGameDefinition();
  CGameDefinition(const CGameDefinition& other);
  CGameDefinition& operator=(const CGameDefinition& other);
  virtual ~CGameDefinition();

  const CStdStr<wchar_t>& Name() const { return m_name; }
  void SetName(const CStdStr<wchar_t>& name) { m_name = name; }
  GameModuleList& ModuleNames() { return m_moduleNames; }
  const GameModuleList& ModuleNames() const { return m_moduleNames; }
  int IsUserDefined() const { return m_userDefined; }
  void SetAsUserDefined(int userDefined) { m_userDefined = userDefined; }

  // 1 when one of the definition's module names equals one of these, whole
  // and without regard to case; no path or extension handling.
  int Match(const GameModuleList& modules) const;

 private:
  int m_userDefined;
  CStdStr<wchar_t> m_name;
  GameModuleList m_moduleNames;
};

// The record of one evaluated process.
class GAMEASSIST_API CProcessInformation {
 public:
  CProcessInformation();
  CProcessInformation(const CProcessInformation& other);
  CProcessInformation& operator=(const CProcessInformation& other);
  virtual ~CProcessInformation();

  DWORD m_processId;
  int m_isGame;             // 1 when the process matched a definition
  CStdStr<wchar_t> m_name;  // the definition's display name, else the upper-case executable name
};

class IGameList {
 public:
  // Loads the default list, then the user's.
  virtual void Initialize() = 0;

 protected:
  ~IGameList() = default;
};

// The definitions of the default list ("game.xml" in the current folder)
// and of the user's list (the only one written), and whether a process is
// one of them. The last 32 answers are kept by process id. Observers are
// told of every change, with the list as the subject.
class GAMEASSIST_API CGameList : public CSubject, public IGameList {
 public:
  CGameList();
  // Saves the user list when Initialize read it or found none.
  ~CGameList() override;

  void Initialize() override;

  // Adds the definition in front unless an existing one has the same first
  // module name; saves the user list when the destructor would; notifies
  // in every case.
  void AddGameDefinition(const CStdStr<wchar_t>& name, const GameModuleList& moduleNames, int userDefined);
  // The same with the name as the single module name.
  void AddGameDefinition(const CStdStr<wchar_t>& name, int userDefined);
  // An index outside the list changes nothing; saves as adding does.
  void RemoveGameDefinition(int index);

  // The game flag of the process; record receives the (cached) answer.
  int ProcessActivation(DWORD processId, CProcessInformation& record);
  bool IsSideBar(DWORD processId);
  // The upper-case executable name first, then every module of the process.
  int GetModuleList(DWORD processId, GameModuleList& modules, CStdStr<wchar_t>& processName);

  std::vector<CGameDefinition> m_Definitions;

 private:
  // Nonzero when the file was read or does not exist.
  int AddGameDefinitions(const CStdStr<wchar_t>& fileName, int userDefined);
  void SaveUserGameDefintions(const CStdStr<wchar_t>& fileName);
  int FindApplicationInformationMatching(CProcessInformation& record);
  const CStdStr<wchar_t>& DefaultFileName();
  const CStdStr<wchar_t>& UserFileName();

  CStdStr<wchar_t> m_userFileName;
  CStdStr<wchar_t> m_defaultFileName;
  std::vector<CProcessInformation> m_activationCache;  // oldest first
  HANDLE m_cacheMutex;
  DWORD m_sideBarProcessId;
  // The user file holds what memory holds (Initialize read it or found
  // none): only then may it be written.
  bool m_userListLoaded;
};

// The game manager's interface, in its virtual-table order.
class IGameManager {
 public:
  // Remembers the host window and creates the notification window, which
  // loads the lists; the host then receives 1563 (WM_USER+0x21B) with
  // wParam 1 or 0 when the foreground program becomes or stops being a game.
  virtual void Initialize(HWND host) = 0;
  virtual void AddCurrentAppAsGame() = 0;
  virtual void MarkCurrentAppAsPotentialGame() = 0;
  // A program's file name (extension, no folder).
  virtual void AddAppAsGame(const wchar_t* exeName) = 0;
  // One foreground registration more or less at the hook library; its answer.
  virtual BOOL EnableHook() = 0;
  virtual BOOL DisableHook() = 0;
  virtual IGameList* GameList() = 0;
  virtual ~IGameManager() = default;
};

class CGameNotificationWnd;

// The library's one manager (GameManager()). A copy shares the window of the
// object it was copied from; only the library's own object tears it down.
class GAMEASSIST_API CGameManager : public IGameManager {
 public:
  CGameManager();
  CGameManager(const CGameManager& other);
  CGameManager& operator=(const CGameManager& other);
  ~CGameManager() override;

  void Initialize(HWND host) override;
  void AddCurrentAppAsGame() override;
  void MarkCurrentAppAsPotentialGame() override;
  void AddAppAsGame(const wchar_t* exeName) override;
  BOOL EnableHook() override;
  BOOL DisableHook() override;
  IGameList* GameList() override;

 private:
  CGameNotificationWnd* m_pWindow;
};

constexpr UINT kGameForegroundMessage = WM_USER + 0x216;  // 1558, from the hook library
constexpr UINT kGameStateMessage = WM_USER + 0x21B;       // 1563, to the host

// The library's manager, the same object for the library's whole life.
extern "C" GAMEASSIST_API CGameManager* GameManager();

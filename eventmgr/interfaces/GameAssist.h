// The game classes of GameAssist.dll. The settings interface reads the
// definitions in place, so the classes and their vector are exported whole,
// with type information.
#pragma once

#include <windows.h>

#include <list>
#include <vector>

#include "StdStr.h"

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

// The program behind a window or process id, a process's modules, and
// whether a program runs: one process-wide finder whose strategy is chosen
// by the system type.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <functional>
#include <list>
#include <memory>

#include "OrnUtilApi.h"
#include "StdStr.h"

class ORNUTIL_API CProcessFinder {
 public:
  using ModuleList = std::list<CStdStr<wchar_t>>;

  virtual ~CProcessFinder();
  virtual bool GetProcessName(DWORD processId, CStdStr<wchar_t>& name) = 0;
  virtual bool GetProcessModules(DWORD processId, ModuleList& list) = 0;
  virtual bool GetProcessFullName(DWORD processId, CStdStr<wchar_t>& path) = 0;
  virtual bool IsProcessRunning(const CStdStr<wchar_t>& exeName, bool activeSessionOnly) = 0;

  // The finder whose foreground names keep or strip the extension as asked:
  // one per form, each made by its first call (s_pInstance holds the first
  // one made).
  static CProcessFinder* Instance(bool stripExtension);
  // The foreground window, after a short wait when there is none.
  static HWND WaitForegroundWindow();

  // Name or full path of the process that owns the window (0: the
  // foreground window); empty when unknown.
  CStdStr<wchar_t> GetForegroundProcessName(unsigned long long window);
  CStdStr<wchar_t> GetForegroundProcessFullName(unsigned long long window);

  static std::unique_ptr<CProcessFinder> s_pInstance;

 protected:
  CProcessFinder();
  // The target of IsProcessRunning: the name with ".exe" unless it has it.
  static CStdStr<wchar_t> ExeTarget(const CStdStr<wchar_t>& exeName);

  bool m_stripExtension = false;

 private:
  static CProcessFinder* Instantiate(bool stripExtension);
  CStdStr<wchar_t> ForegroundText(unsigned long long window, bool fullPath);
};

// Tool-help snapshots.
class ORNUTIL_API CProcessFinder95 : public CProcessFinder {
 public:
  CProcessFinder95();
  ~CProcessFinder95() override;
  bool GetProcessName(DWORD processId, CStdStr<wchar_t>& name) override;
  bool GetProcessModules(DWORD processId, ModuleList& list) override;
  bool GetProcessFullName(DWORD processId, CStdStr<wchar_t>& path) override;
  bool IsProcessRunning(const CStdStr<wchar_t>& exeName, bool activeSessionOnly) override;
  virtual void GetEntryPath(const PROCESSENTRY32W& entry, CStdStr<wchar_t>& text);

 protected:
  // Walks a process snapshot until match answers true (the result).
  bool FindProcess(const std::function<bool(const PROCESSENTRY32W&)>& match);

  using CreateSnapshotFn = HANDLE(WINAPI*)(DWORD, DWORD);
  using ProcessWalkFn = BOOL(WINAPI*)(HANDLE, LPPROCESSENTRY32W);
  using ModuleWalkFn = BOOL(WINAPI*)(HANDLE, LPMODULEENTRY32W);
  using ProcessIdToSessionIdFn = BOOL(WINAPI*)(DWORD, DWORD*);
  using ActiveConsoleSessionFn = DWORD(WINAPI*)();

  HMODULE m_kernel = nullptr;
  CreateSnapshotFn m_CreateToolhelp32Snapshot = nullptr;
  ProcessWalkFn m_Process32FirstW = nullptr;
  ProcessWalkFn m_Process32NextW = nullptr;
  ModuleWalkFn m_Module32FirstW = nullptr;
  ModuleWalkFn m_Module32NextW = nullptr;
  ProcessIdToSessionIdFn m_ProcessIdToSessionId = nullptr;
  ActiveConsoleSessionFn m_WTSGetActiveConsoleSessionId = nullptr;
};

// The same, with the full path of the process's main module.
class ORNUTIL_API CProcessFinder2kPlus : public CProcessFinder95 {
 public:
  void GetEntryPath(const PROCESSENTRY32W& entry, CStdStr<wchar_t>& text) override;
};

// The process-status library (NT 4).
class ORNUTIL_API CProcessFinderNT : public CProcessFinder {
 public:
  CProcessFinderNT();
  ~CProcessFinderNT() override;
  bool GetProcessName(DWORD processId, CStdStr<wchar_t>& name) override;
  bool GetProcessModules(DWORD processId, ModuleList& list) override;
  bool GetProcessFullName(DWORD processId, CStdStr<wchar_t>& path) override;
  bool IsProcessRunning(const CStdStr<wchar_t>& exeName, bool activeSessionOnly) override;

 protected:
  using EnumProcessModulesFn = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);
  using GetModuleBaseNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);
  using EnumProcessesFn = BOOL(WINAPI*)(DWORD*, DWORD, DWORD*);
  using GetModuleFileNameExFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPWSTR, DWORD);

  HMODULE m_psapi = nullptr;
  EnumProcessModulesFn m_EnumProcessModules = nullptr;
  GetModuleBaseNameFn m_GetModuleBaseNameW = nullptr;
  EnumProcessesFn m_EnumProcesses = nullptr;
  GetModuleFileNameExFn m_GetModuleFileNameExW = nullptr;

 private:
  bool FirstModuleText(DWORD processId, CStdStr<wchar_t>& text, bool fullPath);
};

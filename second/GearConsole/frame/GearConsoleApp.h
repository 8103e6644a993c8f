// Start-up: the command line, the single-instance guard, the hand-over of a
// second start's request to the running window, the main frame and the
// start of the older event manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Afx.h"

namespace gearconsole {

class CGearConsCmdLineInfo : public CCommandLineInfo {
 public:
  CGearConsCmdLineInfo() = default;
  ~CGearConsCmdLineInfo() override = default;
  // Switches only: "shutdown", "restart" (no effect), "device:" (hex),
  // "profile:", "page:" (decimal), "button_no:"; values lower-cased.
  void ParseParam(const wchar_t* param, BOOL flag, BOOL last) override;

  bool shutdown = false;
  uint64_t deviceId = ~0ull;
  std::wstring profileName;
  int page = 0;
  std::wstring buttonText;
};

// What a start hands to the running window: a named mapping (not a shared
// image section, so that a copy of the program in another folder reaches
// the running one too) of the block's fixed layout.
inline constexpr wchar_t kHandOverName[] = L"GearConsole_LaunchHandOver";
struct LaunchHandOver {
  int32_t page;
  uint32_t padding;
  uint64_t deviceId;
  wchar_t buttonText[8];     // with its terminating zero
  wchar_t profileName[1024]; // with its terminating zero
};
static_assert(sizeof(LaunchHandOver) == 2080);
static_assert(offsetof(LaunchHandOver, page) == 0);
static_assert(offsetof(LaunchHandOver, deviceId) == 8);
static_assert(offsetof(LaunchHandOver, buttonText) == 16);
static_assert(offsetof(LaunchHandOver, profileName) == 32);

// The block, mapped for the life of the process; null when it cannot be.
LaunchHandOver* HandOverBlock();
// The record's values into the block; longer texts are cut to fit and
// always terminated.
void WriteHandOver(const CGearConsCmdLineInfo& info);

// The characters a name that becomes part of a file name may not hold.
inline constexpr const wchar_t* kForbiddenNameChars = L"\\:/?,&'`*<>|\"";

class CGearConsoleApp : public CWinApp {
 public:
  CGearConsoleApp() = default;
  ~CGearConsoleApp() override = default;
  BOOL InitInstance() override;

  // WM_CLOSE to the window and, after a moment, to any window of the class.
  static void CloseRunningInstance(HWND window, const CGearConsCmdLineInfo& info);
  // "VelmarisII.exe" beside the program, from its own folder; nothing
  // when it is missing.
  static void StartEventManager();

  CGearConsCmdLineInfo m_commandLine;
  CString m_forbiddenNameChars{kForbiddenNameChars};
};

}  // namespace gearconsole

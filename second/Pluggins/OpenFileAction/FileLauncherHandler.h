// "FileLauncher": a press opens the program, document or shortcut named in
// the handler's parameters, as the shell's "open" does.
#pragma once

#include <windows.h>

#include <string>

#include "Handler.h"

namespace pluggins {

using velmarisii::ActionContext;
using velmarisii::IMacro;

class CFileLauncherHandler : public velmarisii::CHandler {
 public:
  static IMacro* Create();

  // 0 for anything but a press, 1 when there is nothing to open, else
  // whether the launch succeeded.
  int Execute(ActionContext* context) override;

  // The default value of the name's App Paths key under HKEY_LOCAL_MACHINE
  // (also in the 32-bit view); the name itself when it cannot be read.
  static std::wstring LookupAppPath(const std::wstring& name);
  // Opens the file; the desktop holds the foreground during the start and
  // the window in front gets it back. A path with ".LNK" in it (any case)
  // is a shortcut, opened without parameters when the path search finds it.
  static bool LaunchFile(const std::wstring& path, const std::wstring& parameters, int show, HANDLE* process);
  // Trailing backslashes removed, variables expanded, then the system's
  // path search.
  static bool FileExistsOnPath(const std::wstring& name);
};

}  // namespace pluggins

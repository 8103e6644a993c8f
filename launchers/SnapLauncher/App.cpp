// SnapLauncher.exe: starts whichever camera software is installed, or opens
// the purchase page; "/RegServer" and "/UnRegServer" write and delete its
// App Paths entry. No window, no message loop, exit code 0 in every case.
#include <cstring>

#include "Afx.h"
#include "CameraLaunch.h"

namespace {

// The text after the program's name and the blanks that follow it, as a
// program's WinMain is given it.
const char* CommandTail(const char* line) {
  if (!line) return "";
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

class CCameraLaunchApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    AfxEnableControlContainer();
    // Compared whole: "/RegServer x" or a trailing blank starts the camera.
    const char* command = CommandTail(GetCommandLineA());
    if (_stricmp(command, "/RegServer") == 0)
      camera::RegisterSelf();
    else if (_stricmp(command, "/UnRegServer") == 0)
      camera::UnregisterSelf();
    else
      camera::LaunchCamera();
    return FALSE;
  }
};

CCameraLaunchApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}

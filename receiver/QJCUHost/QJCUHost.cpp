// QJCUHost.exe: starts the reconnection utility, or hands the request to
// the copy that runs already. Everything happens in InitInstance, which
// answers FALSE so that the program ends without a message loop.
#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "Afx.h"
#include "InstanceCheck.h"
#include "native/CommandLine.h"

extern "C" __declspec(dllimport) void RunQJCU(int displayMode, HWND testWindow, int quenmarkOnly);

namespace {

namespace native = Tarvello::Native;

constexpr wchar_t kListenerClass[] = L"QJ_LISTENER_WINDOW_2";
constexpr UINT kShowRequest = 0x81FE, kAdvancedRequest = 0x81FF, kCloseRequest = 0x8200, kPopupRequest = 0x8201;

// The exit code: 0, or 1 after a command line the option library refused.
int g_exitCode = 0;

class CQJCUHostApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override {
    CWinApp::ExitInstance();
    return g_exitCode;
  }
};

BOOL CQJCUHostApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof controls, 0xFF};
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  if (!AfxOleInit()) return FALSE;
  LoadLibraryW(L"RICHED20.DLL");

  std::wstring line = m_lpCmdLine;
  if (line.empty()) line = L" /s";
  native::OptionSpecList grammar(L"s p a u test=s#");
  native::ArgumentList arguments(line);
  try {
    arguments.Parse(grammar);
  } catch (const native::Exception& e) {
    OutputDebugStringW((L"QJCUHost: " + e.Message() + L"\n").c_str());
    g_exitCode = 1;
    return FALSE;
  }
  const bool u = grammar.Find(L"u"), s = grammar.Find(L"s"), p = grammar.Find(L"p"),
             a = grammar.Find(L"a");
  native::CommandLine::Option* test = grammar.Find(L"test");

  tarv::CTarvInstanceCheck guard;
  HWND listener = nullptr;
  if (guard.OpenMapping()) {
    for (int look = 0; look < 4 && !listener; ++look) {
      if (look) Sleep(1000);
      listener = FindWindowW(kListenerClass, nullptr);
    }
  }
  const HWND peer = test ? FindWindowW(test->GetString().c_str(), nullptr) : nullptr;
  if (u) {
    if (listener) SendMessageW(listener, kCloseRequest, 0, 0);
    return FALSE;
  }
  int displayMode = 0;
  const struct {
    bool given;
    UINT message;
    int mode;
  } requests[] = {{s, kShowRequest, 2}, {a, kAdvancedRequest, 3}, {p, kPopupRequest, 1}};
  for (const auto& request : requests) {
    if (!request.given) continue;
    if (listener) {
      PostMessageW(listener, request.message, 0, 0);
      return FALSE;
    }
    displayMode = request.mode;
  }
  guard.CreateMapping();
  if (!listener) RunQJCU(displayMode, peer, 0);
  return FALSE;
}

CQJCUHostApp theApp;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}

// A program for the game tests, in two roles:
//   gameassist_helper host LIBRARY
//     shows a window of class "ZephGameHost" and loads LIBRARY when the
//     window receives WM_APP+1 (a program that loads a game's library after
//     it was first seen);
//   gameassist_helper unload FILE
//     loads GameAssist.dll by name, initialises its manager with a window
//     of its own, deletes FILE, unloads the library and ends with
//     exit code (platform << 8) | system type, as OrnUtil classified them;
//     1000 and above when a step failed.
#include <windows.h>

#include <string>

#include "GameAssist.h"
#include "OSInfo.h"

namespace {

constexpr UINT kLoadLibraryMessage = WM_APP + 1;
std::wstring g_library;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kLoadLibraryMessage) return LoadLibraryW(g_library.c_str()) ? 1 : 0;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

int Host(const wchar_t* library) {
  g_library = library;
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZephGameHost";
  if (!RegisterClassW(&wc)) return 1001;
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Game host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                100, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 1002;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

int Unload(const wchar_t* file) {
  HMODULE library = LoadLibraryW(L"GameAssist.dll");
  if (!library) return 1001;
  using GameManagerFn = CGameManager* (*)();
  auto gameManager = reinterpret_cast<GameManagerFn>(reinterpret_cast<void*>(GetProcAddress(library, "GameManager")));
  if (!gameManager) return 1002;
  HWND host = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  gameManager()->Initialize(host);
  if (!FindWindowW(L"Velmaris Gaming Notification Window Class", nullptr)) return 1003;
  if (!DeleteFileW(file)) return 1004;
  if (!FreeLibrary(library) || GetModuleHandleW(L"GameAssist.dll")) return 1005;
  OSInfo info;
  return static_cast<int>((OSInfo::platformId_ << 8) | OSInfo::os_);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"host") return Host(argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"unload") return Unload(argv[2]);
  return 1000;
}

#include "SimpleSync.h"

#include <new>

#include "ActionHubModule.h"
#include "EventNotifications.h"
#include "Launch.h"
#include "Registry.h"

namespace orn {

namespace {

bool IsVersion6() {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof(version);  // 276 bytes
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6;
}

CStdStr<wchar_t> SyncCommand() {
  CStdStr<wchar_t> command;
  CRegistry key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Simple Syncing", true) != ERROR_SUCCESS) return command;
  key.ReadStringValue(L"Sync Command", command);
  return command;
}

}  // namespace

IMacro* HandlerSimpleSync::Create() { return new (std::nothrow) HandlerSimpleSync; }

int HandlerSimpleSync::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"SimpleSync\"  ";
  return 1;
}

int HandlerSimpleSync::Go(const wchar_t*, ITrigger*) {
  static_assert(sizeof(OSVERSIONINFOW) == 276);
  if (IsVersion6()) {
    wchar_t program[260] = {};
    const DWORD length = ExpandEnvironmentStringsW(L"%WINDIR%\\system32\\mobsync.exe", program, 260);
    if (length && length <= 260 && GetFileAttributesW(program) != INVALID_FILE_ATTRIBUTES) {
      ExecuteProgram(CStdStr<wchar_t>(program), SW_SHOWNORMAL, false, nullptr);
      return 1;
    }
  }
  const CStdStr<wchar_t> command = SyncCommand();
  if (!command.empty()) {
    if (m_host) SendEventNotification(m_host, std::make_unique<cInformationEventNotification>(kSyncStarted));
    if (ExecuteProgram(command, SW_SHOWNORMAL, false, nullptr)) return 1;
  }
  const CStdStr<wchar_t> text = GetXMLParser()->LoadStringW(L"IDS_SIMPLE_SYNC_ERROR");
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONINFORMATION);
  return 1;
}

}  // namespace orn

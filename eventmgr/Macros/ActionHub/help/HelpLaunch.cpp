#include "HelpLaunch.h"

#include <shellapi.h>
#include <shlobj.h>

#include "FileName.h"
#include "HostInterfaces.h"
#include "Launch.h"
#include "OrnXML.h"
#include "ProcAddress.h"

namespace orn {

namespace {

constexpr wchar_t kViewerInstance[] = L"TARV__HELP";
constexpr DWORD kSecondStartDelayMs = 300;

struct MacroFolder {
  const wchar_t* macro;
  CStdStr<wchar_t> folder;
};

MacroFolder g_macros[] = {{L"$DESKTOP", {}}, {L"$PROGRAMMENU", {}}, {L"$PROGRAMDIR", {}}, {L"$HERE", {}},
                          {L"$TEMP", {}},    {L"$WINDOWS", {}},     {L"$SYSTEM", {}}};
bool g_macrosResolved = false;

std::wstring g_programFolder;
HtmlHelpFn g_htmlHelp = nullptr;
constexpr UINT kHhDisplayTopic = 0;  // HH_DISPLAY_TOPIC

HWND WINAPI SystemHtmlHelp(HWND owner, const wchar_t* path, UINT command, DWORD_PTR data) {
  static HMODULE library = LoadLibraryW(L"hhctrl.ocx");
  const auto help = BindExport<HtmlHelpFn>(library, "HtmlHelpW");
  return help ? help(owner, path, command, data) : nullptr;
}

bool IsBaseName(const CStdStr<wchar_t>& name) {
  return !name.empty() && name.find_first_of(L"\\/:") == CStdStr<wchar_t>::npos &&
         name.find(L"..") == CStdStr<wchar_t>::npos;
}

CStdStr<wchar_t> SpecialFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return {};
  return path;
}

CStdStr<wchar_t> ProgramFilesFolder() {
  HKEY key = nullptr;
  CStdStr<wchar_t> folder = L"C:\\Program Files";
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return folder;
  wchar_t value[MAX_PATH + 1] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ))
    folder = value;
  RegCloseKey(key);
  return folder;
}

void ResolveMacros() {
  g_macros[0].folder = SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  g_macros[1].folder = SpecialFolder(CSIDL_PROGRAMS);
  g_macros[2].folder = ProgramFilesFolder();
  g_macros[3].folder = CFileName(CFileName::ExeInstance, nullptr, nullptr).c_str();
  StripTrailingBackslash(g_macros[3].folder);
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  g_macros[4].folder = n > 0 && n <= MAX_PATH ? temp : L"";
  StripTrailingBackslash(g_macros[4].folder);
  g_macros[5].folder = SpecialFolder(CSIDL_WINDOWS);
  g_macros[6].folder = SpecialFolder(CSIDL_SYSTEM);
  g_macrosResolved = true;
}

void ReplaceAll(CStdStr<wchar_t>& text, const wchar_t* macro, const CStdStr<wchar_t>& folder) {
  const size_t length = wcslen(macro);
  for (size_t at = text.find(macro); at != CStdStr<wchar_t>::npos; at = text.find(macro, at + folder.size()))
    text.replace(at, length, folder);
}

}  // namespace

void ExpandPathMacros(CStdStr<wchar_t>& text) {
  if (!g_macrosResolved) ResolveMacros();
  if (text.find(L'$') == CStdStr<wchar_t>::npos) return;
  for (const MacroFolder& m : g_macros) ReplaceAll(text, m.macro, m.folder);
}

bool ShellOpen(const wchar_t* file, const wchar_t* parameters, HWND owner, bool handOverForeground) {
  return ShellOpenWithFocus(file, parameters, owner, handOverForeground);
}

void ShowHandlerHelp(IHandler* handler) {
  if (!handler) return;
  IEventMgr* host = handler->GetHost();
  if (!host) return;
  CStdStr<wchar_t> file, titleId, title;
  handler->GetParam(L"HelpFile", file);
  handler->GetParam(L"HelpTitle", titleId);
  if (ornxml::CXMLParser* parser = host->GetXMLParser()) title = parser->LoadStringW(titleId.c_str());
  if (file.empty()) return;
  CStdStr<wchar_t> root;
  host->GetDevicesXMLRoot(root);
  if (root.empty()) return;
  const CStdStr<wchar_t> commandLine = L" \"" + root + file + L" \" " + L" \"" + title + L"\"";
  const CFileName viewer(CFileName::ExeInstance, L"TarvHelp", L".exe");
  if (!viewer.Exists()) return;

  POINT cursor{};
  GetCursorPos(&cursor);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  bool secondStart = false;
  if (HANDLE running = OpenMutexW(READ_CONTROL, FALSE, kViewerInstance)) {
    CloseHandle(running);
  } else {
    secondStart = cursor.x + 150 >= work.right || cursor.y + 30 >= work.bottom;
  }
  ShellOpen(viewer.c_str(), commandLine.c_str(), nullptr, true);
  if (secondStart) {
    Sleep(kSecondStartDelayMs);
    ShellOpen(viewer.c_str(), commandLine.c_str(), nullptr, true);
  }
}

std::wstring SetProgramFolder(const std::wstring& folder) {
  std::wstring previous = g_programFolder;
  g_programFolder = folder;
  return previous;
}

CStdStr<wchar_t> ProgramFolder() {
  CStdStr<wchar_t> folder = g_programFolder.empty()
                                ? CStdStr<wchar_t>(CFileName(CFileName::ExeInstance, nullptr, nullptr).c_str())
                                : CStdStr<wchar_t>(g_programFolder.c_str());
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

HtmlHelpFn SetHtmlHelp(HtmlHelpFn help) {
  const HtmlHelpFn previous = g_htmlHelp;
  g_htmlHelp = help;
  return previous;
}

void ShowHtmlHelpTopic(HWND owner, const CStdStr<wchar_t>& path) {
  (g_htmlHelp ? g_htmlHelp : &SystemHtmlHelp)(owner, path.c_str(), kHhDisplayTopic, 0);
}

void ShowProgramHelpPage(const CStdStr<wchar_t>& file, const CStdStr<wchar_t>& page) {
  if (!IsBaseName(file) || !IsBaseName(page)) return;
  ShowHtmlHelpTopic(nullptr, ProgramFolder() + file + L".chm ::/html/" + page + L".htm");
}

}  // namespace orn

#include "AppCommand.h"

#include "ProcessFinder.h"
#include "SendKeys.h"

std::map<UINT, CStdStr<wchar_t>> CAppCommand::s_mapDefault;
std::unique_ptr<CAppCommand> CAppCommand::s_pInstance;

namespace {

CProcessFinder* g_finder = nullptr;

// Program names compare in the user's locale, without regard to case.
bool SameName(const CStdStr<wchar_t>& a, const wchar_t* b) { return lstrcmpiW(a, b) == 0; }

}  // namespace

CAppCommand::CAppCommand() {
  if (s_mapDefault.empty()) {
    s_mapDefault[APPCOMMAND_BROWSER_BACKWARD] = L"%{Left}";
    s_mapDefault[APPCOMMAND_BROWSER_FORWARD] = L"%{Right}";
  }
}

CAppCommand::CAppCommand(const CAppCommand&) {}
CAppCommand& CAppCommand::operator=(const CAppCommand&) { return *this; }
CAppCommand::~CAppCommand() = default;

CAppCommand* CAppCommand::Instance() {
  if (!s_pInstance) s_pInstance.reset(Instantiate());
  return s_pInstance.get();
}

CAppCommand* CAppCommand::Instantiate() { return new CAppCommand; }

CProcessFinder* CAppCommand::Finder() {
  if (!g_finder) g_finder = CProcessFinder::Instance(false);
  return g_finder;
}

UINT CAppCommand::ConvertKey(T_KEYS key) {
  static const std::map<int, UINT> commands = {
      {1, APPCOMMAND_BROWSER_HOME},        {4, APPCOMMAND_BROWSER_SEARCH},
      {101, APPCOMMAND_MEDIA_PREVIOUSTRACK}, {102, APPCOMMAND_MEDIA_NEXTTRACK},
      {103, APPCOMMAND_MEDIA_PLAY_PAUSE},  {104, APPCOMMAND_MEDIA_STOP},
      {106, APPCOMMAND_VOLUME_MUTE},       {107, APPCOMMAND_VOLUME_UP},
      {108, APPCOMMAND_VOLUME_DOWN},       {109, APPCOMMAND_MEDIA_FAST_FORWARD},
      {110, APPCOMMAND_MEDIA_REWIND},      {203, APPCOMMAND_BROWSER_FORWARD},
      {204, APPCOMMAND_BROWSER_BACKWARD},
  };
  auto it = commands.find(static_cast<int>(key));
  return it == commands.end() ? kUnknown : it->second;
}

UINT CAppCommand::ConvertKey(CString name) {
  static const struct {
    const wchar_t* name;
    UINT command;
  } names[] = {
      {L"PLAY", APPCOMMAND_MEDIA_PLAY_PAUSE},
      {L"PAUSE", APPCOMMAND_MEDIA_PLAY_PAUSE},
      {L"STOP", APPCOMMAND_MEDIA_STOP},
      {L"SHUFFLE", 1000},
      {L"TUNEUP", 1001},
      {L"TUNEDOWN", 1002},
      {L"NEXT", APPCOMMAND_MEDIA_NEXTTRACK},
      {L"PREVIOUS", APPCOMMAND_MEDIA_PREVIOUSTRACK},
      {L"REWIND", APPCOMMAND_MEDIA_REWIND},
      {L"FASTFORWARD", APPCOMMAND_MEDIA_FAST_FORWARD},
      {L"VOLUMEUP", APPCOMMAND_VOLUME_UP},
      {L"VOLUMEDOWN", APPCOMMAND_VOLUME_DOWN},
      {L"VOLUMEMUTE", APPCOMMAND_VOLUME_MUTE},
  };
  for (const auto& entry : names)
    if (name.CompareNoCase(entry.name) == 0) return entry.command;
  return kUnknown;
}

bool CAppCommand::SendToWnd(HWND window, T_KEYS key) { return SendToWnd(window, ConvertKey(key), true); }
bool CAppCommand::SendToWnd(HWND window, CString name) { return SendToWnd(window, ConvertKey(name), true); }

bool CAppCommand::SendToWnd(HWND window, UINT command, bool flag) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) return false;
  CStdStr<wchar_t> name;
  if (CProcessFinder* finder = Finder()) finder->GetProcessName(pid, name);
  bool result = SameName(name, L"hh.exe") ? sendKeystroke(command) : sendAppCommand(window, command, flag);
  if (!result) {
    for (const wchar_t* fallback : {L"explorer.exe", L"aol.exe", L"waol.exe", L"iexplore.exe", L"helpctr.exe"}) {
      if (SameName(name, fallback)) {
        result = sendKeystroke(command);
        break;
      }
    }
  }
  return result;
}

bool CAppCommand::sendAppCommand(HWND window, UINT command, bool) {
  // A name or key without a command has no message to send.
  if (command == kUnknown) return false;
  const LPARAM lParam = static_cast<LPARAM>(static_cast<DWORD>(command & 0xFFFF) << 16);
  return ::SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), lParam) == TRUE;
}

bool CAppCommand::sendKeystroke(UINT command) {
  auto it = s_mapDefault.find(command);
  if (it == s_mapDefault.end()) return false;
  // Shift held by the user would change the keys: give it up to 2 s.
  for (int round = 0; round < 20 && GetAsyncKeyState(VK_SHIFT) != 0; ++round) Sleep(100);
  SendKeys(it->second);
  return true;
}

bool AppCommand2k::SendToWnd(HWND window, UINT command, bool flag) {
  if (command == APPCOMMAND_BROWSER_BACKWARD || command == APPCOMMAND_BROWSER_FORWARD ||
      command == APPCOMMAND_VOLUME_MUTE)
    return sendKeystroke(command);
  return sendAppCommand(window, command, flag);
}

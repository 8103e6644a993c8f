#include "Launch.h"

#include <shellapi.h>

#include "FileName.h"
#include "Foreground.h"
#include "OSInfo.h"
#include "TarvLog.h"
#include "WindowsHelper.h"

namespace {

// Environment references expanded into 512 characters; the text as it was
// when that fails or does not fit.
CStdStr<wchar_t> Expanded(const CStdStr<wchar_t>& text) {
  wchar_t buffer[512];
  const DWORD n = ExpandEnvironmentStringsW(text, buffer, 512);
  return (n > 0 && n <= 512) ? CStdStr<wchar_t>(buffer) : text;
}

CStdStr<wchar_t> WithoutTrailingQuote(CStdStr<wchar_t> text) {
  if (!text.IsEmpty() && text.back() == L'"') text.pop_back();
  return text;
}

// The legacy existence test, on the OEM form of the name.
bool FileExistsOem(const CStdStr<wchar_t>& candidate) {
  char oem[256];
  const int n = WideCharToMultiByte(CP_OEMCP, 0, candidate, -1, oem, sizeof oem, nullptr, nullptr);
  if (n <= 0 || n > 128) return false;
  OFSTRUCT of{};
  of.cBytes = sizeof of;
  return OpenFile(oem, &of, OF_EXIST) != HFILE_ERROR;
}

}  // namespace

bool ExtractProgram(const CStdStr<wchar_t>& commandLine, CStdStr<wchar_t>& program, CStdStr<wchar_t>& arguments) {
  if (commandLine.IsEmpty()) return false;
  CStdStr<wchar_t> text = Expanded(commandLine);
  if (!text.IsEmpty() && text[0] == L'"') {
    const int close = text.Find(L'"', 1);
    if (close > 0) {
      program = text.Mid(1, close - 1);
      arguments = text.Mid(close + 1);
      return true;
    }
    text = text.Mid(1);
  }
  if (!text.IsEmpty() && text[0] != L' ') {
    for (int blank = text.Find(L' '); blank > 0; blank = text.Find(L' ', blank + 1)) {
      const CStdStr<wchar_t> candidate = WithoutTrailingQuote(text.Left(blank));
      if (FileExistsOem(candidate)) {
        program = candidate;
        arguments = text.Mid(blank);
        return true;
      }
    }
  }
  program = WithoutTrailingQuote(text);
  arguments.Empty();
  return true;
}

void stripTrailingArgument(CStdStr<wchar_t>& text) {
  const int quote = text.Find(L'"', 1);
  if (quote >= 1) {
    text = text.Mid(1, quote - 1);
    return;
  }
  for (int blank = text.Find(L' '); blank >= 0; blank = text.Find(L' ', blank + 1)) {
    if (blank < 4) continue;
    const CStdStr<wchar_t> tail = text.Mid(blank - 4, 4);
    if (tail == L".exe" || tail == L".EXE") {
      text = text.Left(blank);
      return;
    }
  }
}

bool isValidFile(const CStdStr<wchar_t>& text, bool stripArgument) {
  CStdStr<wchar_t> name = text;
  if (stripArgument) stripTrailingArgument(name);
  while (!name.IsEmpty() && name.back() == L'\\') name.pop_back();
  name = Expanded(name);
  if (name.IsEmpty()) return false;
  wchar_t found[512];
  const DWORD n = SearchPathW(nullptr, name, nullptr, 512, found, nullptr);
  return n > 0 && n < 512;
}

namespace {

ShellOpenHook g_shellOpenHook = nullptr;

// The shell's start, or the test's call in its place.
bool RunShell(SHELLEXECUTEINFOW& request) {
  const ShellOpenHook hook = g_shellOpenHook;
  return hook ? hook(request) : ShellExecuteExW(&request) != FALSE;
}

// The desktop holds the foreground while the shell starts a program, so
// that the started program's window may take it; the window that had it.
HWND DesktopTakesForeground() {
  const HWND previous = GetForegroundWindow();
  SetForegroundWindow(GetDesktopWindow());
  return previous;
}

// The started program may have shown its window and taken the foreground
// before the shell returned: taking it back (and a grabber's Alt press,
// which would reach that window) would leave the new window behind, with
// the keys a user types into it going elsewhere. Only while the desktop
// still holds it does the earlier window get it back; with grab, asked
// again once the grabber holds the right, as the window can come up
// meanwhile.
void GiveForegroundBack(HWND previous, bool grab) {
  const auto desktopHoldsIt = [] {
    const HWND now = GetForegroundWindow();
    return !now || now == GetDesktopWindow();
  };
  if (!previous || !desktopHoldsIt()) return;
  if (!grab) {
    SetForegroundWindow(previous);
    return;
  }
  ForegroundAttentionGrabber grabber;
  if (desktopHoldsIt()) SetForegroundWindow(previous);
}

}  // namespace

bool ExecuteProgram(const CStdStr<wchar_t>& programText, const CStdStr<wchar_t>& arguments, int show,
                    bool waitForInit, HANDLE* process, bool noVerb) {
  const CStdStr<wchar_t> program = Expanded(programText);
  if (waitForInit) return ExecProgAndWaitForInit(L"\"" + program + L"\" " + arguments, show);

  // Whether the composition library is there does not change while the
  // process runs: it is loaded once, not at every start.
  static const bool composition = cVistaHelper().IsVista();
  if (!composition) ForegroundAttentionGrabber grabber;

  // A quoted program's folder is the one inside its quotes.
  CStdStr<wchar_t> unquoted = program;
  if (unquoted.size() >= 2 && unquoted.front() == L'"' && unquoted.back() == L'"')
    unquoted = unquoted.substr(1, unquoted.size() - 2);
  const int slash = unquoted.ReverseFind(L'\\');
  const CStdStr<wchar_t> folder = slash >= 0 ? unquoted.Left(slash) : unquoted;
  SHELLEXECUTEINFOW request{};
  request.cbSize = sizeof request;
  request.fMask = SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
  request.lpVerb = noVerb ? nullptr : L"open";
  request.lpFile = program.c_str();
  request.lpParameters = arguments.c_str();
  request.lpDirectory = folder.c_str();
  request.nShow = show;

  const HWND previous = DesktopTakesForeground();
  bool started = false;
  if (CStdStr<wchar_t>(program).ToUpper().Find(L".LNK") < 0) {
    started = RunShell(request);
    if (!started && noVerb && reinterpret_cast<INT_PTR>(request.hInstApp) == SE_ERR_NOASSOC) {
      request.fMask &= ~static_cast<ULONG>(SEE_MASK_FLAG_NO_UI);
      started = RunShell(request);
    }
  } else if (isValidFile(program, false)) {
    request.hProcess = nullptr;
    started = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, program, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  }
  if (process) *process = started ? request.hProcess : nullptr;
  GiveForegroundBack(previous, false);
  return started;
}

bool ExecuteProgram(const CStdStr<wchar_t>& commandLine, int show, bool waitForInit, HANDLE* process) {
  CStdStr<wchar_t> program, arguments;
  if (!ExtractProgram(commandLine, program, arguments)) return false;
  return ExecuteProgram(program, arguments, show, waitForInit, process, false);
}

namespace {
DWORD g_dwInitWait = 5000;
}

void LaunchSetInitWait(DWORD milliseconds) { g_dwInitWait = milliseconds; }

bool ExecProgAndWaitForInit(const CStdStr<wchar_t>& commandLine, int show) {
  // The program is quoted in the command line handed on, so that a program
  // path with blanks is not resolved again blank by blank.
  CStdStr<wchar_t> program, arguments;
  if (!ExtractProgram(commandLine, program, arguments)) return false;
  CStdStr<wchar_t> folder, file;
  CFileName(program).Split(folder, file);

  ForegroundAttentionGrabber grabber;
  CStdStr<wchar_t> line = L"\"" + program + L"\"" + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.IsEmpty() ? nullptr : folder.c_str(), &startup, &started))
    return false;
  bool result = false;
  if (WaitForInputIdle(started.hProcess, g_dwInitWait) == 0) {
    BringProcessToForeground(started.dwProcessId, nullptr);
    result = true;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return result;
}

namespace {

struct Activation {
  DWORD processId;
  bool activated;
};

// The foreground window's thread is attached to the calling thread around
// the switch, so that the system lets the call through.
void Activate(HWND window) {
  const DWORD self = GetCurrentThreadId();
  const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const bool attach = foreground && foreground != self && AttachThreadInput(self, foreground, TRUE);
  SetForegroundWindow(window);
  if (attach) AttachThreadInput(self, foreground, FALSE);
}

BOOL CALLBACK ActivateFirst(HWND window, LPARAM parameter) {
  auto* activation = reinterpret_cast<Activation*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != activation->processId) return TRUE;
  HWND popup = GetLastActivePopup(window);
  Activate(IsWindow(popup) ? popup : window);
  activation->activated = true;
  return FALSE;
}

}  // namespace

bool BringProcessToForeground(DWORD processId, HANDLE process) {
  if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return false;
  Activation activation{processId, false};
  for (int round = 0; round < 3 && !activation.activated; ++round) {
    EnumWindows(ActivateFirst, reinterpret_cast<LPARAM>(&activation));
    if (activation.activated) break;
    Sleep(1000);
    if (process && WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return false;
  }
  return activation.activated;
}

ForegroundAttentionGrabber::ForegroundAttentionGrabber() { doOurBlackMagic(); }

ForegroundAttentionGrabber::~ForegroundAttentionGrabber() {
  keyinput::ReleaseForeground(m_attached, m_foregroundThread, m_selfThread);
}

void ForegroundAttentionGrabber::doOurBlackMagic() {
  keyinput::GrabForeground(OSInfo().platformId() == VER_PLATFORM_WIN32_NT, m_attached, m_foregroundThread,
                           m_selfThread);
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook) {
  const ShellOpenHook previous = g_shellOpenHook;
  g_shellOpenHook = hook;
  return previous;
}

bool ShellOpenWithFocus(const wchar_t* file, const wchar_t* parameters, HWND owner, bool focus, HANDLE* process) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.lpVerb = L"open";
  // A missing program is the caller's to report: the shell's own error box
  // would hold the calling thread, the event manager's window thread for one.
  info.fMask = SEE_MASK_FLAG_NO_UI | (process ? SEE_MASK_NOCLOSEPROCESS : 0);
  info.lpFile = file;
  info.lpParameters = parameters;
  info.hwnd = owner;
  info.nShow = SW_SHOWNORMAL;
  HWND previous = nullptr;
  if (focus) {
    ForegroundAttentionGrabber grabber;
    previous = DesktopTakesForeground();
  }
  const bool opened = RunShell(info);
  if (!opened) {
    const DWORD error = GetLastError();
    TARVLOG(logWARNING, L"ShellOpenWithFocus") << L"could not open " << (file ? file : L"") << L" (error " << error << L")";
  }
  if (focus) GiveForegroundBack(previous, true);
  if (process) *process = opened ? info.hProcess : nullptr;
  return opened;
}

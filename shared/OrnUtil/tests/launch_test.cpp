// Program launching: command lines split and checked, the marker program
// started through the shell (directly, through a document association, a
// shortcut and a quoted path with blanks) and as an awaited process, and
// windows brought to the front.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include "DialogCloser.h"
#include "KeyHook.h"
#include "Launch.h"
#include "Marker.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;

// A loaded test machine can take longer than the usual 5 s to start a program.
const bool g_longInitWait = (LaunchSetInitWait(kLongWaitMs), true);

bool Same(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::wstring NoSlash(std::wstring folder) {
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

DWORD ForegroundOwner() {
  DWORD owner = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &owner);
  return owner;
}

void Touch(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << Narrow(path);
  CloseHandle(h);
}

// A folder "Program Files x" holding a copy of the marker as app.exe, beside
// an existing file "Program" that a blank-by-blank walk would take first.
class BlankPath {
 public:
  BlankPath() {
    folder_ = temp_.Path() + L"Program Files x\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
    CopyFileW(MarkerRun::Program().c_str(), App().c_str(), FALSE);
    Touch(temp_.Path() + L"Program");
  }
  ~BlankPath() {
    DeleteFileW(App().c_str());
    DeleteFileW((temp_.Path() + L"Program").c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  std::wstring App() const { return folder_ + L"app.exe"; }
  std::wstring Folder() const { return folder_; }
  std::wstring Decoy() const { return temp_.Path() + L"Program"; }

 private:
  TempDir temp_;
  std::wstring folder_;
};

TEST(LaunchTest, ExtractProgramSplitsCommandLines) {
  BlankPath blank;
  SetEnvironmentVariableW(L"ZEPH_LAUNCH_DIR", NoSlash(TestDir()).c_str());
  const std::wstring marker = MarkerRun::Program();
  struct Case {
    std::wstring line, program, arguments;
  } cases[] = {
      {L"\"" + blank.App() + L"\" -a \"b c\"", blank.App(), L" -a \"b c\""},
      {L"\"" + blank.App() + L"\"", blank.App(), L""},
      // Unquoted text keeps the walk: the first existing prefix wins.
      {blank.App() + L" -a", blank.Decoy(), L" Files x\\app.exe -a"},
      {marker + L" -x y", marker, L" -x y"},
      {L"%ZEPH_LAUNCH_DIR%\\zephmarker.exe -e", marker, L" -e"},
      {L"C:\\no such\\program.exe -x", L"C:\\no such\\program.exe -x", L""},
      {L" " + marker + L" -x", L" " + marker + L" -x", L""},
      {L"\"C:\\unclosed\\quote.exe", L"C:\\unclosed\\quote.exe", L""},
  };
  for (const Case& c : cases) {
    Str program(L"old"), arguments(L"old");
    EXPECT_TRUE(ExtractProgram(c.line.c_str(), program, arguments)) << Narrow(c.line);
    EXPECT_EQ(std::wstring(program), c.program) << Narrow(c.line);
    EXPECT_EQ(std::wstring(arguments), c.arguments) << Narrow(c.line);
  }
  Str program(L"old"), arguments(L"old");
  EXPECT_FALSE(ExtractProgram(L"", program, arguments));
  EXPECT_EQ(program, L"old");
  SetEnvironmentVariableW(L"ZEPH_LAUNCH_DIR", nullptr);
}

TEST(LaunchTest, StripTrailingArgumentAndIsValidFile) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\a\\app.exe -x", L"C:\\a\\app.exe"},
      {L"C:\\a b\\app.EXE /y z", L"C:\\a b\\app.EXE"},
      {L"C:\\a\\app.Exe -x", L"C:\\a\\app.Exe -x"},  // only the two spellings
      {L"\"C:\\a b\\app.exe\" -x", L"C:\\a b\\app.exe"},
      {L"ab c", L"ab c"},
  };
  for (const Case& c : cases) {
    Str text(c.in);
    stripTrailingArgument(text);
    EXPECT_EQ(text, c.out) << Narrow(c.in);
  }
  EXPECT_TRUE(isValidFile(L"notepad.exe", false));
  EXPECT_TRUE(isValidFile(L"notepad.exe -x", true));
  EXPECT_FALSE(isValidFile(L"notepad.exe -x", false));
  EXPECT_TRUE(isValidFile((TestDir() + L"\\\\").c_str(), false));
  EXPECT_TRUE(isValidFile(L"%SystemRoot%\\system32\\notepad.exe", false));
  EXPECT_FALSE(isValidFile(L"no_such_program_zeph.exe", false));
  EXPECT_FALSE(isValidFile(L"", false));
}

TEST(LaunchTest, ShellStartsTheMarkerWithItsArgumentsFolderAndShowState) {
  MarkerRun marker;
  HANDLE process = nullptr;
  ASSERT_TRUE(ExecuteProgram(MarkerRun::Program().c_str(), L"-a \"b c\"", SW_SHOWMINNOACTIVE, false, &process,
                             false));
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(marker.Wait());
  EXPECT_EQ(GetProcessId(process), marker.Pid());
  CloseHandle(process);
  EXPECT_EQ(marker.GetW("cmdline"), L"\"" + MarkerRun::Program() + L"\" -a \"b c\"");
  EXPECT_TRUE(Same(marker.GetW("cwd"), NoSlash(TestDir()))) << marker.Get("cwd");
  EXPECT_EQ(marker.Get("show"), std::to_string(SW_SHOWMINNOACTIVE));
}

TEST(LaunchTest, QuotedPathWithBlanksThroughTheShellAndAwaited) {
  BlankPath blank;
  {
    MarkerRun marker;
    HANDLE process = nullptr;
    ASSERT_TRUE(ExecuteProgram((L"\"" + blank.App() + L"\" -q").c_str(), SW_SHOWNORMAL, false, &process));
    ASSERT_TRUE(marker.Wait());
    if (process) CloseHandle(process);
    // The arguments keep the blank that ended the program.
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + blank.App() + L"\"  -q");
    EXPECT_TRUE(Same(marker.GetW("cwd"), NoSlash(blank.Folder())));
  }
  {
    MarkerRun marker;
    EXPECT_TRUE(ExecProgAndWaitForInit((L"\"" + blank.App() + L"\" -w 1").c_str(), SW_SHOWNORMAL));
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + blank.App() + L"\" -w 1");
    EXPECT_TRUE(Same(marker.GetW("cwd"), NoSlash(blank.Folder())));
    EXPECT_EQ(marker.Get("show"), std::to_string(SW_SHOWNORMAL));
  }
}

TEST(LaunchTest, AwaitedStartComesToTheFront) {
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  {
    MarkerRun marker;
    EXPECT_TRUE(ExecProgAndWaitForInit((L"\"" + MarkerRun::Program() + L"\" -x y").c_str(), SW_SHOWNORMAL));
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + MarkerRun::Program() + L"\" -x y");
    EXPECT_TRUE(Same(marker.GetW("cwd"), NoSlash(TestDir())));
    EXPECT_TRUE(WaitFor([&] { return ForegroundOwner() == marker.Pid(); })) << ForegroundOwner();
  }
  {
    // Through the command-line form: the program is quoted, a blank and the
    // arguments (which begin with their own blank) follow.
    MarkerRun marker;
    SetForegroundWindow(window.Handle());
    EXPECT_TRUE(ExecuteProgram((MarkerRun::Program() + L" -m").c_str(), SW_SHOWMAXIMIZED, true, nullptr));
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + MarkerRun::Program() + L"\"  -m");
    EXPECT_EQ(marker.Get("show"), std::to_string(SW_SHOWMAXIMIZED));
  }
  EXPECT_FALSE(ExecProgAndWaitForInit(L"C:\\no\\such\\program.exe", SW_SHOWNORMAL));
}

// A start with focus (ShellOpenWithFocus with its flag, and every shell
// start of ExecuteProgram, the one a button's program start goes through):
// the desktop holds the foreground while the shell starts the program, and
// the window that had it gets it back; but a window the started program
// showed in front before the shell returned keeps it. The shell's place is
// taken by a call that shows such a window, or none.
FocusWindow* g_startedWindow = nullptr;
bool g_showsWindow = false;
HWND g_foregroundDuringStart = nullptr;
bool StartShowingAWindow(const SHELLEXECUTEINFOW&) {
  g_foregroundDuringStart = GetForegroundWindow();
  if (g_showsWindow) g_startedWindow = new FocusWindow(nullptr, L"zephtest started window");
  return true;
}

TEST(LaunchTest, StartWithFocusGivesTheForegroundBackUnlessTheStartedWindowTookIt) {
  FocusWindow before;
  ASSERT_EQ(GetForegroundWindow(), before.Handle());
  const ShellOpenHook shell = SetShellOpenHook(StartShowingAWindow);
  const struct {
    const char* name;
    bool (*start)();
  } starts[] = {
      {"ShellOpenWithFocus", [] { return ShellOpenWithFocus(L"program.exe", nullptr, nullptr, true); }},
      {"ExecuteProgram", [] { return ExecuteProgram(L"C:\\Tools\\program.exe", L"", SW_SHOWNORMAL, false, nullptr, true); }},
      {"ExecuteProgram of a command line", [] { return ExecuteProgram(L"program.exe -a", SW_SHOWNORMAL, false, nullptr); }},
  };
  for (const auto& start : starts) {
    for (const bool shows : {false, true}) {
      SCOPED_TRACE(std::string(start.name) + (shows ? ", a window shown" : ", no window"));
      SetForegroundWindow(before.Handle());
      ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == before.Handle(); }));
      g_showsWindow = shows;
      g_foregroundDuringStart = before.Handle();
      EXPECT_TRUE(start.start());
      EXPECT_NE(g_foregroundDuringStart, before.Handle());
      ASSERT_EQ(g_startedWindow != nullptr, shows);
      EXPECT_EQ(GetForegroundWindow(), shows ? g_startedWindow->Handle() : before.Handle());
      delete g_startedWindow;
      g_startedWindow = nullptr;
    }
  }
  SetShellOpenHook(shell);
}

// A document type of this test's own under HKEY_CLASSES_ROOT, removed again.
class DocumentType {
 public:
  DocumentType() {
    const std::wstring command = L"\"" + MarkerRun::Program() + L"\" \"%1\" opened";
    ok_ = RegSetKeyValueW(HKEY_CLASSES_ROOT, L".zephmk", nullptr, REG_SZ, L"ZephMarker.Document", 40) == 0 &&
          RegSetKeyValueW(HKEY_CLASSES_ROOT, L"ZephMarker.Document\\shell\\open\\command", nullptr, REG_SZ,
                          command.c_str(), static_cast<DWORD>((command.size() + 1) * 2)) == 0;
  }
  ~DocumentType() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".zephmk");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"ZephMarker.Document");
  }
  bool ok_;
};

TEST(LaunchTest, DocumentOpensWithItsAssociatedProgram) {
  DocumentType type;
  ASSERT_TRUE(type.ok_);
  TempDir temp;
  const std::wstring document = temp.Path() + L"my notes.zephmk";
  Touch(document);
  {
    MarkerRun marker;
    ASSERT_TRUE(ExecuteProgram(document.c_str(), L"", SW_SHOWNORMAL, false, nullptr, false));
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + MarkerRun::Program() + L"\" \"" + document + L"\" opened");
    EXPECT_TRUE(Same(marker.GetW("cwd"), NoSlash(temp.Path())));
  }
  // Without an association: false; with the default verb the shell is asked
  // once more with its error interface, which the user answers.
  const std::wstring orphan = temp.Path() + L"orphan.zephnone";
  Touch(orphan);
  EXPECT_FALSE(ExecuteProgram(orphan.c_str(), L"", SW_SHOWNORMAL, false, nullptr, false));
  {
    DialogCloser closer(GetCurrentThreadId(), IDOK);
    EXPECT_FALSE(ExecuteProgram(orphan.c_str(), L"", SW_SHOWNORMAL, false, nullptr, true));
    EXPECT_TRUE(closer.Join());
  }
  DeleteFileW(document.c_str());
  DeleteFileW(orphan.c_str());
}

TEST(LaunchTest, ShortcutOpensWithoutTheArguments) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  TempDir temp;
  const std::wstring link = temp.Path() + L"Marker Shortcut.Lnk";
  {
    IShellLinkW* shell = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&shell)),
              S_OK);
    shell->SetPath(MarkerRun::Program().c_str());
    shell->SetArguments(L"from-link");
    shell->SetWorkingDirectory(NoSlash(temp.Path()).c_str());
    IPersistFile* file = nullptr;
    ASSERT_EQ(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(file->Save(link.c_str(), TRUE), S_OK);
    file->Release();
    shell->Release();
  }
  {
    MarkerRun marker;
    HANDLE process = reinterpret_cast<HANDLE>(1);
    ASSERT_TRUE(ExecuteProgram(link.c_str(), L"ignored", SW_SHOWMINIMIZED, false, &process, false));
    EXPECT_EQ(process, nullptr);
    ASSERT_TRUE(marker.Wait());
    const std::wstring line = marker.GetW("cmdline");
    EXPECT_NE(line.find(L"from-link"), std::wstring::npos) << Narrow(line);
    EXPECT_EQ(line.find(L"ignored"), std::wstring::npos) << Narrow(line);
  }
  EXPECT_FALSE(ExecuteProgram((temp.Path() + L"missing.lnk").c_str(), L"", SW_SHOWNORMAL, false, nullptr, false));
  DeleteFileW(link.c_str());
  CoUninitialize();
}

TEST(LaunchTest, BringProcessToForeground) {
  MarkerRun marker;
  ChildProcess child;
  ASSERT_TRUE(child.Start(MarkerRun::Program(), L"zephmarker.exe"));
  ASSERT_TRUE(marker.Wait());
  FocusWindow window;
  ASSERT_EQ(GetForegroundWindow(), window.Handle());
  EXPECT_TRUE(BringProcessToForeground(child.Pid(), child.Handle()));
  // The other process takes the activation on its own thread.
  EXPECT_TRUE(WaitFor([&] { return ForegroundOwner() == child.Pid(); })) << ForegroundOwner();

  // An ended process: false before any round of looking for its windows
  // (a round that finds none pauses a second).
  ASSERT_TRUE(TerminateProcess(child.Handle(), 1));
  ASSERT_EQ(WaitForSingleObject(child.Handle(), kLongWaitMs), WAIT_OBJECT_0);
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(BringProcessToForeground(child.Pid(), child.Handle()));
  EXPECT_LT(GetTickCount64() - start, 1000u);
}

TEST(LaunchTest, AttentionGrabberAttachesOnlyToAnotherProcess) {
  KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  {
    FocusWindow window;
    hook.Drain();
    ForegroundAttentionGrabber grabber;
    EXPECT_FALSE(grabber.Attached());  // our own window is in front
    // The left Alt key is tapped (and so released again).
    EXPECT_EQ(hook.Drain(), (std::vector<KeyRecord>{Down(VK_LMENU), Up(VK_LMENU)}));
  }
  MarkerRun marker;
  ChildProcess child;
  ASSERT_TRUE(child.Start(MarkerRun::Program(), L"zephmarker.exe"));
  ASSERT_TRUE(marker.Wait());
  ASSERT_TRUE(BringProcessToForeground(child.Pid(), child.Handle()));
  ASSERT_TRUE(WaitFor([&] { return ForegroundOwner() == child.Pid(); }));
  {
    ForegroundAttentionGrabber grabber;
    EXPECT_TRUE(grabber.Attached());
  }
  hook.Drain();
  EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
}

}  // namespace

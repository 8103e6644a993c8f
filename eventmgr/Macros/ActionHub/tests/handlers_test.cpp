// The handlers of ActionHub.dll made by name in the test host and run as a
// trigger event runs them; what they start is read at the marker program,
// what they send at GUI test application copies, what they ask of the
// event manager in the host's journal. The handler bases are met through
// recording handlers of this program that derive from them.
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "ActionHost.h"
#include "DesktopKit.h"
#include "DialogCloser.h"
#include "GuiApp.h"
#include "HandlerHelpLauncher.h"
#include "HandlerLongPress.h"
#include "HandlerRepeater.h"
#include "HubTestPlugin.h"
#include "InputSimulators.h"
#include "Marker.h"
#include "ProcAddress.h"
#include "PumpTranslated.h"
#include "RegTree.h"
#include "TestSupport.h"

namespace {

using zephhost::FakeEventMgr;
using zephhost::FakeTrigger;
using zephhost::FakeTriggerState;
using zephhost::NowMs;

// A window timer may come due this much before the performance counter
// says: the system tick that schedules them is this coarse.
constexpr double kTickSlackMs = 16;
// Far above any due time here, for a loaded machine.
constexpr double kLateMs = 5000;

const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <HandlerSets>
    <HandlerSet Name="Target"><Handler Class="Recorder"/><Handler Class="Recorder"/></HandlerSet>
    <HandlerSet Name="Launch"><Handler Class="HandlerButtonLauncher"><Param ButtonID="5"/></Handler></HandlerSet>
    <HandlerSet Name="Unknown"><Handler Class="HandlerButtonLauncher"><Param ButtonID="9"/></Handler></HandlerSet>
    <HandlerSet Name="ToEight"><Handler Class="HandlerButtonLauncher"><Param ButtonID="8"/></Handler></HandlerSet>
    <HandlerSet Name="ToSeven">
      <Handler Class="Recorder"/><Handler Class="HandlerButtonLauncher"><Param ButtonID="7"/></Handler>
    </HandlerSet>
    <HandlerSet Name="Self">
      <Handler Class="HandlerButtonLauncher"><Param ButtonID="7"/></Handler><Handler Class="Recorder"/>
    </HandlerSet>
  </HandlerSets>
</Configuration>
)";

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  SendMessageW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return text;
}

std::wstring Param(orn::IHandler* handler, const wchar_t* name) {
  CStdStr<wchar_t> value;
  handler->GetParam(name, value);
  return value;
}

void Click(CWnd* panel, int id) {
  SendMessageW(panel->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(panel->GetSafeHwnd(), id)));
}

class HandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
    const HMODULE plugin = GetModuleHandleW(L"hubtest_plugin.dll");
    log_ = BindExport<HubTestLogFn>(plugin, "HubTest_Log")();
    callers_ = BindExport<HubTestCallersFn>(plugin, "HubTest_Callers")();
    log_->clear();
    callers_->clear();
    const std::wstring path = temp_.Path() + L"configuration.xml";
    std::ofstream(path.c_str(), std::ios::binary) << kConfiguration;
    ASSERT_TRUE(host_.SetConfiguration(path));
    ASSERT_TRUE(texts_.SetCustomizationFile((zephtest::TestDir() + L"Macros\\ActionHub.xml").c_str(), nullptr));
  }
  void TearDown() override {
    for (orn::IHandler* handler : handlers_) handler->Release();
    if (parent_.GetSafeHwnd()) parent_.DestroyWindow();
  }

  // A handler made by name with its host and parameters; released at the
  // end of the test.
  orn::IHandler* Make(const wchar_t* name, const std::vector<std::pair<const wchar_t*, const wchar_t*>>& params = {},
                      bool withHost = true) {
    auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(name));
    if (!handler) {
      ADD_FAILURE() << "no handler " << zephtest::Narrow(name);
      return nullptr;
    }
    handlers_.push_back(handler);
    if (withHost) handler->SetContext(&host_, nullptr);
    for (const auto& [param, value] : params) EXPECT_EQ(handler->SetParam(param, value), 1) << zephtest::Narrow(param);
    handler->OnParamsLoaded();
    return handler;
  }
  CWnd* Parent() {
    // Shown without activation: hiding an active window costs the test
    // desktop two seconds. Typing activates it.
    if (!parent_.GetSafeHwnd()) {
      EXPECT_TRUE(parent_.CreateEx(0, L"STATIC", L"settings", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr));
      parent_.ShowWindow(SW_SHOWNOACTIVATE);
    }
    return &parent_;
  }
  std::pair<LONG, LONG> PositionOf(CWnd* panel) {
    RECT rect{};
    panel->GetWindowRect(&rect);
    parent_.ScreenToClient(&rect);
    return {rect.left, rect.top};
  }
  const wchar_t* Text(const wchar_t* id) { return texts_.LoadStringW(id); }
  // Keys typed into a control of the settings window: it takes the focus,
  // its text is selected to its end and each character arrives as typed.
  void Type(HWND control, const std::wstring& text) {
    SetForegroundWindow(Parent()->GetSafeHwnd());
    SetFocus(control);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return GetFocus() == control; }));
    const int end = GetWindowTextLengthW(control);
    SendMessageW(control, EM_SETSEL, end, end);
    for (wchar_t c : text) SendMessageW(control, WM_CHAR, c, 1);
  }
  // The recorders' Go and Stop lines, without the object's name.
  std::vector<std::wstring> RunCalls() const {
    std::vector<std::wstring> calls;
    for (const std::wstring& line : *log_) {
      const std::wstring call = line.substr(line.find(L' ') + 1);
      if (call.rfind(L"Go ", 0) == 0 || call.rfind(L"Stop ", 0) == 0) calls.push_back(call);
    }
    return calls;
  }

  zephtest::TempDir temp_;
  FakeEventMgr host_{zephtest::TestDir()};
  ornxml::CXMLParser texts_;
  std::vector<std::wstring>* log_ = nullptr;
  std::vector<void*>* callers_ = nullptr;
  std::vector<orn::IHandler*> handlers_;
  CWnd parent_;
};

// ---------------------------------------------------------------------------
// The file launcher through the shell, at a marker copy "m.exe" in a folder
// of the test.

class FileLauncherTest : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    folder_ = temp_.Path() + L"tools";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    program_ = folder_ + L"\\m.exe";
    ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), program_.c_str(), FALSE));
    forward_ = folder_;
    for (wchar_t& c : forward_)
      if (c == L'\\') c = L'/';
  }
  // The arguments the marker got: its command line after the program.
  static std::wstring ArgumentsOf(const std::wstring& commandLine, const std::wstring& program) {
    const size_t at = commandLine.find(program);
    if (at == std::wstring::npos) return L"<program not in: " + commandLine + L">";
    size_t end = at + program.size();
    if (end < commandLine.size() && commandLine[end] == L'"') ++end;
    return commandLine.substr(end);
  }

  std::wstring folder_, program_, forward_;
};

TEST_F(FileLauncherTest, StartsTheProgramPartWithTheArgumentsAfterExe) {
  const struct {
    const char* what;
    std::wstring fileName;
    const wchar_t* parameters;
    std::wstring arguments;  // as the launcher hands them to the shell
  } cases[] = {
      {"arguments after .exe join the parameters", forward_ + L"/m.exe -x", L"-y", L"-y  -x"},
      {"a quoted path keeps its quotes", L"\"" + forward_ + L"/m.exe\" -a", L"", L"  -a"},
      {"a switch after .exe keeps its slash", forward_ + L"/m.exe /a", L"", L"  /a"},
      {"a quoted .exe among the arguments is theirs", forward_ + L"/m.exe /x \"D:/in.exe\"", L"",
       L"  /x \"D:/in.exe\""},
      {"no arguments", forward_ + L"/m.exe", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zephtest::MarkerRun marker;
    orn::IHandler* launcher = Make(L"FileLauncher", {{L"FileName", c.fileName.c_str()}, {L"Parameters", c.parameters}});
    EXPECT_EQ(launcher->Go(L"ButtonState=ButtonDown", nullptr), 1);
    ASSERT_TRUE(marker.Wait());
    const std::wstring commandLine = marker.GetW("cmdline");
    const std::wstring arguments = ArgumentsOf(commandLine, program_);
    // The shell puts one blank between program and arguments, or none.
    EXPECT_TRUE(arguments == c.arguments || arguments == L" " + c.arguments) << zephtest::Narrow(commandLine);
    EXPECT_EQ(_wcsicmp(marker.GetW("cwd").c_str(), folder_.c_str()), 0) << zephtest::Narrow(marker.GetW("cwd"));
    EXPECT_EQ(Param(launcher, L"FileName"), c.fileName) << "the stored name keeps its form";
    EXPECT_EQ(launcher->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  }
}

TEST_F(FileLauncherTest, AnAddressKeepsItsSlashes) {
  zephtest::MarkerUrlScheme scheme(L"zephlaunchscheme");
  ASSERT_TRUE(scheme.Ok());
  zephtest::MarkerRun marker;
  orn::IHandler* launcher = Make(L"FileLauncher", {{L"FileName", L"zephlaunchscheme://host/a/b.exe?x=/y"}});
  EXPECT_EQ(launcher->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"zephlaunchscheme://host/a/b.exe"), std::wstring::npos)
      << zephtest::Narrow(marker.GetW("cmdline"));
}

TEST_F(FileLauncherTest, CapitalExeIsNotSplitAndAnEmptyNameStartsNothing) {
  orn::IHandler* capitals = Make(L"FileLauncher", {{L"FileName", (forward_ + L"/M.EXE -x").c_str()}});
  EXPECT_EQ(capitals->Go(L"ButtonState=ButtonDown", nullptr), 0) << "no file named \"M.EXE -x\"";
  orn::IHandler* empty = Make(L"FileLauncher", {{L"Parameters", L"-y"}});
  EXPECT_EQ(empty->Go(L"ButtonState=ButtonDown", nullptr), 1);
  orn::IHandler* missing = Make(L"FileLauncher", {{L"FileName", (forward_ + L"/absent.exe").c_str()}});
  EXPECT_EQ(missing->Go(L"ButtonState=ButtonDown", nullptr), 0);
}

TEST_F(FileLauncherTest, LookupPathStartsTheRegisteredProgram) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zephlaunchtest.exe";
  zephtest::RegKeyTreeGuard guard(HKEY_LOCAL_MACHINE, key);
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, program_.c_str(),
                            static_cast<DWORD>((program_.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  zephtest::MarkerRun marker;
  orn::IHandler* launcher = Make(L"FileLauncher", {{L"FileName", L"zephlaunchtest.exe"}, {L"LookupPath", L"1"},
                                                   {L"Parameters", L"-r"}});
  EXPECT_EQ(launcher->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(program_), std::wstring::npos) << zephtest::Narrow(marker.GetW("cmdline"));
  EXPECT_NE(marker.GetW("cmdline").find(L"-r"), std::wstring::npos);

  // Without the look-up the bare name is no file here.
  orn::IHandler* plain = Make(L"FileLauncher", {{L"FileName", L"zephlaunchtest_none.exe"}, {L"LookupPath", L"1"}});
  EXPECT_EQ(plain->Go(L"ButtonState=ButtonDown", nullptr), 0) << "a failed look-up keeps the name";
}

TEST_F(HandlersTest, FileLauncherPanel) {
  orn::IHandler* hidden = Make(L"FileLauncher", {{L"ShowUIDlg", L"0"}});
  EXPECT_EQ(hidden->CreateConfigWindow(Parent(), 0, 0), 0);
  EXPECT_EQ(hidden->GetConfigWindow(), nullptr);

  orn::IHandler* launcher = Make(L"FileLauncher");
  const int height = launcher->CreateConfigWindow(Parent(), 10, 20);
  EXPECT_GT(height, 0);
  CWnd* panel = launcher->GetConfigWindow();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(launcher->CreateConfigWindow(Parent(), 30, 40), height);
  EXPECT_EQ(launcher->GetConfigWindow(), panel);
  EXPECT_EQ(PositionOf(panel), std::make_pair(30L, 40L));
  EXPECT_TRUE(panel->IsWindowVisible());
  const HWND window = panel->GetSafeHwnd();
  EXPECT_EQ(TextOf(window), Text(L"IDS_FILE_SELECTION"));
  EXPECT_EQ(TextOf(GetDlgItem(window, 15075)), Text(L"IDS_FILE"));
  EXPECT_EQ(TextOf(GetDlgItem(window, 15006)), L"");
  EXPECT_EQ(Param(launcher, L"FileName"), L"") << "filling the panel changes nothing";

  Type(GetDlgItem(window, 15006), L"C:\\Docs\\a.txt");
  EXPECT_EQ(Param(launcher, L"FileName"), L"C:/Docs/a.txt");
  SetFocus(nullptr);
  EXPECT_EQ(Param(launcher, L"FileName"), L"C:/Docs/a.txt") << "leaving the edit changes nothing";
  EXPECT_EQ(launcher->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(launcher->GetConfigWindow(), nullptr);
  ASSERT_EQ(launcher->CreateConfigWindow(Parent(), 0, 0), height);
  EXPECT_EQ(TextOf(GetDlgItem(launcher->GetConfigWindow()->GetSafeHwnd(), 15006)), L"C:\\Docs\\a.txt");
  launcher->DestroyConfigWindow();

  // Doubled backslashes show single; a title of its own is the caption.
  orn::IHandler* folder = Make(L"FileLauncher", {{L"BrowseType", L"2"}, {L"Title", L"Pick"},
                                                 {L"FileName", L"C:\\\\Docs\\\\x"}});
  ASSERT_GT(folder->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND folderWindow = folder->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(GetDlgItem(folderWindow, 15075)), Text(L"IDS_FOLDER"));
  EXPECT_EQ(TextOf(folderWindow), L"Pick");
  EXPECT_EQ(TextOf(GetDlgItem(folderWindow, 15006)), L"C:\\Docs\\x");

  // A long path is shown shortened, and kept whole.
  const std::wstring longPath =
      L"C:/Program Files/Velmaris/Devices/Keyboards/Display models/programs/a program with a long name.exe";
  orn::IHandler* longer = Make(L"FileLauncher", {{L"FileName", longPath.c_str()}});
  ASSERT_GT(longer->CreateConfigWindow(Parent(), 0, 0), 0);
  const std::wstring shown = TextOf(GetDlgItem(longer->GetConfigWindow()->GetSafeHwnd(), 15006));
  EXPECT_NE(shown.find(L"..."), std::wstring::npos) << zephtest::Narrow(shown);
  EXPECT_EQ(Param(longer, L"FileName"), longPath);

  // Browse opens the file or folder picker; cancelled, nothing changes.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (const wchar_t* type : {L"0", L"1", L"2"}) {
    SCOPED_TRACE(zephtest::Narrow(type));
    orn::IHandler* picking = Make(L"FileLauncher", {{L"BrowseType", type}, {L"FileName", L"C:/kept.exe"}});
    ASSERT_GT(picking->CreateConfigWindow(Parent(), 0, 0), 0);
    zephtest::DialogCloser closer(GetCurrentThreadId(), IDCANCEL);
    Click(picking->GetConfigWindow(), 15004);
    EXPECT_TRUE(closer.Join());
    EXPECT_EQ(Param(picking, L"FileName"), L"C:/kept.exe");
    EXPECT_EQ(TextOf(GetDlgItem(picking->GetConfigWindow()->GetSafeHwnd(), 15006)), L"C:\\kept.exe");
    picking->DestroyConfigWindow();
  }
  CoUninitialize();

  // An unknown browse type shows no dialog and empties the file.
  orn::IHandler* odd = Make(L"FileLauncher", {{L"BrowseType", L"7"}, {L"FileName", L"C:/old.exe"}});
  ASSERT_GT(odd->CreateConfigWindow(Parent(), 0, 0), 0);
  CWnd* oddPanel = odd->GetConfigWindow();
  EXPECT_EQ(TextOf(GetDlgItem(oddPanel->GetSafeHwnd(), 15075)), Text(L"IDS_FILE")) << "the template's label stays";
  Click(oddPanel, 15004);
  EXPECT_EQ(Param(odd, L"FileName"), L"");
  EXPECT_EQ(TextOf(GetDlgItem(oddPanel->GetSafeHwnd(), 15006)), L"");
}

// The folder chosen in the launcher's panel, confirmed while the device of
// the handler's button stays, or after it has gone.
TEST_F(HandlersTest, FileLauncherPanelDropsAChoiceWhoseDeviceWent) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "the device went" : "the device stays");
    zephhost::FakeDevice* device = new zephhost::FakeDevice(0x91);
    host_.AddDevice(device);
    FakeTrigger trigger(device);
    zephhost::FakeButton* button = new zephhost::FakeButton;
    button->SetTrigger(&trigger);
    orn::IHandler* launcher = Make(L"FileLauncher", {{L"BrowseType", L"2"}, {L"FileName", L"C:/kept"}});
    launcher->SetContext(&host_, button);
    ASSERT_EQ(launcher->GetOwnerDeviceHandle(), 0x91u);
    ASSERT_GT(launcher->CreateConfigWindow(Parent(), 0, 0), 0);

    // The picker's thread is this one, held in the picker until it closes.
    const DWORD thread = GetCurrentThreadId();
    std::atomic<bool> answered{false};
    std::thread user([&] {
      answered = zephtest::WaitFor([&] {
        HWND dialog = nullptr;
        EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
          wchar_t cls[64] = {};
          GetClassNameW(w, cls, 64);
          if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
          *reinterpret_cast<HWND*>(p) = w;
          return FALSE;
        }, reinterpret_cast<LPARAM>(&dialog));
        if (!dialog) return false;
        if (removed) host_.ForgetDevice(device);  // this thread is in the picker's loop
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return true;
      });
    });
    Click(launcher->GetConfigWindow(), 15004);
    user.join();
    ASSERT_TRUE(answered);
    if (removed) {
      EXPECT_EQ(Param(launcher, L"FileName"), L"C:/kept");
    } else {
      EXPECT_NE(Param(launcher, L"FileName"), L"C:/kept") << "the chosen folder is stored";
      EXPECT_EQ(Param(launcher, L"FileName").find(L'\\'), std::wstring::npos);
    }
    launcher->DestroyConfigWindow();
    host_.ForgetDevice(device);
    device->Release();
    button->Release();
  }
  CoUninitialize();
}

// ---------------------------------------------------------------------------
// Browser commands.

void PointAt(HWND window) {
  const RECT r = zephtest::WindowRect(window);
  const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ASSERT_TRUE(zephtest::WaitFor([&] {
    zephtest::MoveCursor(centre);
    POINT at = {};
    GetCursorPos(&at);
    return at.x == centre.x && at.y == centre.y;
  }));
}

std::vector<WPARAM> XButtons(const zephtest::GuiApp& app, UINT message) {
  std::vector<WPARAM> buttons;
  for (const zephtest::AppMessage& m : app.Messages(message)) buttons.push_back(HIWORD(m.wParam));
  return buttons;
}

TEST_F(HandlersTest, BrowserCommandsOpenTheAddress) {
  zephtest::MarkerUrlScheme scheme(L"zephhandlerstest");
  ASSERT_TRUE(scheme.Ok());
  zephtest::MarkerRun marker;
  orn::IHandler* browser =
      Make(L"BrowserCommands", {{L"ActionName", L"gotowebaddress"}, {L"URL", L"zephhandlerstest://page/?q=1"}});
  EXPECT_EQ(browser->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(marker.Wait());
  EXPECT_NE(marker.GetW("cmdline").find(L"zephhandlerstest://page/?q=1"), std::wstring::npos)
      << zephtest::Narrow(marker.GetW("cmdline"));
  EXPECT_EQ(Param(Make(L"BrowserCommands"), L"ActionName"), L"GOTOWEBADDRESS") << "the default";
}

TEST_F(HandlersTest, BrowserBackAndForward) {
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  PointAt(app.Window());

  // In the media centre back is an application command at the window under
  // the pointer, and nothing else.
  host_.foregroundProgram = L"EHSHELL.EXE";
  orn::IHandler* back = Make(L"BrowserCommands", {{L"ActionName", L"BACK"}});
  EXPECT_EQ(back->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app.Messages(WM_APPCOMMAND).size() == 1; }));
  const zephtest::AppMessage command = app.Messages(WM_APPCOMMAND).front();
  EXPECT_EQ(command.wParam, reinterpret_cast<WPARAM>(app.Window()));
  EXPECT_EQ(static_cast<ULONG_PTR>(command.lParam), 0x80010000u);

  // Elsewhere back and forward click the fourth and fifth button.
  host_.foregroundProgram = L"zephguiapp.exe";
  EXPECT_EQ(back->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app.Messages(WM_XBUTTONUP).size() == 1; }));
  orn::IHandler* forward = Make(L"BrowserCommands", {{L"ActionName", L"Forward"}});
  EXPECT_EQ(forward->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app.Messages(WM_XBUTTONUP).size() == 2; }));
  EXPECT_EQ(XButtons(app, WM_XBUTTONDOWN), (std::vector<WPARAM>{XBUTTON1, XBUTTON2}))
      << "the media centre's back clicked nothing";
  EXPECT_EQ(XButtons(app, WM_XBUTTONUP), (std::vector<WPARAM>{XBUTTON1, XBUTTON2}));

  // Without a host back is the bridge's.
  orn::IHandler* lone = Make(L"BrowserCommands", {{L"ActionName", L"BACK"}}, false);
  host_.foregroundProgram = L"ehshell.exe";
  EXPECT_EQ(lone->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app.Messages(WM_XBUTTONUP).size() == 3; }));

  for (const wchar_t* idle : {L"REFRESH", L"stop", L"NoSuchCommand"}) {
    orn::IHandler* handler = Make(L"BrowserCommands", {{L"ActionName", idle}});
    EXPECT_EQ(handler->Go(L"ButtonState=ButtonDown", nullptr), 1) << zephtest::Narrow(idle);
  }
}

TEST_F(HandlersTest, BrowserCommandsPanel) {
  orn::IHandler* hidden = Make(L"BrowserCommands", {{L"ShowUIDlg", L"0"}});
  EXPECT_EQ(hidden->CreateConfigWindow(Parent(), 0, 0), 0);
  EXPECT_EQ(hidden->GetConfigWindow(), nullptr);

  orn::IHandler* browser = Make(L"BrowserCommands");
  ASSERT_GT(browser->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND window = browser->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(GetDlgItem(window, 15019)), L"http://");
  EXPECT_EQ(TextOf(GetDlgItem(window, 15076)), Text(L"IDS_LOCATION"));
  EXPECT_EQ(Param(browser, L"URL"), L"") << "the shown default is not stored";
  Type(GetDlgItem(window, 15019), L"example.test/a");
  EXPECT_EQ(Param(browser, L"URL"), L"http://example.test/a");
  SetFocus(nullptr);
  EXPECT_EQ(Param(browser, L"URL"), L"http://example.test/a");
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window)) << "a close request does not end the panel";
  browser->DestroyConfigWindow();

  orn::IHandler* stored = Make(L"BrowserCommands", {{L"URL", L"zephhandlerstest://x"}});
  ASSERT_GT(stored->CreateConfigWindow(Parent(), 0, 0), 0);
  EXPECT_EQ(TextOf(GetDlgItem(stored->GetConfigWindow()->GetSafeHwnd(), 15019)), L"zephhandlerstest://x");
}

// ---------------------------------------------------------------------------
// The button launcher, run by the host's dispatch of the pressed button.

class ButtonLauncherTest : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    host_.AddDevice(device_);
    device_->host = &host_;
  }
  void TearDown() override {
    HandlersTest::TearDown();
    states_.clear();
    for (FakeTrigger* trigger : triggers_) trigger->Release();
    for (zephhost::FakeButton* button : buttons_) button->Release();
    device_->Release();
  }
  // A button of the device with its trigger, whose "ButtonDownUp" state
  // runs the handler set.
  FakeTrigger* AddButton(int number, const wchar_t* set) {
    auto* button = new zephhost::FakeButton;
    auto* trigger = new FakeTrigger(device_);
    trigger->SetContext(&host_, device_);
    button->SetNumber(number);
    button->SetTrigger(trigger);
    trigger->button = button;
    states_.push_back(std::make_unique<FakeTriggerState>(&host_, L"ButtonDownUp", set, button));
    trigger->AddState(states_.back().get());
    device_->AddButton(button);
    buttons_.push_back(button);
    triggers_.push_back(trigger);
    return trigger;
  }
  void Press(FakeTrigger* trigger) {
    host_.OnTriggerEvent(trigger, L"ButtonDownUp", L"ButtonState=ButtonDown", true);
    host_.OnTriggerEvent(trigger, L"ButtonDownUp", L"ButtonState=ButtonUp", false);
  }

  zephhost::FakePointingDevice* device_ = new zephhost::FakePointingDevice(0x71);
  std::vector<zephhost::FakeButton*> buttons_;
  std::vector<FakeTrigger*> triggers_;
  std::vector<std::unique_ptr<FakeTriggerState>> states_;
};

TEST_F(ButtonLauncherTest, RunsTheTargetButtonsSetWithTheRealCaller) {
  AddButton(5, L"Target");
  FakeTrigger* pressed = AddButton(1, L"Launch");
  Press(pressed);
  const std::vector<std::wstring> calls = RunCalls();
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"Go ButtonState=ButtonDown", L"Go ButtonState=ButtonDown",
                                              L"Stop ButtonState=ButtonUp 0", L"Stop ButtonState=ButtonUp 0"}));
  EXPECT_EQ(*callers_, (std::vector<void*>(4, static_cast<orn::ITrigger*>(pressed))));
  // In set order: the first recorder both times first.
  ASSERT_EQ(log_->size() >= 2, true);
  std::vector<std::wstring> objects;
  for (const std::wstring& line : *log_)
    if (line.find(L" Go ") != std::wstring::npos || line.find(L" Stop ") != std::wstring::npos)
      objects.push_back(line.substr(0, line.find(L' ')));
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_NE(objects[0], objects[1]);
  EXPECT_EQ(objects[0], objects[2]);
  EXPECT_EQ(objects[1], objects[3]);
}

TEST_F(ButtonLauncherTest, UnknownButtonNoCallerAndItsOwnButton) {
  AddButton(5, L"Target");
  FakeTrigger* unknown = AddButton(2, L"Unknown");
  Press(unknown);
  EXPECT_TRUE(RunCalls().empty());
  orn::IHandler* launcher = Make(L"HandlerButtonLauncher", {{L"ButtonID", L"9"}});
  EXPECT_EQ(launcher->Go(L"ButtonState=ButtonDown", unknown), 1);
  EXPECT_EQ(launcher->Go(L"ButtonState=ButtonDown", nullptr), 0);
  EXPECT_EQ(launcher->Stop(L"ButtonState=ButtonUp", nullptr, 0), 0);
  FakeTrigger lone(nullptr);
  EXPECT_EQ(launcher->Go(L"ButtonState=ButtonDown", &lone), 1) << "a caller without device";

  // Button 7 runs a set that holds the launcher itself: its run of the set
  // skips itself, so the recorder runs once from there and once from the
  // host's own run.
  FakeTrigger* self = AddButton(7, L"Self");
  Press(self);
  EXPECT_EQ(RunCalls(), (std::vector<std::wstring>{L"Go ButtonState=ButtonDown", L"Go ButtonState=ButtonDown",
                                                   L"Stop ButtonState=ButtonUp 0", L"Stop ButtonState=ButtonUp 0"}));
}

TEST_F(ButtonLauncherTest, TwoLaunchersPointingAtEachOtherEndTheirRun) {
  // Button 7 launches button 8, whose set records and launches button 7:
  // the nested run of 7's launcher is skipped.
  FakeTrigger* seven = AddButton(7, L"ToEight");
  AddButton(8, L"ToSeven");
  Press(seven);
  EXPECT_EQ(RunCalls(), (std::vector<std::wstring>{L"Go ButtonState=ButtonDown", L"Stop ButtonState=ButtonUp 0"}));
  Press(seven);
  EXPECT_EQ(RunCalls().size(), 4u) << "each press runs once";
}

TEST_F(ButtonLauncherTest, GameMarker) {
  FakeTrigger* pointing = AddButton(1, L"Target");
  zephhost::FakeKeyboardDevice* keyboard = new zephhost::FakeKeyboardDevice(0x72);
  FakeTrigger fromKeyboard(keyboard);
  orn::IHandler* marker = Make(L"HandlerRecordGame");
  EXPECT_EQ(marker->Go(L"ButtonState=ButtonDown", &fromKeyboard), 0);
  EXPECT_EQ(marker->Go(L"ButtonState=ButtonDown", nullptr), 0);
  EXPECT_TRUE(host_.JournalOf(L"NotifyGameModule").empty());
  EXPECT_EQ(marker->Go(L"ButtonState=ButtonDown", pointing), 1);
  EXPECT_EQ(host_.JournalOf(L"NotifyGameModule").size(), 1u);
  host_.options[L"GameModeNotification"] = L"0";
  EXPECT_EQ(marker->Go(L"ButtonState=ButtonDown", pointing), 1);
  host_.options[L"GameModeNotification"] = L"1";
  EXPECT_EQ(marker->Go(L"ButtonState=ButtonDown", pointing), 1) << "the sound is the player's matter";
  EXPECT_EQ(host_.JournalOf(L"NotifyGameModule").size(), 3u);
  EXPECT_EQ(marker->Stop(L"ButtonState=ButtonUp", pointing, 0), 1);
  orn::IHandler* hostless = Make(L"HandlerRecordGame", {}, false);
  EXPECT_EQ(hostless->Go(L"ButtonState=ButtonDown", pointing), 1);
  EXPECT_EQ(host_.JournalOf(L"NotifyGameModule").size(), 3u);
  keyboard->Release();
}

TEST_F(ButtonLauncherTest, BlankHandsTheButtonToTheMainWindowOnlyWhenAsked) {
  FakeTrigger* pressed = AddButton(3, L"Target");
  const std::wstring button = std::to_wstring(reinterpret_cast<LPARAM>(pressed->GetButton()));
  const struct {
    const char* what;
    std::vector<std::pair<const wchar_t*, const wchar_t*>> params;
    bool withCaller;
    std::vector<std::wstring> posted;
  } cases[] = {
      {"the defaults", {}, true, {}},
      {"asked to prompt only", {{L"PromptToAssign", L"1"}}, true, {}},
      {"reassigned", {{L"ReAssign", L"1"}}, true, {L"PostToMainWindow " + button + L" 0"}},
      {"reassigned with the task", {{L"ReAssign", L"1"}, {L"FocusSelectTask", L"1"}}, true,
       {L"PostToMainWindow " + button + L" 1"}},
      {"reassigned without a caller", {{L"ReAssign", L"1"}, {L"FocusSelectTask", L"1"}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host_.journal.clear();
    orn::IHandler* blank = Make(L"HandlerBlank", c.params);
    EXPECT_EQ(blank->Go(L"ButtonState=ButtonDown", c.withCaller ? pressed : nullptr), 1);
    EXPECT_EQ(blank->Stop(L"ButtonState=ButtonUp", c.withCaller ? pressed : nullptr, 0), 1);
    EXPECT_EQ(host_.JournalOf(L"PostToMainWindow"), c.posted);
  }
}

// ---------------------------------------------------------------------------
// Key strings and mouse buttons, as guiapp in front receives them.

using Keys = std::vector<zephtest::KeyRecord>;

using zephtest::ExpectNoModifierDown;

int LockCount = 0;
BOOL WINAPI CountLock() {
  ++LockCount;
  return TRUE;
}

class InputSimulatorsTest : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    ASSERT_TRUE(app_.Start(L"zephguiapp.exe"));
    ASSERT_TRUE(app_.Activate());
    app_.DrainKeys();
  }
  void TearDown() override {
    ExpectNoModifierDown();
    HandlersTest::TearDown();
  }
  zephtest::GuiApp app_;
};

TEST_F(InputSimulatorsTest, KeyStringReachesTheWindowInFront) {
  using zephtest::Down;
  using zephtest::Tap;
  using zephtest::Up;
  orn::IHandler* save = Make(L"KeyStroke", {{L"KeyName", L"^s"}});
  EXPECT_EQ(save->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(app_.DrainKeys(), Keys{Down(VK_CONTROL)} + Tap('S') + Keys{Up(VK_CONTROL)})
      << zephtest::Describe(app_.Keys());
  // The base's release sends nothing.
  EXPECT_EQ(save->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_EQ(app_.DrainKeys(), Keys{});

  // Only "*l" itself locks: with a blank after it, it is a key string.
  orn::IHandler* typed = Make(L"KeyStroke", {{L"KeyName", L"*l "}});
  EXPECT_EQ(typed->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(app_.DrainKeys(), Keys{Down(VK_LWIN)} + Tap('L') + Keys{Up(VK_LWIN)} + Tap(VK_SPACE))
      << zephtest::Describe(app_.Keys());

  orn::IHandler* empty = Make(L"KeyStroke");
  EXPECT_EQ(Param(empty, L"KeyName"), L"");
  EXPECT_EQ(empty->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(app_.DrainKeys(), Keys{});

  CStdStr<wchar_t> cls;
  save->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"KeyStroke\"  ");
}

TEST_F(InputSimulatorsTest, StarLLocksThroughTheSeamInAnyCase) {
  // The library's own copy in this program, so that the seam is ours.
  const auto previous = orn::CHandlerKeyStrokeSimulator::SetLocker(&CountLock);
  LockCount = 0;
  for (const wchar_t* lock : {L"*L", L"*l"}) {
    orn::CHandlerKeyStrokeSimulator handler;
    EXPECT_EQ(handler.SetParam(L"KeyName", lock), 1);
    EXPECT_EQ(handler.Go(L"ButtonState=ButtonDown", nullptr), 1);
  }
  orn::CHandlerKeyStrokeSimulator::SetLocker(previous);
  EXPECT_EQ(LockCount, 2);
  EXPECT_EQ(app_.DrainKeys(), Keys{}) << "a lock types nothing";
}

TEST_F(InputSimulatorsTest, MouseButtonsAtTheWindowUnderTheCursor) {
  PointAt(app_.Window());
  orn::IHandler* middle = Make(L"MouseButton", {{L"ButtonName", L"middlebutton"}});
  EXPECT_EQ(middle->Go(L"ButtonState=ButtonDown", nullptr), 1);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app_.Messages(WM_MBUTTONDOWN).size() == 1; }));
  EXPECT_TRUE(app_.Messages(WM_MBUTTONUP).empty()) << "up only on release";
  EXPECT_EQ(middle->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app_.Messages(WM_MBUTTONUP).size() == 1; }));

  orn::IHandler* primary = Make(L"MouseButton", {{L"ButtonName", L"PrimaryButton"}});
  orn::IHandler* secondary = Make(L"MouseButton", {{L"ButtonName", L"SECONDARYBUTTON"}});
  primary->Go(L"ButtonState=ButtonDown", nullptr);
  primary->Stop(L"ButtonState=ButtonUp", nullptr, 0);
  secondary->Go(L"ButtonState=ButtonDown", nullptr);
  secondary->Stop(L"ButtonState=ButtonUp", nullptr, 0);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app_.Messages(WM_RBUTTONUP).size() == 1; }));
  EXPECT_EQ(app_.Messages(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(app_.Messages(WM_LBUTTONUP).size(), 1u);
  EXPECT_EQ(app_.Messages(WM_RBUTTONDOWN).size(), 1u);

  // Two clicks on the press, nothing on the release; a name outside the
  // table does nothing at all.
  orn::IHandler* twice = Make(L"MouseButton", {{L"ButtonName", L"DoubleClick"}});
  orn::IHandler* other = Make(L"MouseButton", {{L"ButtonName", L"ThirdButton"}});
  EXPECT_EQ(twice->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(twice->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_EQ(other->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(other->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  middle->Go(L"ButtonState=ButtonDown", nullptr);  // a marker after them
  ASSERT_TRUE(zephtest::WaitFor([&] { return app_.Messages(WM_MBUTTONDOWN).size() == 2; }));
  EXPECT_EQ(app_.Messages(WM_LBUTTONDOWN).size(), 3u);
  EXPECT_EQ(app_.Messages(WM_LBUTTONUP).size(), 3u);
  EXPECT_EQ(app_.Messages(WM_RBUTTONDOWN).size(), 1u);
  middle->Stop(L"ButtonState=ButtonUp", nullptr, 0);
  ASSERT_TRUE(zephtest::WaitFor([&] { return app_.Messages(WM_MBUTTONUP).size() == 2; }));

  CStdStr<wchar_t> cls;
  middle->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"MouseButton\"");
}

TEST_F(InputSimulatorsTest, StartMenuAndTheSwitcherAcrossTwoHandlers) {
  using zephtest::Down;
  using zephtest::Tap;
  using zephtest::Up;
  orn::IHandler* start = Make(L"MouseButton", {{L"ButtonName", L"StartMenu"}});
  EXPECT_EQ(start->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(start->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_EQ(app_.DrainKeys(), Keys{Down(VK_CONTROL)} + Tap(VK_ESCAPE) + Keys{Up(VK_CONTROL)})
      << zephtest::Describe(app_.Keys());

  // The first press holds Alt for the switcher, the second, on another
  // handler, lets it go; releases send nothing.
  orn::IHandler* first = Make(L"MouseButton", {{L"ButtonName", L"WinSwitch"}});
  orn::IHandler* second = Make(L"MouseButton", {{L"ButtonName", L"winswitch"}});
  EXPECT_EQ(first->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(first->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_EQ(second->Go(L"ButtonState=ButtonDown", nullptr), 1);
  EXPECT_EQ(second->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
  EXPECT_EQ(app_.DrainKeys(), Keys{Down(VK_MENU)} + Tap(VK_TAB) + Keys{Up(VK_MENU)})
      << zephtest::Describe(app_.Keys());
}

// ---------------------------------------------------------------------------
// The keystroke assignment, as the desktop's low-level hook sees the keys.

void Inject(WORD vk, bool up, WORD scan = 0, DWORD extra = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | extra;
  SendInput(1, &input, sizeof(input));
}

using zephtest::Seen;
using Lines = std::vector<std::string>;

// The handler sends its modifiers by scan code alone, which Wine 8 does not
// apply to the characters a window receives (a Shift so sent shifts
// nothing): the keys are checked at a low-level hook, as they were sent.
class KeystrokeAssignmentTest : public InputSimulatorsTest {
 protected:
  void SetUp() override {
    InputSimulatorsTest::SetUp();
    hook_ = std::make_unique<zephtest::KeyHook>();
    ASSERT_TRUE(hook_->Installed());
    hook_->Drain();
  }
  void TearDown() override {
    hook_.reset();
    InputSimulatorsTest::TearDown();
  }
  orn::IHandler* Combination(int modifier, int key, LONG lParam = 0) {
    return Make(L"KeystrokeAssignment", {{L"Modifier", std::to_wstring(modifier).c_str()},
                                         {L"VirtualKey", std::to_wstring(key).c_str()},
                                         {L"LParam", std::to_wstring(lParam).c_str()}});
  }
  Lines Press(orn::IHandler* handler) {
    EXPECT_EQ(handler->Go(L"ButtonState=ButtonDown", nullptr), 1);
    EXPECT_EQ(handler->Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
    return Seen(hook_->Drain());
  }
  void Hold(WORD vk, bool up) {
    Inject(vk, up);
    hook_->Drain();
  }
  // Num Lock toggled until this thread's key state shows it as asked.
  void SetNumLock(bool on) {
    if (((GetKeyState(VK_NUMLOCK) & 1) != 0) == on) return;
    Inject(VK_NUMLOCK, false);
    Inject(VK_NUMLOCK, true);
    ASSERT_TRUE(zephtest::WaitFor([&] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      return ((GetKeyState(VK_NUMLOCK) & 1) != 0) == on;
    }));
    hook_->Drain();
  }
  std::unique_ptr<zephtest::KeyHook> hook_;
};

TEST_F(KeystrokeAssignmentTest, PressesTheCombinationAndReleasesInReverse) {
  orn::IHandler* handler = Combination(6, 'T');
  EXPECT_EQ(Press(handler), (Lines{"sc1D down", "sc38 down", "54 down", "54 up", "sc38 up", "sc1D up"}));
  CStdStr<wchar_t> cls;
  handler->GetClassString(cls);
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"KeystrokeAssignment\"  ");
  EXPECT_FALSE(handler->Init());

  // No main key: the modifiers alone.
  EXPECT_EQ(Press(Combination(1, 0)), (Lines{"sc2A down", "sc2A up"}));
}

TEST_F(KeystrokeAssignmentTest, ModifiersTheUserHoldsAreLeftAlone) {
  Hold(VK_LCONTROL, false);
  EXPECT_EQ(Press(Combination(2, 'C')), (Lines{"43 down", "43 up"}));
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000) << "the user's Ctrl was released";

  // Both held for Ctrl+Shift+S: neither is sent; with Shift alone held,
  // Ctrl is still pressed and released.
  Hold(VK_LSHIFT, false);
  EXPECT_EQ(Press(Combination(3, 'S')), (Lines{"53 down", "53 up"}));
  Hold(VK_LCONTROL, true);
  EXPECT_EQ(Press(Combination(3, 'S')), (Lines{"sc1D down", "53 down", "53 up", "sc1D up"}));
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000) << "the user's Shift was released";
  Hold(VK_LSHIFT, true);

  // Right Alt is sent as itself even while left Alt is down.
  Hold(VK_LMENU, false);
  const Lines rightAlt = Press(Combination(12, 'Q'));
  Hold(VK_LMENU, true);
  EXPECT_EQ(rightAlt, (Lines{"sc38+ down", "51 down", "51 up", "sc38+ up"}));
}

TEST_F(KeystrokeAssignmentTest, KeypadKeysFollowNumLock) {
  const bool wasOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  SetNumLock(true);
  const Lines end = Press(Combination(0, VK_END));
  const Lines extended = Press(Combination(0, VK_END, 0x1000000));
  SetNumLock(false);
  const Lines up = Press(Combination(0, VK_NUMPAD8));
  const Lines five = Press(Combination(0, VK_NUMPAD5));
  SetNumLock(wasOn);
  EXPECT_EQ(end, (Lines{"61 down", "61 up"}));
  EXPECT_EQ(extended, (Lines{"23+ down", "23+ up"}));
  EXPECT_EQ(up, (Lines{"26 down", "26 up"}));
  EXPECT_EQ(five, (Lines{"65 down", "65 up"})) << "no twin";
}

TEST_F(KeystrokeAssignmentTest, ReleasingAnActiveHandlerLetsItsKeysGo) {
  auto* handler = dynamic_cast<orn::IHandler*>(host_.CreateMacro(L"KeystrokeAssignment"));
  ASSERT_NE(handler, nullptr);
  handler->SetParam(L"Modifier", L"2");
  handler->SetParam(L"VirtualKey", L"75");
  EXPECT_EQ(handler->Go(L"ButtonState=ButtonDown", nullptr), 1);
  handler->Release();
  EXPECT_EQ(Seen(hook_->Drain()), (Lines{"sc1D down", "4B down", "4B up", "sc1D up"}));
}

TEST_F(KeystrokeAssignmentTest, AltF4SendsOneMoreAltUp) {
  // Into a window of the test, not guiapp, which would close.
  zephtest::FocusWindow window;
  hook_->Drain();
  EXPECT_EQ(Press(Combination(4, VK_F4)), (Lines{"sc38 down", "73 down", "73 up", "sc38 up", "sc38 up"}));
}

TEST_F(HandlersTest, KeystrokePanelWritesTheCombinationAsItIsTyped) {
  orn::IHandler* handler = Make(L"KeystrokeAssignment", {{L"DisplayName", L"F5"}, {L"VirtualKey", L"116"}});
  ASSERT_GT(handler->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND panel = handler->GetConfigWindow()->GetSafeHwnd();
  const HWND edit = GetDlgItem(panel, 15037);
  EXPECT_EQ(TextOf(panel), Text(L"IDS_SPECIFY_KEYSTROKE"));
  EXPECT_EQ(TextOf(GetDlgItem(panel, 15058)), Text(L"IDS_KEYSTROKE"));
  EXPECT_EQ(TextOf(edit), L"F5") << "the stored combination is shown";

  SetForegroundWindow(Parent()->GetSafeHwnd());
  SetFocus(edit);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetFocus() == edit; }));
  for (int vk : {VK_CONTROL, VK_SHIFT, int('K')}) zephtest::KeyDown(static_cast<WORD>(vk));
  for (int vk : {int('K'), VK_SHIFT, VK_CONTROL}) zephtest::KeyUp(static_cast<WORD>(vk));
  ASSERT_TRUE(PumpTranslatedUntil([&] { return Param(handler, L"VirtualKey") == L"75"; }))
      << zephtest::Narrow(TextOf(edit));
  // All four at once, with the panel still open.
  EXPECT_EQ(Param(handler, L"Modifier"), L"3");
  EXPECT_EQ((std::stol(Param(handler, L"LParam")) >> 16) & 0xFF, static_cast<long>(MapVirtualKeyW('K', MAPVK_VK_TO_VSC)));
  EXPECT_EQ(Param(handler, L"DisplayName"), TextOf(edit));
  EXPECT_NE(TextOf(edit), L"F5");

  // Tab, Enter and Esc are keys of the combination, not of the dialog.
  for (int vk : {VK_TAB, VK_RETURN, VK_ESCAPE}) {
    zephtest::KeyDown(static_cast<WORD>(vk));
    zephtest::KeyUp(static_cast<WORD>(vk));
    EXPECT_TRUE(PumpTranslatedUntil([&] { return Param(handler, L"VirtualKey") == std::to_wstring(vk); })) << vk;
    EXPECT_EQ(Param(handler, L"Modifier"), L"0");
    EXPECT_EQ(GetFocus(), edit);
  }
  handler->DestroyConfigWindow();
  ExpectNoModifierDown();
}

TEST_F(HandlersTest, UnsupportedPanelOffersTheUpdate) {
  orn::IHandler* none = Make(L"HandlerUnsupported", {{L"NoDownloadRequired", L"1"}});
  EXPECT_EQ(none->CreateConfigWindow(Parent(), 0, 0), 0);
  EXPECT_EQ(none->GetConfigWindow()->GetSafeHwnd(), nullptr);
  EXPECT_EQ(none->Go(L"ButtonState=ButtonDown", nullptr), 1);

  orn::IHandler* feature = Make(L"HandlerUnsupported");
  EXPECT_EQ(feature->SetParam(L"ShowUIDlg", L"0"), 0) << "not one of its parameters";
  const int height = feature->CreateConfigWindow(Parent(), 10, 20);
  ASSERT_GT(height, 0);
  CWnd* panel = feature->GetConfigWindow();
  EXPECT_EQ(PositionOf(panel), std::make_pair(10L, 20L));
  EXPECT_EQ(feature->CreateConfigWindow(Parent(), 50, 60), height);
  EXPECT_EQ(PositionOf(panel), std::make_pair(10L, 20L)) << "an existing panel is not moved";
  EXPECT_EQ(TextOf(panel->GetSafeHwnd()), Text(L"IDC_STATIC_UNSUPPORTED_FEATURE"));
  EXPECT_EQ(TextOf(GetDlgItem(panel->GetSafeHwnd(), 17109)), L"");
  Click(panel, 17110);
  EXPECT_EQ(host_.JournalOf(L"LaunchUpdater"), std::vector<std::wstring>{L"LaunchUpdater \"/check /po:0 \" 0"});
  SendMessageW(panel->GetSafeHwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(panel->GetSafeHwnd()));
  const HWND window = panel->GetSafeHwnd();
  EXPECT_EQ(feature->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(feature->DestroyConfigWindow(), 1);

  orn::IHandler* button = Make(L"HandlerUnsupported", {{L"NoTask", L"1"}}, false);
  ASSERT_GT(button->CreateConfigWindow(Parent(), 0, 0), 0);
  const HWND buttonPanel = button->GetConfigWindow()->GetSafeHwnd();
  EXPECT_EQ(TextOf(buttonPanel), Text(L"IDC_STATIC_UNSUPPORTED_BUTTON"));
  EXPECT_EQ(TextOf(GetDlgItem(buttonPanel, 17109)), Text(L"IDC_STATIC_UNSUPPORTED_CONTROL"));
  Click(button->GetConfigWindow(), 17110);
  EXPECT_EQ(host_.JournalOf(L"LaunchUpdater").size(), 1u) << "without a host nothing is started";
}

// ---------------------------------------------------------------------------
// The bases, through handlers of this program that derive from them.

struct Call {
  std::wstring argument;
  orn::ITrigger* caller;
  double atMs;
};

class CRepeatRecorder : public orn::CHandlerRepeater {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"RepeatRecorder\"  ";
    return 1;
  }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    calls.push_back({argument ? argument : L"", trigger, NowMs()});
    return CHandlerRepeater::Go(argument, trigger);
  }
  std::vector<Call> calls;
};

class CLongPressRecorder : public orn::CHandlerLongPress {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"LongPressRecorder\"  ";
    return 1;
  }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    const std::wstring text = argument ? argument : L"";
    if (text.find(L"ButtonDown") != std::wstring::npos) return CHandlerLongPress::Go(argument, trigger);
    calls.push_back({text, trigger, NowMs()});
    return 1;
  }
  std::vector<Call> calls;
};

// A help-panel handler that repeats as well: one handler part for both.
class CHelpRecorder : public orn::CHandlerHelpLauncher, public orn::CHandlerRepeater {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"HelpRecorder\"  ";
    return 1;
  }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override { return CHandlerRepeater::Go(argument, trigger); }
};

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;
template <class T>
Owned<T> MakeOwned() {
  return Owned<T>(new T, [](T* object) { object->Release(); });
}

// Pumps until a timer of `delayMs` on another handler has fired: every
// timer of this thread due before it has had its turn.
void PumpPast(int delayMs) {
  auto witness = MakeOwned<CRepeatRecorder>();
  witness->SetParam(L"RepeatFirstDelay", std::to_wstring(delayMs));
  witness->Go(L"witness", nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return witness->calls.size() >= 2; }));
  witness->Stop(L"", nullptr, 0);
}

TEST(HandlerBasesTest, RepeatsAfterTheFirstDelayThenAtTheInterval) {
  auto repeater = MakeOwned<CRepeatRecorder>();
  FakeTrigger caller(nullptr);
  repeater->SetParam(L"RepeatFirstDelay", L"500");
  repeater->SetParam(L"RepeatDelay", L"100");
  EXPECT_EQ(repeater->Go(L"ButtonState=ButtonDown", &caller), 1);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return repeater->calls.size() >= 4; }));
  EXPECT_EQ(repeater->Stop(L"ButtonState=ButtonUp", &caller, 0), 1);
  const auto& calls = repeater->calls;
  EXPECT_GE(calls[1].atMs - calls[0].atMs, 500 - kTickSlackMs);
  EXPECT_LT(calls[1].atMs - calls[0].atMs, kLateMs);
  // The interval's timer starts at the first repetition and keeps its own
  // schedule: a late tick does not move the next one.
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_GE(calls[i].atMs - calls[1].atMs, (i - 1) * 100 - kTickSlackMs) << i;
    EXPECT_LT(calls[i].atMs - calls[i - 1].atMs, kLateMs) << i;
  }
  for (const Call& call : calls) {
    EXPECT_EQ(call.argument, L"ButtonState=ButtonDown");
    EXPECT_EQ(call.caller, &caller);
  }
  const size_t atStop = calls.size();
  PumpPast(300);
  EXPECT_EQ(repeater->calls.size(), atStop) << "nothing after Stop";
}

TEST(HandlerBasesTest, ZeroIntervalRepeatsOnceAndTheNextPressReadsAgain) {
  auto repeater = MakeOwned<CRepeatRecorder>();
  repeater->SetParam(L"RepeatFirstDelay", L"300");
  repeater->SetParam(L"RepeatDelay", L"0");
  repeater->Go(L"first", nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return repeater->calls.size() >= 2; }));
  EXPECT_GE(repeater->calls[1].atMs - repeater->calls[0].atMs, 300 - kTickSlackMs);
  PumpPast(600);
  EXPECT_EQ(repeater->calls.size(), 2u) << "one repetition only";

  // No Stop came, yet the next press reads both delays again.
  repeater->SetParam(L"RepeatFirstDelay", L"150");
  repeater->Go(L"second", nullptr);
  ASSERT_TRUE(zephtest::PumpUntil([&] { return repeater->calls.size() >= 4; }));
  EXPECT_EQ(repeater->calls[3].argument, L"second");
  EXPECT_GE(repeater->calls[3].atMs - repeater->calls[2].atMs, 150 - kTickSlackMs);
  PumpPast(300);
  EXPECT_EQ(repeater->calls.size(), 4u);

  // No first delay: no repetition at all.
  repeater->SetParam(L"RepeatFirstDelay", L"0");
  repeater->Go(L"third", nullptr);
  PumpPast(200);
  EXPECT_EQ(repeater->calls.size(), 5u);
  EXPECT_EQ(repeater->Stop(L"", nullptr, 0), 1) << "Stop without a timer";
}

TEST(HandlerBasesTest, EqualDelaysKeepOneTimerAndASecondPressChangesNothing) {
  auto repeater = MakeOwned<CRepeatRecorder>();
  FakeTrigger first(nullptr), second(nullptr);
  repeater->SetParam(L"RepeatFirstDelay", L"150");
  repeater->SetParam(L"RepeatDelay", L"150");
  repeater->Go(L"first", &first);
  repeater->Go(L"second", &second);  // acts itself, arms nothing
  ASSERT_TRUE(zephtest::PumpUntil([&] { return repeater->calls.size() >= 5; }));
  repeater->Cancel(nullptr);
  const auto& calls = repeater->calls;
  EXPECT_EQ(calls[1].argument, L"second");
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(calls[i].argument, L"first") << i;
    EXPECT_EQ(calls[i].caller, &first) << i;
  }
  // One timer from the press on: the k-th repetition is due k periods
  // after it.
  for (size_t i = 2; i < 5; ++i) {
    EXPECT_GE(calls[i].atMs - calls[0].atMs, (i - 1) * 150 - kTickSlackMs) << i;
    EXPECT_LT(calls[i].atMs - calls[i - 1].atMs, kLateMs) << i;
  }
  const size_t atCancel = calls.size();
  PumpPast(400);
  EXPECT_EQ(repeater->calls.size(), atCancel) << "nothing after Cancel";
}

TEST(HandlerBasesTest, LongPressTellsShortFromLong) {
  FakeTrigger down(nullptr), up(nullptr);
  {
    auto handler = MakeOwned<CLongPressRecorder>();
    handler->Stop(L"ButtonState=ButtonUp", &up, 0);
    EXPECT_TRUE(handler->calls.empty()) << "Stop without Go";

    const double pressed = NowMs();
    handler->Go(L"ButtonState=ButtonDown", &down);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return NowMs() - pressed >= 300; }));
    EXPECT_EQ(handler->Stop(L"ButtonState=ButtonUp", &up, 0), 1);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0].argument, L"ButtonState=ButtonShortPress");
    EXPECT_EQ(handler->calls[0].caller, &up);
    PumpPast(600);
    EXPECT_EQ(handler->calls.size(), 1u);

    const double held = NowMs();
    handler->Go(L"ButtonState=ButtonDown", &down);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return handler->calls.size() >= 2; }));
    EXPECT_EQ(handler->calls[1].argument, L"ButtonState=ButtonLongPress");
    EXPECT_EQ(handler->calls[1].caller, &down);
    EXPECT_GE(handler->calls[1].atMs - held, 600 - kTickSlackMs);
    EXPECT_LT(handler->calls[1].atMs - held, kLateMs);
    handler->Stop(L"ButtonState=ButtonUp", &up, 0);
    EXPECT_EQ(handler->calls.size(), 2u) << "nothing at the release";
  }
  {
    auto handler = MakeOwned<CLongPressRecorder>();
    handler->SetParam(L"LongPressTime", L"1500");
    const double pressed = NowMs();
    handler->Go(L"ButtonState=ButtonDown", &down);
    ASSERT_TRUE(zephtest::PumpUntil([&] { return NowMs() - pressed >= 1000; }));
    handler->Stop(L"ButtonState=ButtonUp", &up, 0);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0].argument, L"ButtonState=ButtonShortPress");

    // After Cancel the timer window is closed: a press is never timed out
    // and its release is short.
    handler->Cancel(nullptr);
    handler->SetParam(L"LongPressTime", L"50");
    handler->Go(L"ButtonState=ButtonDown", &down);
    PumpPast(300);
    EXPECT_EQ(handler->calls.size(), 1u);
    handler->Stop(L"ButtonState=ButtonUp", &up, 0);
    ASSERT_EQ(handler->calls.size(), 2u);
    EXPECT_EQ(handler->calls[1].argument, L"ButtonState=ButtonShortPress");
  }
}

TEST(HandlerBasesTest, HelpPanel) {
  FakeEventMgr host(zephtest::TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));  // the template's library
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"settings", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
  parent.ShowWindow(SW_SHOWNOACTIVATE);
  auto handler = MakeOwned<CHelpRecorder>();
  CStdStr<wchar_t> name, value;
  std::vector<std::wstring> params;
  int position = 0;
  while (handler->GetNextParam(name, value, position)) params.push_back(name + L"=" + value);
  EXPECT_EQ(params, (std::vector<std::wstring>{L"HelpFile=", L"HelpTitle=", L"RepeatDelay=0", L"RepeatFirstDelay=0",
                                               L"ShowUIDlg=1"}))
      << "one parameter store for both bases";
  handler->SetContext(&host, nullptr);
  EXPECT_EQ(static_cast<orn::CHandlerRepeater*>(handler.get())->GetHost(), &host) << "one handler part";

  handler->SetParam(L"ShowUIDlg", L"0");
  EXPECT_EQ(handler->CreateConfigWindow(&parent, 0, 0), 0);
  EXPECT_EQ(handler->DestroyConfigWindow(), 1);
  handler->SetParam(L"ShowUIDlg", L"1");
  const int height = handler->CreateConfigWindow(&parent, 12, 14);
  ASSERT_GT(height, 0);
  CWnd* panel = handler->GetConfigWindow();
  ASSERT_NE(panel, nullptr);
  const HWND button = GetDlgItem(panel->GetSafeHwnd(), 17082);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(TextOf(button), L"Task Description");
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_EQ(handler->CreateConfigWindow(&parent, 40, 40), height);
  Click(panel, 17082);  // no "HelpFile": the help launcher stays silent
  const HWND window = panel->GetSafeHwnd();
  EXPECT_EQ(handler->DestroyConfigWindow(), 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(handler->CreateConfigWindow(&parent, 0, 0), height) << "made again";
  parent.DestroyWindow();
}

}  // namespace

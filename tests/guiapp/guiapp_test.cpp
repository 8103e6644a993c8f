// The GUI test application does what the tests of other programs' commands
// rely on: its windows, its record, its DDE answer, its automation object
// and its foreground event.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddeml.h>
#include <oleauto.h>

#include "DesktopKit.h"
#include "GuiApp.h"

using namespace zephtest;

namespace {

// Goes to the program as text after "--rot" and is parsed here again by CLSIDFromString, which
// needs the braces.
const wchar_t kClsid[] = L"{5B3E7C21-9A4D-4E6F-8C1B-7D2A0F9E3B41}";

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// DdeInitializeW demands a callback, but a client that makes only synchronous transactions gets
// its data as the return value, so there is nothing to handle here.
HDDEDATA CALLBACK NoCallback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

std::string DdeRequest(const wchar_t* service, const wchar_t* item) {
  DWORD instance = 0;
  std::string reply = "<none>";
  if (DdeInitializeW(&instance, NoCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return reply;
  HSZ hService = DdeCreateStringHandleW(instance, service, CP_WINUNICODE);
  HSZ hTopic = DdeCreateStringHandleW(instance, L"WWW_GetWindowInfo", CP_WINUNICODE);
  HSZ hItem = DdeCreateStringHandleW(instance, item, CP_WINUNICODE);
  if (HCONV conv = DdeConnect(instance, hService, hTopic, nullptr)) {
    if (HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, hItem, CF_TEXT, XTYP_REQUEST, 10000, nullptr)) {
      DWORD size = 0;
      const BYTE* bytes = DdeAccessData(data, &size);
      // The size is passed on because the data holds a zero byte. The copy has to be made before
      // DdeUnaccessData ends the access to the bytes.
      reply.assign(reinterpret_cast<const char*>(bytes), size);
      DdeUnaccessData(data);
      // The handle a synchronous request returns belongs to the client, so it is freed here and
      // not by the server.
      DdeFreeDataHandle(data);
    }
    DdeDisconnect(conv);
  }
  DdeFreeStringHandle(instance, hItem);
  DdeFreeStringHandle(instance, hTopic);
  DdeFreeStringHandle(instance, hService);
  DdeUninitialize(instance);
  return reply;
}

// Reads a property by late binding: first the name's number, then its value. If either call fails
// the result stays VT_EMPTY, which the callers' type checks catch. A string or object in the
// result is the caller's to release with VariantClear.
VARIANT Get(IDispatch* object, const wchar_t* name) {
  VARIANT result;
  VariantInit(&result);
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPPARAMS none = {};
  if (SUCCEEDED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  return result;
}

// A WinEvent callback gets no context pointer, so what it sees goes into a static list.
// Out-of-context events arrive on the thread that set the hook, so the list needs no lock.
struct ForegroundEvents {
  static inline std::vector<HWND> seen;
  static void CALLBACK Proc(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) { seen.push_back(window); }
};

// Out-of-context WinEvents are delivered only while the hooking thread fetches messages. Without
// this loop ForegroundEvents::Proc would not run.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

}  // namespace

TEST(GuiApp, ShowsItsWindowsUnderTheCopysName) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"chrome.exe", {L"--window", L"Chrome_WidgetWin_1", L"--title", L"Page - Chrome", L"--child",
                                        L"Chrome_AutocompleteEditView", L"--title", L"http://example.test/",
                                        L"--window", L"ZephHiddenOne", L"--show", L"hidden"}));
  EXPECT_EQ(ClassOf(app.Window(0)), L"Chrome_WidgetWin_1");
  EXPECT_EQ(WindowText(app.Window(0)), L"Page - Chrome");
  HWND child = FindWindowExW(app.Window(0), nullptr, L"Chrome_AutocompleteEditView", nullptr);
  EXPECT_EQ(child, app.Window(1));
  EXPECT_EQ(WindowText(child), L"http://example.test/");
  EXPECT_TRUE(IsWindowVisible(app.Window(0)));
  EXPECT_FALSE(IsWindowVisible(app.Window(2)));
  DWORD pid = 0;
  GetWindowThreadProcessId(app.Window(0), &pid);
  EXPECT_EQ(pid, app.Pid());
}

TEST(GuiApp, PutsAChildUnderAnotherProgramsWindow) {
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  ASSERT_NE(tray, nullptr) << "the desktop's taskbar window";
  for (const auto& [show, visibleBit] : {std::pair{L"normal", true}, {L"hidden", false}}) {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"wmplayer.exe", {L"--window", L"WMPlayerApp", L"--show", L"hidden", L"--child",
                                            L"WMP9DeskBand", L"--parent-class", L"Shell_TrayWnd", L"--show", show}));
    // The search starts at the taskbar window, not at the program's own window: "--parent-class"
    // takes precedence over the last top-level window as the child's parent.
    HWND band = FindWindowExW(tray, nullptr, L"WMP9DeskBand", nullptr);
    EXPECT_EQ(band, app.Window(1));
    // Reads the style bit of the band itself. IsWindowVisible would also depend on whether the
    // taskbar above it is visible.
    EXPECT_EQ((GetWindowLongW(band, GWL_STYLE) & WS_VISIBLE) != 0, visibleBit);
    EXPECT_FALSE(IsWindowVisible(app.Window(0)));
  }
}

TEST(GuiApp, AnswersApplicationCommandsAsToldAndRecordsThem) {
  // "1" and "0" come back as the number given, while "default" passes the message on to
  // DefWindowProcW, which answers 0 here.
  for (const auto& [answer, expected] : {std::pair{L"1", 1}, {L"0", 0}, {L"default", 0}}) {
    GuiApp app;
    ASSERT_TRUE(app.Start(L"iexplore.exe", {L"--window", L"IEFrame", L"--appcommand", answer}));
    EXPECT_EQ(SendAndWait(app.Window(), WM_APPCOMMAND, reinterpret_cast<WPARAM>(app.Window()), MAKELPARAM(0, 7)),
              std::optional<LRESULT>(expected))
        << answer;
    auto messages = app.Messages(WM_APPCOMMAND);
    // The window procedure logs a message before it answers, so the record is already written when
    // the send returns.
    ASSERT_EQ(messages.size(), 1u) << answer;
    EXPECT_EQ(messages[0].window, 0);
    EXPECT_EQ(messages[0].wParam, reinterpret_cast<WPARAM>(app.Window()));
    // MAKELPARAM(0, 7) puts 7 in the high word: 7 << 16 = 0x70000.
    EXPECT_EQ(messages[0].lParam, 0x70000);
  }
}

TEST(GuiApp, RecordsTheKeysOfItsFocus) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"firefox.exe", {L"--window", L"MozillaWindowClass"}));
  ASSERT_TRUE(app.Activate());
  KeyDown(VK_CONTROL);
  PressKey('B');
  // Injected key state is system-wide. A Control key left down would change the keys of the tests
  // that follow.
  KeyUp(VK_CONTROL);
  EXPECT_EQ(app.DrainKeys(), (std::vector<KeyRecord>{Down(VK_CONTROL), Down('B'), Up('B'), Up(VK_CONTROL)}));
  EXPECT_TRUE(app.DrainKeys().empty());
}

// The desktop's hook: a drain ends at its own marker only, even when a
// marker of someone else (here guiapp's drain) arrives first, and keeps
// what came after its marker for the next drain.
TEST(GuiApp, AHookDrainEndsAtItsOwnMarker) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  KeyHook hook;
  ASSERT_TRUE(hook.Installed());
  PressKey('C');
  EXPECT_EQ(app.DrainKeys(), Tap('C'));  // its marker reaches the hook too
  PressKey('D');
  // The hook keeps its own list, so the C that the program's drain has already handed out is still
  // here, ahead of the D.
  EXPECT_EQ(hook.Drain(), (std::vector<KeyRecord>{Down('C'), Up('C'), Down('D'), Up('D')}));
  EXPECT_TRUE(hook.Drain().empty()) << "events came twice";
  PressKey('E');
  EXPECT_EQ(hook.Drain(), Tap('E'));
}

TEST(GuiApp, ServesTheWindowInformationOverDde) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"firefox.exe", {L"--dde", L"Firefox", L"--dde-reply", L"\"http://a.test/\",\"A page\",\"\""}));
  // The length is explicit because a plain literal would end at the first zero. The quoted address
  // takes 16 bytes, the quoted title 8, the empty pair 2, the two commas 2 and the closing zero 1,
  // which makes 29.
  EXPECT_EQ(DdeRequest(L"Firefox", L"0xFFFFFFFF"), std::string("\"http://a.test/\",\"A page\",\"\"\0", 29));
  EXPECT_TRUE(app.HasLine("dde request 0xFFFFFFFF"));
  // No server registered this service name, so DdeConnect finds no partner and the helper returns
  // its initial text.
  EXPECT_EQ(DdeRequest(L"IEXPLORE", L"0xFFFFFFFF"), "<none>");
}

TEST(GuiApp, PutsItsAutomationObjectInTheRunningObjectTable) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    // The inner block ends the program and the interface pointers before CoUninitialize closes COM
    // on this thread.
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--rot", kClsid, L"--prop-name", L"Test app"}));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(kClsid, &clsid), S_OK);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(GetActiveObject(clsid, nullptr, &unknown), S_OK);
    IDispatch* object = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    unknown->Release();

    // The lower-case name is deliberate input: the object compares names without regard to case
    // and finds "Name".
    VARIANT name = Get(object, L"name");
    ASSERT_EQ(V_VT(&name), VT_BSTR);
    EXPECT_STREQ(V_BSTR(&name), L"Test app");
    VariantClear(&name);
    VARIANT pid = Get(object, L"ProcessId");
    EXPECT_EQ(V_VT(&pid), VT_I4);
    EXPECT_EQ(static_cast<DWORD>(V_I4(&pid)), app.Pid());
    VARIANT one = Get(object, L"RawOne");
    EXPECT_EQ(V_VT(&one), VT_BOOL);
    // VARIANT_TRUE is -1, so the 1 shows that the raw value crosses the process boundary without
    // being normalised.
    EXPECT_EQ(V_BOOL(&one), 1);
    VARIANT self = Get(object, L"Application");
    ASSERT_EQ(V_VT(&self), VT_DISPATCH);
    // The object returned itself with an added reference, and clearing the variant gives that
    // reference back.
    VariantClear(&self);

    ITypeInfo* info = nullptr;
    ASSERT_EQ(object->GetTypeInfo(0, 0, &info), S_OK);
    BSTR typeName = nullptr;
    // MEMBERID_NIL asks for the name of the type itself instead of one of its members.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &typeName, nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(typeName, L"ZephTestApplication");
    SysFreeString(typeName);
    info->Release();
    object->Release();
  }
  CoUninitialize();
}

TEST(GuiApp, RegistersItsObjectOnlyOnceItLosesTheForeground) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    // An invisible window takes the foreground, as the event manager's
    // hidden window does when an automation server is looked for.
    HWND hidden = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(hidden, nullptr);
    GuiApp app;
    ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--rot", kClsid, L"--rot-when", L"inactive"}));
    // The program must hold the foreground first: it registers on the WM_ACTIVATEAPP that reports
    // its deactivation.
    ASSERT_TRUE(app.Activate());
    CLSID clsid;
    ASSERT_EQ(CLSIDFromString(kClsid, &clsid), S_OK);
    IUnknown* unknown = nullptr;
    EXPECT_NE(GetActiveObject(clsid, nullptr, &unknown), S_OK);
    // The foreground request is repeated on each try, since the system may refuse or delay a
    // single one. The zero status in the awaited line is S_OK, so a failed registration does not
    // end the wait.
    ASSERT_TRUE(WaitFor([&] {
      SetForegroundWindow(hidden);
      return app.HasLine("rot registered 0x00000000");
    }));
    ASSERT_EQ(GetActiveObject(clsid, nullptr, &unknown), S_OK);
    unknown->Release();
    DestroyWindow(hidden);
  }
  CoUninitialize();
}

TEST(GuiApp, RaisesTheForegroundEventForItsWindow) {
  ForegroundEvents::seen.clear();
  // Set before the program starts, as its first event comes right after it is ready. The hook
  // covers every process, so the count below picks out the program's window.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                       ForegroundEvents::Proc, 0, 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--raise-foreground"}));
  auto seenTimes = [&] {
    Pump();
    return std::count(ForegroundEvents::seen.begin(), ForegroundEvents::seen.end(), app.Window());
  };
  EXPECT_TRUE(WaitFor([&] { return seenTimes() == 1; }));
  // The first event came from the option at start; this message makes the window procedure raise
  // another, taking the count from 1 to 2.
  PostMessageW(app.Window(), GuiApp::kRaiseForegroundMessage, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return seenTimes() == 2; }));
  UnhookWinEvent(hook);
}

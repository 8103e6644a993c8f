// Automation through late binding on the GUI test application's object:
// properties by name, the type name, the running object table, and the
// retry that brings the event manager's hidden window to the front for a
// moment, with the foreground lock time-out changed and restored without
// touching the user profile.
#include <gtest/gtest.h>

#include "ComUtils.h"
#include "GuiApp.h"
#include "TestKey.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;

constexpr wchar_t kProgId[] = L"Zeph.TestApplication";
constexpr wchar_t kClsid[] = L"{3E9C2B71-4F0A-4D6B-A1C5-7D2E8F9B0A31}";
constexpr wchar_t kIdleProgId[] = L"Zeph.IdleApplication";
constexpr wchar_t kIdleClsid[] = L"{3E9C2B71-4F0A-4D6B-A1C5-7D2E8F9B0A32}";

CLSID ClassOf(const wchar_t* text) {
  CLSID id{};
  CLSIDFromString(text, &id);
  return id;
}

DWORD LockTimeout() {
  DWORD value = 0xFFFFFFFF;
  SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &value, 0);
  return value;
}

void SetLockTimeout(DWORD value) {
  SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<UINT_PTR>(value)), 0);
}

// The user profile's stored time-out, as raw bytes ("<absent>" without).
std::string ProfileTimeout() {
  BYTE data[64];
  DWORD size = sizeof(data), type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"ForegroundLockTimeout", RRF_RT_ANY, &type, data,
                   &size) != ERROR_SUCCESS)
    return "<absent>";
  return std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data), size);
}

// COM on the test's thread, the two ProgIDs registered, the session's
// foreground lock time-out put back afterwards.
class AutomationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(progId_.ok() && idleProgId_.ok());
    savedTimeout_ = LockTimeout();
    ASSERT_TRUE(profile_.SetDword(200000));
  }
  void TearDown() override {
    SetLockTimeout(savedTimeout_);
    CoUninitialize();
  }

  // The profile holds a value of its own, so that any write there shows.
  RegValueGuard profile_{HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"ForegroundLockTimeout"};
  TestKey progId_{HKEY_CLASSES_ROOT, std::wstring(kProgId) + L"\\CLSID", kClsid};
  TestKey idleProgId_{HKEY_CLASSES_ROOT, std::wstring(kIdleProgId) + L"\\CLSID", kIdleClsid};
  DWORD savedTimeout_ = 0;
};

TEST_F(AutomationTest, PropertiesByNameOfTheRunningObject) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--rot", kClsid, L"--prop-name", L"Zeph \x00e4 props"}));
  ASSERT_TRUE(app.WaitForLine("rot registered 0x00000000"));

  IDispatch* object = ComUtils::GetAppDispatch(kProgId, false);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(std::wstring(ComUtils::GetPropW(object, L"Name")), L"Zeph \x00e4 props");
  EXPECT_EQ(ComUtils::GetPropLong(object, L"ProcessId"), static_cast<LONG>(app.Pid()));
  EXPECT_TRUE(ComUtils::GetPropBool(object, L"Visible"));
  EXPECT_TRUE(ComUtils::SetPropBool(object, L"Visible", false));
  EXPECT_TRUE(app.WaitForLine("com put Visible 0"));
  EXPECT_FALSE(ComUtils::GetPropBool(object, L"Visible"));
  EXPECT_TRUE(ComUtils::SetPropBool(object, L"Visible", true));
  EXPECT_TRUE(app.WaitForLine("com put Visible -1"));
  EXPECT_FALSE(ComUtils::GetPropBool(object, L"RawOne"));  // 1 is not the automation true value

  EXPECT_EQ(std::wstring(ComUtils::GetObjName(object)), L"ZephTestApplication");
  IDispatch* application = ComUtils::GetDisp(object, L"Application");
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(std::wstring(ComUtils::GetPropW(application, L"Name")), L"Zeph \x00e4 props");
  application->Release();

  // A value of another kind than the one asked for reads as empty.
  EXPECT_EQ(ComUtils::GetDisp(object, L"Name"), nullptr);
  EXPECT_TRUE(ComUtils::GetPropW(object, L"ProcessId").IsEmpty());
  // Unknown names and properties that cannot be written.
  EXPECT_EQ(ComUtils::GetDisp(object, L"NoSuchProperty"), nullptr);
  EXPECT_TRUE(ComUtils::GetPropW(object, L"NoSuchProperty").IsEmpty());
  EXPECT_EQ(ComUtils::GetPropLong(object, L"NoSuchProperty"), 0);
  EXPECT_FALSE(ComUtils::GetPropBool(object, L"NoSuchProperty"));
  EXPECT_FALSE(ComUtils::SetPropBool(object, L"NoSuchProperty", true));
  EXPECT_FALSE(ComUtils::SetPropBool(object, L"Name", true));
  object->Release();

  EXPECT_EQ(ComUtils::GetDisp(nullptr, L"Name"), nullptr);
  EXPECT_TRUE(ComUtils::GetPropW(nullptr, L"Name").IsEmpty());
  EXPECT_EQ(ComUtils::GetPropLong(nullptr, L"ProcessId"), 0);
  EXPECT_FALSE(ComUtils::GetPropBool(nullptr, L"Visible"));
  EXPECT_FALSE(ComUtils::SetPropBool(nullptr, L"Visible", true));
  EXPECT_TRUE(ComUtils::GetObjName(nullptr).IsEmpty());
}

TEST_F(AutomationTest, RunningObjectsByProgId) {
  EXPECT_EQ(ComUtils::GetAppDispatch(nullptr, false), nullptr);
  EXPECT_EQ(ComUtils::GetActiveAppDispatch(nullptr), nullptr);
  EXPECT_EQ(ComUtils::GetAppDispatch(L"Zeph.NoSuchProgId", false), nullptr);
  EXPECT_EQ(ComUtils::FindInROT(kProgId), nullptr);
  EXPECT_EQ(ComUtils::FindInROT(nullptr), nullptr);

  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--rot", kClsid}));
  ASSERT_TRUE(app.WaitForLine("rot registered 0x00000000"));
  IDispatch* found = ComUtils::FindInROT(kProgId);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(ComUtils::GetPropLong(found, L"ProcessId"), static_cast<LONG>(app.Pid()));
  found->Release();
  EXPECT_EQ(ComUtils::FindInROT(kIdleProgId), nullptr);
  EXPECT_EQ(ComUtils::FindInROT(L"Zeph.NoSuchProgId"), nullptr);

  IUnknown* active = ComUtils::GetActiveAppDispatch(kProgId);
  ASSERT_NE(active, nullptr);
  active->Release();
}

TEST_F(AutomationTest, CreateObjectMakesANewObject) {
  IDispatch* dictionary = ComUtils::CreateObject(L"Scripting.Dictionary");
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(ComUtils::GetPropLong(dictionary, L"Count"), 0);
  dictionary->Release();
  EXPECT_EQ(ComUtils::CreateObject(L"Zeph.NoSuchProgId"), nullptr);
  EXPECT_EQ(ComUtils::CreateObject(nullptr), nullptr);
  EXPECT_EQ(ComUtils::CreateObject(kIdleProgId), nullptr);  // no server registered
}

// The event manager's hidden window, on the test's own thread; it notes
// what the foreground lock time-out and the profile hold when it is
// activated. A window of the calling thread is activated inside
// SetForegroundWindow, while the time-out is lifted; one of another thread
// only when that thread next runs, which on a loaded machine can be after
// the call has put the time-out back.
class HiddenWindow {
 public:
  HiddenWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HiddenWindow() {
    DestroyWindow(window_);
    UnregisterClassW(kClass, GetModuleHandleW(nullptr));
  }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND Handle() const { return window_; }
  bool Activated() const { return activated_; }
  DWORD TimeoutSeen() const { return timeoutSeen_; }
  std::string ProfileSeen() const { return profileSeen_; }

 private:
  static constexpr wchar_t kClass[] = L"BrantorHiddenWndClass";

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && !self->activated_) {
      self->timeoutSeen_ = LockTimeout();
      self->profileSeen_ = ProfileTimeout();
      self->activated_ = true;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  HWND window_ = nullptr;
  bool activated_ = false;
  DWORD timeoutSeen_ = 0xFFFFFFFF;
  std::string profileSeen_;
};

// The application registers its object only once it has lost the
// foreground: the hidden window's moment in front makes it do so.
TEST_F(AutomationTest, RetryThroughTheHiddenWindow) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--rot", kClsid, L"--rot-when", L"inactive"}));
  ASSERT_TRUE(app.Activate());
  HiddenWindow hidden;
  ASSERT_NE(hidden.Handle(), nullptr);
  SetLockTimeout(123456);
  const std::string profile = ProfileTimeout();
  ASSERT_NE(profile, "<absent>");

  IUnknown* object = nullptr;
  ASSERT_EQ(ComUtils::TryToGetActiveObject(ClassOf(kClsid), nullptr, &object), S_OK);
  ASSERT_NE(object, nullptr);
  object->Release();
  EXPECT_TRUE(app.HasLine("rot registered 0x00000000"));
  ASSERT_TRUE(hidden.Activated());
  EXPECT_EQ(hidden.TimeoutSeen(), 0u);
  EXPECT_EQ(hidden.ProfileSeen(), profile);
  EXPECT_EQ(LockTimeout(), 123456u);
  EXPECT_EQ(ProfileTimeout(), profile);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Window(); }));
}

TEST_F(AutomationTest, AnObjectThatNeverComesRestoresTheTimeout) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  ASSERT_TRUE(app.Activate());
  HiddenWindow hidden;
  SetLockTimeout(4321);
  const std::string profile = ProfileTimeout();
  ASSERT_NE(profile, "<absent>");
  IUnknown* object = nullptr;
  EXPECT_TRUE(FAILED(ComUtils::TryToGetActiveObject(ClassOf(kIdleClsid), nullptr, &object)));
  EXPECT_TRUE(hidden.Activated());
  EXPECT_EQ(hidden.TimeoutSeen(), 0u);
  EXPECT_EQ(LockTimeout(), 4321u);
  EXPECT_EQ(ProfileTimeout(), profile);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Window(); }));
  EXPECT_EQ(ComUtils::GetAppDispatch(kIdleProgId, false), nullptr);
}

TEST_F(AutomationTest, WithoutTheHiddenWindowTheForegroundStays) {
  GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--rot", kClsid, L"--rot-when", L"inactive"}));
  ASSERT_TRUE(app.Activate());
  ASSERT_EQ(FindWindowW(L"BrantorHiddenWndClass", nullptr), nullptr);
  SetLockTimeout(777);
  IUnknown* object = nullptr;
  EXPECT_TRUE(FAILED(ComUtils::TryToGetActiveObject(ClassOf(kClsid), nullptr, &object)));
  EXPECT_EQ(LockTimeout(), 777u);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.Window(); }));
  EXPECT_FALSE(app.HasLine("rot registered 0x00000000"));
}

}  // namespace

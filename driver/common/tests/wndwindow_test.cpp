// Hidden windows and their device-change registrations. Top-level windows
// need a display; the test scripts provide one (Xvfb) under Wine.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DevPort.h"
#include "TestSupport.h"
#include "WndWindow.h"

namespace {

// The HID interface class.
constexpr GUID kHidClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr char kClassName[] = "WndTestHiddenWindow";

struct Seen {
  HWND hWnd;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_deviceChanges;

LRESULT CALLBACK RecordingProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICECHANGE) {
    g_deviceChanges.push_back({hWnd, wParam, lParam});
    return TRUE;
  }
  return DefWindowProcA(hWnd, msg, wParam, lParam);
}

class HiddenWindow : public ::testing::Test {
 protected:
  void SetUp() override { g_deviceChanges.clear(); }
  void TearDown() override {
    for (HWND hWnd : windows_) DestroyWindow(hWnd);
  }
  HWND Create(const char* className = kClassName) {
    HWND hWnd = WndCreateHiddenWindow(GetModuleHandleW(nullptr), RecordingProc, className);
    if (hWnd) windows_.push_back(hWnd);
    return hWnd;
  }
  std::vector<HWND> windows_;
};

TEST_F(HiddenWindow, IsAHiddenToolPopUpTitledWithItsClassName) {
  HWND hWnd = Create();
  ASSERT_NE(hWnd, nullptr) << "error " << GetLastError();

  EXPECT_FALSE(IsWindowVisible(hWnd));
  const LONG_PTR style = GetWindowLongPtrA(hWnd, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrA(hWnd, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CHILD);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetParent(hWnd), nullptr);

  char text[64] = {};
  GetWindowTextA(hWnd, text, sizeof(text));
  EXPECT_STREQ(text, kClassName);
  GetClassNameA(hWnd, text, sizeof(text));
  EXPECT_STREQ(text, kClassName);
  EXPECT_EQ(GetWindowThreadProcessId(hWnd, nullptr), GetCurrentThreadId());
}

TEST_F(HiddenWindow, WmDeviceChangeReachesTheWindowProcedure) {
  HWND hWnd = Create();
  ASSERT_NE(hWnd, nullptr);

  DEV_BROADCAST_HDR hdr = {sizeof(hdr), DBT_DEVTYP_DEVICEINTERFACE, 0};
  EXPECT_EQ(SendMessageA(hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&hdr)), TRUE);

  ASSERT_EQ(g_deviceChanges.size(), 1u);
  EXPECT_EQ(g_deviceChanges[0].hWnd, hWnd);
  EXPECT_EQ(g_deviceChanges[0].wParam, static_cast<WPARAM>(DBT_DEVICEARRIVAL));
  EXPECT_EQ(g_deviceChanges[0].lParam, reinterpret_cast<LPARAM>(&hdr));
}

TEST_F(HiddenWindow, TwoWindowsOfOneClassBothExist) {
  HWND first = Create("WndTestSharedClass");
  HWND second = Create("WndTestSharedClass");  // its class registration fails
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));

  SendMessageA(first, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  SendMessageA(second, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  ASSERT_EQ(g_deviceChanges.size(), 2u);
  EXPECT_EQ(g_deviceChanges[0].hWnd, first);
  EXPECT_EQ(g_deviceChanges[1].hWnd, second);
}

// ---------------------------------------------------------------------------
// Registrations through a fake device port.

struct Registration {
  HANDLE hRecipient;
  DWORD dwFlags;
  std::vector<BYTE> filter;
};
std::vector<Registration> g_registrations;
std::vector<HDEVNOTIFY> g_unregistered;
HDEVNOTIFY g_nextNotify = nullptr;

HDEVNOTIFY WINAPI FakeRegister(HANDLE hRecipient, LPVOID pFilter, DWORD dwFlags) {
  const BYTE* bytes = static_cast<const BYTE*>(pFilter);
  DWORD size = 0;
  memcpy(&size, bytes, sizeof(size));
  g_registrations.push_back({hRecipient, dwFlags, std::vector<BYTE>(bytes, bytes + size)});
  return g_nextNotify;
}

BOOL WINAPI FakeUnregister(HDEVNOTIFY hNotify) {
  g_unregistered.push_back(hNotify);
  return TRUE;
}

class FakeNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    g_registrations.clear();
    g_unregistered.clear();
    g_nextNotify = reinterpret_cast<HDEVNOTIFY>(0x5150);
    port_ = *DevPortSystem();
    port_.pRegisterDeviceNotificationA = FakeRegister;
    port_.pUnregisterDeviceNotification = FakeUnregister;
    DevPortBind(&port_);
  }
  void TearDown() override { DevPortBind(nullptr); }
  tDevPort port_;
};

template <typename T>
void PutAt(std::vector<BYTE>& bytes, size_t offset, const T& value) {
  memcpy(bytes.data() + offset, &value, sizeof(value));
}

TEST_F(FakeNotifications, ClassFilterIsTheInterfaceRecordForTheGuid) {
  HWND hWnd = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(WndRegisterClassChangeNotifications(hWnd, kHidClass), g_nextNotify);

  ASSERT_EQ(g_registrations.size(), 1u);
  EXPECT_EQ(g_registrations[0].hRecipient, hWnd);
  EXPECT_EQ(g_registrations[0].dwFlags, 0u);  // recipient is a window

  std::vector<BYTE> expected(32, 0);
  PutAt(expected, 0, DWORD{32});
  PutAt(expected, 4, DWORD{5});
  PutAt(expected, 12, kHidClass);
  EXPECT_EQ(g_registrations[0].filter, expected);
}

TEST_F(FakeNotifications, HandleFilterCarriesOnlyTheHandle) {
  HWND hWnd = reinterpret_cast<HWND>(0x1234);
  HANDLE hDevice = reinterpret_cast<HANDLE>(0x0000123456789ABCull);
  EXPECT_EQ(WndRegisterHandleChangeNotifications(hWnd, hDevice), g_nextNotify);

  ASSERT_EQ(g_registrations.size(), 1u);
  EXPECT_EQ(g_registrations[0].hRecipient, hWnd);
  EXPECT_EQ(g_registrations[0].dwFlags, 0u);

  std::vector<BYTE> expected(56, 0);
  PutAt(expected, 0, DWORD{56});
  PutAt(expected, 4, DWORD{6});
  PutAt(expected, 16, hDevice);
  EXPECT_EQ(g_registrations[0].filter, expected);
}

TEST_F(FakeNotifications, AFailedRegistrationGivesNull) {
  g_nextNotify = nullptr;
  EXPECT_EQ(WndRegisterClassChangeNotifications(nullptr, kHidClass), nullptr);
  EXPECT_EQ(WndRegisterHandleChangeNotifications(nullptr, nullptr), nullptr);
  EXPECT_EQ(g_registrations.size(), 2u);
}

TEST_F(FakeNotifications, UnregistrationSkipsNullAndPassesTheHandle) {
  WndUnregisterDeviceChangeNotifications(nullptr);
  EXPECT_TRUE(g_unregistered.empty());

  HDEVNOTIFY hNotify = reinterpret_cast<HDEVNOTIFY>(0x77);
  WndUnregisterDeviceChangeNotifications(hNotify);
  ASSERT_EQ(g_unregistered.size(), 1u);
  EXPECT_EQ(g_unregistered[0], hNotify);
}

// ---------------------------------------------------------------------------
// The system binding.

TEST_F(HiddenWindow, SystemBindingRegistersAndUnregistersTheWindow) {
  ASSERT_EQ(DevPort(), DevPortSystem());
  HWND hWnd = Create();
  ASSERT_NE(hWnd, nullptr);

  HDEVNOTIFY hNotify = WndRegisterClassChangeNotifications(hWnd, kHidClass);
  EXPECT_NE(hNotify, nullptr) << "error " << GetLastError();
  WndUnregisterDeviceChangeNotifications(hNotify);
  WndUnregisterDeviceChangeNotifications(nullptr);
}

}  // namespace

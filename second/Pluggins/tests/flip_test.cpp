// "DocumentFlip": the Windows key and Tab with composition on, the wheel
// speed held at 1 and put back, the end by a foreground change, a second
// press or the handler's destruction; TarvAppSwitcher without composition.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "Composition.h"
#include "DesktopKit.h"
#include "DocumentFlipHandler.h"
#include "GuiApp.h"
#include "HostFakes.h"
#include "KeyHook.h"
#include "Marker.h"
#include "StringsXml.h"
#include "StubPointingDevice.h"
#include "TestSupport.h"

namespace {

using pluggins::CDocumentFlipHandler;
using zephtest::Down;
using zephtest::KeyRecord;
using zephtest::Up;
using namespace velmarisii;

constexpr QD_DUID kMouse = 0x51;

class WheelMouse : public vmtest::StubPointingDevice {
 public:
  WheelMouse() : StubPointingDevice(kMouse) {}
  std::atomic<int> wheel{4};

  int GetWheelSpeed() override { return wheel; }
  bool SetWheelSpeed(unsigned speed) override {
    wheel = static_cast<int>(speed);
    return true;
  }
};

class SwitchStrings : public datalib::cStringsXML {
 public:
  int GetString(std::wstring alias, std::wstring& out) override {
    if (alias != L"HELP_QUICKSWITCH") return 0;
    out = L"Quick Switch";
    return 1;
  }
};

class FlipHost : public IEventMgr {
 public:
  WheelMouse* mouse = nullptr;
  SwitchStrings strings;

  void Dispatch(ITriggerState*, bool) override {}
  IMacro* CreateSharedHandler(const text&) override { return nullptr; }
  bool Initialize(HWND, tDeviceFolders*) override { return true; }
  bool OnDeviceRemoval(QD_DUID) override { return false; }
  IDevice* OnDeviceArrival(QD_DUID) override { return nullptr; }
  bool CreateHandler(const text&, IMacro**, CMacroDLL**) override { return false; }
  bool AddForegroundCallback(ForegroundCallback, ULONGLONG) override { return false; }
  bool RemoveForegroundCallback(ForegroundCallback, ULONGLONG) override { return false; }
  bool GetXmlFilePath(text&) override { return false; }
  text GetMacrosFilePath() override { return {}; }
  datalib::cStringsXML* GetStrings() override { return &strings; }
  // The thread that last read the device list: the event manager's main
  // thread only.
  std::atomic<DWORD> findThread{0};
  IDevice* FindDevice(QD_DUID duid) override {
    findThread = GetCurrentThreadId();
    return duid == kMouse ? mouse : nullptr;
  }
  bool GetDeviceSerial(const QD_DUID*, text&) override { return false; }
};

pluggins::CompositionCalls Composition(bool loads, bool on) {
  static std::atomic<bool> s_on;
  s_on = on;
  if (!loads) return {[]() -> HMODULE { return nullptr; }, [](HMODULE, BOOL*) -> HRESULT { return E_FAIL; },
                      [](HMODULE) {}};
  return {[]() { return GetModuleHandleW(nullptr); },
          [](HMODULE, BOOL* enabled) -> HRESULT {
            *enabled = s_on;
            return S_OK;
          },
          [](HMODULE) {}};
}

class DocumentFlipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.mouse = &mouse_;
    handler_ = Make();
    previous_ = pluggins::SetCompositionCalls(Composition(true, true));
  }
  void TearDown() override {
    Destroy(handler_);
    pluggins::SetCompositionCalls(previous_);
    zephtest::ExpectNoModifierDown();
  }
  static CDocumentFlipHandler* Make() {
    return static_cast<CDocumentFlipHandler*>(dynamic_cast<IHandler*>(CDocumentFlipHandler::Create()));
  }
  static void Destroy(CDocumentFlipHandler*& handler) {
    delete static_cast<IInterface*>(static_cast<IHandler*>(handler));
    handler = nullptr;
  }
  int Press(IDevice* device) {
    ActionContext context;
    context.host = &host_;
    context.device = device;
    context.duid = kMouse;
    context.programFolder = folder_.Path();
    return handler_->Execute(&context);
  }

  WheelMouse mouse_;
  FlipHost host_;
  zephtest::TempDir folder_;
  CDocumentFlipHandler* handler_ = nullptr;
  pluggins::CompositionCalls previous_{};
  zephtest::KeyHook keys_;
};

const std::vector<KeyRecord> kOpen = {Down(VK_LWIN), Down(VK_TAB), Up(VK_TAB)};

// Another program coming to the front ends the flip: the Windows key goes
// up and the wheel speed is back; "dwm.exe" in front does not end it.
TEST_F(DocumentFlipTest, AForegroundChangeEndsTheFlip) {
  ASSERT_TRUE(keys_.Installed());
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe"));
  // The monitor starts from this program in front.
  zephtest::FocusWindow own;
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetForegroundWindow() == own.Handle(); }));
  EXPECT_EQ(Press(&mouse_), 1);
  EXPECT_TRUE(CDocumentFlipHandler::FlipInProgress());
  EXPECT_EQ(mouse_.wheel, 1);
  EXPECT_EQ(keys_.Drain(), kOpen);

  CDocumentFlipHandler::OnForeground(L"DWM.EXE", kMouse);
  EXPECT_TRUE(CDocumentFlipHandler::FlipInProgress());

  const double asked = zephtest::PreciseMs();
  ASSERT_TRUE(app.Activate());
  PostMessageW(app.Window(), zephtest::GuiApp::kRaiseForegroundMessage, 0, 0);
  // The monitor reports on its own thread; the end runs on this one, the
  // thread of the presses, which pumps its messages.
  ASSERT_TRUE(zephtest::PumpUntil([] { return !CDocumentFlipHandler::FlipInProgress(); }));
  EXPECT_EQ(host_.findThread.load(), GetCurrentThreadId());
  // The monitor looks 700 ms after the event, the key goes 50 ms later.
  EXPECT_GE(zephtest::PreciseMs() - asked, 700.0);
  EXPECT_EQ(keys_.Drain(), (std::vector<KeyRecord>{Up(VK_LWIN)}));
  EXPECT_EQ(mouse_.wheel, 4);
}

TEST_F(DocumentFlipTest, ASecondPressEndsTheFlip) {
  EXPECT_EQ(Press(&mouse_), 1);
  EXPECT_EQ(mouse_.wheel, 1);
  EXPECT_EQ(Press(&mouse_), 0);
  EXPECT_FALSE(CDocumentFlipHandler::FlipInProgress());
  EXPECT_EQ(keys_.Drain(), kOpen + std::vector<KeyRecord>{Up(VK_LWIN)});
  EXPECT_EQ(mouse_.wheel, 4);
  // A device that is not a pointing device keeps its wheel; the flip runs.
  plugtest::FakeDevice keyboard;
  EXPECT_EQ(Press(&keyboard), 1);
  EXPECT_EQ(Press(&keyboard), 0);
  EXPECT_EQ(keys_.Drain(), kOpen + std::vector<KeyRecord>{Up(VK_LWIN)});
  EXPECT_EQ(mouse_.wheel, 4);
}

TEST_F(DocumentFlipTest, DestroyingTheHandlerMidFlipEndsIt) {
  EXPECT_EQ(Press(&mouse_), 1);
  Destroy(handler_);
  EXPECT_FALSE(CDocumentFlipHandler::FlipInProgress());
  EXPECT_EQ(keys_.Drain(), kOpen + std::vector<KeyRecord>{Up(VK_LWIN)});
  EXPECT_EQ(mouse_.wheel, 4);
  handler_ = Make();
}

// The presses' thread cannot be reached (its end window could not be
// made): the monitor's report still ends the flip, without reading the
// device list on the monitor's thread; the next press puts the wheel back.
TEST_F(DocumentFlipTest, WithoutItsEndWindowTheMonitorsReportEndsTheFlipAndTheNextPressPutsTheWheelBack) {
  HHOOK refuse = SetWindowsHookExW(
      WH_CBT,
      [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HCBT_CREATEWND) {
          const wchar_t* name = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->lpszClass;
          if (!IS_INTRESOURCE(name) && wcscmp(name, L"TarvDocumentFlipEnd") == 0) return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(refuse, nullptr);
  EXPECT_EQ(Press(&mouse_), 1);
  EXPECT_EQ(mouse_.wheel, 1);
  host_.findThread = 0;
  std::thread monitor([] { CDocumentFlipHandler::OnForeground(L"zephguiapp.exe", kMouse); });
  monitor.join();
  EXPECT_FALSE(CDocumentFlipHandler::FlipInProgress());
  EXPECT_EQ(host_.findThread.load(), 0u) << "the device list was read on the monitor's thread";
  EXPECT_EQ(mouse_.wheel, 1) << "left to the next press";
  EXPECT_EQ(keys_.Drain(), kOpen + std::vector<KeyRecord>{Up(VK_LWIN)});
  // The next press: the wheel back on this thread, then a flip of its own,
  // which the press after ends.
  EXPECT_EQ(Press(&mouse_), 1);
  EXPECT_EQ(host_.findThread.load(), GetCurrentThreadId());
  EXPECT_EQ(Press(&mouse_), 0);
  EXPECT_EQ(mouse_.wheel, 4);
  EXPECT_EQ(keys_.Drain(), kOpen + std::vector<KeyRecord>{Up(VK_LWIN)});
  UnhookWindowsHookEx(refuse);
}

// The end window's class goes with the handler: none is left registered
// for code that a library's unload takes away.
TEST_F(DocumentFlipTest, TheEndWindowsClassGoesWithTheHandler) {
  EXPECT_EQ(Press(&mouse_), 1);
  WNDCLASSW found{};
  EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), L"TarvDocumentFlipEnd", &found));
  EXPECT_EQ(Press(&mouse_), 0);
  Destroy(handler_);
  EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), L"TarvDocumentFlipEnd", &found));
  handler_ = Make();
  EXPECT_EQ(Press(&mouse_), 1) << "a new handler makes its window again";
  EXPECT_EQ(Press(&mouse_), 0);
  EXPECT_EQ(keys_.Drain(), kOpen + std::vector<KeyRecord>{Up(VK_LWIN)} + kOpen + std::vector<KeyRecord>{Up(VK_LWIN)});
}

// Without composition (also when "dwmapi.dll" does not load, and with
// Wine's own answer) the switcher starts with its title in quotes.
TEST_F(DocumentFlipTest, WithoutCompositionTheSwitcherStarts) {
  CreateDirectoryW((folder_.Path() + L"Pluggins").c_str(), nullptr);
  const std::wstring switcher = folder_.Path() + L"Pluggins\\TarvAppSwitcher.exe";
  ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), switcher.c_str(), FALSE));
  struct Case {
    const char* name;
    bool system, loads, on;
  };
  for (const Case& c : {Case{"composition off", false, true, false}, Case{"no dwmapi", false, false, false},
                        Case{"wine", true, false, false}}) {
    SCOPED_TRACE(c.name);
    pluggins::SetCompositionCalls(c.system ? pluggins::SystemCompositionCalls() : Composition(c.loads, c.on));
    zephtest::MarkerRun marker;
    EXPECT_EQ(Press(&mouse_), 1);
    ASSERT_TRUE(marker.Wait());
    EXPECT_EQ(marker.GetW("cmdline"), L"\"" + switcher + L"\" \"Quick Switch\"");
    EXPECT_FALSE(CDocumentFlipHandler::FlipInProgress());
    EXPECT_EQ(mouse_.wheel, 4);
  }
  EXPECT_TRUE(keys_.Drain().empty());
}

}  // namespace

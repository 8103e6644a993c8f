// The advanced view's device panels over QJAPI.dll and a ZEPHSIM receiver
// of six slots: the run's objects built as the run builds them in display
// mode 3, and a view of the test's own that holds the two panels in a
// window, selects a Device as the tree's selection would and passes the
// advanced state's events to the panel shown. What must happen while a
// panel's modal dialog runs is done by a timer script on this thread.
#include "QjTestSupport.h"

#include <deque>
#include <sstream>

#include "Configuration.h"
#include "Controller.h"
#include "DeviceControls.h"
#include "DeviceManager.h"
#include "Dialogs.h"
#include "Picture.h"
#include "QJException.h"
#include "States.h"
#include "native/Bitmap.h"
#include "native/Native.h"

using namespace qjtest;
using namespace qjcu;
namespace native = Tarvello::Native;

namespace {

constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr int kLockSeconds = 40;

std::wstring UtilityLogPath() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
  return std::wstring(path) + L"\\Tarvello\\BellwynUtility.log";
}
std::string UtilityLog() { return zephtest::ReadFileBytes(UtilityLogPath()); }

std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}
std::wstring ItemText(CDialog& dialog, int id) { return Text(dialog.GetDlgItem(id)); }
bool Shown(HWND window) { return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
bool Offered(HWND window) { return Shown(window) && IsWindowEnabled(window); }

// A visible dialog box of this thread that has a control of this id.
HWND DialogWith(int control) {
  struct Search {
    int control;
    HWND found;
  } search{control, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), [](HWND w, LPARAM p) -> BOOL {
    auto* s = reinterpret_cast<Search*>(p);
    wchar_t cls[16] = {};
    GetClassNameW(w, cls, 16);
    if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w) && GetDlgItem(w, s->control)) {
      s->found = w;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The text of a rich edit control, as its user sees it.
std::wstring RichText(HWND control) {
  GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
  const LRESULT n = SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  std::wstring text(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
  GETTEXTEX get{static_cast<DWORD>(text.size() * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
  SendMessageW(control, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()));
  return text.c_str();
}

void Click(CDialog& panel, int button) {
  SendMessageW(panel.m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(panel.GetDlgItem(button)));
}
void PostClick(HWND dialog, int button) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Steps that a timer of this thread runs while a panel's modal dialog has
// the thread: each waits for its condition, then acts (without blocking: a
// click is posted). A step that waits too long fails, and every dialog of
// the thread is cancelled so that the modal runs unwind.
class Script {
 public:
  struct Step {
    std::string name;
    std::function<bool()> when;
    std::function<void()> act;
  };
  explicit Script(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    current_ = this;
    since_ = GetTickCount64();
    timer_ = SetTimer(nullptr, 0, 15, &Script::Tick);
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // Empty when every step ran; else the step that timed out.
  std::string Missed() const { return missed_; }
  bool Done() const { return steps_.empty() && missed_.empty(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current_) current_->Run();
  }
  void Run() {
    if (running_) return;
    running_ = true;
    while (!steps_.empty() && steps_.front().when()) {
      const Step step = steps_.front();
      steps_.pop_front();
      since_ = GetTickCount64();
      if (step.act) step.act();
    }
    if (!steps_.empty() && GetTickCount64() - since_ > zephtest::kLongWaitMs) {
      missed_ = steps_.front().name;
      steps_.clear();
      for (int control : {static_cast<int>(RestartDeviceDialog::kInstruction), static_cast<int>(AdvancedErrorDialog::kMessage)})
        if (HWND dialog = DialogWith(control)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    running_ = false;
  }

  static Script* current_;
  std::deque<Step> steps_;
  UINT_PTR timer_ = 0;
  ULONGLONG since_ = 0;
  bool running_ = false;
  std::string missed_;
};
Script* Script::current_ = nullptr;

// The view as the tests need it: the two panels made hidden in a window of
// their own when the advanced view is shown, a selection that shows the
// Device's panel, and the events passed on to the current panel.
class PanelView : public IQJView {
 public:
  QJController* controller = nullptr;
  std::vector<std::string> calls;
  std::vector<std::tuple<int, Device*, int>> events;
  bool shown = false;
  HWND holder = nullptr;
  CWnd host;
  std::unique_ptr<ReceiverControl> receiverPanel;
  std::unique_ptr<WirelessDeviceControl> devicePanel;
  IDeviceControl* current = nullptr;

  ~PanelView() override { Destroy(); }
  void Destroy() {
    current = nullptr;
    if (receiverPanel && receiverPanel->m_hWnd) receiverPanel->DestroyWindow();
    if (devicePanel && devicePanel->m_hWnd) devicePanel->DestroyWindow();
    receiverPanel.reset();
    devicePanel.reset();
    if (holder) {
      host.Detach();
      DestroyWindow(holder);
      holder = nullptr;
    }
  }

  bool IsShown() override { return shown; }
  void Close() override { calls.push_back("Close"); }
  void DismissCloseConfirmation() override {}
  void Show(bool visible) override {
    calls.push_back(visible ? "Show 1" : "Show 0");
    shown = visible;
  }
  void GoToPage(int pageId) override {
    calls.push_back("GoToPage " + std::to_string(pageId));
    if (controller->CurrentPageId() > 0) controller->LeaveState(controller->CurrentPageId());
    controller->ChangeState(pageId, false);
  }
  bool AskCloseConfirmation() override { return true; }
  void ShowAdvancedView() override {
    calls.push_back("ShowAdvancedView");
    if (holder) return;
    holder = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    host.Attach(holder);
    receiverPanel = std::make_unique<ReceiverControl>(controller);
    devicePanel = std::make_unique<WirelessDeviceControl>(controller);
    receiverPanel->Create(ReceiverControl::kTemplate, &host);
    devicePanel->Create(WirelessDeviceControl::kTemplate, &host);
  }
  void CloseAdvancedView() override { calls.push_back("CloseAdvancedView"); }
  void OnDeviceEvent(int kind, Device* device, int value) override {
    events.emplace_back(kind, device, value);
    if (!current) return;
    switch (kind) {
      case 10: current->OnDeviceArrival(device); break;
      case 11: current->OnDeviceRemoval(device); break;
      case 13: current->OnWirelessStatusChanged(device, value); break;
      case 14: current->OnBatteryStatusChanged(device, value); break;
      case 15: current->OnDfuStatusChanged(device, value); break;
      case 16: current->OnDfuProgress(device, value); break;
      case 17: current->OnDfuMilestone(device, value); break;
      case 20: current->OnPowerUp(device); break;
      case 21: current->OnPairingStatusReport(device, value); break;
      default: break;
    }
  }
  // As the tree's selection does.
  void Select(Device* device) {
    const bool receiver = device->IsReceiver();
    DeviceControl* shownPanel = receiver ? static_cast<DeviceControl*>(receiverPanel.get()) : devicePanel.get();
    DeviceControl* hiddenPanel = receiver ? static_cast<DeviceControl*>(devicePanel.get()) : receiverPanel.get();
    hiddenPanel->ShowWindow(SW_HIDE);
    shownPanel->ShowWindow(SW_SHOW);
    current = shownPanel;
    shownPanel->SetDevice(device);
  }
};

// Six keyboards of the same kind, each its own product and serial.
std::string KeyboardDescription(int n) {
  std::ostringstream d;
  d << "name qjpanelkbd" << n << "\nkind keyboard\npid 0x10" << (40 + n) << "\nprotocol 1.0\nconnect-protocol 4\n"
    << "connect-kind 1\nradio-serial 4" << n << " 5" << n << " 6" << n << " 7" << n << "\nradio-name Panel Keys " << n
    << "\nregister 0x07 05 00 00\n";
  return d.str();
}

class Panels : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    ASSERT_TRUE(cPicture::Initialize());
    world_ = StartWorld({"qjpairing.sim", "qjmouse.sim", "qjkbd.sim"});
    ASSERT_TRUE(world_);
    descriptions_ = std::make_unique<zephtest::TempDir>();
    for (int n = 1; n <= 6; ++n) {
      const std::wstring file = descriptions_->Path() + L"qjpanelkbd" + std::to_wstring(n) + L".sim";
      ASSERT_TRUE(zephtest::WriteFileBytes(file, KeyboardDescription(n)));
      ASSERT_TRUE(world_->Do("load " + Narrow(file)).ok);
    }
    settings_ = std::make_unique<Settings>();
    ASSERT_TRUE(settings_->level.SetDword(4 | 8));
    wchar_t local[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local);
    CreateDirectoryW((std::wstring(local) + L"\\Tarvello").c_str(), nullptr);
    CreateDirectoryW((CommonData() + L"TarvShrd").c_str(), nullptr);
    lock_ = std::make_unique<zephtest::RegValueGuard>(HKEY_LOCAL_MACHINE, kMachineKey, L"OpenLockTimeout");
    ASSERT_TRUE(lock_->SetDword(kLockSeconds));
    ASSERT_TRUE(world_->Do("plug qjpairing").ok);

    // The run's objects as the run builds them, in display mode 3: the end
    // of the first enumeration shows the advanced view.
    GetConfiguration()->SetQuenmarkOnly(false);
    devices_ = new DeviceManager();  // lives until the process ends, as in the run
    controller_ = std::make_unique<QJController>(devices_, 3);
    controller_->SetStates(new QJStateRegistry(controller_.get()));
    controller_->SetPairing(new PairingInfo(devices_));
    controller_->CreateListenerWindow();
    ASSERT_NE(controller_->ListenerWindow(), nullptr);
    view_.controller = controller_.get();
    controller_->SetView(&view_);
    controller_->ChangeState(kPageHidden, true);
    devices_->Initialize(controller_.get());
    ASSERT_TRUE(PumpUntil([] { return controller_->CurrentPageId() == kPageAdvanced; }));
    ASSERT_TRUE(view_.receiverPanel && view_.receiverPanel->m_hWnd);
    ASSERT_TRUE(view_.devicePanel && view_.devicePanel->m_hWnd);
  }
  static void TearDownTestSuite() {
    view_.Destroy();
    controller_.reset();
    if (devices_) devices_->Stop();
    lock_.reset();
    world_.reset();
    settings_.reset();
    descriptions_.reset();
    native::GdiPlus::ClearBitmapCache();
    cPicture::DeInitialize();
  }

 protected:
  static Device* Receiver() {
    std::vector<Device*> receivers;
    devices_->GetReceivers(receivers);
    for (Device* r : receivers)
      if (r->GetSerialNumber() == L"5A6B7C8D") return r;
    return nullptr;
  }
  static Device* Named(const std::wstring& name) {
    std::vector<Device*> all;
    devices_->GetPresentDevices(all);
    for (Device* d : all)
      if (d->GetName() == name) return d;
    return nullptr;
  }
  static ReceiverControl& ReceiverPanel() { return *view_.receiverPanel; }
  static WirelessDeviceControl& DevicePanel() { return *view_.devicePanel; }
  // The events the view got since the mark include this one.
  static bool Got(size_t mark, int kind, Device* device, int value) {
    for (size_t i = mark; i < view_.events.size(); ++i)
      if (view_.events[i] == std::make_tuple(kind, device, value)) return true;
    return false;
  }
  static bool WaitEvent(size_t mark, int kind, Device* device, int value) {
    return PumpUntil([&] { return Got(mark, kind, device, value); });
  }
  // Pairs a description at the slot and waits until its arrival reached
  // the view; the Device.
  static Device* Pair(int slot, const std::string& description, const std::wstring& name) {
    const size_t mark = view_.events.size();
    EXPECT_TRUE(world_->Do("pair qjpairing " + std::to_string(slot) + " " + description).ok);
    Device* device = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      device = Named(name);
      return device && Got(mark, 10, device, device->DevType());
    })) << Narrow(name);
    return device;
  }
  static void Unpair(int slot, Device* device) {
    const size_t mark = view_.events.size();
    EXPECT_TRUE(world_->Do("unpair qjpairing " + std::to_string(slot)).ok);
    EXPECT_TRUE(WaitEvent(mark, 11, device, device->DevType()));
  }
  static size_t LockWrites(const std::string& prefix) {
    size_t n = 0;
    for (const auto& w : world_->Writes("qjpairing"))
      if (w.hex.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  static std::string OpenHex() {
    char hex[32];
    snprintf(hex, sizeof hex, "10ff80b20100%02x", kLockSeconds);
    return hex;
  }
  static constexpr const char* kCloseHex = "10ff80b2020000";
  // The receiver's lock reported closed since the mark.
  static bool WaitClosed(size_t mark) { return WaitEvent(mark, 13, Receiver(), 3); }

  static std::unique_ptr<zephtest::sim::World> world_;
  static std::unique_ptr<zephtest::TempDir> descriptions_;
  static std::unique_ptr<Settings> settings_;
  static std::unique_ptr<zephtest::RegValueGuard> lock_;
  static DeviceManager* devices_;
  static std::unique_ptr<QJController> controller_;
  static PanelView view_;
};
std::unique_ptr<zephtest::sim::World> Panels::world_;
std::unique_ptr<zephtest::TempDir> Panels::descriptions_;
std::unique_ptr<Settings> Panels::settings_;
std::unique_ptr<zephtest::RegValueGuard> Panels::lock_;
DeviceManager* Panels::devices_ = nullptr;
std::unique_ptr<QJController> Panels::controller_;
PanelView Panels::view_;

TEST_F(Panels, TheReceiverPanelCountsItsDevicesByKindUpToAFullReceiver) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  EXPECT_TRUE(Shown(panel.m_hWnd));
  EXPECT_FALSE(Shown(DevicePanel().m_hWnd));
  EXPECT_EQ(ItemText(panel, kPanelName), L"wireless receiver");
  EXPECT_EQ(ItemText(panel, kPanelFirmware), L"024.003.00011");
  EXPECT_EQ(receiver->Info().Flags & 0xFF, 6u);
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"No device");
  EXPECT_TRUE(IsWindowEnabled(panel.GetDlgItem(ReceiverControl::kPair)));
  EXPECT_FALSE(Shown(panel.GetDlgItem(ReceiverControl::kRecover))) << "no Ctrl-click yet";

  // Each arrival and removal under the receiver renews the text.
  std::vector<Device*> keyboards;
  Device* mouse = Pair(1, "qjmouse", L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"1 mouse");
  for (int n = 1; n <= 2; ++n) keyboards.push_back(Pair(1 + n, "qjpanelkbd" + std::to_string(n), L"Panel Keys " + std::to_wstring(n)));
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"2 keyboards, 1 mouse");
  Unpair(1, mouse);
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"2 keyboards");
  for (int n = 3; n <= 6; ++n) {
    EXPECT_TRUE(IsWindowEnabled(panel.GetDlgItem(ReceiverControl::kPair))) << n;
    const int slot = n == 3 ? 1 : n;
    keyboards.push_back(Pair(slot, "qjpanelkbd" + std::to_string(n), L"Panel Keys " + std::to_wstring(n)));
  }
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"6 keyboards (Receiver Full)");
  EXPECT_FALSE(IsWindowEnabled(panel.GetDlgItem(ReceiverControl::kPair)));
  // Selected afresh, the same.
  view_.Select(receiver);
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"6 keyboards (Receiver Full)");
  EXPECT_FALSE(IsWindowEnabled(panel.GetDlgItem(ReceiverControl::kPair)));

  // Keyboards 1 and 2 at slots 2 and 3, keyboard 3 at slot 1, 4 to 6 at their own.
  const int slotOf[] = {2, 3, 1, 4, 5, 6};
  for (size_t i = 0; i < keyboards.size(); ++i) Unpair(slotOf[i], keyboards[i]);
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"No device");
  EXPECT_TRUE(IsWindowEnabled(panel.GetDlgItem(ReceiverControl::kPair)));
}

}  // namespace

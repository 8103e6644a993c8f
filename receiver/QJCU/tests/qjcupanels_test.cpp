// The advanced view's device panels over QJAPI.dll and a ZEPHSIM receiver
// of six slots, in a child of the program: the run's objects built as the
// run builds them in display mode 3, and a view of the test's own that holds the two panels in a
// window, selects a Device as the tree's selection would and passes the
// advanced state's events to the panel shown. What must happen while a
// panel's modal dialog runs is done by a timer script on this thread.
#include "QjTestSupport.h"

#include <deque>
#include <set>
#include <sstream>

#include "Configuration.h"
#include "Controller.h"
#include "DeviceControls.h"
#include "DeviceManager.h"
#include "Dialogs.h"
#include "Picture.h"
#include "QJException.h"
#include "RealInput.h"
#include "States.h"
#include "TreeClick.h"
#include "TreeCtrlMouseButtonTrack.h"
#include "native/Bitmap.h"
#include "native/Native.h"

using namespace qjtest;
using namespace qjcu;
namespace native = Tarvello::Native;

namespace {

constexpr wchar_t kMachineKey[] = L"Software\\Tarvello\\BellwynUtility";
constexpr int kLockSeconds = 40;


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

// A panel's button clicked with the mouse; returns once the panel has
// handled it (a modal dialog it opens has ended).
void Click(CDialog& panel, int button) { EXPECT_TRUE(zephtest::ClickAndHandle(panel.m_hWnd, button)); }
// A modal dialog's button clicked from a script's step: the modal loop
// handles it once the step returns.
void ClickInModal(HWND dialog, int button) { EXPECT_TRUE(zephtest::ClickDlgItem(dialog, button)); }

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
  // With closeStrays, a dialog that is up once the steps ran is counted
  // and cancelled.
  explicit Script(std::vector<Step> steps, bool closeStrays = false)
      : steps_(steps.begin(), steps.end()), closeStrays_(closeStrays) {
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
  int Strays() const { return strays_; }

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
      // The dialogs up now are the steps' own.
      for (int control : {static_cast<int>(RestartDeviceDialog::kInstruction), static_cast<int>(AdvancedErrorDialog::kMessage)})
        if (HWND dialog = DialogWith(control)) known_.insert(dialog);
    }
    if (!steps_.empty() && GetTickCount64() - since_ > zephtest::kLongWaitMs) {
      missed_ = steps_.front().name;
      steps_.clear();
      CancelDialogs();
    } else if (steps_.empty() && closeStrays_) {
      strays_ += CancelDialogs();
    }
    running_ = false;
  }

  // Every dialog not known yet is told to cancel; their number.
  int CancelDialogs() {
    int told = 0;
    for (int control : {static_cast<int>(RestartDeviceDialog::kInstruction), static_cast<int>(AdvancedErrorDialog::kMessage)}) {
      HWND dialog = DialogWith(control);
      if (!dialog || known_.count(dialog)) continue;
      known_.insert(dialog);
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      ++told;
    }
    return told;
  }

  static Script* current_;
  std::deque<Step> steps_;
  bool closeStrays_;
  int strays_ = 0;
  std::set<HWND> known_;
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
    // On the screen and in front: its panels' buttons are clicked as a user does.
    holder = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr,
                             nullptr);
    SetForegroundWindow(holder);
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

// A device whose kind the receiver API does not know (kind -1).
constexpr char kOddDescription[] =
    "name qjpanelodd\nkind mouse\npid 0x1050\nprotocol 1.0\nconnect-protocol 4\nconnect-kind 5\n"
    "radio-serial 0A 0B 0C 0D\nradio-name Odd Thing\nregister 0x07 05 00 00\n";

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
    const std::wstring odd = descriptions_->Path() + L"qjpanelodd.sim";
    ASSERT_TRUE(zephtest::WriteFileBytes(odd, kOddDescription));
    ASSERT_TRUE(world_->Do("load " + Narrow(odd)).ok);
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

// The suite runs in a child of this program (below).
using DISABLED_InChild = Panels;

// Wine hands the child's windows to no window manager: with none, each hide
// of a shown dialog would wait two seconds for a withdrawal that never comes.
TEST(PanelsRun, InAChildWithUnmanagedWindows) {
  const zephtest::ManagedWindows unmanaged(L"qjcupanels_test.exe", false);
  ASSERT_TRUE(unmanaged.Ok());
  zephtest::TempDir dir;
  const std::wstring report = dir.Path() + L"child.xml", self = zephtest::SelfPath();
  zephtest::ChildProcess child;
  ASSERT_TRUE(child.Start(self, L"\"" + self +
                                    L"\" --gtest_also_run_disabled_tests --gtest_filter=DISABLED_InChild.* "
                                    L"--gtest_output=xml:" + report));
  const auto code = child.Wait(10 * zephtest::kLongWaitMs);
  ASSERT_TRUE(code.has_value()) << "the child did not end";
  const std::string xml = zephtest::ReadFileBytes(report);
  ASSERT_FALSE(xml.empty()) << "exit code " << *code;
  // The first counts are those of the whole run.
  EXPECT_EQ(xml.find("tests=\"0\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("failures=\""), xml.find("failures=\"0\"")) << xml;
  EXPECT_EQ(*code, 0u) << xml;
}

TEST_F(DISABLED_InChild, TheReceiverPanelCountsItsDevicesByKindUpToAFullReceiver) {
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


// What the restart dialog showed while it ran.
struct RestartLook {
  bool seen = false;
  std::wstring title, heading, instruction, cancel;
  bool pictureShown = false, ownerEnabled = true, childIsOpen = false;
};

// The first step of a script: the restart dialog is up; its look is kept.
Script::Step SeeRestartDialog(RestartLook& look, HWND& dialog, HWND owner, ReceiverControl* panel) {
  return {"the restart dialog", [&dialog] { return (dialog = DialogWith(RestartDeviceDialog::kInstruction)) != nullptr; },
          [&look, &dialog, owner, panel] {
            look.seen = true;
            look.title = Text(dialog);
            look.heading = Text(GetDlgItem(dialog, RestartDeviceDialog::kTitle));
            look.instruction = RichText(GetDlgItem(dialog, RestartDeviceDialog::kInstruction));
            look.cancel = Text(GetDlgItem(dialog, RestartDeviceDialog::kCancel));
            look.pictureShown = Shown(GetDlgItem(dialog, RestartDeviceDialog::kPicture));
            look.ownerEnabled = IsWindowEnabled(owner) != FALSE;
            look.childIsOpen = panel->ChildDialog() != nullptr;
          }};
}

// The instruction's first line for a receiver of this family.
std::wstring InstructionFor(int family) {
  switch (family) {
    case 0: return L"1. Turn your device ON using the power switch.";
    case 2: return L"1. Turn on the mouse. If the mouse does not turn on, check the battery level.";
    case 3: return L"1. Locate the device OFF-ON switch";
    default: return L"1. Locate the OFF-ON slider (pictured below).";
  }
}

TEST_F(DISABLED_InChild, PairANewDeviceOpensTheLockAndTheDevicesArrivalEndsTheDialog) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  world_->Writes("qjpairing", true);
  const size_t mark = view_.events.size();
  RestartLook look;
  HWND dialog = nullptr;
  Script script({SeeRestartDialog(look, dialog, view_.holder, &panel),
                 {"the lock open", [&] { return Got(mark, 13, receiver, 4); },
                  [&] { world_->Do("pair qjpairing 1 qjmouse"); }}});
  Click(panel, ReceiverControl::kPair);
  ASSERT_TRUE(script.Done()) << script.Missed();
  EXPECT_EQ(look.title, L"Bellwyn Software");
  EXPECT_EQ(look.heading, L"Restart the device you want to connect to your computer");
  EXPECT_EQ(look.cancel, L"Cancel");
  const int family = receiver->Info().RadioType;
  EXPECT_EQ(look.instruction.substr(0, look.instruction.find(L'\r')), InstructionFor(family)) << family;
  EXPECT_EQ(look.pictureShown, family != 2);
  EXPECT_FALSE(look.ownerEnabled) << "modal over the view";
  EXPECT_TRUE(look.childIsOpen);
  EXPECT_EQ(LockWrites(OpenHex()), 1u) << "the lock opens for OpenLockTimeout";
  EXPECT_EQ(LockWrites(kCloseHex), 0u) << "a device came: the panel leaves the lock";
  EXPECT_EQ(panel.ChildDialog(), nullptr);
  EXPECT_EQ(DialogWith(RestartDeviceDialog::kInstruction), nullptr);
  EXPECT_NE(IsWindowEnabled(view_.holder), FALSE);
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"1 mouse");
  Device* mouse = Named(L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  Unpair(1, mouse);
}

TEST_F(DISABLED_InChild, CancelEscapeOrTheViewsCloseEndTheDialogAndCloseTheLockTheReceiversCloseLeavesIt) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  struct Way {
    const char* name;
    std::function<void(HWND)> end;
    size_t panelCloses;  // lock closes the panel writes afterwards
  };
  const Way ways[] = {
      {"Cancel", [](HWND d) { ClickInModal(d, RestartDeviceDialog::kCancel); }, 1},
      {"Escape", [](HWND d) { PostMessageW(GetDlgItem(d, RestartDeviceDialog::kCancel), WM_KEYDOWN, VK_ESCAPE, 0); }, 1},
      {"the view's close", [&](HWND) { panel.CloseChildDialog(); }, 1},
      // Closed by someone else: the receiver reports its status 3.
      {"the receiver's report", [&](HWND) { QJ_OpenReceiver(receiver->Handle(), 0); }, 0},
  };
  for (const Way& way : ways) {
    world_->Writes("qjpairing", true);
    const size_t mark = view_.events.size();
    RestartLook look;
    HWND dialog = nullptr;
    Script script({SeeRestartDialog(look, dialog, view_.holder, &panel),
                   {"the lock open", [&] { return Got(mark, 13, receiver, 4); }, [&] { way.end(dialog); }}});
    Click(panel, ReceiverControl::kPair);
    ASSERT_TRUE(script.Done()) << way.name << ": " << script.Missed();
    const size_t byOthers = way.panelCloses ? 0 : 1;
    EXPECT_EQ(LockWrites(kCloseHex), way.panelCloses + byOthers) << way.name;
    EXPECT_EQ(panel.ChildDialog(), nullptr) << way.name;
    EXPECT_EQ(DialogWith(RestartDeviceDialog::kInstruction), nullptr) << way.name;
    ASSERT_TRUE(WaitClosed(mark)) << way.name;
  }
  EXPECT_EQ(ItemText(panel, ReceiverControl::kPairedDevices), L"No device");
}

TEST_F(DISABLED_InChild, ALockThatCannotOpenIsLoggedTheDialogStaysAndItsCancelClosesTheLock) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  world_->Writes("qjpairing", true);
  const std::string failure = "ReceiverControl::OnRestartDeviceDisplayed() : OpenLock Failed : status = 0x";
  const size_t logged = zephtest::Occurrences(UtilityLog(), failure);
  ASSERT_TRUE(world_->Do("fault qjpairing 1 error 3 reg=0xB2").ok);
  RestartLook look;
  HWND dialog = nullptr;
  bool loggedWhileUp = false;
  Script script({SeeRestartDialog(look, dialog, view_.holder, &panel),
                 {"the failure logged", [&] { return zephtest::Occurrences(UtilityLog(), failure) > logged; },
                  [&] {
                    loggedWhileUp = DialogWith(RestartDeviceDialog::kInstruction) != nullptr;
                    ClickInModal(dialog, RestartDeviceDialog::kCancel);
                  }}});
  Click(panel, ReceiverControl::kPair);
  ASSERT_TRUE(script.Done()) << script.Missed();
  EXPECT_TRUE(loggedWhileUp);
  EXPECT_EQ(LockWrites(kCloseHex), 1u) << "the cancel closes the lock all the same";
  EXPECT_EQ(panel.ChildDialog(), nullptr);
}

TEST_F(DISABLED_InChild, APanelGoneWhileItsDialogRunsEndsTheDialogAndStillClosesTheLock) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  world_->Writes("qjpairing", true);
  const size_t mark = view_.events.size();
  RestartLook look;
  HWND dialog = nullptr;
  Script script({SeeRestartDialog(look, dialog, view_.holder, view_.receiverPanel.get()),
                 {"the lock open", [&] { return Got(mark, 13, receiver, 4); },
                  [&] {
                    view_.current = nullptr;
                    view_.receiverPanel.reset();
                  }}});
  Click(*view_.receiverPanel, ReceiverControl::kPair);
  ASSERT_TRUE(script.Done()) << script.Missed();
  EXPECT_EQ(LockWrites(kCloseHex), 1u);
  EXPECT_EQ(DialogWith(RestartDeviceDialog::kInstruction), nullptr);
  ASSERT_TRUE(WaitClosed(mark));
  view_.receiverPanel = std::make_unique<ReceiverControl>(controller_.get());
  ASSERT_TRUE(view_.receiverPanel->Create(ReceiverControl::kTemplate, &view_.host));
}

TEST_F(DISABLED_InChild, AFailedPairingOpensTheErrorBoxWithItsTextAsStored) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  struct Case {
    int code;
    const wchar_t* text;
  };
  const Case cases[] = {
      {1, L"Bellwyn Software did not detect a device. Please re-start the pairing process again and turn off and then on "
          L"the device within 60 seconds."},
      {2, L"The device you are trying to pair is not compatible.Please use the receiver that came with your device."},
  };
  for (const Case& c : cases) {
    const size_t mark = view_.events.size();
    std::wstring text, title;
    Script script({{"the error box", [] { return DialogWith(AdvancedErrorDialog::kMessage) != nullptr; }, [&] {
                      HWND box = DialogWith(AdvancedErrorDialog::kMessage);
                      text = Text(GetDlgItem(box, AdvancedErrorDialog::kMessage));
                      title = Text(box);
                      ClickInModal(box, IDOK);
                    }}},
                  true);
    if (c.code == 1) {
      // A lock that runs out with nobody pairing closes with code 1.
      ASSERT_EQ(QJ_OpenReceiver(receiver->Handle(), 1), 0u);
    } else {
      ASSERT_EQ(QJ_OpenReceiver(receiver->Handle(), 30), 0u);
      ASSERT_TRUE(WaitEvent(mark, 13, receiver, 4));
      ASSERT_TRUE(world_->Do("lockcodes qjpairing 2 0 0").ok);
      ASSERT_EQ(QJ_OpenReceiver(receiver->Handle(), 0), 0u);  // the receiver closes it with its code
    }
    ASSERT_TRUE(PumpUntil([&] { return (script.Done() || !script.Missed().empty()) && Got(mark, 21, receiver, c.code); }));
    ASSERT_TRUE(world_->Do("lockcodes qjpairing 0 0 0").ok);
    EXPECT_TRUE(script.Done()) << c.code << ": " << script.Missed();
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(title, L"Bellwyn Software");
    EXPECT_EQ(DialogWith(AdvancedErrorDialog::kMessage), nullptr);
    EXPECT_TRUE(WaitClosed(mark));
    EXPECT_EQ(script.Strays(), 0) << c.code << ": one box per report";
  }
}

TEST_F(DISABLED_InChild, TheRecoverButtonFollowsTheTreesFlagAndTheReceiversUpdateState) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  HWND update = panel.GetDlgItem(kPanelUpdateFirmware), recover = panel.GetDlgItem(ReceiverControl::kRecover);
  EXPECT_EQ(panel.RecoverButton(), recover);
  struct Row {
    QJ_DFU_STATE state;
    bool update, recover;
  };
  // Update Firmware on a receiver: enabled for UNKNOWN too.
  const Row rows[] = {{kDfuUnknown, true, true},   {kDfuUpToDate, false, true}, {kDfuAvailable, true, true},
                      {kDfuInitiated, false, false}, {kDfuFailed, true, true},   {kDfuSucceeded, true, true}};
  panel.SetRecoverRevealed(true);
  for (const Row& r : rows) {
    panel.OnDfuStatusChanged(receiver, r.state);
    EXPECT_EQ(IsWindowEnabled(update) != FALSE, r.update) << r.state;
    EXPECT_EQ(Offered(recover), r.recover) << r.state;
    EXPECT_EQ(Shown(recover), r.recover) << r.state;
    EXPECT_TRUE(panel.RecoveryFlag()) << "the panel keeps the flag";
  }
  // Another Device's report changes nothing.
  panel.OnDfuStatusChanged(nullptr, kDfuInitiated);
  EXPECT_TRUE(Offered(recover));
  panel.SetRecoverRevealed(false);
  panel.OnDfuStatusChanged(receiver, kDfuUnknown);
  EXPECT_FALSE(Shown(recover));
  EXPECT_FALSE(IsWindowEnabled(recover));
}

TEST_F(DISABLED_InChild, TheTreesCtrlClickRevealsTheReceiverPanelsRecoverButton) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  Device* mouse = Pair(1, "qjmouse", L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  HWND recover = panel.GetDlgItem(ReceiverControl::kRecover);
  panel.SetRecoverRevealed(false);
  panel.OnDfuStatusChanged(receiver, kDfuUnknown);
  {
    CTreeCtrlMouseButtonTrack tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &view_.host, 1037));
    tree.SetHost(&panel);
    HTREEITEM r = tree.InsertItem(L"receiver", 0, 0);
    HTREEITEM m = tree.InsertItem(L"mouse", 1, 1, r);
    tree.SetItemData(r, reinterpret_cast<DWORD_PTR>(receiver));
    tree.SetItemData(m, reinterpret_cast<DWORD_PTR>(mouse));
    tree.EnsureVisible(m);
    auto click = [&](HTREEITEM item, UINT keys) { ASSERT_TRUE(qjcutest::ClickTreeItem(tree, item, keys)); };
    click(r, MK_CONTROL);
    EXPECT_TRUE(Offered(recover));
    EXPECT_TRUE(panel.RecoveryFlag());
    click(m, 0);
    EXPECT_TRUE(Offered(recover)) << "a device's click changes nothing";
    // Its update started: marked, not offered; then offered again.
    panel.OnDfuStatusChanged(receiver, kDfuInitiated);
    EXPECT_FALSE(Shown(recover));
    panel.OnDfuStatusChanged(receiver, kDfuAvailable);
    EXPECT_TRUE(Offered(recover));
    click(r, 0);
    EXPECT_FALSE(Shown(recover));
    EXPECT_FALSE(panel.RecoveryFlag());
    tree.DestroyWindow();
  }
  Unpair(1, mouse);
}

TEST_F(DISABLED_InChild, TheDevicePanelShowsTheRecordsTextsAndFollowsTheEventsThatReachIt) {
  Device* mouse = Pair(1, "qjmouse", L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  view_.Select(mouse);
  WirelessDeviceControl& panel = DevicePanel();
  EXPECT_TRUE(Shown(panel.m_hWnd));
  EXPECT_FALSE(Shown(ReceiverPanel().m_hWnd));
  HWND hint = panel.GetDlgItem(WirelessDeviceControl::kHint), update = panel.GetDlgItem(kPanelUpdateFirmware);
  EXPECT_FALSE(Shown(panel.GetDlgItem(WirelessDeviceControl::kUnpair))) << "hidden from the start";
  EXPECT_EQ(ItemText(panel, kPanelName), L"Mouse Travel Mouse");
  EXPECT_EQ(ItemText(panel, kPanelFirmware), L"023.004.00015");
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kStatus), L"Active");
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Good");
  EXPECT_FALSE(Shown(hint));
  EXPECT_EQ(Text(hint).rfind(L"To view information about your device, it should be active.", 0), 0u);
  const QJ_DFU_STATE state = mouse->Info().DFUStatus;
  EXPECT_EQ(IsWindowEnabled(update) != FALSE, state != kDfuUnknown && state != kDfuUpToDate && state != kDfuInitiated)
      << state;

  // Out of range: inactive, with the hint.
  size_t mark = view_.events.size();
  ASSERT_TRUE(world_->Do("range qjmouse out").ok);
  ASSERT_TRUE(WaitEvent(mark, 13, mouse, 1));
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kStatus), L"Inactive");
  EXPECT_TRUE(Shown(hint));
  ASSERT_TRUE(world_->Do("range qjmouse in").ok);
  ASSERT_TRUE(WaitEvent(mark, 13, mouse, 0));
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kStatus), L"Active");
  EXPECT_FALSE(Shown(hint));

  // A battery report alone does not reach the panel (the mileage at 10 %:
  // low); the next power-up brings the record's level, and so would a
  // wireless status or a firmware-update status.
  ASSERT_TRUE(world_->Do("notification qjmouse 0x0D 0A 00 00").ok);
  ASSERT_TRUE(PumpUntil([&] { return mouse->Info().Battery == 2; }));
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Good");
  mark = view_.events.size();
  ASSERT_TRUE(world_->Do("notification qjmouse 0x4B 00 00 00").ok);
  ASSERT_TRUE(WaitEvent(mark, 20, mouse, kDevMouse));
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Low");
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kStatus), L"Active");
  // Charging, from the record at the next power-up.
  ASSERT_TRUE(world_->Do("notification qjmouse 0x0D 0A 00 40").ok);
  ASSERT_TRUE(PumpUntil([&] { return mouse->Info().Battery == 4; }));
  mark = view_.events.size();
  ASSERT_TRUE(world_->Do("notification qjmouse 0x4B 00 00 00").ok);
  ASSERT_TRUE(WaitEvent(mark, 20, mouse, kDevMouse));
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Charging");
  ASSERT_TRUE(world_->Do("notification qjmouse 0x0D 0A 00 00").ok);
  ASSERT_TRUE(PumpUntil([&] { return mouse->Info().Battery == 2; }));
  for (const auto& event : std::vector<std::function<void()>>{[&] { panel.OnWirelessStatusChanged(mouse, 0); },
                                                              [&] { panel.OnDfuStatusChanged(mouse, kDfuUpToDate); }}) {
    panel.OnBatteryStatusChanged(mouse, 4);
    ASSERT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Charging");
    event();
    EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Low");
  }

  // The tables, through the panel's own operations.
  const std::pair<int, const wchar_t*> statuses[] = {{0, L"Active"}, {1, L"Inactive"}, {2, L"Firmware Update"}, {3, L""}, {9, L""}};
  for (const auto& [status, text] : statuses) {
    panel.OnWirelessStatusChanged(mouse, status);
    EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kStatus), text) << status;
    EXPECT_EQ(Shown(hint), status == 1) << status;
  }
  const std::pair<int, const wchar_t*> levels[] = {{0, L"Unknown"}, {1, L"Unknown"}, {2, L"Low"}, {3, L"Good"}, {4, L"Charging"}, {5, L"Unknown"}};
  for (const auto& [level, text] : levels) {
    panel.OnBatteryStatusChanged(mouse, level);
    EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), text) << level;
  }
  for (QJ_DFU_STATE s = kDfuUnknown; s <= kDfuUnrecoverable; ++s) {
    panel.OnDfuStatusChanged(mouse, s);
    EXPECT_EQ(IsWindowEnabled(update) != FALSE, s != kDfuUnknown && s != kDfuUpToDate && s != kDfuInitiated) << s;
  }
  // Reports of another Device change nothing.
  Device* receiver = Receiver();
  panel.OnWirelessStatusChanged(receiver, 1);
  panel.OnBatteryStatusChanged(receiver, 2);
  panel.OnDfuStatusChanged(receiver, kDfuInitiated);
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kStatus), L"");
  EXPECT_EQ(ItemText(panel, WirelessDeviceControl::kBattery), L"Low") << "the record's, from the last state";
  EXPECT_TRUE(IsWindowEnabled(update));

  // A device without a firmware version.
  Device* keys = Pair(2, "qjpanelkbd1", L"Panel Keys 1");
  ASSERT_NE(keys, nullptr);
  view_.Select(keys);
  EXPECT_EQ(ItemText(panel, kPanelName), L"Keyboard Panel Keys 1");
  EXPECT_EQ(ItemText(panel, kPanelFirmware), L"Unknown");
  Unpair(2, keys);
  Unpair(1, mouse);
}

TEST_F(DISABLED_InChild, ADeviceOfNoKnownKindCountsAsADeviceAndOffersNoUpdate) {
  Device* odd = Pair(3, "qjpanelodd", L"Odd Thing");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->DevType(), kDevNone);
  Device* receiver = Receiver();
  view_.Select(receiver);
  EXPECT_EQ(ItemText(ReceiverPanel(), ReceiverControl::kPairedDevices), L"1 device");
  Device* keys = Pair(4, "qjpanelkbd4", L"Panel Keys 4");
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(ItemText(ReceiverPanel(), ReceiverControl::kPairedDevices), L"1 keyboard, 1 device");
  view_.Select(odd);
  WirelessDeviceControl& panel = DevicePanel();
  EXPECT_EQ(ItemText(panel, kPanelName), L"Device Odd Thing");
  for (QJ_DFU_STATE s = kDfuUnknown; s <= kDfuUnrecoverable; ++s) {
    panel.OnDfuStatusChanged(odd, s);
    EXPECT_FALSE(IsWindowEnabled(panel.GetDlgItem(kPanelUpdateFirmware))) << s;
  }
  Unpair(4, keys);
  Unpair(3, odd);
}

TEST_F(DISABLED_InChild, UpdateFirmwareTargetsThePanelsDeviceOnceAndShowsTheConfirmPage) {
  Device* mouse = Pair(1, "qjmouse", L"Travel Mouse");
  ASSERT_NE(mouse, nullptr);
  view_.Select(mouse);
  view_.shown = false;
  const size_t calls = view_.calls.size();
  // No package in this world: each panel is told of one, which enables its
  // button for the click.
  DevicePanel().OnDfuStatusChanged(mouse, kDfuAvailable);
  Click(DevicePanel(), kPanelUpdateFirmware);
  EXPECT_EQ(controller_->DfuDevice(), mouse);
  EXPECT_EQ(controller_->CurrentPageId(), kPageDfuConfirm);
  EXPECT_EQ(std::vector<std::string>(view_.calls.begin() + calls, view_.calls.end()),
            (std::vector<std::string>{"GoToPage 188", "Show 1"}));
  // Another update targeted already: nothing.
  Device* receiver = Receiver();
  view_.Select(receiver);
  ReceiverPanel().OnDfuStatusChanged(receiver, kDfuAvailable);
  Click(ReceiverPanel(), kPanelUpdateFirmware);
  EXPECT_EQ(controller_->DfuDevice(), mouse);
  EXPECT_EQ(view_.calls.size(), calls + 2);
  controller_->SetDfuDevice(nullptr);
  controller_->EnterAdvancedView();
  ASSERT_EQ(controller_->CurrentPageId(), kPageAdvanced);
  // The receiver's own, with the wizard shown: no second show.
  view_.Select(receiver);
  ReceiverPanel().OnDfuStatusChanged(receiver, kDfuAvailable);
  Click(ReceiverPanel(), kPanelUpdateFirmware);
  EXPECT_EQ(controller_->DfuDevice(), receiver);
  EXPECT_EQ(view_.calls.back(), "GoToPage 188");
  controller_->SetDfuDevice(nullptr);
  controller_->EnterAdvancedView();
  ASSERT_EQ(controller_->CurrentPageId(), kPageAdvanced);
  Unpair(1, mouse);
}

TEST_F(DISABLED_InChild, TheHiddenUnpairButtonUnpairsTheDeviceAndAFailureIsLogged) {
  Device* keys = Pair(2, "qjpanelkbd2", L"Panel Keys 2");
  ASSERT_NE(keys, nullptr);
  view_.Select(keys);
  WirelessDeviceControl& panel = DevicePanel();
  const std::string failure = "WirelessDeviceControl::OnUnpair() : Failed to unpair device : status = 0x";
  const size_t logged = zephtest::Occurrences(UtilityLog(), failure);
  ASSERT_TRUE(world_->Do("fault qjpairing 1 error 3 reg=0xB2").ok);
  // Nothing of the program shows the button; shown here, it is clicked as
  // any other.
  ASSERT_FALSE(Shown(panel.GetDlgItem(WirelessDeviceControl::kUnpair)));
  ::ShowWindow(panel.GetDlgItem(WirelessDeviceControl::kUnpair), SW_SHOW);
  Click(panel, WirelessDeviceControl::kUnpair);
  EXPECT_EQ(zephtest::Occurrences(UtilityLog(), failure), logged + 1);
  EXPECT_FALSE(keys->IsUnpaired());
  world_->Writes("qjpairing", true);
  const size_t mark = view_.events.size();
  Click(panel, WirelessDeviceControl::kUnpair);
  EXPECT_TRUE(keys->IsUnpaired());
  EXPECT_EQ(LockWrites("10ff80b20302"), 1u) << "slot 2 unpaired";
  ASSERT_TRUE(WaitEvent(mark, 11, keys, kDevKeyboard));
  EXPECT_NE(EngineLogCount(L"Unpairing Wireless Device : Wireless Device Model ID = 0x"), 0u);
  ::ShowWindow(panel.GetDlgItem(WirelessDeviceControl::kUnpair), SW_HIDE);
}

// Last: the receiver leaves the world.
TEST_F(DISABLED_InChild, ZRecoveryOfAReceiverThatLeftIsLoggedAndTargetsNothing) {
  Device* receiver = Receiver();
  ASSERT_NE(receiver, nullptr);
  view_.Select(receiver);
  ReceiverControl& panel = ReceiverPanel();
  panel.SetRecoverRevealed(true);
  panel.OnDfuStatusChanged(receiver, kDfuUnknown);
  ASSERT_TRUE(Offered(panel.GetDlgItem(ReceiverControl::kRecover)));
  const size_t mark = view_.events.size();
  ASSERT_TRUE(world_->Do("unplug qjpairing").ok);
  ASSERT_TRUE(WaitEvent(mark, 11, receiver, receiver->DevType()));
  const size_t calls = view_.calls.size();
  Click(panel, ReceiverControl::kRecover);
  EXPECT_NE(UtilityLog().find("ReceiverControl::OnRecoverDevice() : StartDeviceRecovery Failed : status = 0x2"),
            std::string::npos);
  EXPECT_EQ(controller_->DfuDevice(), nullptr) << "a later update can still be chosen";
  EXPECT_EQ(view_.calls.size(), calls) << "the view stays as it is";
  EXPECT_EQ(controller_->CurrentPageId(), kPageAdvanced);
}

}  // namespace

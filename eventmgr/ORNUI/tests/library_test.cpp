// The settings library in-process, loaded by name as the event manager
// loads it, over the action host's event manager and devices: the host
// object, the three buttons, the presence rules and the catalogue's
// strips, the close timer and a background that cannot be read. Test
// windows of the event manager's and the device program's main classes
// record what the library posts to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "BluetoothInterface.h"
#include "DesktopKit.h"
#include "Handler.h"
#include "HandlerSet.h"
#include "Dib.h"
#include "ImageFiles.h"
#include "SettingsInterface.h"
#include "SettingsWindow.h"
#include "MediaManager.h"
#include "PageDriving.h"
#include "ProcAddress.h"
#include "TestDevices.h"

namespace {

using namespace zephtest;
using namespace ornuitest;

struct Post {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A top-level window of a class that records what is posted to it.
class RecordingWindow {
 public:
  explicit RecordingWindow(const wchar_t* className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self && message >= 0x8D00 && message <= 0x8DFF) self->posts.push_back({message, wParam, lParam});
      return DefWindowProcW(window, message, wParam, lParam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~RecordingWindow() { DestroyWindow(window_); }
  size_t Count(UINT message) const {
    size_t n = 0;
    for (const Post& post : posts) n += post.message == message;
    return n;
  }
  std::vector<Post> posts;

 private:
  HWND window_;
};

class AvailableBluetooth : public orn::IBluetoothInterface {
 public:
  bool IsBluetoothAvailable() override { return available; }
  ULONG GetBluetoothState() override { return 2; }
  bool StartBluetoothWizard() override {
    ++wizards;
    return false;
  }
  bool OpenBluetoothPlaces() override { return false; }
  void OpenBluetoothResources() override {}
  bool available = true;
  int wizards = 0;
};

class SettingsLibrary : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    TDib::SetImagesDir((ProductDir() + L"Images\\").c_str());
    // From the product folder: the test folder has no copy of it.
    library_ = LoadLibraryExW((ProductDir() + L"ORNUI.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    auto create = BindExport<orn::CreateUIFunction>(library_, "CreateUI");
    ui_ = create ? static_cast<orn::IORNUI*>(create()) : nullptr;
  }
  static void TearDownTestSuite() {
    if (ui_) {
      ui_->Close();
      ui_->Release();
    }
    if (library_) FreeLibrary(library_);
  }
  void SetUp() override {
    ASSERT_TRUE(ui_);
    host_ = std::make_unique<zephhost::FakeEventMgr>(TestDir());
    ui_->Initialize(host_.get(), nullptr, nullptr);
  }
  void TearDown() override {
    ui_->Close();
    PumpMessages();
    for (auto* device : devices_) host_->ForgetDevice(device);
    devices_.clear();
    owned_.clear();
  }
  TestMouse* AddMouse(orn::DeviceHandle handle, std::map<std::string, int> flags = {{"buttons page", 1}},
                      const wchar_t* name = L"Mouse") {
    auto* mouse = new TestMouse(handle, 0x1001001, name);
    mouse->flags.values = std::move(flags);
    Keep(mouse);
    return mouse;
  }
  TestKeyboard* AddKeyboard(orn::DeviceHandle handle, std::map<std::string, int> flags, bool hot, bool fkey,
                            LONG model = 0x2000B40, const wchar_t* name = L"Keyboard") {
    auto* keyboard = new TestKeyboard(handle, model, name);
    keyboard->flags.values = std::move(flags);
    auto* button = new FlagButton(1, hot, fkey);
    buttons_.emplace_back(button);
    keyboard->buttons.push_back(button);
    Keep(keyboard);
    return keyboard;
  }
  // A zoom button the device answers when asked for one.
  template <class Device>
  FlagButton* GiveZoomButton(Device* device) {
    auto* button = new FlagButton(9, false, false);
    buttons_.emplace_back(button);
    device->zoom = {button, true, nullptr};
    return button;
  }
  void Keep(orn::IDevice* device) {
    host_->AddDevice(device);
    devices_.push_back(device);
    owned_.emplace_back(device, [](orn::IDevice* d) { d->Release(); });
  }
  // Opens the window and waits, pumping, until its view shows.
  SettingsWindow Open(const std::function<bool()>& open = {}) {
    EXPECT_TRUE(open ? open() : ui_->Show());
    SettingsWindow window(GetCurrentProcessId());
    window.WaitOpen();
    EXPECT_TRUE(PumpUntil([&] { return window.View() && IsWindowVisible(window.View()); }));
    return window;
  }
  std::vector<std::wstring> Journal(const std::wstring& prefix) const { return host_->JournalOf(prefix); }
  // A tab of the view pressed where it is drawn.
  static bool Press(SettingsWindow& window, const std::optional<Tab>& tab) {
    if (!tab) return false;
    SendMessageW(window.View(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((tab->rect.left + tab->rect.right) / 2, (tab->rect.top + tab->rect.bottom) / 2));
    PumpMessages();
    return true;
  }
  // A page of a device tab, by their keys, once it shows.
  static bool GoTo(SettingsWindow& window, int deviceTab, int page) {
    return Press(window, window.DeviceTab(deviceTab)) && PumpUntil([&] { return window.PageTab(page).has_value(); }) &&
           Press(window, window.PageTab(page)) && PumpUntil([&] { return window.ShownPage() != nullptr; });
  }

  // The device of that name chosen in the bar's menu with real input, from
  // a second thread while this one runs the menu.
  static ::testing::AssertionResult ChooseInBar(SettingsWindow& window, const wchar_t* name) {
    std::optional<::testing::AssertionResult> chosen;
    std::atomic<bool> done{false};
    std::thread user([&] {
      chosen.emplace(ChooseDevice(window, name));
      done = true;
    });
    PumpUntil([&] { return done.load(); });
    user.join();
    return *chosen;
  }

  static HMODULE library_;
  static orn::IORNUI* ui_;
  std::unique_ptr<zephhost::FakeEventMgr> host_;
  std::vector<orn::IDevice*> devices_;
  std::vector<std::unique_ptr<orn::IDevice, void (*)(orn::IDevice*)>> owned_;
  std::vector<std::unique_ptr<FlagButton>> buttons_;
};

HMODULE SettingsLibrary::library_ = nullptr;
orn::IORNUI* SettingsLibrary::ui_ = nullptr;

// The host object while the window is closed: notifications answer false
// and open nothing; a button number the device lacks opens nothing; Close
// is harmless; the notices come and go; Show twice makes one window.
TEST_F(SettingsLibrary, TheHostObjectWhileClosedAndShowTwice) {
  TestMouse* mouse = AddMouse(0x10);
  EXPECT_FALSE(ui_->IsOpen());
  EXPECT_FALSE(ui_->OnDeviceRemoval(0x10, 1));
  EXPECT_FALSE(ui_->OnDeviceStatusChanged(0x10, 1));
  EXPECT_FALSE(ui_->RebuildTats());
  EXPECT_FALSE(ui_->OnDeviceArrival(0x10, 1));
  EXPECT_FALSE(ui_->ShowButtonSettings(99, mouse));
  EXPECT_FALSE(ui_->IsOpen());
  ui_->Close();
  ornxml::CXMLParser* parser = nullptr;
  EXPECT_TRUE(ui_->GetXMLParser(&parser));
  EXPECT_NE(parser, nullptr);
  // The two notices are windows of their own, which Close destroys even
  // while the settings window is closed.
  for (orn::IDevice* which : {static_cast<orn::IDevice*>(nullptr), reinterpret_cast<orn::IDevice*>(INT_PTR{-1})}) {
    EXPECT_TRUE(ui_->ShowDeviceTopic(11, which));
    EXPECT_FALSE(ui_->IsOpen());
    HWND notice = nullptr;
    for (HWND shown : zephtest::TopLevelWindows(GetCurrentProcessId(), true))
      if (GetDlgItem(shown, 8296)) notice = shown;
    ASSERT_TRUE(notice);
    EXPECT_EQ(zephtest::WindowText(notice), L"New Features");
    ui_->Close();
    EXPECT_FALSE(IsWindow(notice));
  }

  SettingsWindow window = Open();
  EXPECT_TRUE(ui_->IsOpen());
  ShowWindow(window.Frame(), SW_MINIMIZE);
  EXPECT_TRUE(ui_->Show());
  EXPECT_FALSE(IsIconic(window.Frame()));
  EXPECT_EQ(window.FrameCount(), 1u);
  EXPECT_TRUE(ui_->RebuildTats());
}

// The three buttons with the event manager's notification suspension off
// and on: what they ask of it and what they post.
TEST_F(SettingsLibrary, OkCancelAndApplyAskTheHostAndPost) {
  RecordingWindow main(L"BrantorMainWndClass"), setup(L"GearSetupMainWndClass");
  AddMouse(0x10);
  struct Case {
    int button;
    bool suspended;
    std::vector<std::wstring> journal;
    std::vector<UINT> mainPosts, setupPosts;
  } cases[] = {
      {kOk, false, {L"EndSettingsEdit 1 1", L"SaveUserSettings"}, {0x8D28}, {}},
      {kOk, true, {L"EndSettingsEdit 1 1", L"SaveUserSettings"}, {0x8D2D}, {0x8D28}},
      {kCancel, false, {L"EndSettingsEdit 0 1"}, {0x8D1E, 0x8D28}, {}},
      {kCancel, true, {L"EndSettingsEdit 0 1"}, {0x8D1E}, {0x8D28}},
      {kApply, false, {L"EndSettingsEdit 1 0", L"SaveUserSettings"}, {}, {}},
      {kApply, true, {L"EndSettingsEdit 1 0", L"SaveUserSettings"}, {0x8D2D}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.button) + (c.suspended ? " suspended" : ""));
    host_->suspended = c.suspended;
    SettingsWindow window = Open();
    host_->journal.clear();
    main.posts.clear();
    setup.posts.clear();
    ASSERT_TRUE(zephtest::ClickAndHandle(window.View(), c.button));
    PumpMessages();
    std::vector<std::wstring> journal;
    for (const std::wstring& line : host_->journal)
      if (line.rfind(L"EndSettingsEdit", 0) == 0 || line == L"SaveUserSettings") journal.push_back(line);
    EXPECT_EQ(journal, c.journal);
    std::vector<UINT> mainPosts, setupPosts;
    for (const Post& p : main.posts) mainPosts.push_back(p.message);
    for (const Post& p : setup.posts) setupPosts.push_back(p.message);
    EXPECT_EQ(mainPosts, c.mainPosts);
    EXPECT_EQ(setupPosts, c.setupPosts);
    EXPECT_EQ(IsWindowVisible(window.Frame()) != FALSE, c.button == kApply) << "OK and Cancel hide the window";
    ui_->Close();
    EXPECT_FALSE(ui_->IsOpen());
  }
}

// The title-bar close runs Cancel once, however long the event manager
// takes to close the window; under the update mode it does nothing.
TEST_F(SettingsLibrary, CloseRunsOneCancelAndNothingUnderTheUpdateMode) {
  RecordingWindow main(L"BrantorMainWndClass");
  AddMouse(0x10);
  SettingsWindow window = Open();
  host_->updateMode = 1;
  host_->journal.clear();
  SendMessageW(window.Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
  PumpFor(400);
  EXPECT_TRUE(Journal(L"EndSettingsEdit").empty());
  EXPECT_TRUE(IsWindowVisible(window.Frame()));
  host_->updateMode = 0;
  SendMessageW(window.Frame(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(PumpUntil([&] { return !Journal(L"EndSettingsEdit").empty(); }));
  PumpFor(600);
  EXPECT_EQ(Journal(L"EndSettingsEdit"), std::vector<std::wstring>({L"EndSettingsEdit 0 1"}));
  EXPECT_EQ(main.Count(0x8D28), 1u);
}

// The strips the rules give fresh device tabs, in the catalogue's order.
TEST_F(SettingsLibrary, FreshStripsFollowTheRules) {
  AvailableBluetooth bluetooth;
  struct Case {
    const char* what;
    std::function<void(SettingsLibrary&)> devices;
    int tab;
    std::vector<int> keys;
  } cases[] = {
      {"no devices: the tools tab", [](SettingsLibrary&) {}, 100, {1, 2}},
      {"a keyboard with hot keys and F-keys",
       [](SettingsLibrary& t) { t.AddKeyboard(0x20, {}, true, true); }, 2, {7, 8}},
      {"F-keys only", [](SettingsLibrary& t) { t.AddKeyboard(0x20, {}, false, true); }, 2, {8}},
      {"a keyboard with a battery",
       [](SettingsLibrary& t) { t.AddKeyboard(0x20, {{"battery", 1}}, true, false); }, 2, {7, 11}},
      {"a mouse without a battery", [](SettingsLibrary& t) { t.AddMouse(0x10); }, 1, {12}},
      {"a mouse with most pages",
       [](SettingsLibrary& t) {
         t.AddMouse(0x10, {{"buttons page", 1}, {"cursor page", 1}, {"air", 1}, {"notifications", 1}, {"touch pad", 1},
                           {"battery", 1}, {"trackball", 1}, {"gaming", 1}, {"weave4", 1}, {"tier", 2},
                           {"new features", 1}});
       },
       1, {12, 13, 22, 17, 26, 15, 24, 16, 33, 35, 37}},
      {"a keypad", [](SettingsLibrary& t) { t.AddKeyboard(0x30, {{"remote", 1}, {"alert", 1}, {"battery", 1}}, false, false); },
       200, {4, 3, 6}},
      {"a keyboard with a zoom button: behind its key pages",
       [](SettingsLibrary& t) { t.GiveZoomButton(t.AddKeyboard(0x20, {{"battery", 1}}, true, true)); }, 2, {7, 8, 23, 11}},
      {"a mouse with a zoom button and three pages before it",
       [](SettingsLibrary& t) {
         t.GiveZoomButton(t.AddMouse(0x10, {{"buttons page", 1}, {"cursor page", 1}, {"air", 1}, {"battery", 1}}));
       },
       1, {12, 13, 22, 23, 15}},
      {"a mouse with a zoom button and two pages: the zoom page's place lies beyond the strip",
       [](SettingsLibrary& t) { t.GiveZoomButton(t.AddMouse(0x10, {{"buttons page", 1}, {"battery", 1}})); }, 1,
       {12, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.devices(*this);
    SettingsWindow window = Open();
    ShowWindow(window.Frame(), SW_SHOW);
    const auto tab = window.DeviceTab(c.tab);
    ASSERT_TRUE(tab);
    SendMessageW(window.View(), WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM((tab->rect.left + tab->rect.right) / 2, (tab->rect.top + tab->rect.bottom) / 2));
    PumpMessages();
    EXPECT_EQ(window.PageKeys(), c.keys);
    TearDown();
    SetUp();
  }
  host_->bluetooth = &bluetooth;
  host_->weaveLevel4Receiver = true;
  SettingsWindow window = Open();
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100}));
  EXPECT_EQ(window.PageKeys(), std::vector<int>({1, 2, 1, 2}));
  host_->bluetooth = nullptr;
}

// A topic opens the page the table names for the device: 3 is the mouse's
// battery page 15 and the keyboard's 11; a device tab of each; no device
// (null or the all-ones value) the tools tab's options.
TEST_F(SettingsLibrary, TopicsOpenTheirPages) {
  TestMouse* mouse = AddMouse(0x10, {{"buttons page", 1}, {"battery", 1}});
  TestKeyboard* keyboard = AddKeyboard(0x20, {{"battery", 1}}, true, false);
  SettingsWindow window = Open([&] { return ui_->ShowDeviceTopic(3, mouse); });
  EXPECT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Mouse batteries"; })) << window.PageTitle();
  EXPECT_TRUE(ui_->ShowDeviceTopic(3, keyboard));
  EXPECT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Keyboard batteries"; })) << window.PageTitle();
  EXPECT_TRUE(ui_->ShowDeviceTopic(0, nullptr));
  EXPECT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Velmaris Options"; })) << Narrow(window.PageTitle());
  // The all-ones device of the unsupported-device notice names none.
  EXPECT_TRUE(ui_->ShowDeviceTopic(3, keyboard));
  EXPECT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Keyboard batteries"; })) << window.PageTitle();
  EXPECT_TRUE(ui_->ShowDeviceTopic(3, reinterpret_cast<orn::IDevice*>(INT_PTR{-1})));
  EXPECT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Velmaris Options"; })) << Narrow(window.PageTitle());
}

// A device's application tier decides the advanced mouse page: 2, then 0
// (gone), then 1 (back at the end), each re-decided when the device's
// status changes.
TEST_F(SettingsLibrary, TheAdvancedPageFollowsTheTier) {
  TestMouse* mouse = AddMouse(0x10, {{"buttons page", 1}, {"battery", 1}, {"tier", 2}});
  SettingsWindow window = Open();
  EXPECT_EQ(window.PageKeys(), std::vector<int>({12, 15, 35}));
  mouse->flags.values["tier"] = 0;
  EXPECT_TRUE(ui_->OnDeviceStatusChanged(0x10, 1));
  PumpMessages();
  EXPECT_EQ(window.PageKeys(), std::vector<int>({12, 15}));
  mouse->flags.values["tier"] = 1;
  mouse->flags.values["battery"] = 0;
  EXPECT_TRUE(ui_->OnDeviceStatusChanged(0x10, 1));
  PumpMessages();
  EXPECT_EQ(window.PageKeys(), std::vector<int>({12, 35}));
}

// Devices come and go while the window is open.
TEST_F(SettingsLibrary, ArrivalAndRemovalKeepTheTabs) {
  AddMouse(0x10);
  SettingsWindow window = Open();
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100, 1}));
  TestKeyboard* keyboard = AddKeyboard(0x20, {}, true, false);
  EXPECT_FALSE(ui_->OnDeviceArrival(0x20, 2));
  PumpMessages();
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100, 2, 1}));
  AddMouse(0x11);
  ui_->OnDeviceArrival(0x11, 1);
  PumpMessages();
  EXPECT_TRUE(ui_->OnDeviceRemoval(0x11, 1)) << "one of two mice goes in place";
  host_->ForgetDevice(devices_.back());
  PumpMessages();
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100, 2, 1}));
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100, 2, 1}));
  EXPECT_TRUE(ui_->OnDeviceRemoval(0x10, 1));
  host_->ForgetDevice(devices_[0]);
  PumpMessages();
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100, 2})) << "the last mouse takes its tab";
  // A keyboard on Bluetooth drops the tabs; the event manager rebuilds
  // them once it has let the keyboard go.
  keyboard->flags.values["bluetooth"] = 1;
  EXPECT_FALSE(ui_->OnDeviceRemoval(0x20, 2));
  host_->ForgetDevice(devices_[1]);
  EXPECT_TRUE(ui_->RebuildTats());
  PumpMessages();
  EXPECT_EQ(window.DeviceKeys(), std::vector<int>({100}));
}

// A handler that names its class; the zoom rule reads nothing else of it.
class NamedHandler : public orn::CHandler {
 public:
  explicit NamedHandler(std::wstring name) : name_(std::move(name)) {}
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = (L"Class=\"" + name_ + L"\" ").c_str();
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }

 private:
  std::wstring name_;
};

// A handler set of such handlers, in order.
class NamedSet : public orn::CHandlerSet {
 public:
  NamedSet(orn::IEventMgr* host, std::initializer_list<const wchar_t*> classes)
      : CHandlerSet(host, L"", nullptr, nullptr) {
    for (const wchar_t* name : classes) handlers_.push_back(new NamedHandler(name));
  }
  ~NamedSet() override {
    for (NamedHandler* handler : handlers_) handler->Release();
  }
  int GetCount() override { return static_cast<int>(handlers_.size()); }
  orn::IHandler* GetHandler(int index) override {
    return index >= 0 && index < GetCount() ? handlers_[index] : nullptr;
  }

 private:
  std::vector<NamedHandler*> handlers_;
};

// The trigger state of the button whose handler zooms: its default set and
// the sets of programs, by the program as the page names it.
class ZoomHandlerState : public zephhost::NullTriggerState {
 public:
  orn::CHandlerSet* GetHandlerSet() override { return standard; }
  orn::CHandlerSet* FindAppOverride(const wchar_t* program) override {
    auto it = programs.find(program ? program : L"");
    return it == programs.end() ? nullptr : it->second;
  }
  orn::CHandlerSet* standard = nullptr;
  std::map<std::wstring, orn::CHandlerSet*> programs;
};

// A refresh from a page decides the zoom page of a device with a zoom
// button by what the zoom handler's button does now: for all programs (the
// buttons page, told that Windows swapped the buttons, refreshes) its
// default set; for the program selected in the per-program dialog (its
// Restore Defaults refreshes) that program's own set, unless the zoom
// button hides per-program settings. A set zooms when one of its handlers'
// class names holds "zoom" in any case; no set does not. The page comes
// back to its place, the fourth of the mouse strip.
TEST_F(SettingsLibrary, ARefreshFromAPageDecidesTheZoomPage) {
  NamedSet zooming(host_.get(), {L"Keystroke", L"AdvancedZoom"}), plain(host_.get(), {L"Keystroke"});
  ZoomHandlerState state;
  state.standard = &zooming;
  host_->programs = {L"C:\\Programs\\paint.exe", L"C:\\Programs\\viewer.exe"};
  state.programs = {{host_->programs[0], &plain}, {host_->programs[1], &zooming}};
  TestMouse* mouse = AddMouse(0x10, {{"buttons page", 1}, {"cursor page", 1}, {"air", 1}, {"tier", 2}});
  FlagButton* zoom = GiveZoomButton(mouse);
  mouse->zoomHandlerState = &state;
  const std::vector<int> with{12, 13, 22, 23, 35}, without{12, 13, 22, 35};
  SettingsWindow window = Open();
  ASSERT_EQ(window.PageKeys(), with);
  const RECT fifth = window.PageTabs()[4].rect;
  EXPECT_EQ(std::vector<LONG>({fifth.left, fifth.top, fifth.right, fifth.bottom}), std::vector<LONG>({11, 267, 53, 312}));

  const struct {
    orn::CHandlerSet* standard;
    std::vector<int> keys;
  } allPrograms[] = {{&plain, without}, {&zooming, with}, {nullptr, without}, {&zooming, with}};
  for (const auto& c : allPrograms) {
    state.standard = c.standard;
    PostMessageW(window.View(), 0x8D24, SPI_SETMOUSEBUTTONSWAP, 0);
    PumpMessages();
    EXPECT_EQ(window.PageKeys(), c.keys) << (c.standard ? "a set" : "no set");
  }

  ASSERT_TRUE(GoTo(window, 1, 35));
  HWND advanced = window.ShownPage();
  ASSERT_TRUE(advanced);
  ASSERT_TRUE(zephtest::ClickAndHandle(advanced, 6059)) << "per-program settings on";
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(advanced, 8162)));
  const struct {
    int row;
    LONG hidden;
    std::vector<int> keys;
  } programs[] = {
      {0, 0, without},  // paint.exe's own set does not zoom
      {0, 1, with},     // the zoom button hides per-program settings: the default set
      {0, 0, without},
      {1, 0, with},  // viewer.exe's own set zooms
      {0, 0, without},
  };
  // The dialog runs modally on this thread; its user works from another
  // one, with real input: a program's row clicked, then Restore Defaults.
  std::vector<std::vector<int>> seen;
  std::vector<std::wstring> rows;
  bool shown = false;
  std::thread user([&] {
    HWND dialog = nullptr;
    WaitFor([&] {
      for (HWND top : TopLevelWindows(GetCurrentProcessId(), true))
        if (GetDlgItem(top, 8206) && GetDlgItem(top, 6122)) dialog = top;
      return dialog != nullptr;
    });
    if (!dialog) return;
    shown = true;
    HWND apps = GetDlgItem(dialog, 8206);
    for (int row = 0; row < ListView_GetItemCount(apps); ++row) {
      wchar_t text[MAX_PATH] = {};
      ListView_GetItemText(apps, row, 0, text, MAX_PATH);
      rows.push_back(text);
    }
    for (const auto& c : programs) {
      zoom->appSettingsHidden = c.hidden;
      if (!SettingsWindow::ClickListRow(apps, c.row) ||
          !WaitFor([&] { return ListView_GetItemState(apps, c.row, LVIS_SELECTED) != 0; }) ||
          !ClickControl(GetDlgItem(dialog, 6122)))
        break;
      WaitFor([&] { return window.PageKeys() == c.keys; });
      seen.push_back(window.PageKeys());
    }
    zoom->appSettingsHidden = 0;
    ClickControl(GetDlgItem(dialog, IDCANCEL));
    // Whatever happened, the dialog ends, so that this thread's wait does.
    if (!WaitFor([&] { return !IsWindow(dialog); }, 5000)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_TRUE(zephtest::ClickAndHandle(advanced, 8162));
  user.join();
  ASSERT_TRUE(shown) << "the per-program dialog";
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"paint.exe", L"viewer.exe"}));
  ASSERT_EQ(seen.size(), std::size(programs));
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], programs[i].keys) << "step " << i;

  PostMessageW(window.View(), 0x8D24, SPI_SETMOUSEBUTTONSWAP, 0);
  PumpMessages();
  EXPECT_EQ(window.PageKeys(), with) << "all programs again: back in its place";
  ui_->Close();
  PumpMessages();
}

// A background picture that cannot be read counts as none: the window is
// 810 by 610 and the device tabs start from 669, not -141.
TEST_F(SettingsLibrary, AMissingBackgroundLeavesTheWindowItsSize) {
  TempDir images;
  TDib::SetImagesDir(images.Path().c_str());
  SettingsWindow window = Open();
  const RECT outer = WindowRect(window.Frame());
  EXPECT_EQ(outer.right - outer.left, 810);
  EXPECT_EQ(outer.bottom - outer.top, 610);
  const auto tools = window.DeviceTab(100);
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->rect.left, 669);
  TDib::SetImagesDir((ProductDir() + L"Images\\").c_str());
}

// 0x8D22 and 0x8D23 step the current page tab's page within its pages.
// Each page tab the rules make holds one page, so every step stops where
// it is: the same page stays shown, on every kind of device tab; with the
// tabs dropped the steps do nothing.
TEST_F(SettingsLibrary, PageStepsStayWithinTheTabsPages) {
  AvailableBluetooth bluetooth;
  host_->bluetooth = &bluetooth;
  host_->weaveLevel4Receiver = true;
  TestMouse* mouse = AddMouse(0x10, {{"buttons page", 1}, {"battery", 1}});
  AddKeyboard(0x30, {{"remote", 1}, {"alert", 1}, {"battery", 1}}, false, false);
  SettingsWindow window = Open();
  const struct {
    int deviceTab, page;
  } cases[] = {{1, 12}, {1, 15}, {200, 4}, {200, 6}, {100, 1}, {100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.deviceTab) + " " + std::to_string(c.page));
    ASSERT_TRUE(GoTo(window, c.deviceTab, c.page)) << ::testing::PrintToString(window.PageKeys());
    const HWND shown = window.ShownPage();
    const std::wstring title = window.PageTitle();
    const std::vector<int> keys = window.PageKeys();
    for (UINT step : {0x8D22u, 0x8D22u, 0x8D23u, 0x8D23u, 0x8D23u, 0x8D22u}) {
      PostMessageW(window.View(), step, 0, 0);
      PumpMessages();
      EXPECT_EQ(window.ShownPage(), shown) << std::hex << step;
      EXPECT_EQ(window.PageTitle(), title) << std::hex << step;
      EXPECT_TRUE(IsWindowVisible(shown)) << std::hex << step;
    }
    EXPECT_EQ(window.PageKeys(), keys);
  }
  mouse->flags.values["bluetooth"] = 1;
  EXPECT_FALSE(ui_->OnDeviceRemoval(0x10, 1)) << "a mouse on Bluetooth drops the tabs";
  for (UINT step : {0x8D22u, 0x8D23u}) PostMessageW(window.View(), step, 0, 0);
  PumpMessages();
  EXPECT_TRUE(ui_->IsOpen());
  EXPECT_EQ(window.ShownPage(), nullptr);
  host_->bluetooth = nullptr;
}

// The colour the view shows at a point of its client area.
COLORREF ViewPixel(HWND view, POINT at) {
  HDC dc = GetDC(view);
  const COLORREF colour = GetPixel(dc, at.x, at.y) & 0xFFFFFF;
  ReleaseDC(view, dc);
  return colour;
}

// The centre of a picture of the window's images, as the view shows it.
COLORREF PictureCentre(const std::wstring& name) {
  const auto argb = ReadImagePixel(ProductDir() + L"Images\\ORNUI\\" + name, 21, 22);
  return argb ? RGB((*argb >> 16) & 0xFF, (*argb >> 8) & 0xFF, *argb & 0xFF) : CLR_INVALID;
}

// The wheel page tab follows the bar's mouse: an air mouse gives it the
// air wheel's pictures and tip, a mouse with a wheel-shifting button the
// smart wheel's, each renewed as the user picks the mouse in the bar's
// menu; a keyboard's is the smart wheel's.
TEST_F(SettingsLibrary, TheWheelPageTabFollowsTheBarsMouse) {
  AddMouse(0x10, {{"buttons page", 1}, {"air", 1}}, L"Air mouse");
  TestMouse* shifting = AddMouse(0x11, {{"buttons page", 1}}, L"Wheel mouse");
  auto* wheel = new FlagButton(2, false, false);
  wheel->shiftwellCapable = true;
  buttons_.emplace_back(wheel);
  shifting->buttons.push_back(wheel);
  shifting->shiftwell = {wheel, true, nullptr};
  TestKeyboard* keyboard = AddKeyboard(0x20, {}, true, false);
  buttons_.back()->shiftwellCapable = true;
  keyboard->shiftwell = {buttons_.back().get(), true, nullptr};
  SettingsWindow window = Open();
  const struct {
    const wchar_t* pick;  // the mouse chosen in the bar's menu first, none at the opening
    const wchar_t* picture;
    const wchar_t* tip;
  } steps[] = {{nullptr, L"VesmiraWheel_deselected.png", L"Air wheel"},
               {L"Wheel mouse", L"DalvoWheel_deselected.png", L"Smart wheel"},
               {L"Air mouse", L"VesmiraWheel_deselected.png", L"Air wheel"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.pick ? Narrow(s.pick) : "the opening");
    if (s.pick) {
      ASSERT_TRUE(ChooseInBar(window, s.pick));
    }
    EXPECT_TRUE(PumpUntil([&] { return window.PageTabTip(22) == s.tip; })) << Narrow(window.PageTabTip(22));
    EXPECT_EQ(window.PageKeys(), (std::vector<int>{12, 22}));
    const auto tab = window.PageTab(22);
    ASSERT_TRUE(tab);
    const POINT centre{tab->rect.left + 21, tab->rect.top + 22};
    const COLORREF expected = PictureCentre(s.picture);
    ASSERT_NE(expected, CLR_INVALID);
    EXPECT_TRUE(PumpUntil([&] { return ViewPixel(window.View(), centre) == expected; }))
        << std::hex << ViewPixel(window.View(), centre) << " for " << expected;
  }
  // A keyboard's wheel page is the smart wheel's.
  ASSERT_TRUE(Press(window, window.DeviceTab(2)));
  EXPECT_TRUE(PumpUntil([&] { return window.PageKeys() == std::vector<int>{7, 22}; }))
      << ::testing::PrintToString(window.PageKeys());
  EXPECT_EQ(window.PageTabTip(22), L"Smart wheel");
  const auto tab = window.PageTab(22);
  ASSERT_TRUE(tab);
  const POINT centre{tab->rect.left + 21, tab->rect.top + 22};
  EXPECT_TRUE(PumpUntil([&] { return ViewPixel(window.View(), centre) == PictureCentre(L"DalvoWheel_deselected.png"); }))
      << std::hex << ViewPixel(window.View(), centre);
}

// Another keyboard chosen in the bar runs the keyboard's rules again over
// the strip: pages the new keyboard does not need go, new ones are appended
// at the end (the notifications page after the batteries page, where a
// fresh strip has it before), but the F-key and zoom pages go to their
// places behind the hot keys; the same keyboard's status change adds
// nothing; the first keyboard again takes its strip back.
TEST_F(SettingsLibrary, AnotherKeyboardInTheBarKeepsThePlacedPages) {
  AddKeyboard(0x20, {{"battery", 1}}, true, false, 0x2000B40, L"First keyboard");
  GiveZoomButton(AddKeyboard(0x21, {{"battery", 1}, {"notifications", 1}}, true, true, 0x2000B40, L"Second keyboard"));
  SettingsWindow window = Open();
  ASSERT_TRUE(Press(window, window.DeviceTab(2)));
  ASSERT_EQ(window.PageKeys(), (std::vector<int>{7, 11}));
  ASSERT_TRUE(ChooseInBar(window, L"Second keyboard"));
  EXPECT_TRUE(PumpUntil([&] { return window.PageKeys() == std::vector<int>{7, 8, 23, 11, 18}; }))
      << ::testing::PrintToString(window.PageKeys());
  EXPECT_TRUE(ui_->OnDeviceStatusChanged(0x21, 2));
  PumpMessages();
  EXPECT_EQ(window.PageKeys(), (std::vector<int>{7, 8, 23, 11, 18})) << "the rules again add nothing";
  ASSERT_TRUE(ChooseInBar(window, L"First keyboard"));
  EXPECT_TRUE(PumpUntil([&] { return window.PageKeys() == std::vector<int>{7, 11}; }))
      << ::testing::PrintToString(window.PageKeys());
}

// A keypad's removal touches the media-keypad tab alone, whether it is
// known as a keypad by its view type or by its model as well: the last
// keypad takes the tab with it, one of two leaves the other on the bar;
// the keyboard tab stays as it was. The device tabs lie 123 pixels apart
// from the anchor leftwards, before and after.
TEST_F(SettingsLibrary, AKeypadsRemovalTouchesOnlyTheKeypadTab) {
  const struct {
    const char* what;
    LONG model;
    bool two;
    std::vector<int> tabsAfter;
  } cases[] = {
      {"a keyboard of the remote view", 0x2000B40, false, {100, 2, 1}},
      {"a keypad of model 0x2000028", 0x2000028, false, {100, 2, 1}},
      {"a keypad of model 0x200003c", 0x200003C, false, {100, 2, 1}},
      {"one of two keypads", 0x2000028, true, {100, 200, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AddMouse(0x10);
    AddKeyboard(0x20, {{"battery", 1}}, true, false);
    TestKeyboard* keypad = AddKeyboard(0x30, {{"remote", 1}, {"alert", 1}}, false, false, c.model);
    if (c.two) AddKeyboard(0x31, {{"remote", 1}, {"alert", 1}}, false, false, c.model);
    SettingsWindow window = Open();
    ASSERT_EQ(window.DeviceKeys(), (std::vector<int>{100, 200, 2, 1}));
    // From the anchor (810 - 141) leftwards, 123 apart: the fourth at 300.
    auto lefts = [&] {
      std::vector<LONG> at;
      for (const Tab& tab : window.DeviceTabs()) at.push_back(tab.rect.left);
      return at;
    };
    const std::vector<LONG> places{669, 546, 423, 300};
    EXPECT_EQ(lefts(), places);
    ASSERT_TRUE(Press(window, window.DeviceTab(2)));
    const std::vector<int> keyboardPages = window.PageKeys();
    EXPECT_EQ(keyboardPages, (std::vector<int>{7, 11}));
    EXPECT_TRUE(ui_->OnDeviceRemoval(0x30, 2));
    host_->ForgetDevice(keypad);
    PumpMessages();
    EXPECT_EQ(window.DeviceKeys(), c.tabsAfter);
    EXPECT_EQ(lefts(), std::vector<LONG>(places.begin(), places.begin() + c.tabsAfter.size())) << "laid out again";
    EXPECT_EQ(window.PageKeys(), keyboardPages) << "the keyboard tab stays as it was";
    if (c.two) {
      ASSERT_TRUE(Press(window, window.DeviceTab(200)));
      EXPECT_EQ(window.PageKeys(), (std::vector<int>{4, 3}));
      HWND combo = window.BarControl(6108);
      ASSERT_TRUE(combo);
      EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1);
      EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 0, 0), 0x31);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace

// The connection page: a Bluetooth keyboard gets the plain group with the
// keyboard's word, its Connect the wizard once (none without Bluetooth); a
// secure keyboard the secure group with its state and channel, its
// Connect the request to the event manager's window, and a status notice
// refreshes it; a mouse gets no connection page.
TEST_F(SettingsLibrary, TheConnectionPageShowsTheDevicesLink) {
  AvailableBluetooth bluetooth;
  host_->bluetooth = &bluetooth;
  RecordingWindow main(L"BrantorMainWndClass");
  TestKeyboard* keyboard = AddKeyboard(0x20, {{"bluetooth", 1}}, true, false);
  TestMouse* mouse = AddMouse(0x10, {{"buttons page", 1}, {"bluetooth", 1}});
  SettingsWindow window = Open([&] { return ui_->ShowDeviceTopic(2, keyboard); });
  ASSERT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Keyboard connection"; })) << Narrow(window.PageTitle());
  HWND page = window.ShownPage();
  auto shown = [&](int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; };
  auto click = [&](int id) {
    ASSERT_TRUE(zephtest::ClickAndHandle(page, id));
    PumpMessages();
  };
  EXPECT_TRUE(shown(6110) && shown(6109));
  EXPECT_FALSE(shown(6113) || shown(6115) || shown(6161) || shown(6218) || shown(6216));
  EXPECT_EQ(WindowText(GetDlgItem(page, 6110)), L"Click Connect to connect your keyboard again through Bluetooth.");
  window.Capture(L"connection_bluetooth");
  click(6109);
  EXPECT_EQ(bluetooth.wizards, 1);
  bluetooth.available = false;
  click(6109);
  EXPECT_EQ(bluetooth.wizards, 1) << "nothing without Bluetooth";

  keyboard->flags.values = {{"secure", 1}, {"secured", 1}, {"channel", 2}};
  PostMessageW(window.Frame(), 0x8D26, 0x20, 0);
  ASSERT_TRUE(PumpUntil([&] { return shown(6161); }));
  EXPECT_FALSE(shown(6110) || shown(6109));
  EXPECT_TRUE(shown(6218) && shown(6163) && shown(6113) && shown(6115));
  EXPECT_EQ(WindowText(GetDlgItem(page, 6218)), L"The radio link of your keyboard is secured.");
  EXPECT_TRUE(shown(6216));
  EXPECT_EQ(WindowText(GetDlgItem(page, 6216)), L"Keyboard Connected on Channel 2");
  EXPECT_NE(SendDlgItemMessageW(page, 6163, STM_GETICON, 0, 0), 0);
  window.Capture(L"connection_secure");
  click(6115);
  PumpUntil([&] { return main.Count(0x8D25) == 1; });
  ASSERT_EQ(main.Count(0x8D25), 1u);
  EXPECT_EQ(main.posts.back().wParam, 0x20u);

  keyboard->flags.values = {{"secure", 1}, {"secured", 0}, {"channel", 3}};
  PostMessageW(window.Frame(), 0x8D26, 0x20, 0);
  EXPECT_TRUE(PumpUntil([&] { return WindowText(GetDlgItem(page, 6218)) == L"The radio link of your keyboard is not secured."; }));
  EXPECT_FALSE(shown(6216)) << "no line for another channel";

  ASSERT_TRUE(Press(window, window.DeviceTab(1)));
  EXPECT_TRUE(PumpUntil([&] { return !window.PageKeys().empty(); }));
  const std::vector<int> keys = window.PageKeys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 14), 0) << "no connection page for a mouse";
  (void)mouse;
  host_->bluetooth = nullptr;
}

// The kinds of the battery and notifications pages: the remote-view
// keypad's battery title and prefix, the notification groups each tab hides (the duration
// only on the mouse tab, the default applications not on the keyboard
// tab).
TEST_F(SettingsLibrary, EachTabShowsItsKindOfBatteryAndNotificationsPage) {
  TestMouse* mouse = AddMouse(0x10, {{"buttons page", 1}, {"notifications", 1}});
  TestKeyboard* keypad =
      AddKeyboard(0x30, {{"battery", 1}, {"notifications", 1}, {"remote", 1}}, true, false, 0x2000028);
  TestKeyboard* keyboard = AddKeyboard(0x20, {{"notifications", 1}}, true, false);
  SettingsWindow window = Open();
  ASSERT_TRUE(GoTo(window, 200, 6)) << ::testing::PrintToString(window.DeviceKeys());
  ASSERT_TRUE(PumpUntil([&] { return window.PageTitle() == L"Keypad batteries"; })) << Narrow(window.PageTitle());
  EXPECT_EQ(WindowText(GetDlgItem(window.ShownPage(), 6190)).rfind(L"IDS_REMOTE_BATTERY_LEVEL_PREFIX", 0), 0u)
      << "the remote-view keypad's prefix (the host gives no parser here)";
  const struct {
    int deviceTab, page;
    bool duration, applications;
  } cases[] = {{1, 17, true, true}, {200, 19, false, true}, {2, 18, false, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(GoTo(window, c.deviceTab, c.page)) << c.page << " " << ::testing::PrintToString(window.PageKeys());
    ASSERT_TRUE(PumpUntil([&] { return window.ShownPage() && GetDlgItem(window.ShownPage(), 6140); })) << c.page;
    HWND page = window.ShownPage();
    EXPECT_EQ(IsWindowVisible(GetDlgItem(page, 6140)) != FALSE, c.duration) << c.page;
    EXPECT_EQ(IsWindowVisible(GetDlgItem(page, 8063)) != FALSE, c.duration) << c.page;
    EXPECT_EQ(IsWindowVisible(GetDlgItem(page, 6141)) != FALSE, c.applications) << c.page;
    EXPECT_EQ(IsWindowVisible(GetDlgItem(page, 6109)) != FALSE, c.applications) << c.page;
  }
  (void)mouse;
  (void)keyboard;
  (void)keypad;
}

namespace {

// The media manager's table as the music-list page and its add dialog use
// it: players of both modes by name, the chosen and the offered lists of
// each player, one limit. Radio players come from here alone: the event
// manager's media manager has none.
class MediaTable : public orn::IMediaManager {
 public:
  using Text = CStdStr<wchar_t>;
  std::vector<std::wstring> playlistPlayers, radioPlayers;
  std::wstring playlistPlayer, radioPlayer;
  std::map<std::wstring, orn::MusicList> chosen, offered;  // by player
  int limit = 9;

  bool SaveAll() override { return true; }
  bool RevertAll() override { return true; }
  bool SetRadioPlayer(orn::IDevice*, const Text& name) override { return Set(radioPlayer, name); }
  bool GetRadioPlayer(orn::IDevice*, Text& out, bool) override { return Get(radioPlayer, out); }
  bool SetPlaylistPlayer(orn::IDevice*, const Text& name) override { return Set(playlistPlayer, name); }
  bool GetPlaylistPlayer(orn::IDevice*, Text& out, bool) override { return Get(playlistPlayer, out); }
  bool GetPlaylists(orn::IDevice*, orn::MusicList& out, bool) override { return Copy(chosen, playlistPlayer, out); }
  bool SetPlaylists(orn::IDevice*, const orn::MusicList& list) override { return Keep(playlistPlayer, list); }
  bool GetRadioLists(orn::IDevice*, orn::MusicList& out, bool) override { return Copy(chosen, radioPlayer, out); }
  bool SetRadioLists(orn::IDevice*, const orn::MusicList& list) override { return Keep(radioPlayer, list); }
  bool FetchPlayerPlaylists(orn::IDevice*, orn::MusicList& out) override { return Copy(offered, playlistPlayer, out); }
  bool FetchPlayerRadioLists(orn::IDevice*, orn::MusicList& out) override { return Copy(offered, radioPlayer, out); }
  ULONGLONG GetPlaylistPlayerCount() override { return playlistPlayers.size(); }
  int FindPlaylistPlayer(const Text&) override { return -1; }
  int FindRadioPlayer(const Text&) override { return -1; }
  int FindPlaylistPlayerByProgram(const Text&) override { return -1; }
  int FindRadioPlayerByProgram(const Text&) override { return -1; }
  Text GetPlaylistPlayerName(Text& out, int position) override { return Name(playlistPlayers, position, out); }
  ULONGLONG GetRadioPlayerCount() override { return radioPlayers.size(); }
  Text GetRadioPlayerName(Text& out, int position) override { return Name(radioPlayers, position, out); }
  bool AlwaysTrue() override { return true; }
  int GetMaxMusicList(orn::IDevice* device) override { return device ? limit : -1; }
  bool SetMaxMusicList(orn::IDevice*, int max) override {
    limit = max;
    return true;
  }
  bool InitializeDefaults(orn::IDevice*, bool) override { return true; }
  bool PlayPlaylist(orn::IDevice*, int) override { return false; }
  bool PlayRadio(orn::IDevice*, int) override { return false; }
  bool IsUnknownList(orn::IDevice*, const orn::MediaState&) override { return false; }
  bool IsPresetPlayer(orn::IDevice*, const orn::MediaState&) override { return false; }
  bool AddCurrentListToPresets(orn::IDevice*, const orn::MediaState&) override { return false; }

 private:
  static bool Set(std::wstring& player, const Text& name) {
    player = name.c_str();
    return true;
  }
  static bool Get(const std::wstring& player, Text& out) {
    out = player.c_str();
    return true;
  }
  static bool Copy(std::map<std::wstring, orn::MusicList>& lists, const std::wstring& player, orn::MusicList& out) {
    out = lists[player];
    return !out.empty();
  }
  bool Keep(const std::wstring& player, const orn::MusicList& list) {
    chosen[player] = list;
    return true;
  }
  static Text Name(const std::vector<std::wstring>& players, int position, Text& out) {
    out = position >= 0 && position < static_cast<int>(players.size()) ? players[position].c_str() : L"";
    return out;
  }
};

orn::MusicList Lists(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> genreAndName) {
  orn::MusicList list;
  for (const auto& [genre, name] : genreAndName) {
    orn::MusicListEntry entry;
    entry.genre = genre;
    entry.name = name;
    entry.tag = name;
    list.push_back(entry);
  }
  return list;
}

std::wstring TreeText(HWND tree, HTREEITEM item) {
  wchar_t text[256] = {};
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = 255;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

// A tree item pressed where it is drawn, with Ctrl or without.
void PressItem(HWND tree, HTREEITEM item, bool control) {
  RECT r{};
  *reinterpret_cast<HTREEITEM*>(&r) = item;
  SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
  SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON | (control ? MK_CONTROL : 0),
               MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  SendMessageW(tree, WM_LBUTTONUP, control ? MK_CONTROL : 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

}  // namespace

// The music-list page of a keyboard with a display, over the table.
class MusicListPage : public SettingsLibrary {
 protected:
  void TearDown() override {
    if (keyboard_) keyboard_->childDisplay = nullptr;
    host_->media = nullptr;
    SettingsLibrary::TearDown();
  }
  // Opens the window on the page; page_ once it shows.
  void Show() {
    host_->media = &media_;
    keyboard_ = AddKeyboard(0x20, {{"music", 1}}, true, false);
    keyboard_->childDisplay = &display_;
    SettingsWindow window = Open();
    EXPECT_TRUE(GoTo(window, 2, 21)) << ::testing::PrintToString(window.PageKeys());
    page_ = window.ShownPage();
  }
  // A control's notice to the page, as the control sends it.
  void Notify(HWND control, WORD code) {
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
    PumpMessages();
  }
  void Notify(int id, WORD code = BN_CLICKED) { Notify(GetDlgItem(page_, id), code); }

  MediaTable media_;
  zephhost::FakeDisplayDevice display_{0x21};
  TestKeyboard* keyboard_ = nullptr;
  HWND page_ = nullptr;
};

// Radio mode over the media manager's table: Playlist to Radio with the
// position remembered at 4 and two stations selects the second; Add...
// shows the stations under their genres in first-seen order, an empty genre
// an item of its own; Add is disabled while only a genre is selected and
// adds the station picked with Ctrl in an opened genre.
TEST_F(MusicListPage, RadioModeShowsTheStationsUnderTheirGenres) {
  MediaTable& media = media_;
  media.playlistPlayers = {L"Player"};
  media.radioPlayers = {L"Radio One", L"Radio Two"};
  media.chosen[L"Player"] = Lists({{L"", L"P1"}, {L"", L"P2"}, {L"", L"P3"}, {L"", L"P4"}, {L"", L"P5"}});
  media.chosen[L"Radio One"] = Lists({{L"Jazz", L"Smooth"}, {L"", L"Talk"}});
  media.offered[L"Radio One"] =
      Lists({{L"Jazz", L"Smooth"}, {L"", L"Talk"}, {L"Rock", L"Classic"}, {L"Jazz", L"Late"}});
  Show();
  ASSERT_TRUE(page_);
  HWND page = page_;
  HWND list = GetDlgItem(page, 8074);
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 5; }));
  // Move Down on the fourth remembers position 4.
  SendMessageW(list, LB_SETCURSEL, 3, 0);
  Notify(8074, LBN_SELCHANGE);
  Notify(8058);
  ASSERT_EQ(ListBoxText(list, 4), L" 5  P4");
  SendMessageW(GetDlgItem(page, 8072), BM_SETCHECK, BST_CHECKED, 0);
  Notify(8072);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, 8071), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(WindowText(GetDlgItem(page, 6020)), L"Radio One");
  EXPECT_EQ(media.radioPlayer, L"Radio One");
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(ListBoxText(list, 1), L" 2  Talk");
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1) << "position 4 clamped to the last station";

  // The add dialog runs modally on this thread; its user works from
  // another one.
  struct Seen {
    std::vector<std::wstring> genres, jazz;
    bool addAtFirst = true, firstSelected = false, addWithGenre = true, addWithStation = false;
  } seen;
  std::thread user([&] {
    HWND dialog = nullptr, tree = nullptr;
    WaitFor([&] {
      dialog = FindWindowW(L"#32770", L"Add Music List");
      tree = dialog ? GetDlgItem(dialog, 8078) : nullptr;
      return tree && IsWindowVisible(tree);
    });
    if (!tree) return;
    HWND add = GetDlgItem(dialog, 8055);
    seen.addAtFirst = IsWindowEnabled(add);
    HTREEITEM jazz = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    seen.firstSelected = (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(jazz), TVIS_SELECTED) &
                          TVIS_SELECTED) != 0;
    for (HTREEITEM at = jazz; at; at = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                                  reinterpret_cast<LPARAM>(at))))
      seen.genres.push_back(TreeText(tree, at));
    for (HTREEITEM at = reinterpret_cast<HTREEITEM>(
             SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(jazz)));
         at; at = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(at))))
      seen.jazz.push_back(TreeText(tree, at));
    PressItem(tree, jazz, false);
    seen.addWithGenre = IsWindowEnabled(add);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(jazz));
    HTREEITEM smooth = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(jazz)));
    HTREEITEM late = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(smooth)));
    PressItem(tree, late, true);
    seen.addWithStation = IsWindowEnabled(add);
    SettingsWindow::CaptureWindow(dialog, L"music_add_radio");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(8055, BN_CLICKED), reinterpret_cast<LPARAM>(add));
    // Whatever happened, the dialog ends, so that this thread's wait does.
    if (IsWindow(dialog)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  Notify(8080);
  user.join();
  // The tree, given the focus at the opening, selects its first item, a
  // genre: Add waits for a station.
  EXPECT_TRUE(seen.firstSelected);
  EXPECT_FALSE(seen.addAtFirst);
  EXPECT_EQ(seen.genres, (std::vector<std::wstring>{L"Jazz", L"", L"Rock"}));
  EXPECT_EQ(seen.jazz, (std::vector<std::wstring>{L"Smooth", L"Late"}));
  EXPECT_FALSE(seen.addWithGenre) << "only a genre selected";
  EXPECT_TRUE(seen.addWithStation);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(ListBoxText(list, 2), L" 3  Late");
  ASSERT_EQ(media.chosen[L"Radio One"].size(), 3u);
  EXPECT_EQ(media.chosen[L"Radio One"][2].name, L"Late");
}

// Over the table: a current player that matches no player's name leaves
// the combo without a selection and the list empty; the player chosen,
// removing its only list leaves Remove, Move Up and Move Down disabled.
TEST_F(MusicListPage, AnUnknownPlayerShowsNothingAndTheLastRemovalDisablesTheButtons) {
  media_.playlistPlayers = {L"Player", L"Other"};
  media_.playlistPlayer = L"Gone";
  media_.chosen[L"Player"] = Lists({{L"", L"Only"}});
  Show();
  ASSERT_TRUE(page_);
  HWND list = GetDlgItem(page_, 8074), players = GetDlgItem(page_, 6020);
  EXPECT_EQ(SendMessageW(players, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(players, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  SendMessageW(players, CB_SETCURSEL, 0, 0);
  Notify(players, CBN_SELCHANGE);
  EXPECT_EQ(media_.playlistPlayer, L"Player");
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(ListBoxText(list, 0), L" 1  Only");
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  Notify(list, LBN_SELCHANGE);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page_, 8056)));
  Notify(8056);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(media_.chosen[L"Player"].empty());
  for (int id : {8056, 8057, 8058}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page_, id))) << id;
}

// The pages' shared operations and small controls compiled in, over the
// action host with ActionHub.dll loaded by name: the speed sliders over the
// real horizontal-scroll and cruise handlers, the scroll amounts, the help
// address and its opening, the help button's placing, look and click, the
// coloured label, the device picture, and the page steps over the media
// keypad's two-page connection tab under a real child view. A page of the
// placeholder template hangs below a mouse tab's real selection bar, whose
// device list gives it its current device.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ActionHost.h"
#include "ChildView.h"
#include "DesktopKit.h"
#include "DeviceConnect.h"
#include "Dib.h"
#include "HandlerSet.h"
#include "HubTestPlugin.h"
#include "KeyHook.h"
#include "Launch.h"
#include "Marker.h"
#include "Module.h"
#include "PageBase.h"
#include "ProcAddress.h"
#include "Picture.h"
#include "ProgramDialogs.h"
#include "RealInput.h"
#include "SelectionBar.h"
#include "SettingsWindow.h"
#include "SmallControls.h"
#include "TabCtrls.h"
#include "TestDevices.h"
#include "TestSupport.h"
#include "ToolsInfo.h"
#include "WindowPixels.h"
#include "resource.h"

namespace {

using namespace ornui;

const char kConfiguration[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <HandlerSets>
    <HandlerSet Name="HorzScrollLeftSet">
      <Handler Class="HorizontalScroll"><Param ElapseTime="1"/></Handler>
      <Handler Class="Cruise"><Param ElapseTime="60"/></Handler>
      <Handler Class="HorizontalScroll"><Param ElapseTime="150"/></Handler>
    </HandlerSet>
    <HandlerSet Name="HorzScrollRightSet"><Handler Class="HorizontalScroll"><Param ElapseTime="40"/></Handler></HandlerSet>
    <HandlerSet Name="CruiseUp"><Handler Class="Cruise"/></HandlerSet>
    <HandlerSet Name="cruisedown"><Handler Class="Cruise"><Param ElapseTime="100"/></Handler></HandlerSet>
    <HandlerSet Name="Other">
      <Handler Class="HorizontalScroll"><Param ElapseTime="60"/></Handler>
      <Handler Class="Cruise"><Param ElapseTime="60"/></Handler>
    </HandlerSet>
  </HandlerSets>
</Configuration>
)";

// A trigger state that records the rollback copies it is asked to keep.
class SnapshotState : public zephhost::FakeTriggerState {
 public:
  using FakeTriggerState::FakeTriggerState;
  void TakeSnapshot(bool cancel, bool opening) override { snapshots.emplace_back(cancel, opening); }
  std::vector<std::pair<bool, bool>> snapshots;
};

// The host with a driver feature list for one model.
class HelpHost : public zephhost::FakeEventMgr {
 public:
  using FakeEventMgr::FakeEventMgr;
  bool CheckFeature(LONG model) override { return model == featureModel; }
  LONG featureModel = -1;
};

// A device with a hardware id and pictures by image and bitmap page.
template <class Base>
class Pictured : public Base {
 public:
  template <class... Args>
  explicit Pictured(Args&&... args) : Base(std::forward<Args>(args)...) {}
  CStdStr<wchar_t> GetUniqueHardwareId() override { return L"HW-0042"; }
  CStdStr<wchar_t> GetBitmapPath(int image, int page) override {
    return CStdStr<wchar_t>((folder + L"picture" + std::to_wstring(page) + L"_" + std::to_wstring(image) + L".png").c_str());
  }
  BOOL GetDeviceImageFolder(CStdStr<wchar_t>& out) override {
    out = generic.c_str();
    return TRUE;
  }
  std::wstring folder, generic;
};
using PicturedMouse = Pictured<ornuitest::TestMouse>;

// A page of the placeholder template that records its commands.
class OpsPage : public CPageBase {
 public:
  explicit OpsPage(CDeviceTab* tab) : CPageBase(IDD_PLACEHOLDER_PAGE, tab, nullptr, nullptr, nullptr) {}
  UINT GetTemplateId() override { return IDD_PLACEHOLDER_PAGE; }
  std::vector<WPARAM> commands;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(wParam);
    return CPageBase::WindowProc(message, wParam, lParam);
  }
};

constexpr int kSlider = 9100, kLabel1 = 9101, kLabel2 = 9102, kLabel3 = 9103, kCombo = 9104;

class PageOps : public ::testing::Test {
 protected:
  // One shown window for the suite: the end of a shown window waits for a
  // withdrawal that comes from no window manager here.
  static void SetUpTestSuite() {
    parent_ = new CWnd;
    parent_->CreateEx(0, AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
                      L"page operations", WS_POPUP | WS_VISIBLE, 0, 0, 800, 520, nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    parent_->DestroyWindow();
    delete parent_;
  }
  void SetUp() override {
    ASSERT_TRUE(parent_->GetSafeHwnd());
    ASSERT_TRUE(cPicture::Initialize());
    TDib::SetImagesDir((zephtest::ProductDir() + L"Images\\").c_str());
    ASSERT_TRUE(host_.LoadMacroDll(L"ActionHub"));
    const std::wstring path = temp_.Path() + L"configuration.xml";
    ASSERT_TRUE(zephtest::WriteFileBytes(path, kConfiguration));
    ASSERT_TRUE(host_.SetConfiguration(path));
    ASSERT_TRUE(GetXMLParser()->SetCustomizationFile((zephtest::ProductDir() + L"ornui.xml").c_str(), nullptr));
    s_pEventMgr = &host_;
  }
  void TearDown() override {
    if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
    page_.reset();
    tab_.reset();
    states_.clear();
    for (zephhost::FakeTrigger* trigger : triggers_) trigger->Release();
    for (zephhost::FakeButton* button : buttons_) button->Release();
    if (mouse_) {
      host_.ForgetDevice(mouse_);
      mouse_->Release();
    }
    s_pEventMgr = nullptr;
    cPicture::DeInitialize();
  }

  // A mouse whose buttons run these handler sets under these events (no
  // event: a button without a trigger), the mouse tab with its bar, and the
  // page with a slider, its three labels and a combo box. Without buttons
  // nor a mouse, the tab is the keyboard's, with no device.
  void Open(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& buttons, bool withMouse = true) {
    if (withMouse) {
      mouse_ = new PicturedMouse(0x51, 0xB40, L"Mouse");
      mouse_->host = &host_;
      for (const auto& [event, set] : buttons) {
        auto* button = new zephhost::FakeButton;
        button->SetNumber(static_cast<LONG>(buttons_.size()));
        buttons_.push_back(button);
        mouse_->AddButton(button);
        if (!event) {
          states_.emplace_back();
          continue;
        }
        auto* trigger = new zephhost::FakeTrigger(mouse_);
        trigger->button = button;
        button->SetTrigger(trigger);
        triggers_.push_back(trigger);
        states_.push_back(std::make_unique<SnapshotState>(&host_, event, set, button));
        trigger->AddState(states_.back().get());
      }
      host_.AddDevice(mouse_);
    }
    tab_ = std::make_unique<CDeviceTab>(nullptr, withMouse ? kMouseTab : kKeyboardTab, nullptr, -1);
    ASSERT_TRUE(tab_->m_bar->CreatePage(parent_));
    page_ = std::make_unique<OpsPage>(tab_.get());
    ASSERT_TRUE(page_->CreatePage(parent_));
    page_->SetWindowPos(nullptr, 0, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    ASSERT_TRUE(slider_.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ, CRect(10, 40, 210, 70), page_.get(), kSlider));
    for (int id : {kLabel1, kLabel2, kLabel3})
      ASSERT_TRUE(CreateWindowExW(0, L"STATIC", L"label", WS_CHILD | WS_VISIBLE, 10, 80 + 20 * (id - kLabel1), 80, 16,
                                  page_->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                                  nullptr));
    ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, CRect(300, 40, 500, 240),
                              page_.get(), kCombo));
    ASSERT_EQ(page_->GetCurrentDevice(), withMouse ? mouse_ : nullptr);
  }

  // "ElapseTime" of handler j of button i's set.
  int Elapse(size_t button, int handler) {
    orn::IHandler* h = states_[button]->GetHandlerSet()->GetHandler(handler);
    int value = -1;
    if (h) h->GetParamInt(L"ElapseTime", value);
    return value;
  }
  bool SliderShown() {
    bool all = slider_.IsWindowVisible(), none = !all;
    for (int id : {kLabel1, kLabel2, kLabel3}) {
      const bool shown = ::IsWindowVisible(::GetDlgItem(page_->GetSafeHwnd(), id)) != FALSE;
      all = all && shown;
      none = none && !shown;
    }
    EXPECT_TRUE(all || none) << "the slider and its labels show and hide together";
    return all;
  }

  zephtest::TempDir temp_;
  HelpHost host_{zephtest::TestDir()};
  static CWnd* parent_;
  PicturedMouse* mouse_ = nullptr;
  std::vector<zephhost::FakeButton*> buttons_;
  std::vector<zephhost::FakeTrigger*> triggers_;
  std::vector<std::unique_ptr<SnapshotState>> states_;
  std::unique_ptr<CDeviceTab> tab_;
  std::unique_ptr<OpsPage> page_;
  CSliderCtrl slider_;
  CComboBox combo_;
};

CWnd* PageOps::parent_ = nullptr;

const std::vector<std::pair<const wchar_t*, const wchar_t*>> kAllSets = {
    {L"ButtonDownUp", L"HorzScrollLeftSet"}, {L"ButtonDownUp", L"HorzScrollRightSet"}, {L"ButtonDownUp", L"CruiseUp"},
    {L"ButtonDownUp", L"cruisedown"},        {L"ButtonDownUp", L"Other"},              {nullptr, nullptr},
    {L"WheelUp", L"HorzScrollLeftSet"}};
enum { kLeft, kRight, kCruiseUp, kCruiseDown, kOther, kNoTrigger, kOtherEvent };

// The horizontal-scroll slider shows the first handler's delay reversed
// (1 at position 9 of 0..9) and writes every horizontal-scroll handler of
// both sets: position 0 gives 200 (201 clamped), 9 gives 3. Handlers of
// other classes or other sets, and states of other events, keep theirs.
TEST_F(PageOps, TheScrollSliderOverTheRealHandlers) {
  Open(kAllSets);
  ASSERT_TRUE(page_->InitScrollSpeedSlider(false, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_EQ(slider_.GetRangeMin(), 0);
  EXPECT_EQ(slider_.GetRangeMax(), 9);
  EXPECT_EQ(slider_.GetPos(), 9);
  EXPECT_TRUE(SliderShown());
  EXPECT_EQ(states_[kLeft]->snapshots, (std::vector<std::pair<bool, bool>>{{false, false}}))
      << "the state keeps its rollback copy before its set is touched";
  EXPECT_EQ(Elapse(kLeft, 0), 1) << "reading writes nothing";

  const struct {
    int position, written;
  } cases[] = {{0, 200}, {9, 3}, {5, 91}, {1, 179}, {8, 25}};
  for (const auto& c : cases) {
    slider_.SetPos(c.position);
    EXPECT_TRUE(page_->OnScrollSpeedSlider(&slider_));
    EXPECT_EQ(Elapse(kLeft, 0), c.written) << c.position;
    EXPECT_EQ(Elapse(kLeft, 2), c.written) << c.position;
    EXPECT_EQ(Elapse(kRight, 0), c.written) << c.position;
    EXPECT_EQ(Elapse(kLeft, 1), 60) << "a cruise handler in a scroll set";
    EXPECT_EQ(Elapse(kOther, 0), 60) << "a scroll handler of another set";
    EXPECT_EQ(Elapse(kOtherEvent, 0), 1) << "a state of another event";
  }
  EXPECT_TRUE(page_->InitScrollSpeedSlider(false, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_EQ(slider_.GetPos(), 8) << "what was written shows again";
}

// The cruise slider: the default 75 shows at 19 of 5..22; position 5 writes
// 200 and 22 writes 52, into both cruise sets' handlers alone.
TEST_F(PageOps, TheCruiseSliderOverTheRealHandlers) {
  Open(kAllSets);
  ASSERT_TRUE(page_->InitCruiseSpeedSlider(false, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_EQ(slider_.GetRangeMin(), 5);
  EXPECT_EQ(slider_.GetRangeMax(), 22);
  EXPECT_EQ(slider_.GetPos(), 19);
  EXPECT_TRUE(SliderShown());
  const struct {
    int position, written;
  } cases[] = {{5, 200}, {22, 52}, {19, 79}, {12, 142}};
  for (const auto& c : cases) {
    slider_.SetPos(c.position);
    EXPECT_TRUE(page_->OnCruiseSpeedSlider(&slider_));
    EXPECT_EQ(Elapse(kCruiseUp, 0), c.written) << c.position;
    EXPECT_EQ(Elapse(kCruiseDown, 0), c.written) << c.position;
    EXPECT_EQ(Elapse(kLeft, 1), 60) << "a cruise handler of a scroll set";
    EXPECT_EQ(Elapse(kOther, 1), 60) << "a cruise handler of another set";
    EXPECT_EQ(Elapse(kLeft, 0), 1) << "a scroll handler";
  }
}

// A reset writes 5 into every horizontal-scroll handler of both sets of
// every button (75 into every cruise handler), each state keeping its
// rollback copy first, shows the slider at the reset value and answers
// false.
TEST_F(PageOps, AResetWritesEverySpeedHandler) {
  Open(kAllSets);
  EXPECT_FALSE(page_->InitScrollSpeedSlider(true, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_EQ(Elapse(kLeft, 0), 5);
  EXPECT_EQ(Elapse(kLeft, 2), 5);
  EXPECT_EQ(Elapse(kRight, 0), 5);
  EXPECT_EQ(Elapse(kOther, 0), 60);
  EXPECT_EQ(Elapse(kOtherEvent, 0), 1);
  EXPECT_EQ(slider_.GetPos(), 8);
  EXPECT_TRUE(SliderShown());
  for (size_t i : {kLeft, kRight}) {
    EXPECT_FALSE(states_[i]->snapshots.empty()) << i;
    for (const auto& snapshot : states_[i]->snapshots) EXPECT_EQ(snapshot, std::make_pair(false, false)) << i;
  }
  for (size_t i : {kCruiseUp, kCruiseDown, kOther, kOtherEvent}) EXPECT_TRUE(states_[i]->snapshots.empty()) << i;

  EXPECT_FALSE(page_->InitCruiseSpeedSlider(true, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_EQ(Elapse(kCruiseUp, 0), 75);
  EXPECT_EQ(Elapse(kCruiseDown, 0), 75);
  EXPECT_EQ(Elapse(kOther, 1), 60);
  EXPECT_EQ(slider_.GetPos(), 19);
}

// A device without a horizontal-scroll button (its scroll set under another
// event, a button without a trigger) leaves the slider and its labels
// hidden and answers false; so does a tab without a device, for both
// sliders, and a missing slider.
TEST_F(PageOps, WithoutASpeedHandlerTheSliderStaysHidden) {
  Open({{L"ButtonDownUp", L"CruiseUp"}, {L"ButtonDownUp", L"Other"}, {nullptr, nullptr}, {L"WheelUp", L"HorzScrollRightSet"}});
  EXPECT_FALSE(page_->InitScrollSpeedSlider(false, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_FALSE(SliderShown());
  EXPECT_FALSE(page_->InitScrollSpeedSlider(false, kLabel1, kLabel2, kLabel3, nullptr));
  EXPECT_TRUE(page_->InitCruiseSpeedSlider(false, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_TRUE(SliderShown());
}

TEST_F(PageOps, WithoutADeviceTheSlidersStayHidden) {
  Open({}, false);
  EXPECT_FALSE(page_->InitScrollSpeedSlider(false, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_FALSE(SliderShown());
  EXPECT_FALSE(page_->InitCruiseSpeedSlider(true, kLabel1, kLabel2, kLabel3, &slider_));
  EXPECT_FALSE(SliderShown());
  EXPECT_FALSE(page_->OnScrollSpeedSlider(&slider_));
  EXPECT_FALSE(page_->OnCruiseSpeedSlider(&slider_));
}

// The scroll amounts for the system's wheel lines: five fixed entries, one
// more for another amount up to 100 lines, the one-screen entry for more
// and for page scrolling; the chosen amount written back.
TEST_F(PageOps, TheScrollAmountsForTheSystemsLines) {
  Open({});
  UINT saved = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &saved, 0);
  const std::vector<std::pair<std::wstring, int>> fixed = {
      {L"1  line", 1}, {L"3  lines", 3}, {L"6  lines", 6}, {L"One screen at a time", -1}, {L"No scrolling", 0}};
  const struct {
    UINT system;
    const wchar_t* added;  // the sixth entry, or none
    int selected;
  } cases[] = {{3, nullptr, 1},  {1, nullptr, 0},       {6, nullptr, 2},         {0, nullptr, 4},
               {10, L"10  lines", 5}, {100, L"100  lines", 5}, {2, L"2  lines", 5}, {101, nullptr, 3},
               {150, nullptr, 3}, {WHEEL_PAGESCROLL, nullptr, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.system));
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, c.system, nullptr, 0));
    for (int twice = 0; twice < 2; ++twice) page_->FillScrollLinesCombo(&combo_);
    std::vector<std::pair<std::wstring, int>> entries;
    for (int i = 0; i < combo_.GetCount(); ++i) {
      CString text;
      combo_.GetLBText(i, text);
      entries.emplace_back(text.GetString(), static_cast<int>(static_cast<INT_PTR>(combo_.GetItemData(i))));
    }
    std::vector<std::pair<std::wstring, int>> expected = fixed;
    if (c.added) expected.emplace_back(c.added, static_cast<int>(c.system));
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(combo_.GetCurSel(), c.selected);
  }

  // The chosen entry written back to the system, the one-screen entry as
  // page scrolling; nothing while another program owns the wheel, whose
  // combo and label the page disables.
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 10, nullptr, 0));
  host_.controlsScrolling = true;
  page_->InitScrollLinesCombo(&combo_, kLabel1);
  EXPECT_TRUE(combo_.IsWindowEnabled());
  const struct {
    int entry;
    UINT written;
  } writes[] = {{0, 1}, {2, 6}, {3, WHEEL_PAGESCROLL}, {4, 0}, {5, 10}, {1, 3}};
  for (const auto& w : writes) {
    combo_.SetCurSel(w.entry);
    page_->ApplyScrollLines(&combo_, false);
    UINT lines = 12345;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    EXPECT_EQ(lines, w.written) << w.entry;
  }
  host_.controlsScrolling = false;
  combo_.SetCurSel(2);
  page_->ApplyScrollLines(&combo_, false);
  UINT lines = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(lines, 3u) << "another program owns the wheel";
  page_->InitScrollLinesCombo(&combo_, kLabel1);
  EXPECT_FALSE(combo_.IsWindowEnabled());
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page_->GetSafeHwnd(), kLabel1)));
  SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, saved, nullptr, 0);
}

// A listening socket on the loopback address, for the help's connection
// check to reach.
class Listener {
 public:
  Listener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(socket_, 8) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    closesocket(socket_);
    WSACleanup();
  }
  int Port() const { return port_; }

 private:
  SOCKET socket_;
  int port_ = 0;
};

// The machine-wide help address key, made and removed by the test.
class HelpUrlKey {
 public:
  explicit HelpUrlKey(const wchar_t* url) {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    if (url)
      RegSetValueExW(key_, L"onlineHelpUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(url),
                     static_cast<DWORD>((wcslen(url) + 1) * sizeof(wchar_t)));
  }
  ~HelpUrlKey() {
    RegCloseKey(key_);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kPath);
  }

 private:
  static constexpr const wchar_t* kPath = L"Software\\Tarvello\\ZarAru6";
  HKEY key_ = nullptr;
};

// The help address: online when the host that "WebHost" names answers,
// from the customisation text or the machine-wide address, with the
// device's hardware id when the driver has a feature list for its model,
// else its model in seven lower-case hexadecimal digits; empty without a
// device; offline the program's help file. Opening it runs the action
// library's "BrowserCommands" with that address.
TEST_F(PageOps, TheHelpAddressAndItsOpening) {
  Open({});
  Listener listener;
  ASSERT_NE(listener.Port(), 0);
  zephtest::RegValueGuard webHost(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", L"WebHost");
  const std::wstring reachable = L"127.0.0.1:" + std::to_wstring(listener.Port());
  const std::wstring offline = zephtest::TestDir() + L"help\\offlinehelpsupport.htm";
  const std::wstring base = L"https://www.tarvello.example.com/help";

  ASSERT_TRUE(webHost.SetString(L"127.0.0.1:1"));
  EXPECT_EQ(std::wstring(page_->OnlineHelpAddress().GetString()), offline) << "nothing answers there";
  ASSERT_TRUE(webHost.SetString(reachable));
  EXPECT_EQ(std::wstring(page_->OnlineHelpAddress().GetString()), base + L"?device=0000b40");
  host_.featureModel = 0xB40;
  EXPECT_EQ(std::wstring(page_->OnlineHelpAddress().GetString()), base + L"?device=HW-0042");
  host_.featureModel = -1;
  {
    HelpUrlKey key(L"http://help.example.org/page");
    EXPECT_EQ(std::wstring(page_->OnlineHelpAddress().GetString()), L"http://help.example.org/page?device=0000b40");
  }
  {
    HelpUrlKey key(nullptr);
    EXPECT_EQ(std::wstring(page_->OnlineHelpAddress().GetString()), L"?device=0000b40")
        << "the key without its value gives an empty base";
  }

  ASSERT_TRUE(host_.LoadMacroDll(L"hubtest_plugin"));
  host_.standIns[L"BrowserCommands"] = L"StandIn.BrowserCommands";
  auto* log = BindExport<HubTestLogFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Log")();
  log->clear();
  page_->OpenOnlineHelp();
  ASSERT_EQ(host_.MadeFor(L"BrowserCommands").size(), 1u);
  bool opened = false;
  for (const std::wstring& line : *log)
    opened |= line.find(L"Go  | ActionName=GOTOWEBADDRESS URL=" + base + L"?device=0000b40") != std::wstring::npos;
  EXPECT_TRUE(opened) << (log->empty() ? std::string("no call") : zephtest::Narrow(log->back()));
  auto destroyed = BindExport<HubTestDestroyedFn>(GetModuleHandleW(L"hubtest_plugin.dll"), "HubTest_Destroyed");
  EXPECT_EQ(destroyed(L"BrowserCommands"), 1) << "the object is given back once it has run";

  // The keyboard tab has no device.
  CDeviceTab keyboards(nullptr, kKeyboardTab, nullptr, -1);
  ASSERT_TRUE(keyboards.m_bar->CreatePage(parent_));
  OpsPage none(&keyboards);
  ASSERT_TRUE(none.CreatePage(parent_));
  EXPECT_EQ(std::wstring(none.OnlineHelpAddress().GetString()), L"");
  none.DestroyWindow();
}

// A program started for the page: shown normally with its parameters, its
// process handle given when asked; a program that is not there answers
// false and no handle.
TEST_F(PageOps, AProgramStartedForThePage) {
  Open({});
  {
    zephtest::MarkerRun marker;
    HANDLE process = nullptr;
    ASSERT_TRUE(page_->ShellOpen(zephtest::MarkerRun::Program().c_str(), L"/first second", &process));
    ASSERT_TRUE(marker.Wait());
    ASSERT_TRUE(process);
    EXPECT_EQ(GetProcessId(process), marker.Pid());
    CloseHandle(process);
    EXPECT_NE(marker.Get("cmdline").find("zephmarker.exe\" /first second"), std::string::npos) << marker.Get("cmdline");
    EXPECT_EQ(marker.Get("show"), std::to_string(SW_SHOWNORMAL));
  }
  {
    zephtest::MarkerRun marker;
    ASSERT_TRUE(page_->ShellOpen(zephtest::MarkerRun::Program().c_str(), L"", nullptr));
    ASSERT_TRUE(marker.Wait());
    const std::string line = marker.Get("cmdline");
    EXPECT_EQ(line.substr(line.size() - std::string("zephmarker.exe\"").size()), "zephmarker.exe\"") << line;
  }
  HANDLE process = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(page_->ShellOpen((temp_.Path() + L"missing.exe").c_str(), L"", &process));
  EXPECT_EQ(process, nullptr);
}

// "Save System Reports" on the information page: GearProbe.exe from the
// host program's folder (made the current one), opened by the shell shown
// normally with the page as its owner while the desktop holds the front.
// The front goes back to the page's window, unless the program's window
// came up before the shell returned (its save dialog on a loaded machine):
// that window keeps it, so what a user types goes into it. The shell's
// place is taken by a call that records it and shows such a window, or none.
struct ReportStart {
  int calls = 0;
  std::wstring file, folder;
  bool parameters = false;
  HWND owner = nullptr, front = nullptr;
  int show = -1;
  bool showsWindow = false;
  std::unique_ptr<zephtest::FocusWindow> window;
};
ReportStart* g_reportStart = nullptr;

bool StartTheReport(const SHELLEXECUTEINFOW& record) {
  ReportStart& start = *g_reportStart;
  ++start.calls;
  start.file = record.lpFile ? record.lpFile : L"";
  start.parameters = record.lpParameters != nullptr;
  start.owner = record.hwnd;
  start.show = record.nShow;
  start.front = GetForegroundWindow();
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  start.folder = folder;
  if (start.showsWindow) start.window = std::make_unique<zephtest::FocusWindow>(nullptr, L"zephtest report dialog");
  return true;
}

TEST_F(PageOps, TheSystemReportsStartLeavesTheFrontToTheProgramsWindow) {
  constexpr int kSaveReports = 6295;
  CToolsInfoSettings page(nullptr, parent_);
  ASSERT_TRUE(page.CreatePage(parent_));
  page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  wchar_t program[MAX_PATH] = {}, before[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring folder = program;
  folder.erase(folder.rfind(L'\\'));
  GetCurrentDirectoryW(MAX_PATH, before);
  const ShellOpenHook shell = SetShellOpenHook(StartTheReport);
  for (const bool shows : {false, true}) {
    SCOPED_TRACE(shows);
    ReportStart start;
    start.showsWindow = shows;
    g_reportStart = &start;
    SetCurrentDirectoryW(temp_.Path().c_str());
    SetForegroundWindow(parent_->GetSafeHwnd());
    ASSERT_TRUE(zephtest::WaitFor([&] { return GetForegroundWindow() == parent_->GetSafeHwnd(); }));
    ASSERT_TRUE(zephtest::ClickAndHandle(page.GetSafeHwnd(), kSaveReports));
    ASSERT_EQ(start.calls, 1);
    EXPECT_EQ(start.file, folder + L"\\GearProbe.exe");
    EXPECT_FALSE(start.parameters);
    EXPECT_EQ(start.owner, page.GetSafeHwnd());
    EXPECT_EQ(start.show, SW_SHOWNORMAL);
    EXPECT_EQ(_wcsicmp(start.folder.c_str(), folder.c_str()), 0) << zephtest::Narrow(start.folder);
    EXPECT_NE(start.front, parent_->GetSafeHwnd());
    EXPECT_EQ(GetForegroundWindow(), shows ? start.window->Handle() : parent_->GetSafeHwnd());
    g_reportStart = nullptr;
  }
  SetShellOpenHook(shell);
  SetCurrentDirectoryW(before);
  page.DestroyWindow();
}

// The help button behind a label: the label shrinks to its text (a check
// box or radio button keeps room for its mark), a narrow one widens only
// when asked, and the button's left edge lies two blanks right of the
// text's end, on the label's top; without the label nothing moves.
TEST_F(PageOps, PlaceHelpButtonBehindItsLabel) {
  Open({});
  const HWND page = page_->GetSafeHwnd();
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(page, WM_GETFONT, 0, 0));
  const wchar_t kText[] = L"Scroll speed";
  HDC dc = GetDC(page);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE text{}, blanks{};
  GetTextExtentPoint32W(dc, kText, static_cast<int>(wcslen(kText)), &text);
  GetTextExtentPoint32W(dc, L"  ", 2, &blanks);
  SelectObject(dc, old);
  ReleaseDC(page, dc);
  const int mark = GetSystemMetrics(SM_CXMENUCHECK) * 3 / 2;
  constexpr int kLabelId = 9200, kHelpId = 9201;
  const struct {
    const wchar_t* kind;
    DWORD style;
    int width;
    bool widen;
    int expectedWidth;  // -1: narrower than the text, the text wrapped
  } cases[] = {
      {L"STATIC", SS_LEFT, 300, false, text.cx},
      {L"STATIC", SS_LEFT, 30, true, text.cx},
      {L"STATIC", SS_LEFT, 50, false, -1},
      {L"BUTTON", BS_AUTOCHECKBOX, 300, false, text.cx + mark},
      {L"BUTTON", BS_AUTORADIOBUTTON, 300, false, text.cx + mark},
      {L"BUTTON", BS_CHECKBOX, 300, false, text.cx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    HWND label = CreateWindowExW(0, c.kind, kText, WS_CHILD | WS_VISIBLE | c.style, 20, 200, c.width, 40, page,
                                 reinterpret_cast<HMENU>(kLabelId), nullptr, nullptr);
    HWND help = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 600, 300, 16, 16, page,
                                reinterpret_cast<HMENU>(kHelpId), nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    page_->PlaceHelpButton(kLabelId, kHelpId, c.widen);
    RECT l, h;
    GetWindowRect(label, &l);
    GetWindowRect(help, &h);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&l), 2);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&h), 2);
    if (c.expectedWidth >= 0) EXPECT_EQ(l.right - l.left, c.expectedWidth);
    else {
      EXPECT_LE(l.right - l.left, c.width);
      EXPECT_GT(l.right - l.left, 0);
    }
    EXPECT_EQ(l.left, 20);
    EXPECT_EQ(h.left, l.right + blanks.cx);
    EXPECT_EQ(h.top, l.top);
    EXPECT_EQ(h.right - h.left, 16) << "the button keeps its size";
    DestroyWindow(label);
    page_->PlaceHelpButton(kLabelId, kHelpId, true);
    RECT after;
    GetWindowRect(help, &after);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&after), 2);
    EXPECT_EQ(after.left, h.left) << "without the label nothing moves";
    DestroyWindow(help);
  }
}

// The help button as a user meets it: its normal picture, the hover
// picture and the hand under the pointer, the pressed picture while the
// button is held, and the click reaching the page.
TEST_F(PageOps, TheHelpButtonsLookAndClick) {
  Open({});
  constexpr int kHelpId = 9300;
  const HWND page = page_->GetSafeHwnd();
  ASSERT_TRUE(CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 400, 300, 30, 30, page,
                              reinterpret_cast<HMENU>(kHelpId), nullptr, nullptr));
  CHelpButton help;
  ASSERT_TRUE(help.SubclassDlgItem(kHelpId, page_.get()));
  help.Invalidate();
  const COLORREF normal = RGB(0x40, 0x80, 0xC0), pressed = RGB(0x20, 0x50, 0x90), hover = RGB(0x60, 0xA0, 0xE0);
  auto colour = [&] {
    help.UpdateWindow();
    return zephtest::WindowPixels(help.GetSafeHwnd()).At(8, 8);
  };
  ASSERT_TRUE(zephtest::PumpUntil([&] { return colour() == normal; })) << std::hex << colour();
  RECT r;
  help.GetClientRect(&r);
  EXPECT_EQ(r.right, 16) << "sized to its picture";
  EXPECT_EQ(r.bottom, 16);

  SetForegroundWindow(parent_->GetSafeHwnd());
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetForegroundWindow() == parent_->GetSafeHwnd(); }));
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  zephtest::PlaceCursor(zephtest::ScreenCentre(page));
  zephtest::SettleInput(page);
  zephtest::MoveCursor(zephtest::ScreenCentre(help.GetSafeHwnd()));
  zephtest::SettleInput(help.GetSafeHwnd());
  EXPECT_TRUE(zephtest::PumpUntil([&] { return colour() == hover; })) << std::hex << colour();
  EXPECT_NE(GetCursor(), arrow) << "the hand";
  EXPECT_NE(GetCursor(), nullptr);
  zephtest::MouseButtons(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(zephtest::PumpUntil([&] { return colour() == pressed; })) << std::hex << colour();
  EXPECT_TRUE(page_->commands.empty());
  zephtest::MouseButtons(MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(zephtest::PumpUntil([&] {
    for (WPARAM command : page_->commands)
      if (command == MAKEWPARAM(kHelpId, BN_CLICKED)) return true;
    return false;
  }));
  ornuitest::SettingsWindow::CaptureWindow(parent_->GetSafeHwnd(), L"help_button");
  help.DestroyWindow();
}

// The coloured label draws its text in its colour over what lies beneath,
// on one line, vertically centred; centred across only with both style
// bits 0x0100 and 0x0200; its background is never erased.
TEST_F(PageOps, TheColouredLabelDrawsOverItsBackground) {
  Open({});
  const HWND page = page_->GetSafeHwnd();
  const COLORREF ground = RGB(0, 160, 0), ink = RGB(220, 0, 0);
  const struct {
    DWORD bits;
    bool centred;
  } cases[] = {{0x0300, true}, {0x0100, false}, {0x0200, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    HWND window = CreateWindowExW(0, L"STATIC", L"IIII", WS_CHILD | SS_OWNERDRAW | c.bits, 0, 0, 200, 40, page,
                                  reinterpret_cast<HMENU>(9400), nullptr, nullptr);
    CKLabel label;
    ASSERT_TRUE(label.SubclassWindow(window));
    label.SetTextColor(ink);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 200, 40};
    HBRUSH brush = CreateSolidBrush(ground);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    EXPECT_TRUE(SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
    EXPECT_EQ(GetPixel(dc, 100, 20), ground) << "not erased";
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_STATIC;
    item.CtlID = 9400;
    item.hwndItem = window;
    item.hDC = dc;
    item.rcItem = all;
    label.DrawItem(&item);
    // The text's extent (its smoothed edges blend into the ground).
    int left = 200, right = -1, top = 40, bottom = -1, inked = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        const COLORREF at = GetPixel(dc, x, y) & 0xFFFFFF;
        inked += at == ink;
        if (at == ground) continue;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    EXPECT_GT(inked, 0) << "the text is drawn in its colour";
    ASSERT_GE(right, 0);
    int beneath = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) beneath += (GetPixel(dc, x, y) & 0xFFFFFF) == ground;
    EXPECT_GT(beneath, 0) << "what was beneath shows between the letters";
    EXPECT_LE(std::abs((top + bottom) - 40), 4) << "vertically centred";
    if (c.centred) EXPECT_LE(std::abs((left + right) - 200), 4) << left << ".." << right;
    else EXPECT_LT(left, 4) << left;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    label.DestroyWindow();
  }
}

// The orientation picture as painted: the upper layer's two pictures over
// the key colour, the moving layer at the bottom, lit and risen after a
// step, a black frame.
TEST_F(PageOps, TheOrientationPicturesLayers) {
  Open({});
  CSkyStatic sky;
  ASSERT_TRUE(sky.Create(L"", WS_CHILD | WS_VISIBLE, CRect(600, 200, 648, 350), page_.get()));
  sky.ResetAnimation();
  const COLORREF key = RGB(0x00, 0xDF, 0xFF), layer = RGB(0x90, 0xC8, 0xF0), lit = RGB(0xF0, 0xD0, 0x40),
                 top = RGB(0x30, 0x60, 0x90), mark = RGB(0xFF, 0xFF, 0xFF), frame = RGB(0, 0, 0);
  struct Point {
    int x, y;
    COLORREF colour;
  };
  auto paints = [&](std::initializer_list<Point> points) {
    sky.UpdateWindow();
    const zephtest::WindowPixels pixels(sky.GetSafeHwnd());
    bool all = true;
    for (const Point& p : points) {
      EXPECT_EQ(pixels.At(p.x, p.y), p.colour) << p.x << "," << p.y;
      all = all && pixels.At(p.x, p.y) == p.colour;
    }
    return all;
  };
  EXPECT_TRUE(paints({{24, 125, layer}, {24, 75, key}, {5, 40, top}, {24, 40, mark}, {5, 10, key}, {0, 75, frame},
                      {47, 10, frame}, {24, 149, frame}}));
  sky.StepUp(30);
  EXPECT_TRUE(paints({{24, 80, lit}, {24, 125, key}, {5, 40, top}}));
  sky.DestroyWindow();
}

// A click on the list keeps one item selected: an empty part of it leaves
// the selected item, or item 0 when none was.
TEST_F(PageOps, AClickOnTheListKeepsOneSelection) {
  Open({});
  constexpr int kList = 9600;
  ASSERT_TRUE(CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 560, 200, 160, 160,
                              page_->GetSafeHwnd(), reinterpret_cast<HMENU>(kList), nullptr, nullptr));
  CQEListCtrl list;
  ASSERT_TRUE(list.SubclassDlgItem(kList, page_.get()));
  EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
  EXPECT_TRUE(list.GetImageList(LVSIL_SMALL));
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 140);
  for (int i = 0; i < 3; ++i) list.InsertItem(i, L"item");
  RECT last;
  ListView_GetItemRect(list.GetSafeHwnd(), 2, &last, LVIR_BOUNDS);
  zephtest::ClickHow empty;
  empty.at = POINT{20, last.bottom + 40};
  SetForegroundWindow(parent_->GetSafeHwnd());
  ASSERT_TRUE(zephtest::PumpUntil([&] { return GetForegroundWindow() == parent_->GetSafeHwnd(); }));
  const struct {
    int before, after;
  } cases[] = {{1, 1}, {3, 0}};
  for (const auto& c : cases) {
    list.SelectItem(c.before);
    ASSERT_TRUE(zephtest::ClickControl(list.GetSafeHwnd(), empty));
    EXPECT_TRUE(zephtest::PumpUntil([&] { return list.GetCurrentItem() == c.after && list.GetSelectedCount() == 1; }))
        << c.before << ": " << list.GetCurrentItem() << " of " << list.GetSelectedCount();
  }
  list.DestroyWindow();
}

// The device picture over its placeholder: the picture of the image and
// bitmap page at its own size; another image repaints; a missing file of a
// mouse falls back to the generic picture, of another device class it
// draws nothing.
TEST_F(PageOps, TheDevicePictureOverItsPlaceholder) {
  Open({{L"ButtonDownUp", L"CruiseUp"}});
  const HWND page = page_->GetSafeHwnd();
  constexpr int kPlaceholder = 6171;
  ASSERT_TRUE(CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 400, 100, 120, 90, page,
                              reinterpret_cast<HMENU>(kPlaceholder), nullptr, nullptr));
  const std::wstring images = zephtest::ProductDir() + L"Images\\ORNUI\\";
  ASSERT_TRUE(CopyFileW((images + L"vertical_tabs_tileB.png").c_str(), (temp_.Path() + L"picture0_0.png").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((images + L"vert_tab_patch_top.png").c_str(), (temp_.Path() + L"picture0_1.png").c_str(), FALSE));
  mouse_->folder = temp_.Path();
  mouse_->generic = images + L"vertical_tabs_bkgnd_tile.png";
  const COLORREF first = RGB(0xB4, 0xC0, 0xCE), second = RGB(0x8C, 0x9C, 0xB0), generic = RGB(0xBC, 0xC8, 0xD6);

  CDevPicWnd picture(kPlaceholder);
  ASSERT_TRUE(picture.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), page_.get(), 9500));
  auto shows = [&](int image, COLORREF colour, int width, int height) {
    picture.ShowDevicePicture(mouse_, image, 0);
    zephtest::PumpMessages();
    const zephtest::WindowPixels pixels(picture.GetSafeHwnd());
    // Nothing of a larger picture shown before stays beside this one.
    return pixels.Width() == 120 && pixels.Height() == 90 && pixels.At(0, 0) == colour &&
           pixels.At(width - 1, height - 1) == colour && pixels.At(width, 0) == pixels.At(110, 80) &&
           pixels.At(0, height) == pixels.At(110, 80) && pixels.At(110, 80) != colour;
  };
  EXPECT_TRUE(shows(0, first, 53, 45)) << "the placeholder's place, the picture at its size";
  RECT place;
  picture.GetWindowRect(&place);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(place.left, 400);
  EXPECT_EQ(place.top, 100);
  EXPECT_TRUE(shows(1, second, 51, 9));
  ornuitest::SettingsWindow::CaptureWindow(page, L"device_picture");
  EXPECT_TRUE(shows(0, first, 53, 45)) << "back to the first, kept";
  EXPECT_TRUE(shows(7, generic, 53, 45)) << "a missing picture of a mouse";
  picture.DestroyWindow();

  // A receiver's missing picture stays missing: nothing is painted over
  // the page's white.
  Pictured<zephhost::FakeDevice> receiver(0x61, 3, 0);
  receiver.folder = temp_.Path();
  receiver.generic = mouse_->generic;
  CDevPicWnd empty(kPlaceholder);
  ASSERT_TRUE(empty.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), page_.get(), 9501));
  empty.ShowDevicePicture(&receiver, 7, 0);
  page_->Invalidate();
  page_->UpdateWindow();
  empty.UpdateWindow();
  const zephtest::WindowPixels pixels(empty.GetSafeHwnd());
  EXPECT_EQ(pixels.Count(generic, {0, 0, 120, 90}).first, 0);
  empty.DestroyWindow();
}

// The media keypad's connection page tab holds a mouse page and its own,
// its own shown first. The page steps move within the two and stop at
// either end; the shown page is the only one visible, at the page's place.
TEST_F(PageOps, TheKeypadsConnectionTabStepsBetweenItsTwoPages) {
  auto forget = [this](ornuitest::TestKeyboard* device) {
    host_.ForgetDevice(device);
    device->Release();
  };
  std::unique_ptr<ornuitest::TestKeyboard, decltype(forget)> owned(new ornuitest::TestKeyboard(0x71, 0x2000071, L"Keypad"),
                                                                   forget);
  ornuitest::TestKeyboard& keypad = *owned;
  keypad.flags.values = {{"remote", 1}};
  keypad.host = &host_;
  host_.AddDevice(&keypad);
  auto end = [](CChildView* v) {
    if (v->GetSafeHwnd()) v->DestroyWindow();
    delete v;
  };
  std::unique_ptr<CChildView, decltype(end)> view(new CChildView, end);
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 810, 610), parent_, AFX_IDW_PANE_FIRST));
  CDeviceTab* tab = view->m_tabs ? view->m_tabs->FindTab(kTablixTab) : nullptr;
  ASSERT_TRUE(tab) << "the keypad gets its device tab";
  CDeviceVerticalTab* connect = view->CreateConnectPageTab(tab, &keypad);
  ASSERT_TRUE(connect);
  ASSERT_EQ(connect->m_key, 5);
  ASSERT_EQ(connect->m_pages.size(), 2u);
  tab->AddPageTab(connect);
  view->m_tabs->SelectTabByKey(kTablixTab);
  int index = -1;
  ASSERT_TRUE(tab->m_pageTabs->FindTab(5, &index));
  tab->m_pageTabs->SelectPageTab(index);
  view->UpdateWindow();

  const HWND pages[] = {connect->m_pages[0]->GetSafeHwnd(), connect->m_pages[1]->GetSafeHwnd()};
  const wchar_t* const titles[] = {L"Mouse connection", L"Keypad connection"};
  auto shows = [&](int shown) {
    SCOPED_TRACE("page " + std::to_string(shown));
    EXPECT_EQ(connect->m_currentPage, shown);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pages[i]);
      EXPECT_EQ(IsWindowVisible(pages[i]) != FALSE, i == shown) << "page " << i;
    }
    wchar_t title[64] = L"";
    GetDlgItemTextW(pages[shown], 6111, title, 64);
    EXPECT_STREQ(title, titles[shown]);
    RECT place;
    GetWindowRect(pages[shown], &place);
    MapWindowPoints(nullptr, view->GetSafeHwnd(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, 55);
    EXPECT_EQ(place.top, 87);
  };
  shows(1);

  const struct {
    UINT step;
    int shown;
    const char* what;
  } steps[] = {{0x8D22, 1, "forward at the last page stays"},
               {0x8D23, 0, "back to the mouse page"},
               {0x8D23, 0, "back at the first page stays"},
               {0x8D22, 1, "forward to the keypad's page"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    view->PostMessage(s.step, 0, 0);
    zephtest::PumpMessages();
    view->UpdateWindow();
    shows(s.shown);
  }
  EXPECT_EQ(tab->m_pageTabs->GetCurSel(), index) << "the steps keep the page tab";

}

// Manage Programs and Manage Buddy record their windows in the page's and
// the selection bar's slots while they are up (the device's going closes
// them there) and leave the slots as they end: a handle kept after could
// name another window later. Each is ended by a click on its Cancel.
TEST_F(PageOps, TheProgramDialogsLeaveTheSlotsAsTheyEnd) {
  Open({});
  auto* bar = static_cast<CPageBase*>(tab_->m_bar);
  const struct {
    CPageBase::AttachedDialog slot;
    const wchar_t* title;
    std::function<void()> run;
  } cases[] = {{CPageBase::kManageProgramsDialog, L"Manage Programs",
                [&] {
                  CManageProgramsDlg dialog(page_.get());
                  dialog.DoModal();
                }},
               {CPageBase::kBuddyDialog, L"Manage Buddy", [&] {
                  CManageBuddy dialog(L"buddy", page_.get());
                  dialog.DoModal();
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.title));
    HWND dialog = nullptr, inPage = nullptr, inBar = nullptr;
    std::thread user([&] {
      zephtest::WaitFor([&] {
        dialog = FindWindowW(nullptr, c.title);
        return dialog && IsWindowVisible(dialog);
      });
      // The dialog's thread waits in its message loop meanwhile.
      inPage = page_->GetAttachedDialog(c.slot);
      inBar = bar->GetAttachedDialog(c.slot);
      if (dialog) EXPECT_TRUE(zephtest::ClickControl(GetDlgItem(dialog, IDCANCEL)));
    });
    c.run();
    user.join();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(inPage, dialog);
    EXPECT_EQ(inBar, dialog);
    EXPECT_EQ(page_->GetAttachedDialog(c.slot), nullptr);
    EXPECT_EQ(bar->GetAttachedDialog(c.slot), nullptr);
  }
}

// A state whose default set the test replaces in place.
class OneSetState : public zephhost::NullTriggerState {
 public:
  orn::CHandlerSet* GetHandlerSet() override { return set; }
  orn::CHandlerSet* set = nullptr;
};

// A page keeps the set it shows while other pages may free it: a set made
// afterwards at the same address is another set, and a set of a device
// that has gone is gone with it.
TEST(ShownSets, ASetMadeAtTheOldOnesAddressIsAnotherSet) {
  zephhost::FakeEventMgr host(zephtest::ProductDir());
  auto* device = new zephhost::FakeDevice(0x51);
  host.AddDevice(device);
  s_pEventMgr = &host;
  alignas(orn::CHandlerSet) unsigned char storage[sizeof(orn::CHandlerSet)];
  OneSetState state;
  state.set = new (storage) orn::CHandlerSet(&host, L"First", nullptr, nullptr);
  const CShownSet shown = state.set;
  EXPECT_TRUE(shown.Is(state.set));
  EXPECT_EQ(CPageBase::LiveSet(0x51, &state, shown), state.set);
  EXPECT_EQ(CPageBase::LiveSet(0x52, &state, shown), nullptr);

  state.set->~CHandlerSet();
  state.set = new (storage) orn::CHandlerSet(&host, L"Second", nullptr, nullptr);
  ASSERT_EQ(static_cast<void*>(state.set), static_cast<void*>(storage));
  EXPECT_FALSE(shown.Is(state.set));
  EXPECT_EQ(CPageBase::LiveSet(0x51, &state, shown), nullptr);
  EXPECT_FALSE(CShownSet().Is(state.set));
  EXPECT_TRUE(CShownSet().Is(nullptr));

  state.set->~CHandlerSet();
  host.ForgetDevice(device);
  device->Release();
  s_pEventMgr = nullptr;
}

}  // namespace

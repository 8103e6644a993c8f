// What the in-process tests of the pages share: the frame in this process
// over the driver layer with the debugging module, a simulated gaming mouse
// of the test installation (model 0x1000093) plugged for each case, and the
// button page with its list and task combo, clicked by real input.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DesktopKit.h"
#include "FrameStage.h"
#include "LabelFit.h"
#include "Pages.h"
#include "QdFunctions.h"
#include "RealInput.h"
#include "RegTree.h"
#include "Settings.h"
#include "TestSupport.h"
#include "resource.h"

namespace gctest {

using namespace zephtest;
using namespace zephtest::e2e;
using namespace gearconsole;
using gctest::TextOf;

constexpr ULONG kLensaModel = 0x1000093;

// The test program's own file name, as the window manager knows it.
inline std::wstring ThisProgram() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* slash = wcsrchr(path, L'\\');
  return slash ? slash + 1 : path;
}

struct Program : gctest::FrameStage {
  ManagedWindows unmanaged{ThisProgram(), false};
};
inline Program* const g_program = static_cast<Program*>(::testing::AddGlobalTestEnvironment(new Program));
inline CMainFrame& Frame() { return *g_program->frame; }
inline DebugModule& Debug() { return g_program->debug; }

// The program's own loop: messages offered to their windows first.
inline bool PumpUntil(const std::function<bool()>& condition) {
  return WaitFor([&] {
    gctest::Pump(true);
    return condition();
  });
}

// A picture's path beside the test program (a file dialog moves the
// current folder).
inline std::wstring Beside(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\') + 1) + name;
}

inline POINT CentreOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline std::wstring ItemText(HWND list, int item, int column = 0) {
  wchar_t text[256] = {};
  ListView_GetItemText(list, item, column, text, 256);
  return text;
}

// The screen point of a list row's label.
inline POINT RowPoint(HWND list, int row) {
  RECT r{};
  ListView_GetItemRect(list, row, &r, LVIR_LABEL);
  POINT p{r.left + 8, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  return p;
}

// A window of the thread that is a dialog or a menu, found from another
// thread while this one sits in its modal loop.
inline HWND FindThreadWindow(DWORD thread, const wchar_t* className) {
  struct Search {
    const wchar_t* cls;
    HWND found;
  } search{className, nullptr};
  EnumThreadWindows(thread, [](HWND w, LPARAM p) -> BOOL {
    auto* s = reinterpret_cast<Search*>(p);
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (wcscmp(cls, s->cls) == 0 && IsWindowVisible(w)) {
      s->found = w;
      return FALSE;
    }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

inline HWND FindMenuWindow() {
  HWND menu = FindWindowW(L"#32768", nullptr);
  return menu && IsWindowVisible(menu) ? menu : nullptr;
}

// A drop-down list's entries, in order, and the chosen one's text.
inline std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> out;
  for (int i = 0; i < static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0)); ++i) {
    wchar_t text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}
inline std::wstring ComboText(HWND combo) {
  const int at = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  if (at < 0) return L"";
  wchar_t text[128] = {};
  SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return text;
}

// An entry of a drop-down list chosen as a user does: the list dropped by a
// click, the entry clicked.
inline void ChooseIndex(HWND combo, int index) {
  wchar_t wanted[128] = {};
  SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(wanted));
  Click(CentreOf(combo));
  COMBOBOXINFO info{sizeof info};
  ASSERT_TRUE(PumpUntil([&] { return GetComboBoxInfo(combo, &info) && IsWindowVisible(info.hwndList); }));
  SendMessageW(info.hwndList, LB_SETTOPINDEX, index, 0);
  RECT item{};
  SendMessageW(info.hwndList, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(info.hwndList, &at);
  Click(at);
  ASSERT_TRUE(PumpUntil([&] {
    return !IsWindowVisible(info.hwndList) && SendMessageW(combo, CB_GETCURSEL, 0, 0) == index;
  })) << Narrow(wanted);
}

// The profile's text setting, "-" when it has none.
inline std::wstring TextSetting(const std::wstring& name) {
  datalib::StringMap texts;
  Frame().GetCurrentProfile()->GetSettings(texts);
  const auto it = texts.find(name);
  return it == texts.end() ? L"-" : it->second;
}
inline int IntSetting(const std::wstring& name) {
  datalib::StringIntMap ints;
  Frame().GetCurrentProfile()->GetIntSettings(ints);
  const auto it = ints.find(name);
  return it == ints.end() ? -1 : it->second;
}

inline void ClickItem(HWND parent, int id) {
  ASSERT_TRUE(ClickAndHandle(parent, id));
  gctest::Pump(true);
}

inline bool Checked(HWND parent, int id) { return IsDlgButtonChecked(parent, id) == BST_CHECKED; }

// ---------------------------------------------------------------------------
class OnLensa : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Debug().Answer(QD_INVALID_DUID_VALUE, QD_GET_REGISTER, QD_SUCCESS, std::vector<BYTE>(64, 0xFF), 64),
              QD_SUCCESS);
    zephtest::e2e::SimDevice sim = gctest::Device(QD_DEVICETYPE_MOUSE, kLensaModel, "Lensa_pages", caps);
    for (ULONG function : withoutFunctions) std::erase(sim.functions, function);
    mouse = Debug().Plug(sim);
    ASSERT_TRUE(PumpUntil([&] { return Frame().DeviceList().GetDevice(mouse) != nullptr; })) << "no arrival";
    device = Frame().DeviceList().GetDevice(mouse);
    pointing = dynamic_cast<IPointingDeviceUI*>(device);
    name = device->GetDisplayName();
    Frame().ShowRoot();
  }
  void TearDown() override {
    Debug().Remove(mouse);
    PumpUntil([] { return Frame().DeviceList().GetDeviceCount() == 0; });
    tDbgReply cleared;
    Debug().Exchange(DBG_CMD_CLEAR_ANSWERS, &cleared);
    RemoveTree(datalib::GetUserDevicesFolder() + L"PointingDevice\\");
  }
  void Open(const std::wstring& profile, const std::wstring& page) {
    Frame().NavigateTo(name, profile, page, true);
    gctest::Pump(true);
  }
  static CPageBaseFormView* Page(int kind) { return Frame().GetPageView(kind); }
  // The simulated mouse's power report (a mouse plugged with a battery).
  void SetBattery(ULONG state, ULONG level, ULONG range) {
    tDbgBatteryRequest battery = {};
    battery.DUID = mouse;
    battery.PowerState = state;
    battery.ulBatteryLevel = level;
    battery.ulBatteryRange = range;
    tDbgReply reply;
    Debug().Exchange(&battery, DBG_CMD_SET_BATTERY, &reply);
    ASSERT_EQ(reply.Status, QD_SUCCESS);
  }
  static CProfileEntryXml& Profile() { return *Frame().GetCurrentProfile(); }
  static TarvButtonAssignments& Buttons() {
    return *dynamic_cast<TarvButtonAssignments*>(Frame().GetPageView(kButtonsPage));
  }
  static CTarvLandingPage& Landing() { return *dynamic_cast<CTarvLandingPage*>(Frame().GetPageView(kLandingPage)); }
  // The int or text settings of the current profile, set as a test needs.
  static void SetInts(const datalib::StringIntMap& ints) { Profile().SetIntSettings(ints); }
  static void SetTexts(const datalib::StringMap& texts) { Profile().SetSettings(texts); }

  // The simulated mouse's capabilities and the functions it lacks, set
  // before SetUp.
  std::string caps;
  std::vector<ULONG> withoutFunctions;
  QD_DUID mouse = 0;
  IDeviceUI* device = nullptr;
  IPointingDeviceUI* pointing = nullptr;
  std::wstring name;
};

class ButtonPage : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    Open(L"Game", L"Button Assignments");
    ASSERT_EQ(Frame().Splitter().GetCurrentViewId(), Frame().GetPageViewId(kButtonsPage));
    list = Buttons().List().GetSafeHwnd();
    combo = Buttons().TaskCombo().GetSafeHwnd();
  }
  int Row(const std::wstring& button) const {
    for (int i = 0; i < ListView_GetItemCount(list); ++i)
      if (ItemText(list, i) == button) return i;
    return -1;
  }
  // Two clicks in a row land 12 pixels apart, so that the second (maybe of
  // the next test) is never taken for a double click.
  void ClickRow(int row) {
    static bool shifted = false;
    POINT at = RowPoint(list, row);
    at.x += (shifted = !shifted) ? 12 : 0;
    Click(at);
    ASSERT_TRUE(PumpUntil([&] { return Buttons().SelectedButton() == row; })) << row;
  }
  std::vector<std::wstring> ComboEntries() const { return gctest::ComboEntries(combo); }
  std::wstring ComboText() const { return gctest::ComboText(combo); }
  // A task chosen as a user does.
  void ChooseTask(const std::wstring& task) {
    const int index = static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(task.c_str())));
    ASSERT_GE(index, 0) << Narrow(task);
    ChooseIndex(combo, index);
  }
  datalib::CHandlerXml Stored(int number) { return Buttons().GetButtonHandler(number); }

  HWND list = nullptr, combo = nullptr;
};

// The overview page of "Game".
class OverviewPage : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    Show();
  }
  void Show() {
    Open(L"Game", L"Overview");
    page = dynamic_cast<CTarvOverview*>(Page(kOverviewPage));
    ASSERT_NE(page, nullptr);
    window = page->GetSafeHwnd();
  }
  // The profile's settings as a test sets them, the page loaded over them.
  void Load(const datalib::StringIntMap& ints, const datalib::StringMap& texts, int slot = -1) {
    SetInts(ints);
    SetTexts(texts);
    Profile().SetSlotIndex(slot);
    page->LoadSettings();
  }
  const CProfileSection& Section(size_t index) const { return *page->Sections().at(index); }
  CTarvOverview* page = nullptr;
  HWND window = nullptr;
};

// The same for a mouse with a battery.
class BatteryOverview : public OverviewPage {
 protected:
  void SetUp() override {
    caps = "\\BAT#0x85200001";
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    SetBattery(1, 3, 4);
    Show();
  }
};

}  // namespace gctest

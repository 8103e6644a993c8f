// Reaching and driving a device page of the settings window: its controls,
// the page opened by its device and page tab, a slider focused by a click
// on its thumb, a button page's choices, list cells and pixels, and the
// font the pages' dialogs are laid out in.
#pragma once

#include <commctrl.h>

#include <cstddef>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RemoteMemory.h"
#include "SettingsWindow.h"

namespace ornuitest {

// A control of the shown page, null while the page is not shown.
inline HWND PageItem(const SettingsWindow& window, int id) {
  HWND page = window.ShownPage();
  return page ? GetDlgItem(page, id) : nullptr;
}

inline bool Shown(const SettingsWindow& window, int id) {
  HWND item = PageItem(window, id);
  return item && IsWindowVisible(item);
}

// The window opened with the page of the device tab and the page key.
inline ::testing::AssertionResult ChooseDevice(SettingsWindow& window, const wchar_t* name);
// With a device name, that device is chosen in the bar before the page tab.
inline ::testing::AssertionResult OpenPage(SettingsWindow& window, int deviceKey, int pageKey,
                                           const wchar_t* device = nullptr) {
  using zephtest::WaitFor;
  if (!window.Frame() || !window.WaitViewShown()) return ::testing::AssertionFailure() << "no window";
  // A tab is clicked once the view has laid it out inside itself: the tabs'
  // tooltips are made afresh as devices come, and a tab read in between can
  // lie where the view does not reach.
  std::optional<Tab> tab;
  auto laidOut = [&](bool device, int key) {
    return WaitFor([&] {
      tab = device ? window.DeviceTab(key) : window.PageTab(key);
      RECT client{};
      return tab && GetClientRect(window.View(), &client) && tab->rect.left >= 0 && tab->rect.top >= 0 &&
             tab->rect.right <= client.right && tab->rect.bottom <= client.bottom;
    });
  };
  auto where = [&] {
    std::ostringstream out;
    if (tab) out << " (at " << tab->rect.left << "," << tab->rect.top << "-" << tab->rect.right << "," << tab->rect.bottom << ")";
    return out.str();
  };
  if (!laidOut(true, deviceKey)) return ::testing::AssertionFailure() << "no device tab " << deviceKey << where();
  if (auto clicked = window.ClickTab(*tab); !clicked) return clicked;
  if (device)
    if (auto chosen = ChooseDevice(window, device); !chosen) return chosen;
  if (!laidOut(false, pageKey))
    return ::testing::AssertionFailure() << "no page tab " << pageKey << where() << " in "
                                         << ::testing::PrintToString(window.PageKeys());
  if (auto clicked = window.ClickTab(*tab); !clicked) return clicked;
  if (!WaitFor([&] { return window.ShownPage() != nullptr; })) return ::testing::AssertionFailure() << "no page";
  // Every page opened shows its texts whole.
  window.ExpectTextsFit(window.ShownPage(), "page " + std::to_string(pageKey) + " of tab " + std::to_string(deviceKey));
  return ::testing::AssertionSuccess();
}

// The entries of a combo box of the program, in their order.
inline std::vector<std::wstring> ComboEntries(HWND combo) {
  std::vector<std::wstring> entries;
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[260] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) < 260) SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

// The settings window a failed case left open, cancelled.
inline void CloseLeftWindow(DWORD pid) {
  SettingsWindow window(pid);
  if (!window.FrameCount()) return;
  if (window.WaitOpenOrNone()) {
    window.ClickControl(kCancel);
    window.WaitGone();
  }
}

// The entry of a combo box whose item value is this; -1 without.
inline int ComboEntryOf(HWND combo, int value) {
  const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, i, 0)) == value) return i;
  return -1;
}

// The device of that name chosen in the selection bar's device menu: a
// click opens it, arrows and Enter choose (the first Down highlights the
// first item). The bar is read afresh at each look: the one shown is the
// current device tab's, and the view makes its tips afresh for more than a
// tab's click, so the bar shown when ClickTab returns can still be the one
// of the tab before.
inline ::testing::AssertionResult ChooseDevice(SettingsWindow& window, const wchar_t* name) {
  using zephtest::WaitFor;
  HWND combo = nullptr;
  LRESULT index = -1;
  if (!WaitFor([&] {
        combo = window.BarControl(6108);
        index = combo && SendMessageW(combo, CB_GETCOUNT, 0, 0) >= 2
                    ? SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name))
                    : -1;
        return index >= 0;
      })) {
    std::vector<std::wstring> listed = combo ? ComboEntries(combo) : std::vector<std::wstring>{};
    std::string names;
    for (const std::wstring& entry : listed) names += " \"" + zephtest::Narrow(entry) + "\"";
    return ::testing::AssertionFailure() << "no device " << zephtest::Narrow(name) << " in the bar shown, which lists"
                                         << (names.empty() ? " none" : names);
  }
  if (SendMessageW(combo, CB_GETCURSEL, 0, 0) == index) return ::testing::AssertionSuccess();
  if (!window.Activate()) return ::testing::AssertionFailure() << "the window is not in front";
  if (auto clicked = SettingsWindow::ClickWindow(window.BarControl(8060)); !clicked) return clicked;
  if (!WaitFor([&] { return FindWindowW(L"#32768", nullptr) && IsWindowVisible(FindWindowW(L"#32768", nullptr)); }))
    return ::testing::AssertionFailure() << "no menu";
  for (LRESULT i = 0; i <= index; ++i) zephtest::PressKey(VK_DOWN);
  zephtest::PressKey(VK_RETURN);
  if (!WaitFor([&] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index; }))
    return ::testing::AssertionFailure() << "the menu chose " << SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return ::testing::AssertionSuccess();
}

// The slider focused by a click on the middle of its thumb.
inline bool FocusSlider(const SettingsWindow& window, HWND slider) {
  if (!window.Activate()) return false;
  const RECT thumb = window.SliderThumb(slider);
  zephtest::ClickHow how;
  POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ScreenToClient(slider, &at);
  how.at = at;
  const auto clicked = zephtest::ClickControl(slider, how);
  if (!clicked) std::cout << "slider click: " << clicked.message() << std::endl;
  const bool focused = clicked && zephtest::WaitFor([&] { return window.Focus() == slider; });
  if (!focused)
    std::cout << "focus " << window.Focus() << " " << zephtest::Narrow(SettingsWindow::ClassOf(window.Focus()))
              << " at " << at.x << "," << at.y << std::endl;
  return focused;
}

// The choices of the mouse's button pages, their ids in their order.
inline constexpr int kMouseChoices[] = {6029, 6030, 6031, 6035, 6034, 6033, 6036, 6032, 6037};

// A button page's choices (their ids in order): the captions of the shown
// ones, and the shown one with that caption (null when none).
template <size_t N>
std::vector<std::wstring> ShownCaptions(HWND page, const int (&ids)[N]) {
  std::vector<std::wstring> captions;
  for (int id : ids)
    if (HWND choice = GetDlgItem(page, id); choice && IsWindowVisible(choice))
      captions.push_back(zephtest::WindowText(choice));
  return captions;
}
template <size_t N>
HWND ShownWithCaption(HWND page, const int (&ids)[N], const std::wstring& caption) {
  for (int id : ids)
    if (HWND choice = GetDlgItem(page, id); choice && IsWindowVisible(choice) && zephtest::WindowText(choice) == caption)
      return choice;
  return nullptr;
}

// A cell of a page's list view, read in the program's process.
inline std::wstring ListText(HWND list, int item, int column) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  return zephtest::RemoteList(list, pid).Text(item, column);
}

// An entry of a list box, also of another process's (the system carries
// the text over).
inline std::wstring ListBoxText(HWND list, int index) {
  wchar_t text[256] = {};
  if (SendMessageW(list, LB_GETTEXTLEN, index, 0) < 255) SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

// A control's rectangle in another window's client coordinates (the
// view's, for its pixels).
inline RECT PlaceIn(HWND in, HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

inline bool HasColour(const zephtest::WindowPixels& shot, const RECT& area, COLORREF colour) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (shot.At(x, y) == colour) return true;
  return false;
}

// The end-of-life warning drawn at its place (a control of the page) in the
// view's capture under that name: its yellow there, its magenta key colour
// nowhere in it.
inline void ExpectEndOfLifeWarning(const SettingsWindow& window, HWND place, const wchar_t* shotName) {
  const RECT at = PlaceIn(window.View(), place);
  const zephtest::WindowPixels shot = window.Capture(shotName);
  EXPECT_EQ(shot.At(at.left + 11, at.top + 14), RGB(0xF0, 0xC0, 0x10));
  EXPECT_FALSE(HasColour(shot, {at.left, at.top, at.left + 23, at.top + 17}, RGB(0xFF, 0x00, 0xFF)));
}

// The first visible top-level window of the program with that title.
inline HWND WaitTopLevel(DWORD pid, const std::wstring& title) {
  HWND found = nullptr;
  zephtest::WaitFor([&] {
    for (HWND w : zephtest::TopLevelWindows(pid, true))
      if (zephtest::WindowText(w) == title && IsWindowVisible(w)) found = w;
    return found != nullptr;
  });
  return found;
}

// A program chosen for a per-program dialog as a user does: its "Add"
// button, the path typed into the open-file dialog's file-name box, then
// Enter; done when the dialog is in front again.
inline ::testing::AssertionResult AddThroughOpenFile(DWORD pid, HWND dialog, int addButton, const std::wstring& path) {
  using zephtest::WaitFor;
  if (!zephtest::ClickControl(GetDlgItem(dialog, addButton))) return ::testing::AssertionFailure() << "no click on Add";
  // Titled "Open", or the old-style one under whatever caption: the window
  // the dialog owns.
  HWND open = nullptr;
  WaitFor([&] {
    for (HWND w : zephtest::TopLevelWindows(pid, true))
      if (IsWindowVisible(w) && (zephtest::WindowText(w) == L"Open" || GetWindow(w, GW_OWNER) == dialog)) open = w;
    return open != nullptr;
  });
  if (!open) return ::testing::AssertionFailure() << "no open-file dialog";
  if (auto given = zephtest::GiveFileName(open, path); !given) return given;
  if (!WaitFor([&] { return GetForegroundWindow() == dialog; }))
    return ::testing::AssertionFailure() << "the dialog does not come back to the front";
  return ::testing::AssertionSuccess();
}

// The text with its first "from" replaced.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The texts of a list view's rows in another process, first column.
inline std::vector<std::wstring> ListRows(DWORD pid, HWND list) {
  std::vector<std::wstring> rows;
  zephtest::RemoteMemory memory(pid);
  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count && memory.Ok(); ++i) {
    struct Block {
      LVITEMW item;
      wchar_t text[260];
    } block{};
    block.item.iSubItem = 0;
    block.item.cchTextMax = 260;
    block.item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory.At()) + offsetof(Block, text));
    memory.Write(&block, sizeof block);
    SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(memory.At()));
    memory.Read(&block, sizeof block);
    rows.emplace_back(block.text);
  }
  return rows;
}

}  // namespace ornuitest

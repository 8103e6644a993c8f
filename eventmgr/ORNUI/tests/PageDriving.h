// Reaching and driving a device page of the settings window: its controls,
// the page opened by its device and page tab, a slider focused by a click
// on its thumb, and the font the pages' dialogs are laid out in.
#pragma once

#include <commctrl.h>

#include <iostream>
#include <optional>
#include <sstream>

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
inline ::testing::AssertionResult OpenPage(SettingsWindow& window, int deviceKey, int pageKey) {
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
  if (!laidOut(false, pageKey))
    return ::testing::AssertionFailure() << "no page tab " << pageKey << where() << " in "
                                         << ::testing::PrintToString(window.PageKeys());
  if (auto clicked = window.ClickTab(*tab); !clicked) return clicked;
  if (!WaitFor([&] { return window.ShownPage() != nullptr; })) return ::testing::AssertionFailure() << "no page";
  return ::testing::AssertionSuccess();
}

// The settings window a failed case left open, cancelled.
inline void CloseLeftWindow(DWORD pid) {
  SettingsWindow window(pid);
  if (!window.FrameCount()) return;
  if (window.WaitOpen()) {
    window.ClickControl(kCancel);
    window.WaitGone();
  }
}

// The device of that name chosen in the selection bar's device menu: a
// click opens it, arrows and Enter choose (the first Down highlights the
// first item).
inline ::testing::AssertionResult ChooseDevice(SettingsWindow& window, const wchar_t* name) {
  using zephtest::WaitFor;
  HWND combo = nullptr;
  if (!WaitFor([&] { return (combo = window.BarControl(6108)) != nullptr && SendMessageW(combo, CB_GETCOUNT, 0, 0) >= 2; }))
    return ::testing::AssertionFailure() << "the bar lists no two devices";
  LRESULT index = -1;
  if (!WaitFor([&] {
        index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        return index >= 0;
      }))
    return ::testing::AssertionFailure() << "no device " << zephtest::Narrow(name);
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

// The pages' dialogs are laid out in "Arial", which the test machine lacks:
// Wine would take its one wide face and the pages would overflow the
// window, so the condensed cut of that face, nearer Arial's widths, stands
// in for it.
struct ArialStandIn {
  ArialStandIn() { ok = font.SetString(L"DejaVu Sans Condensed"); }
  zephtest::RegValueGuard font{HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements", L"Arial"};
  bool ok = false;
};

}  // namespace ornuitest

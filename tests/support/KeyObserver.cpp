#include "KeyObserver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DesktopKit.h"
#include "KeyHook.h"
#include "ProcAddress.h"

namespace zephtest {

KeyObserver::KeyObserver() {
  window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ornmon_ = LoadLibraryW(L"OrnMon.dll");
  add_ = BindExport<BOOL(WINAPI*)(int, HWND, UINT)>(ornmon_, MAKEINTRESOURCEA(1));
  remove_ = BindExport<BOOL(WINAPI*)(int, HWND, UINT64)>(ornmon_, MAKEINTRESOURCEA(2));
  registered_ = add_ && add_(0, window_, kMessage);
}

KeyObserver::~KeyObserver() {
  if (registered_) remove_(0, window_, kMessage);
  DestroyWindow(window_);
}

const std::vector<LPARAM>& KeyObserver::Keys() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.hwnd == window_ && msg.message == kMessage)
      keys_.push_back(msg.lParam);
    else
      DispatchMessageW(&msg);
  }
  return keys_;
}

size_t KeyObserver::Count(LPARAM key) {
  const auto& keys = Keys();
  return static_cast<size_t>(std::count(keys.begin(), keys.end(), key));
}

void WaitForListener(const std::function<size_t(LPARAM key)>& posts) {
  constexpr LPARAM kMarker = KeyHook::kMarkerKey;
  constexpr WORD kLastKey = VK_F23;
  const size_t markers = posts(kMarker);
  const size_t before = posts(kLastKey);
  ASSERT_TRUE(WaitFor([&] {
    PressKey(static_cast<WORD>(kMarker));
    return WaitFor([&] { return posts(kMarker) > markers; }, 500);
  })) << "OrnMon's listener heard no marker key";
  PressKey(kLastKey);
  ASSERT_TRUE(WaitFor([&] { return posts(kLastKey) == before + 2; })) << "the last key, down and up";
}

void WaitForListener(KeyObserver& observer) {
  ASSERT_TRUE(observer.Registered());
  WaitForListener([&](LPARAM key) { return observer.Count(key); });
}

}  // namespace zephtest

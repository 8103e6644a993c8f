// What the fake communication manager and its tests agree on: the window
// each server object has, and the WM_COPYDATA that fires an event there.
#pragma once

namespace zephfakeqcm {

inline constexpr wchar_t kWindowClass[] = L"ZephFakeQcmWindow";
// Followed by "cm" (the communication manager) or "dm" (the device manager).
inline constexpr wchar_t kWindowTitlePrefix[] = L"ZephFakeQcm ";
// Between the event's arguments, each "s:" text or "i:" number.
inline constexpr wchar_t kSeparator = L'\x1F';

}  // namespace zephfakeqcm

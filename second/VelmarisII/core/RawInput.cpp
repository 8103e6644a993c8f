#include "RawInput.h"

#include "ListenerCallbacks.h"
#include "RawInputEvent.h"

namespace velmarisii {

namespace {

struct tKeyRow {
  const wchar_t* name;
  UINT virtualKey, scanCode, id;
};

// Virtual-key code, set-1 scan code (0x80 added for the E0 prefix) and USB
// HID usage id of the keys; a 0 never matches.
constexpr tKeyRow kKeyTable[] = {
    {L"unknown", 0, 0, 0}, {L"rcontrol", 163, 157, 228}, {L"lcontrol", 162, 29, 224}, {L"control", 17, 29, 224}, {L"rshift", 161, 54, 229},
    {L"lshift", 160, 42, 225}, {L"shift", 16, 42, 225}, {L"ralt", 165, 184, 230}, {L"lalt", 164, 56, 226}, {L"alt", 18, 56, 226},
    {L"rwin", 92, 220, 231}, {L"lwin", 91, 219, 227}, {L"win", 91, 219, 227}, {L"f1", 112, 59, 58}, {L"f2", 113, 60, 59},
    {L"f3", 114, 61, 60}, {L"f4", 115, 62, 61}, {L"f5", 116, 63, 62}, {L"f6", 117, 64, 63}, {L"f7", 118, 65, 64},
    {L"f8", 119, 66, 65}, {L"f9", 120, 67, 66}, {L"f10", 121, 68, 67}, {L"f11", 122, 87, 68}, {L"f12", 123, 88, 69},
    {L"f13", 124, 100, 104}, {L"f14", 125, 101, 105}, {L"f15", 126, 102, 106}, {L"f16", 127, 0, 107}, {L"f17", 128, 0, 108},
    {L"f18", 129, 0, 109}, {L"f19", 130, 0, 110}, {L"f20", 131, 0, 111}, {L"f21", 132, 0, 112}, {L"f22", 133, 0, 113},
    {L"f23", 134, 0, 114}, {L"f24", 135, 0, 115}, {L"", 65, 30, 4}, {L"", 66, 48, 5}, {L"", 67, 46, 6},
    {L"", 68, 32, 7}, {L"", 69, 18, 8}, {L"", 70, 33, 9}, {L"", 71, 34, 10}, {L"", 72, 35, 11},
    {L"", 73, 23, 12}, {L"", 74, 36, 13}, {L"", 75, 37, 14}, {L"", 76, 38, 15}, {L"", 77, 50, 16},
    {L"", 78, 49, 17}, {L"", 79, 24, 18}, {L"", 80, 25, 19}, {L"", 81, 16, 20}, {L"", 82, 19, 21},
    {L"", 83, 31, 22}, {L"", 84, 20, 23}, {L"", 85, 22, 24}, {L"", 86, 47, 25}, {L"", 87, 17, 26},
    {L"", 88, 45, 27}, {L"", 89, 21, 28}, {L"", 90, 44, 29}, {L"", 48, 11, 39}, {L"", 49, 2, 30},
    {L"", 50, 3, 31}, {L"", 51, 4, 32}, {L"", 52, 5, 33}, {L"", 53, 6, 34}, {L"", 54, 7, 35},
    {L"", 55, 8, 36}, {L"", 56, 9, 37}, {L"", 57, 10, 38}, {L"", 107, 78, 87}, {L"", 222, 40, 52},
    {L"apps", 93, 221, 101}, {L"backspace", 8, 14, 42}, {L"", 220, 43, 49}, {L"capital", 20, 58, 57}, {L"", 188, 51, 54},
    {L"down", 40, 208, 81}, {L"", 110, 83, 99}, {L"", 111, 181, 84}, {L"delete", 46, 211, 76}, {L"end", 35, 207, 77},
    {L"enter", 13, 28, 40}, {L"", 187, 13, 46}, {L"escape", 27, 1, 41}, {L"", 192, 41, 53}, {L"home", 36, 199, 74},
    {L"insert", 45, 210, 73}, {L"", 219, 26, 47}, {L"left", 37, 203, 80}, {L"", 189, 12, 45}, {L"misc1", 0, 0, 50},
    {L"misc2", 0, 0, 100}, {L"miscmenu", 0, 0, 118}, {L"", 106, 55, 85}, {L"numpad0", 96, 82, 98}, {L"numpad1", 97, 79, 89},
    {L"numpad2", 98, 80, 90}, {L"numpad3", 99, 81, 91}, {L"numpad4", 100, 75, 92}, {L"numpad5", 101, 76, 93}, {L"numpad6", 102, 77, 94},
    {L"numpad7", 103, 71, 95}, {L"numpad8", 104, 72, 96}, {L"numpad9", 105, 73, 97}, {L"", 0, 179, 133}, {L"", 0, 141, 103},
    {L"numpadenter", 0, 156, 88}, {L"numlock", 144, 69, 83}, {L"pagedown", 34, 209, 78}, {L"pageup", 33, 201, 75}, {L"paste", 0, 0, 125},
    {L"", 190, 52, 55}, {L"prev", 177, 0, 182}, {L"right", 39, 205, 79}, {L"", 221, 27, 48}, {L"scroll", 145, 70, 71},
    {L"", 186, 39, 51}, {L"", 191, 53, 56}, {L"space", 32, 57, 44}, {L"", 109, 74, 86}, {L"tab", 9, 15, 43},
    {L"up", 38, 200, 82}, {L"again", 0, 0, 121}, {L"copy", 0, 0, 124}, {L"cut", 0, 0, 123}, {L"execute", 43, 0, 116},
    {L"find", 0, 0, 126}, {L"help", 47, 0, 117}, {L"launch1", 182, 0, 0}, {L"launch2", 183, 0, 0}, {L"mail", 181, 0, 255},
    {L"media", 180, 0, 135}, {L"mute", 173, 160, 127}, {L"next", 176, 0, 181}, {L"pause", 19, 197, 72}, {L"power", 94, 222, 102},
    {L"printscreen", 42, 183, 70}, {L"select", 41, 0, 119}, {L"stop", 178, 149, 120}, {L"undo", 0, 147, 122}, {L"volumedown", 174, 174, 129},
    {L"volumeup", 175, 176, 128}, {L"play", 179, 0, 176},
};
static_assert(sizeof kKeyTable / sizeof kKeyTable[0] == 147);

// The callbacks in the order of adding; the listener thread calls them from
// a copy taken under the list's lock.
tarvtools::ListenerList<TarvInputCallback> g_listeners;
// The virtual-key code of the last key delivered.
UINT g_lastKey = 0;

UINT KeyId(UINT virtualKey, UINT scanCode) {
  for (const tKeyRow& row : kKeyTable)
    if (row.virtualKey && row.scanCode && row.virtualKey == virtualKey && row.scanCode == scanCode) return row.id;
  for (const tKeyRow& row : kKeyTable)
    if (row.scanCode && row.scanCode == scanCode) return row.id;
  for (const tKeyRow& row : kKeyTable)
    if (row.virtualKey && row.virtualKey == virtualKey) return row.id;
  return 0;
}

void Deliver(ULONG kind, ULONG a, ULONG b, const wchar_t* name) {
  for (const auto& entry : g_listeners.Snapshot()) entry.callback(kind, a, b, name);
}

void OnInput(HRAWINPUT input) {
  const tarvtools::RawEvent event = tarvtools::ReadRawEvent(input);
  if (event.kind == tarvtools::RawEvent::Keyboard) {
    if (event.virtualKey == 0 || event.virtualKey == 255 || event.virtualKey == g_lastKey) return;
    g_lastKey = event.virtualKey;
    const UINT scanCode = event.scanCode + ((event.keyFlags & RI_KEY_E0) ? 0x80 : 0);
    Deliver(0, event.virtualKey, event.message, CTarvInput::KeyName(event.virtualKey, scanCode));
  } else if (event.kind == tarvtools::RawEvent::Mouse) {
    if (event.moved) return;
    Deliver(1, event.buttonFlags, event.buttonData, L"");
  }
}

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_INPUT:
      OnInput(reinterpret_cast<HRAWINPUT>(lParam));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

CTarvInput::CTarvInput() : m_thread(ListenerProc, [] { return tarvtools::CountListenerCallbacks(g_listeners) > 0; }) {}

CTarvInput* CTarvInput::Instance() {
  static CTarvInput* instance = new CTarvInput();
  return instance;
}

const wchar_t* CTarvInput::KeyName(UINT virtualKey, UINT scanCode) {
  const UINT id = KeyId(virtualKey, scanCode);
  if (id == 0) return L"";
  for (const tKeyRow& row : kKeyTable)
    if (row.id == id) return row.name;
  return L"";
}

void CTarvInput::AddListener(TarvInputCallback callback) {
  bool known = false;
  for (int i = 0, n = tarvtools::CountListenerCallbacks(g_listeners); i < n && !known; ++i) {
    TarvInputCallback existing = nullptr;
    void* data = nullptr;
    tarvtools::GetListenerCallback(g_listeners, i, existing, data);
    known = existing == callback;
  }
  // Added before the start: a stop still pending then leaves the thread be.
  if (!known) tarvtools::AddListenerCallback(g_listeners, callback, nullptr);
  m_thread.Start();
}

void CTarvInput::RemoveListener(TarvInputCallback callback) {
  tarvtools::RemoveListenerCallback(g_listeners, callback);
  if (tarvtools::CountListenerCallbacks(g_listeners) == 0) m_thread.Stop();
}

}  // namespace velmarisii

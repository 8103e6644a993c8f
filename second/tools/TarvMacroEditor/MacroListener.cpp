#include "MacroListener.h"

#include <string>

#include "KeyNames.h"
#include "ListenerCallbacks.h"
#include "RawInputEvent.h"
#include "RawInputListener.h"

namespace tarvmacro {

namespace {

LRESULT CALLBACK ListenerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

class CListener {
 public:
  CListener() : thread(ListenerWindowProc, [this] { return tarvtools::CountListenerCallbacks(callbacks) > 0; }) {}
  tarvtools::RawInputListener thread;
  tarvtools::ListenerList<RecordCallback> callbacks;
  // The last keyboard report passed on, for the whole process.
  USHORT lastKey = 0;
  UINT lastMessage = 0;
};

namespace {

void OnInput(CListener& listener, HRAWINPUT input) {
  const tarvtools::RawEvent event = tarvtools::ReadRawEvent(input);
  if (event.kind == tarvtools::RawEvent::Keyboard) {
    if (event.virtualKey == 0 || event.virtualKey == 255) return;
    if (event.virtualKey == listener.lastKey && event.message == listener.lastMessage) return;
    listener.lastKey = event.virtualKey;
    listener.lastMessage = event.message;
    const std::wstring name = GetKeyDisplayName(event.scanCode, event.keyFlags, event.virtualKey);
    for (const auto& entry : listener.callbacks.Snapshot())
      entry.callback(0, event.scanCode, event.keyFlags, event.virtualKey, event.message, name.c_str());
  } else if (event.kind == tarvtools::RawEvent::Mouse) {
    if (event.buttonFlags == 0) return;
    for (const auto& entry : listener.callbacks.Snapshot())
      entry.callback(1, 0, 0, event.buttonFlags, event.buttonData, L"");
  }
}

LRESULT CALLBACK ListenerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_INPUT:
      OnInput(*GetListener(), reinterpret_cast<HRAWINPUT>(lParam));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

CListener* GetListener() {
  static CListener* listener = new CListener();
  return listener;
}

void StartListening(CListener* listener, RecordCallback callback) {
  tarvtools::AddListenerCallback(listener->callbacks, callback, nullptr);
  listener->thread.Start();
}

void StopListening(CListener* listener, RecordCallback callback) {
  tarvtools::RemoveListenerCallback(listener->callbacks, callback);
  if (tarvtools::CountListenerCallbacks(listener->callbacks) != 0) return;
  listener->thread.Stop();
  listener->thread.WaitForEnd();
}

}  // namespace tarvmacro

#include "RawInputEvent.h"

namespace tarvtools {

bool RegisterInputSink(HWND window) {
  RAWINPUTDEVICE devices[2] = {};
  devices[0].usUsagePage = 1;
  devices[0].usUsage = 6;
  devices[0].dwFlags = RIDEV_INPUTSINK;
  devices[0].hwndTarget = window;
  devices[1] = devices[0];
  devices[1].usUsage = 2;
  return RegisterRawInputDevices(devices, 2, sizeof(RAWINPUTDEVICE)) != FALSE;
}

RawEvent ReadRawEvent(HRAWINPUT input) {
  RawEvent event;
  RAWINPUT raw = {};
  UINT size = sizeof(raw);
  if (GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1))
    return event;
  if (raw.header.dwType == RIM_TYPEKEYBOARD) {
    event.kind = RawEvent::Keyboard;
    event.virtualKey = raw.data.keyboard.VKey;
    event.keyFlags = raw.data.keyboard.Flags;
  } else if (raw.header.dwType == RIM_TYPEMOUSE) {
    event.kind = RawEvent::Mouse;
    event.buttonFlags = raw.data.mouse.usButtonFlags;
    event.buttonData = raw.data.mouse.usButtonData;
  }
  return event;
}

}  // namespace tarvtools

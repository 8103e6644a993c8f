#include "RawInputEvent.h"

#include <new>
#include <vector>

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
  UINT size = 0;
  if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size < sizeof(RAWINPUTHEADER))
    return event;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(size < sizeof(RAWINPUT) ? sizeof(RAWINPUT) : size);
  } catch (const std::bad_alloc&) {
    return event;
  }
  if (GetRawInputData(input, RID_INPUT, buffer.data(), &size, sizeof(RAWINPUTHEADER)) != size) return event;
  const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer.data());
  if (raw->header.dwType == RIM_TYPEKEYBOARD) {
    event.kind = RawEvent::Keyboard;
    event.scanCode = raw->data.keyboard.MakeCode;
    event.keyFlags = raw->data.keyboard.Flags;
    event.virtualKey = raw->data.keyboard.VKey;
    event.message = raw->data.keyboard.Message;
  } else if (raw->header.dwType == RIM_TYPEMOUSE) {
    event.kind = RawEvent::Mouse;
    event.buttonFlags = raw->data.mouse.usButtonFlags;
    event.buttonData = raw->data.mouse.usButtonData;
    event.moved = raw->data.mouse.lLastX != 0 || raw->data.mouse.lLastY != 0;
  }
  return event;
}

}  // namespace tarvtools

// The editor's raw-input listener: while recording, every key press and
// release, mouse-button change and wheel turn of the desktop is handed to
// the listening callbacks on the listener's own thread. A held key passes
// on its first key-down only.
#pragma once

#include <windows.h>

namespace tarvmacro {

// kind 0 keyboard: scan code, raw key flags, virtual key, the key message
// and the key's name; kind 1 mouse: 0, 0, button-transition flags, wheel
// data and an empty text.
using RecordCallback = void (*)(int kind, USHORT first, USHORT second, USHORT third, ULONG data, const wchar_t* text);

class CListener;

// The process's listener, made at the first call.
CListener* GetListener();
// Starts the listener thread when none runs, then adds the callback.
void StartListening(CListener* listener, RecordCallback callback);
// Removes the callback; when none is left the thread is stopped and waited
// for (reports it sends meanwhile are served).
void StopListening(CListener* listener, RecordCallback callback);

}  // namespace tarvmacro

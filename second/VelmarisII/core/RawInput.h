// The process-wide raw-input listener: a thread with an invisible window of
// class "TARV_DEVICE_LISTENER" that receives the raw keyboard and mouse
// input of the desktop (also input meant for other programs) and hands each
// key press and button or wheel record to the callbacks handlers added.
#pragma once

#include <windows.h>

#include "Handler.h"

namespace velmarisii {

class CTarvInput : public ITarvInput {
 public:
  static CTarvInput* Instance();

  // Adds the callback once; starts the thread when none runs and returns
  // once it listens (or after kListenWaitMs).
  void AddListener(TarvInputCallback callback) override;
  // Removes the callback; an empty list stops the thread.
  void RemoveListener(TarvInputCallback callback) override;

  // The name of a key by its virtual-key code and scan code (0x80 added
  // for the E0 prefix), as the key table gives it; empty when none.
  static const wchar_t* KeyName(UINT virtualKey, UINT scanCode);

 private:
  CTarvInput() = default;
  static DWORD WINAPI ListenerThread(void* self);
  static LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_window = nullptr;
  DWORD m_threadId = 0;
  HANDLE m_thread = nullptr;
  HANDLE m_listening = nullptr;  // set once the thread is registered for raw input
  static constexpr DWORD kListenWaitMs = 5000;
};

}  // namespace velmarisii

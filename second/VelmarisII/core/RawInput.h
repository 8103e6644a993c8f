// The process-wide raw-input listener: a thread with an invisible window of
// class "TARV_DEVICE_LISTENER" that receives the raw keyboard and mouse
// input of the desktop (also input meant for other programs) and hands each
// key press and button or wheel record to the callbacks handlers added.
#pragma once

#include <windows.h>

#include "Handler.h"
#include "RawInputListener.h"

namespace velmarisii {

class CTarvInput : public ITarvInput {
 public:
  static CTarvInput* Instance();

  // Starts the thread when none runs; adds the callback once.
  void AddListener(TarvInputCallback callback) override;
  // Removes the callback; an empty list stops the thread.
  void RemoveListener(TarvInputCallback callback) override;

  // The name of a key by its virtual-key code and scan code (0x80 added
  // for the E0 prefix), as the key table gives it; empty when none.
  static const wchar_t* KeyName(UINT virtualKey, UINT scanCode);

 private:
  CTarvInput();

  tarvtools::RawInputListener m_thread;
};

}  // namespace velmarisii

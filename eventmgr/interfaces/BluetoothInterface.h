// The event manager's Bluetooth object as the settings interface and the
// tray menu reach it. Declarations only; the slot order is part of the
// interface.
#pragma once

#include <windows.h>

namespace orn {

class IBluetoothInterface {
 public:
  virtual bool IsBluetoothAvailable() = 0;
  // 0 without a Bluetooth service; 2 when its places can be opened.
  virtual ULONG GetBluetoothState() = 0;
  // Starts the pairing wizard; answers false in every case.
  virtual bool StartBluetoothWizard() = 0;
  virtual bool OpenBluetoothPlaces() = 0;
  virtual void OpenBluetoothResources() = 0;

 protected:
  ~IBluetoothInterface() = default;
};

}  // namespace orn

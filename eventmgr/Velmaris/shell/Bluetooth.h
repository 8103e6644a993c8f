// The Bluetooth object (the maker's Bluetooth service library, found and
// bound at run time, and the Bluetooth actions of the tray menu) and the
// shell start with which the event manager opens programs, files and
// addresses.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>

#include "BluetoothInterface.h"
#include "Launch.h"
#include "StdStr.h"

namespace velmaris {

using Text = CStdStr<wchar_t>;

// Programs, files and addresses start through ShellOpenWithFocus (Launch.h).

class cBluetoothInterface : public orn::IBluetoothInterface {
 public:
  // The customisation text of the resources address comes through this.
  using TextSource = std::function<Text(const wchar_t* id)>;
  explicit cBluetoothInterface(TextSource texts) : m_texts(std::move(texts)) {}
  virtual ~cBluetoothInterface();

  bool IsBluetoothAvailable() override { return GetBluetoothState() != 0; }
  ULONG GetBluetoothState() override;
  bool StartBluetoothWizard() override;
  bool OpenBluetoothPlaces() override;
  void OpenBluetoothResources() override;

  // Finds and binds the service library; true when it and both entries are
  // there.
  bool LoadLibrary();
  // The wizard's worker of the last request (tests wait on it).
  static HANDLE WizardThread();

 private:
  using AvailableFunction = int(__cdecl*)(void* record, ULONG* state);
  HMODULE m_module = nullptr;
  AvailableFunction m_isAvailable = nullptr;
  FARPROC m_selectDevice = nullptr;
  TextSource m_texts;
};

// The one object of the process: made (and its library looked for) on the
// first call; true when the library and both entries are bound.
bool CreateBluetoothInterface(cBluetoothInterface::TextSource texts);
void DestroyBluetoothInterface();
cBluetoothInterface* GetBluetoothObject();

// HKLM "Software\Tarvello\Velmaris" "BluetoothResourcesURL": the address
// opened when the customisation has none.
Text BluetoothResourcesDefaultUrl();

}  // namespace velmaris

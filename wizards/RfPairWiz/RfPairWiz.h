// The radio-link wizard's program-wide state, its settings and its
// diagnostic boxes.
#pragma once

#include <windows.h>

#include <atomic>

#include "OrnXML.h"

namespace rfpairwiz {

// The model whose texts are the keypad's.
constexpr ULONG KEYPAD_MODEL = 0x0200002E;

// Bits of the setting "Debug".
constexpr DWORD kDebugBoxes = 0x1;       // diagnostic message boxes
constexpr DWORD kDebugShowAtOnce = 0x2;  // no device checks; keys to the frame's accelerators
constexpr DWORD kDebugLowBattery = 0x4;  // the battery query answers level 4
constexpr DWORD kDebugKeypad = 0x8;      // the device counts as KEYPAD_MODEL

constexpr wchar_t kSettingsKey[] = L"Software\\Tarvello\\Velmaris\\RF Wizard";

struct ProgramState {
  ULONG deviceId = 0;    // the keyboard, from the command line
  ULONG receiverId = 0;  // its parent in the driver's list
  ULONG deviceModel = 0;
  bool SecureRequestPending = false;
  DWORD debugFlags = 0;
  char PairingKeyText[64] = {};
  // The running wizard window, read by the removal callback.
  std::atomic<HWND> currentWizardFrame{nullptr};
  HANDLE wizardMutex = nullptr;

  bool IsKeypad() const { return deviceModel == KEYPAD_MODEL; }
  bool Debug(DWORD bit) const { return (debugFlags & bit) != 0; }
};

ProgramState& State();
// The program's one customisation parser ("RfPairWiz.xml").
ornxml::CXMLParser& Parser();

// A DWORD under HKLM kSettingsKey; false (and the default) when the key or
// the value is missing.
bool ReadWizardSetting(const wchar_t* name, DWORD defaultValue, DWORD* value);
bool WriteWizardSetting(const wchar_t* name, DWORD value);
inline DWORD WizardSetting(const wchar_t* name, DWORD defaultValue) {
  DWORD value = defaultValue;
  ReadWizardSetting(name, defaultValue, &value);
  return value;
}

// With debug bit 0x1: a box with the formatted text, an OK button and the
// program's title.
void DebugBox(HWND owner, const wchar_t* format, ...);

}  // namespace rfpairwiz

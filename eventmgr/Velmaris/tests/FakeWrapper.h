// A test double of the driver wrapper: every call the event manager's units
// make is recorded, and the answers are the test's.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ZephWrapper.h"

namespace fakewrapper {

struct Control {
  QD_DUID device;
  QD_DEVICE_FUNCTION function;
  std::vector<BYTE> record;  // as the caller sent it (its size word first); empty without one
  std::string capability;    // of function 8
  std::wstring text;         // the text a display's lines or local-message record points at
  double ms = 0;             // when it came, by the performance counter
};

struct State {
  std::vector<QD_EVENT_REGISTRATION> registrations;
  std::vector<Control> controls;
  std::vector<QD_HANDLE> unregistrations;
  std::map<std::string, ULONG> capabilities;  // answered with status 0; others 0x80000007
  std::map<std::pair<QD_DUID, std::string>, ULONG> deviceCapabilities;  // one device's, before the above
  std::vector<ULONG> featureModels;  // models whose feature list the driver has (no features in it)
  // Models whose feature list holds features: each feature's information
  // record (its size word first, its feature id at +4), in list order.
  std::map<ULONG, std::vector<std::vector<BYTE>>> featureRecords;
  std::map<QD_DUID, QD_DEVICEINFO> devices;   // what the device-information call answers, by handle
                                              // (the record's, else the position's)
  std::map<ULONG, std::vector<LONG>> answers;  // by function: values written after the record's size word
  std::map<ULONG, QD_STATUS> failures;         // by function: the status answered instead, nothing written
  QD_STATUS registrationStatus = QD_SUCCESS;
  // While set (manual reset, not signalled), a device function called from
  // any thread but `holdSpare` waits for it: a slow device.
  HANDLE hold = nullptr;
  DWORD holdSpare = 0;
  // Set (automatic reset) after every device function call.
  HANDLE sent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  void Clear() {
    registrations.clear();
    controls.clear();
    unregistrations.clear();
    capabilities.clear();
    deviceCapabilities.clear();
    featureModels.clear();
    featureRecords.clear();
    devices.clear();
    answers.clear();
    failures.clear();
    registrationStatus = QD_SUCCESS;
  }
};

State& Fake();
// The device functions called so far, each as its number followed by its
// record's values after the size word; the calls are cleared.
std::vector<std::vector<LONG>> TakeSent();
// The device function calls so far, whole; the calls are cleared. Calls may
// come from other threads: this and TakeSent take them under a lock.
std::vector<Control> TakeControls();

}  // namespace fakewrapper

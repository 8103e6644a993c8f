// A viewer's view control in the test's own process, as the automation
// server directory would hand it out: each value put is recorded as the
// change it made; reads wait while the gate is closed, puts while the put
// gate is (a slow program).
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "MediaInterfaces.h"

namespace zephtest {

class FakeViewControl final : public IVelmarisViewControl {
 public:
  FakeViewControl() = default;
  ~FakeViewControl() {
    for (HANDLE event : {gate, entered, putGate, putEntered}) CloseHandle(event);
  }
  FakeViewControl(const FakeViewControl&) = delete;
  FakeViewControl& operator=(const FakeViewControl&) = delete;

  // The test owns it: references are not counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE ResetView() override {
    std::lock_guard<std::mutex> hold(lock);
    ++resets;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ViewValue(long* value) override {
    SetEvent(entered);
    WaitForSingleObject(gate, INFINITE);
    std::lock_guard<std::mutex> hold(lock);
    *value = current;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ViewValue(long value) override {
    SetEvent(putEntered);
    WaitForSingleObject(putGate, INFINITE);
    std::lock_guard<std::mutex> hold(lock);
    changes.push_back(value - current);
    current = value;
    return S_OK;
  }
  std::vector<long> Changes() {
    std::lock_guard<std::mutex> hold(lock);
    return changes;
  }
  long Current() {
    std::lock_guard<std::mutex> hold(lock);
    return current;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    changes.clear();
  }

  HANDLE gate = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // open
  HANDLE entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE putGate = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // open
  HANDLE putEntered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::mutex lock;
  long current = 0;
  int resets = 0;
  std::vector<long> changes;
};

}  // namespace zephtest

// What an older plug-in reaches of its host, made in the test process: a
// device object that records its registrations and lets the test fire them
// (button callbacks from a thread of their own, movement records as the
// main window hands them on), and a raw-input listener whose records come
// from another thread.
#pragma once

#include <atomic>
#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Handler.h"

namespace plugtest {

using velmarisii::CEventMgr;
using velmarisii::CMacroDLL;
using velmarisii::IProfileXml;
using velmarisii::text;

class FakeDevice : public velmarisii::IDevice {
 public:
  struct Registration {
    QD_HANDLE handle;
    ULONG event;  // 0x1000000 button, 0x1000001 movement, 0x1000002 wheel
    int button, state;
    QD_EVENT_CALLBACK callback;
    ULONGLONG value;
    ULONG flags;
    bool live;
  };

  bool failMove = false;
  bool failWheel = false;

  std::vector<Registration> All() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_registrations;
  }
  size_t Live() {
    std::lock_guard<std::mutex> lock(m_lock);
    size_t n = 0;
    for (const Registration& r : m_registrations) n += r.live;
    return n;
  }
  // The live button callbacks called on a thread of their own, waited for.
  void PressFromAnotherThread() {
    std::vector<Registration> live;
    for (const Registration& r : All())
      if (r.live && r.event == 0x1000000) live.push_back(r);
    std::thread([&] {
      for (const Registration& r : live) {
        QD_EVENT_DATA data{40, QD_EVENT(r.event), 7, (1ull << 16) | 3, nullptr, 0};
        r.callback(r.value, &data);
      }
    }).join();
  }
  // A wheel record of `notches` to the live wheel callbacks, from a thread
  // of their own (the driver client's notification thread), waited for.
  void Wheel(short notches) {
    std::vector<Registration> live;
    for (const Registration& r : All())
      if (r.live && r.event == 0x1000002) live.push_back(r);
    std::thread([&] {
      for (const Registration& r : live) {
        QD_EVENT_DATA data{40, QD_EVENT(0x1000002), 7, static_cast<ULONGLONG>(static_cast<USHORT>(notches)) << 16,
                           nullptr, 0};
        r.callback(r.value, &data);
      }
    }).join();
  }
  size_t LiveOf(ULONG event) {
    size_t n = 0;
    for (const Registration& r : All()) n += r.live && r.event == event;
    return n;
  }
  // A movement record handed to the live movement callback as the main
  // window does (caller value 0); false without one.
  bool Move(int dx, int dy) {
    for (const Registration& r : All())
      if (r.live && r.event == 0x1000001) {
        QD_EVENT_DATA data{40, QD_EVENT(0x1000001), 0,
                           (static_cast<ULONGLONG>(static_cast<USHORT>(dy)) << 16) | static_cast<USHORT>(dx), nullptr,
                           0};
        reinterpret_cast<QD_EVENT_CALLBACK>(r.value)(0, &data);
        return true;
      }
    return false;
  }

  QD_HANDLE RegisterButtonCallback(int button, int state, QD_EVENT_CALLBACK callback, ULONGLONG value) override {
    return Add({0, 0x1000000, button, state, callback, value, QD_EVENT_FLAG_CALLBACK, true});
  }
  QD_HANDLE RegisterMoveEvent(ULONGLONG value, ULONGLONG, ULONG flags) override {
    if (failMove) return 0;
    return Add({0, 0x1000001, 0, 0, nullptr, value, flags, true});
  }
  // The thread of the last unregistration.
  std::atomic<DWORD> unregisterThread{0};
  bool UnregisterEvent(QD_HANDLE handle) override {
    unregisterThread = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(m_lock);
    for (Registration& r : m_registrations)
      if (r.handle == handle && r.live) {
        r.live = false;
        return true;
      }
    return false;
  }

  bool SetDeviceType(int) override { return true; }
  int GetDeviceType() override { return 1; }
  bool SetDuid(QD_DUID) override { return true; }
  QD_DUID GetDuid() override { return 7; }
  bool SetModel(int) override { return true; }
  int GetModel() override { return 0; }
  const wchar_t* GetModelText() override { return L""; }
  int Start() override { return 1; }
  bool Initialize() override { return true; }
  bool Refresh(int) override { return true; }
  bool Activate() override { return true; }
  bool Deactivate() override { return true; }
  text& SetProfileName(const text& name) override { return m_name = name; }
  text& GetProfileName(text& out) override { return out = m_name; }
  IProfileXml* GetProfileXml() override { return nullptr; }
  QD_HANDLE RegisterButtonEvent(int, int, HWND, UINT, ULONG, ULONGLONG) override { return 0; }
  QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK callback, ULONGLONG value) override {
    if (failWheel) return 0;
    return Add({0, 0x1000002, 0, 0, callback, value, QD_EVENT_FLAG_CALLBACK, true});
  }
  CEventMgr* GetEventMgr() override { return nullptr; }
  unsigned GetBusType() override { return 0; }
  unsigned SetBusType(unsigned bus) override { return bus; }
  bool BindHandler(int, const text&, CMacroDLL*) override { return false; }
  CMacroDLL* TakeHandler(int, const text&) override { return nullptr; }
  bool ReleaseHandlers() override { return true; }
  HWND GetWindow() override { return nullptr; }
  bool OnButton(int, int) override { return true; }
  void SetSerial(text) override {}
  text& GetSerial(text& out) override { return out = m_name; }
  QD_STATUS GetFirmwareVersion(text&) override { return 0; }

 private:
  QD_HANDLE Add(Registration r) {
    std::lock_guard<std::mutex> lock(m_lock);
    r.handle = 0x100 + m_registrations.size();
    m_registrations.push_back(r);
    return r.handle;
  }
  std::mutex m_lock;
  std::vector<Registration> m_registrations;
  text m_name;
};

class FakeInput : public velmarisii::ITarvInput {
 public:
  void AddListener(velmarisii::TarvInputCallback callback) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_listeners.push_back(callback);
  }
  void RemoveListener(velmarisii::TarvInputCallback callback) override {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
      if (*it == callback) {
        m_listeners.erase(it);
        return;
      }
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_listeners.size();
  }
  // One record to every listener, from the listener's own thread.
  void Deliver(ULONG kind, ULONG code, ULONG extra = 0) {
    std::vector<velmarisii::TarvInputCallback> copy;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      copy = m_listeners;
    }
    std::thread([&] {
      for (auto callback : copy) callback(kind, code, extra, L"");
    }).join();
  }

 private:
  std::mutex m_lock;
  std::vector<velmarisii::TarvInputCallback> m_listeners;
};

// A press's context for the device and the listener.
inline velmarisii::ActionContext PressContext(FakeDevice* device, FakeInput* input, const wchar_t* program = L"",
                                              int state = 1) {
  velmarisii::ActionContext context;
  context.device = device;
  context.rawInput = input;
  context.foregroundProgram = program;
  context.pressState = state;
  return context;
}

}  // namespace plugtest

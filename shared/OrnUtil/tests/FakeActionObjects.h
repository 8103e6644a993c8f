// A trigger and a device for the code that is handed them: every operation
// answers its neutral value, except the few a test sets. The objects live on
// the test's stack, so Release does nothing.
#pragma once

#include "ActionInterfaces.h"
#include "DeviceInterfaces.h"
#include "NullObjects.h"

// clang-format off
namespace orn::fake {

// The parameter store's operations of either interface.
template <class Interface>
class Saved : public Interface {
 public:
  // IInterface
  void Release() override {}
  // IXMLSaved
  int GetClassString(CStdStr<wchar_t>& out) override { return {}; }
  int SetParamLong(const CStdStr<wchar_t>& name, LONG value) override { return {}; }
  int SetParamText(const CStdStr<wchar_t>& name, const wchar_t* value) override { return {}; }
  int SetParamBool(const CStdStr<wchar_t>& name, bool value) override { return {}; }
  int SetParamUInt(const CStdStr<wchar_t>& name, DWORD value) override { return {}; }
  int SetParamInt(const CStdStr<wchar_t>& name, int value) override { return {}; }
  int SetParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override { return {}; }
  int GetParamInt(const CStdStr<wchar_t>& name, int& out) override { return {}; }
  int GetParamInt(const CStdStr<wchar_t>& name, LONG& out) override { return {}; }
  int GetParamBool(const CStdStr<wchar_t>& name, bool& out) override { return {}; }
  int GetParamInt(const CStdStr<wchar_t>& name, DWORD& out) override { return {}; }
  int GetParam(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out) override { return {}; }
  int DefineParamInt(const CStdStr<wchar_t>& name, int value) override { return {}; }
  int DefineParamBool(const CStdStr<wchar_t>& name, bool value) override { return {}; }
  int DefineParamInt(const CStdStr<wchar_t>& name, DWORD value) override { return {}; }
  int DefineParamText(const CStdStr<wchar_t>& name, const wchar_t* value) override { return {}; }
  int DefineParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override { return {}; }
  int GetNextParam(CStdStr<wchar_t>& name, CStdStr<wchar_t>& value, int& position) override { return {}; }
  int OnParamsLoaded() override { return {}; }
  int OnParamsSaving() override { return {}; }
  int HideParam(const CStdStr<wchar_t>& name) override { return {}; }
};

class Device : public Saved<zephhost::NullDevice> {
 public:
  LONG deviceClass = kPointingDevice;
  LONG model = 0;

  LONG GetDeviceClass() override { return deviceClass; }
  LONG GetModelId() override { return model; }
};

class Trigger : public Saved<ITrigger> {
 public:
  IDevice* device = nullptr;

  // ITrigger
  bool SupportsEvents(const wchar_t* events) override { return {}; }
  void SetContext(IEventMgr* host, IDevice* device) override {}
  int OnInitComplete() override { return {}; }
  void Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) override {}
  IDevice* GetDevice() override { return device; }
  IEventMgr* GetHost() override { return {}; }
  int SetDisabled(bool disabled) override { return {}; }
  int IsDisabled() override { return {}; }
  void AddState(ITriggerState* state) override {}
  void RemoveState(ITriggerState* state) override {}
  ITriggerState* GetState(int index) override { return {}; }
  IButton* GetButton() override { return {}; }
};

}  // namespace orn::fake
// clang-format on

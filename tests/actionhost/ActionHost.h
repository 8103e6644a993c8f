// The test host of the action libraries: a fake event manager that loads
// plug-ins from a "Macros" folder as the event manager does, serves a
// configuration parser and creates objects by class name; fake buttons,
// triggers and devices; and the event manager's way of saving an object.
// Plug-in tests of later libraries use it too.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "NullObjects.h"
#include "OrnXML.h"
#include "XMLSaved.h"

namespace zephhost {

// One action library loaded as the event manager loads it: the file
// "<name>.dll" of the "Macros" folder below the program folder, its three
// exports bound by name, Initialize called at once.
struct MacroLibrary {
  HMODULE module = nullptr;
  IMacro* (*createMacro)(const wchar_t*) = nullptr;
  bool (*initialize)() = nullptr;
  bool (*shutdown)() = nullptr;
};

class FakeEventMgr : public NullEventMgr {
 public:
  // programFolder with a trailing backslash.
  explicit FakeEventMgr(std::wstring programFolder);
  ~FakeEventMgr() override;  // Shutdown and unload every library, last first
  FakeEventMgr(const FakeEventMgr&) = delete;
  FakeEventMgr& operator=(const FakeEventMgr&) = delete;

  // False when the file is missing, an export is not bound or Initialize
  // refuses (the library is then unloaded again).
  bool LoadMacroDll(const wchar_t* name);
  const std::vector<MacroLibrary>& Libraries() const { return libraries_; }

  // The configuration document the handler sets read; false when not taken.
  bool SetConfiguration(const std::wstring& path);
  void AddDevice(IDevice* device) { devices_.push_back(device); }
  void ForgetDevice(IDevice* device);

  IMacro* CreateMacro(const wchar_t* className) override;
  ornxml::CXMLParser* GetXMLParser() override { return &parser_; }
  bool ContainsDevice(IDevice* device) override;
  IDevice* FindDeviceByHandle(DeviceHandle handle) override;

 private:
  std::wstring folder_;
  std::vector<MacroLibrary> libraries_;
  ornxml::CXMLParser parser_;
  std::vector<IDevice*> devices_;
};

// A device with a handle and a parameter store.
class FakeDevice : public orn::CXMLSaved, public NullDevice {
 public:
  explicit FakeDevice(DeviceHandle handle) : handle_(handle) {}
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  DeviceHandle GetHandle() override { return handle_; }

 private:
  DeviceHandle handle_;
};

// A trigger that belongs to a device; the test owns it.
class FakeTrigger : public orn::CMacro, public orn::ITrigger {
 public:
  explicit FakeTrigger(IDevice* device) : device_(device) {}
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool SupportsEvents(const wchar_t*) override { return false; }
  void SetContext(IEventMgr* host, IDevice* device) override;
  int OnInitComplete() override { return 1; }
  void Fire(const wchar_t*, const wchar_t*, bool) override {}
  IDevice* GetDevice() override { return device_; }
  IEventMgr* GetHost() override { return host_; }
  int SetDisabled(bool) override { return 1; }
  int IsDisabled() override { return 0; }
  void AddState(ITriggerState*) override {}
  void RemoveState(ITriggerState*) override {}
  ITriggerState* GetState(int) override { return nullptr; }
  IButton* GetButton() override { return nullptr; }

 private:
  IEventMgr* host_ = nullptr;
  IDevice* device_;
};

// A device button with its trigger (not owned).
class FakeButton : public orn::CXMLSaved, public orn::IButton {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  void SetTrigger(ITrigger* trigger) override { trigger_ = trigger; }
  ITrigger* GetTrigger() override { return trigger_; }
  BOOL SetNumber(LONG number) override { number_ = number; return TRUE; }
  LONG GetNumber() override { return number_; }
  BOOL GetName(wchar_t*, int&) override { return FALSE; }
  BOOL SetName(const wchar_t*) override { return TRUE; }
  BOOL IsFKey() override { return FALSE; }
  BOOL IsHotKey() override { return FALSE; }
  BOOL IsKNavWheel() override { return FALSE; }
  BOOL IsHidden() override { return FALSE; }
  BOOL IsForceShow() override { return FALSE; }
  void GetIconPath(CStdStr<wchar_t>& out) override { out.clear(); }
  BOOL IsVScroll() override { return FALSE; }
  BOOL IsZoom() override { return FALSE; }
  BOOL IsHScroll() override { return FALSE; }
  BOOL IsShiftwell() override { return FALSE; }
  LONG IsAppSpecificSettingHidden() override { return 0; }
  LONG IsShiftwellCapable() override { return 0; }

 private:
  ITrigger* trigger_ = nullptr;
  LONG number_ = 0;
};

// The event manager's saving of one handler or trigger: a new child element
// of parent whose attributes come from the class text, with one Param child
// holding every parameter GetNextParam gives after OnParamsSaving.
COXParserElement* SaveObject(orn::IXMLSaved* object, COXParserElement* parent, const wchar_t* elementName);

// The class text turned into attribute pairs, as the saving does it.
std::vector<std::pair<std::wstring, std::wstring>> SplitClassText(const std::wstring& text);

}  // namespace zephhost

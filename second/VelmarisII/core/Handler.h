// The handler contract of the older line: what VelmarisII and every action
// plug-in library compile alike. The order of the virtual operations, the
// members of CHandler and of ActionContext, and the string and map types in
// them are a layout contract between the program and the plug-ins, so the
// plug-ins build against this header and nothing else of the program; its
// operations are inline for that reason.
#pragma once

#include <windows.h>

#include <string>

#include "DataTypes.h"
#include "Interfaces.h"

namespace datalib {
class IXmlHandlerElement;
class IProfileXml;
}  // namespace datalib

namespace velmarisii {

class ITrigger;

// A raw-input record for a listener: kind 0 a key press (virtual-key code,
// its window message, its name from the key table or empty), kind 1 a
// mouse button or wheel record (the raw button flags, the button data,
// empty). Called on the listener's own thread.
using TarvInputCallback = void (*)(ULONG kind, ULONG a, ULONG b, const wchar_t* name);

// The program's raw-input listener, in every action context.
class ITarvInput {
 public:
  virtual void AddListener(TarvInputCallback callback) = 0;
  virtual void RemoveListener(TarvInputCallback callback) = 0;

 protected:
  ~ITarvInput() = default;
};

// What a factory or a plug-in's CreateMacro hands over. An object is
// destroyed only through its IInterface part, which runs the most-derived
// destructor.
class IMacro : public IInterface {};

struct ActionContext;

class IHandler : public virtual IMacro {
 public:
  virtual bool IsBusy() = 0;
  virtual int Execute(ActionContext* context) = 0;
  virtual int Stop(ActionContext* context) = 0;
  virtual void Attach(IEventMgr* host, void* owner) = 0;
  virtual IEventMgr* GetHost() = 0;
  virtual void Reserved1(void* argument) = 0;
  virtual void* GetDeviceObject() = 0;
};

class CMacro : public virtual IMacro {
 public:
  ~CMacro() override = default;
};

class CHandler : public IHandler, public virtual CMacro {
 public:
  CHandler() : m_mutex(CreateMutexW(nullptr, FALSE, nullptr)) {}
  ~CHandler() override {
    if (m_mutex) CloseHandle(m_mutex);
  }
  CHandler(const CHandler&) = delete;
  CHandler& operator=(const CHandler&) = delete;

  bool IsBusy() override { return false; }
  int Stop(ActionContext*) override { return 1; }
  void Attach(IEventMgr* host, void* owner) override {
    m_host = host;
    m_owner = owner;
  }
  IEventMgr* GetHost() override { return m_host; }
  void Reserved1(void*) override {}
  // Nothing stores an owner.
  void* GetDeviceObject() override { return m_owner; }
  virtual bool Reserved2(void*) { return false; }
  // The handler mutex, for handlers that work on other threads too; an
  // abandoned mutex counts as obtained.
  virtual bool Lock() {
    const DWORD wait = WaitForSingleObject(m_mutex, 2000);
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  virtual bool Unlock() {
    ReleaseMutex(m_mutex);
    return true;
  }

 private:
  IEventMgr* m_host = nullptr;
  void* m_owner = nullptr;
  HANDLE m_mutex;
};

// The device button records' parameter-store interface: slot 0 releases the
// button's trigger, slot 1 answers true.
class IXMLSaved : public IInterface {
 public:
  virtual bool Save(void* argument) = 0;
};

// What a handler gets for a press and its release: a value on the caller's
// stack that owns its strings and map, and none of the objects it points to.
struct ActionContext {
  datalib::StringMap parameters;
  datalib::IXmlHandlerElement* handlerDescription = nullptr;
  datalib::IProfileXml* profile = nullptr;
  ITrigger* trigger = nullptr;
  IDevice* device = nullptr;
  IEventMgr* host = nullptr;
  HWND foregroundWindow = nullptr;
  std::wstring foregroundProgram;
  HWND mainWindow = nullptr;
  std::wstring profileName;
  int pressState = 1;
  int buttonNumber = 0;
  unsigned long long duid = 0;
  unsigned long long model = 0;
  std::wstring programFolder;
  std::wstring devicesFolder;
  std::wstring userDevicesFolder;
  std::wstring macrosFolder;
  std::wstring xmlFolder;
  std::wstring reserved;
  ITarvInput* rawInput = nullptr;
};

// A parameter by its exact name; absent: `out` emptied and false.
inline bool GetParamString(const datalib::StringMap& parameters, const std::wstring& name, std::wstring& out) {
  auto it = parameters.find(name);
  if (it == parameters.end()) {
    out.clear();
    return false;
  }
  out = it->second;
  return true;
}

// The plug-in library's exports.
using PluginInitialize = bool (*)();
using PluginGetCapability = int (*)(const wchar_t* className);
using PluginIsMacroSupported = bool (*)(const wchar_t* className);
using PluginCreateMacro = IMacro* (*)(const wchar_t* className);

}  // namespace velmarisii

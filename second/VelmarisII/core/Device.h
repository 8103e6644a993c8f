// CDevice: the common part of every device object of the event manager.
#pragma once

#include <map>

#include "Interfaces.h"

namespace velmarisii {

class CDevice : public virtual IDevice {
 public:
  CDevice(CEventMgr* eventMgr, HWND window);
  ~CDevice() override = default;

  // Its own small table: the pointing device answers true.
  virtual bool Probe(ULONGLONG value) = 0;

  bool SetDeviceType(int type) override;
  int GetDeviceType() override { return m_deviceType; }
  bool SetDuid(QD_DUID duid) override;
  QD_DUID GetDuid() override { return m_duid; }
  bool SetModel(int model) override;
  int GetModel() override { return m_model; }
  const wchar_t* GetModelText() override { return m_modelText.c_str(); }
  int Start() override { return true; }
  bool Refresh(int) override { return true; }
  bool Activate() override { return true; }
  bool Deactivate() override { return true; }
  text& SetProfileName(const text& name) override;
  text& GetProfileName(text& out) override;
  IProfileXml* GetProfileXml() override { return nullptr; }
  CEventMgr* GetEventMgr() override { return m_eventMgr; }
  unsigned GetBusType() override { return m_bus; }
  unsigned SetBusType(unsigned bus) override;
  bool BindHandler(int button, const text& handlerClass, CMacroDLL* holder) override;
  CMacroDLL* TakeHandler(int button, const text& handlerClass) override;
  bool ReleaseHandlers() override;
  HWND GetWindow() override { return m_window; }
  bool OnButton(int, int) override { return false; }
  void SetSerial(text serial) override;
  text& GetSerial(text& out) override;

 protected:
  static text HolderKey(int button, const text& handlerClass);

  int m_deviceType = 0;
  QD_DUID m_duid = 0;
  int m_model = 0;
  text m_modelText;
  CEventMgr* m_eventMgr;
  std::map<text, CMacroDLL*> m_holders;
  HWND m_window;
  text m_serial;
  text m_profileName;
  unsigned m_bus = 0;
};

}  // namespace velmarisii

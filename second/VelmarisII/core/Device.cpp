#include "Device.h"

#include <cwchar>

namespace velmarisii {

CDevice::CDevice(CEventMgr* eventMgr, HWND window) : m_eventMgr(eventMgr), m_window(window) {}

bool CDevice::SetDeviceType(int type) {
  m_deviceType = type;
  return true;
}

bool CDevice::SetDuid(QD_DUID duid) {
  m_duid = duid;
  return true;
}

bool CDevice::SetModel(int model) {
  m_model = model;
  wchar_t digits[16];
  swprintf(digits, 16, L"%d", model);
  m_modelText = digits;
  return true;
}

text& CDevice::SetProfileName(const text& name) {
  m_profileName = name;
  return m_profileName;
}

text& CDevice::GetProfileName(text& out) {
  out = m_profileName;
  return out;
}

unsigned CDevice::SetBusType(unsigned bus) {
  m_bus = bus;
  return bus;
}

text CDevice::HolderKey(int button, const text& handlerClass) {
  wchar_t prefix[24];
  swprintf(prefix, 24, L"%d::", button);
  return prefix + handlerClass;
}

bool CDevice::BindHandler(int button, const text& handlerClass, CMacroDLL* holder) {
  return m_holders.emplace(HolderKey(button, handlerClass), holder).second;
}

CMacroDLL* CDevice::TakeHandler(int button, const text& handlerClass) {
  auto it = m_holders.find(HolderKey(button, handlerClass));
  if (it == m_holders.end()) return nullptr;
  CMacroDLL* holder = it->second;
  m_holders.erase(it);
  return holder;
}

bool CDevice::ReleaseHandlers() {
  // The plug-in holders come with the plug-in host; until then nothing
  // binds one, so the map holds none to release.
  m_holders.clear();
  return true;
}

void CDevice::SetSerial(text serial) { m_serial = std::move(serial); }

text& CDevice::GetSerial(text& out) {
  out = m_serial;
  return out;
}

}  // namespace velmarisii

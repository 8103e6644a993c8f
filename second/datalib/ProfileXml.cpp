#include "ProfileXml.h"

namespace datalib {

bool TriggerRecord::GetIntParam(const std::wstring& name, int& value) const {
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    value = 0;
    return false;
  }
  value = TextToInt(it->second);
  return true;
}

CProfileXml::CProfileXml(const CProfileXml& other) : IProfileXml() { CopyFrom(other); }

CProfileXml& CProfileXml::operator=(const CProfileXml& other) {
  CopyFrom(other);
  return *this;
}

CProfileXml::~CProfileXml() { FreeTriggerRecords(); }

void CProfileXml::CopyFrom(const CProfileXml& other) {
  if (&other == this) return;
  m_deviceSettings = other.m_deviceSettings;
  m_intSettings = other.m_intSettings;
  m_textSettings = other.m_textSettings;
  std::vector<ButtonSlot> slots;
  slots.reserve(other.m_slots.size());
  for (const ButtonSlot& source : other.m_slots) {
    ButtonSlot slot;
    slot.SetNumber(source.GetNumber());
    slot.SetParams(source.GetParams());
    if (const TriggerRecord* trigger = source.GetTriggerRecord()) slot.SetTriggerRecord(new TriggerRecord(*trigger));
    slots.push_back(slot);
  }
  SetButtonSlots(slots);
  m_applications = other.m_applications;
  m_name = other.m_name;
  m_description = other.m_description;
  m_softTriggers = other.m_softTriggers;
  m_deleted = other.m_deleted;
  m_burn = other.m_burn;
  m_slotIndex = other.m_slotIndex;
}

bool CProfileXml::GetIntParam(const std::wstring& name, int& value) const {
  auto it = m_intSettings.find(name);
  if (it == m_intSettings.end()) {
    value = 0;
    return false;
  }
  value = it->second;
  return true;
}

bool CProfileXml::GetDeviceParam(const std::wstring& name, std::wstring& value) const {
  auto it = m_textSettings.find(name);
  if (it == m_textSettings.end()) {
    value.clear();
    return false;
  }
  value = it->second;
  return true;
}

bool CProfileXml::SetDeviceParam(const std::wstring& name, const std::wstring& value) {
  m_textSettings[name] = value;
  return true;
}

void CProfileXml::FreeTriggerRecords() {
  for (ButtonSlot& slot : m_slots) {
    delete slot.GetTriggerRecord();
    slot.SetTriggerRecord(nullptr);
  }
}

void CProfileXml::SetButtonSlots(const std::vector<ButtonSlot>& slots) {
  if (!m_slots.empty()) {
    FreeTriggerRecords();
    m_slots.clear();
  }
  m_slots = slots;
}

void CProfileXml::ClearButtonSlots() {
  FreeTriggerRecords();
  m_slots.clear();
}

bool CProfileXml::GetApplications(StringList& out) const {
  if (m_applications.empty()) return false;
  out = m_applications;
  return true;
}

}  // namespace datalib

// Profile objects: one named set of device settings and button assignments.
// Member order, member types and virtual slot order are a contract between
// the programs that compile this library.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DataTypes.h"
#include "HandlerXml.h"

// ProfileVault's record of a button's action; the profile translator defines
// CProfileXml::GetMemoryManagerHandler with it.
class CHandlerInfo;

namespace datalib {

// One trigger state and the handler bound to it.
class TriggerBinding {
 public:
  TriggerBinding() = default;

  const std::wstring& GetState() const { return m_state; }
  void SetState(const std::wstring& state) { m_state = state; }
  const std::wstring& GetHandlerName() const { return m_handlerName; }
  void SetHandlerName(const std::wstring& name) { m_handlerName = name; }
  CHandlerXml GetHandler() const { return m_handler; }
  void SetHandler(const CHandlerXml& handler) { m_handler = handler; }
  // The name of the bound handler itself.
  std::wstring GetBoundHandlerName() const {
    std::wstring name;
    return m_handler.GetName(name);
  }
  const CHandlerXml& Handler() const { return m_handler; }

 private:
  std::wstring m_state;
  std::wstring m_handlerName;
  CHandlerXml m_handler;
};

// The trigger of one button with its bindings.
class TriggerRecord {
 public:
  TriggerRecord() = default;

  const std::wstring& GetClass() const { return m_class; }
  void SetClass(const std::wstring& cls) { m_class = cls; }
  const StringMap& GetParams() const { return m_params; }
  void SetParams(const StringMap& params) { m_params = params; }
  const std::vector<TriggerBinding>& GetBindings() const { return m_bindings; }
  void SetBindings(const std::vector<TriggerBinding>& bindings) { m_bindings = bindings; }
  bool GetIntParam(const std::wstring& name, int& value) const;

 private:
  std::wstring m_class;
  StringMap m_params;
  std::vector<TriggerBinding> m_bindings;
};

// One button assignment. Copies share the trigger record, which the profile
// holding the slot owns.
class ButtonSlot {
 public:
  ButtonSlot() = default;

  int GetNumber() const { return m_number; }
  void SetNumber(int number) { m_number = number; }
  const StringMap& GetParams() const { return m_params; }
  void SetParams(const StringMap& params) { m_params = params; }
  TriggerRecord* GetTriggerRecord() const { return m_trigger; }
  void SetTriggerRecord(TriggerRecord* trigger) { m_trigger = trigger; }

 private:
  int m_number = 0;
  StringMap m_params;
  TriggerRecord* m_trigger = nullptr;
};

// A trigger that is not a button.
class SoftTriggerRecord {
 public:
  SoftTriggerRecord() = default;

  const std::wstring& GetClass() const { return m_class; }
  void SetClass(const std::wstring& cls) { m_class = cls; }
  const StringMap& GetParams() const { return m_params; }
  void SetParams(const StringMap& params) { m_params = params; }
  const StringMap& GetStateAttributes() const { return m_stateAttributes; }
  void SetStateAttributes(const StringMap& attributes) { m_stateAttributes = attributes; }
  const CHandlerXml& GetHandler() const { return m_handler; }
  void SetHandler(const CHandlerXml& handler) { m_handler = handler; }

 private:
  std::wstring m_class;
  StringMap m_params;
  StringMap m_stateAttributes;
  CHandlerXml m_handler;
};

class IProfileXml {
 public:
  virtual void GetDeviceAttributes(StringMap& out) const = 0;
  virtual void GetIntSettings(StringIntMap& out) const = 0;
  virtual bool GetIntParam(const std::wstring& name, int& value) const = 0;
  virtual bool GetDeviceParam(const std::wstring& name, std::wstring& value) const = 0;
  virtual void GetSettings(StringMap& out) const = 0;
  virtual void GetButtonSlots(std::vector<ButtonSlot>& out) const = 0;
};

class CProfileXml : public IProfileXml {
 public:
  CProfileXml() = default;
  CProfileXml(const CProfileXml& other);
  CProfileXml& operator=(const CProfileXml& other);
  ~CProfileXml();

  void GetDeviceAttributes(StringMap& out) const override { out = m_deviceSettings; }
  void GetIntSettings(StringIntMap& out) const override { out = m_intSettings; }
  bool GetIntParam(const std::wstring& name, int& value) const override;
  bool GetDeviceParam(const std::wstring& name, std::wstring& value) const override;
  void GetSettings(StringMap& out) const override { out = m_textSettings; }
  void GetButtonSlots(std::vector<ButtonSlot>& out) const override { out = m_slots; }
  virtual void SetDeviceAttributes(const StringMap& attributes) { m_deviceSettings = attributes; }
  virtual void SetIntSettings(const StringIntMap& settings) { m_intSettings = settings; }
  virtual void SetSettings(const StringMap& settings) { m_textSettings = settings; }

  // Every button's action as macro steps for the profile translator; true
  // when the map holds a button. Defined by ProfileVault, not a virtual slot,
  // so the shared layout stays.
  bool GetMemoryManagerHandler(std::map<int, ::CHandlerInfo>& handlers) const;

  // The last slot of that button number, copied; false (slot untouched)
  // when there is none. Defined by the settings program.
  bool GetButtonSlot(int number, ButtonSlot& slot) const;

  // Copies every member but the reserved texts; trigger records deeply.
  void CopyFrom(const CProfileXml& other);

  bool SetDeviceParam(const std::wstring& name, const std::wstring& value);
  // Frees the slots' trigger records, then takes the given slots and the
  // trigger records they point to.
  void SetButtonSlots(const std::vector<ButtonSlot>& slots);
  void ClearButtonSlots();
  void GetSoftTriggers(std::vector<SoftTriggerRecord>& out) const { out = m_softTriggers; }
  void SetSoftTriggers(const std::vector<SoftTriggerRecord>& triggers) { m_softTriggers = triggers; }
  // False (output untouched) for an empty list.
  bool GetApplications(StringList& out) const;
  void SetApplications(const StringList& applications) { m_applications = applications; }
  void GetName(std::wstring& out) const { out = m_name; }
  const std::wstring& GetName() const { return m_name; }
  void SetName(const std::wstring& name) { m_name = name; }
  void GetDescription(std::wstring& out) const { out = m_description; }
  const std::wstring& GetDescription() const { return m_description; }
  void SetDescription(const std::wstring& description) { m_description = description; }
  int IsDeleted() const { return m_deleted; }
  void SetDeleted(int deleted) { m_deleted = deleted; }
  bool GetBurn() const { return m_burn != 0; }
  void SetBurn(bool burn) { m_burn = burn ? 1 : 0; }
  int GetSlotIndex() const { return m_slotIndex; }
  void SetSlotIndex(int index) { m_slotIndex = index; }

  // Plain views for the library's own writers.
  const std::vector<ButtonSlot>& Slots() const { return m_slots; }
  const std::vector<SoftTriggerRecord>& SoftTriggers() const { return m_softTriggers; }
  const StringList& Applications() const { return m_applications; }
  const StringMap& DeviceSettings() const { return m_deviceSettings; }
  const StringIntMap& IntSettings() const { return m_intSettings; }
  const StringMap& TextSettings() const { return m_textSettings; }

 private:
  void FreeTriggerRecords();

  StringMap m_deviceSettings;
  StringIntMap m_intSettings;
  StringMap m_textSettings;
  std::vector<ButtonSlot> m_slots;
  StringList m_applications;
  std::wstring m_name;
  std::wstring m_description;
  std::wstring m_reserved1;
  std::wstring m_reserved2;
  std::vector<SoftTriggerRecord> m_softTriggers;
  int m_deleted = 0;
  BYTE m_burn = 0;
  int m_slotIndex = -1;
};

// The device's profile-independent settings: a profile of its own class.
class CProfileIndependent : public CProfileXml {
 public:
  CProfileIndependent() = default;
  CProfileIndependent(const CProfileXml& other) : CProfileXml(other) {}
};

}  // namespace datalib

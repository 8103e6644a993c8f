// The exported translator: checks its arguments, builds images into its
// buffer and hands them to the memory manager, which owns all device state.
#include "ProfileTranslator.h"

#include <cstring>
#include <new>

#include "MemoryManager.h"

namespace {

constexpr unsigned __int64 kBuildCapacity = 15000;
// LED patterns of slots 1..5.
constexpr int kSlotLeds[5] = {1, 3, 7, 6, 4};

const BYTE* Bytes(const CStdStr<wchar_t>& text) { return reinterpret_cast<const BYTE*>(text.c_str()); }
int ByteLength(const CStdStr<wchar_t>& text) { return static_cast<int>(text.size() * 2); }

}  // namespace

CProfileTranslator::CProfileTranslator(unsigned __int64 duid, datalib::CDataServices* services)
    : m_pMemoryManager(new (std::nothrow) CProfileMemoryManager(duid)),
      m_pDataServices(services),
      m_buildBuffer(),
      IsLensa09(false),
      IsMarbeck(false),
      HasProfileButton(false) {}

CProfileTranslator::~CProfileTranslator() { delete m_pMemoryManager; }

CProfileTranslator& CProfileTranslator::operator=(const CProfileTranslator& other) {
  m_pMemoryManager = other.m_pMemoryManager;
  m_pDataServices = other.m_pDataServices;
  memcpy(m_buildBuffer, other.m_buildBuffer, sizeof m_buildBuffer);
  IsLensa09 = other.IsLensa09;
  IsMarbeck = other.IsMarbeck;
  HasProfileButton = other.HasProfileButton;
  return *this;
}

int CProfileTranslator::Synchronize(GUID& owner, int* activeSlot, bool stealOwnership, bool* profileActive) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  const int e = m_pMemoryManager->Synchronize(owner, activeSlot, stealOwnership, profileActive);
  if (e) return e;
  if (!m_pMemoryManager->Initialised()) return PMM_ERROR_NOT_INITIALIZED;
  const tDeviceFamily f = m_pMemoryManager->Family();
  IsLensa09 = f.IsLensa09;
  IsMarbeck = f.IsMarbeck;
  HasProfileButton = f.HasProfileButton;
  return 0;
}

int CProfileTranslator::Activate(ProfileActivationMode mode, CStdStr<wchar_t>& profile, int slot) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  if (mode == Hardware) return m_pMemoryManager->ActivateHardwareProfile();
  const int zeroBased = mode == Manual && slot >= 1 && slot <= 5 ? slot - 1 : 5;
  unsigned __int64 length = 0;
  s_scaling scaling = {};
  if (const int e = BuildProfile(mode, profile, m_buildBuffer, &length, kBuildCapacity, &scaling)) return e;
  return m_pMemoryManager->RequestActivation(zeroBased, m_buildBuffer, static_cast<int>(length), &scaling,
                                             Bytes(profile), ByteLength(profile), mode);
}

int CProfileTranslator::Assign(int slot, CStdStr<wchar_t>& profile) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  if (slot < 1 || slot > 5) return PT_ERROR_INVALID_SLOT_NUMBER;
  unsigned __int64 length = 0;
  if (const int e = BuildProfile(Hardware, profile, m_buildBuffer, &length, kBuildCapacity, nullptr)) return e;
  return m_pMemoryManager->AssignSlot(slot - 1, kSlotLeds[slot - 1], m_buildBuffer, static_cast<int>(length),
                                      Bytes(profile), ByteLength(profile));
}

int CProfileTranslator::Clear(int slot) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  if (slot < 1 || slot > 5) return PT_ERROR_INVALID_SLOT_NUMBER;
  return m_pMemoryManager->AssignSlot(slot - 1, 0, nullptr, 0, nullptr, 0);
}

int CProfileTranslator::Display(int slot) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  if (slot > 5) return PT_ERROR_INVALID_SLOT_NUMBER;
  return m_pMemoryManager->ShowSlotLeds(slot == 0 ? 5 : slot - 1);
}

int CProfileTranslator::Update(CStdStr<wchar_t>& profile) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  return m_pMemoryManager->FindProfileByName(Bytes(profile), ByteLength(profile), &FoundName, this);
}

int CProfileTranslator::FoundName(int kind, int value, unsigned char* name, unsigned __int64 nameBytes,
                                  CProfileTranslator* self) {
  CStdStr<wchar_t> text;
  text.assign(reinterpret_cast<const wchar_t*>(name), static_cast<size_t>(nameBytes / 2));
  if (kind == 1) return self->Assign(value + 1, text);
  if (kind == 0) return self->Activate(static_cast<ProfileActivationMode>(value), text, 0);
  return 0;
}

int CProfileTranslator::GetDeviceName(GUID* owner, CStdStr<wchar_t>* name) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  BYTE bytes[kDeviceNameBytes];
  int length = 0;
  GUID mark = {};
  const int e = m_pMemoryManager->GetDeviceName(&mark, bytes, &length, sizeof bytes);
  if (owner && (e == 0 || e == PMM_DEVICE_OFFLINE)) *owner = mark;
  if (name && (e == 0 || e == PMM_DEVICE_OFFLINE))
    name->assign(reinterpret_cast<const wchar_t*>(bytes), static_cast<size_t>(length / 2));
  return e;
}

int CProfileTranslator::SetDeviceName(CStdStr<wchar_t>& name) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  const int length = ByteLength(name) < kDeviceNameBytes ? ByteLength(name) : kDeviceNameBytes;
  return m_pMemoryManager->SetDeviceName(Bytes(name), length);
}

int CProfileTranslator::GetWriteStatus() {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  return m_pMemoryManager->GetWriteStatus();
}

int CProfileTranslator::GetLinkStatus(unsigned __int64 duid) {
  if (!m_pMemoryManager) return PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER;
  return m_pMemoryManager->GetLinkStatus(duid);
}

void CProfileTranslator::SwitchDUID(unsigned __int64 duid) {
  if (m_pMemoryManager) m_pMemoryManager->SwitchDuid(duid);
}

int CProfileTranslator::BuildProfile(ProfileActivationMode mode, CStdStr<wchar_t>& name, unsigned char* buffer,
                                     unsigned __int64* length, unsigned __int64 capacity, s_scaling* scaling) {
  if (!m_pDataServices) return PT_ERROR_GET_PROFILE_FAILED;
  return ::BuildProfile({IsLensa09, IsMarbeck, HasProfileButton}, *m_pDataServices, mode, name, buffer, length,
                        capacity, scaling);
}

unsigned __int64 CProfileTranslator::BuildMacro(CHandlerInfo& handler, int button, ProfileActivationMode mode,
                                                unsigned char* buffer, unsigned __int64 room, s_buttonvector* entry,
                                                bool scalingInUse, int* increaseMask, int* decreaseMask) {
  return ::BuildMacro({IsLensa09, IsMarbeck, HasProfileButton}, handler, button, mode, buffer, room, entry,
                      scalingInUse, increaseMask, decreaseMask);
}

// ProfileVault.dll's one export: the onboard profile translator of a gaming
// mouse. Callers allocate the object from this declaration, so its members
// and their order are the library's binary interface.
#pragma once

#include <windows.h>

#include "DataServices.h"
#include "ProfileVault.h"
#include "StdStr.h"

#ifdef PROFILEVAULT_BUILD
#define PROFILEVAULT_API __declspec(dllexport)
#else
#define PROFILEVAULT_API __declspec(dllimport)
#endif

class CProfileMemoryManager;

class PROFILEVAULT_API CProfileTranslator {
 public:
  using ProfileActivationMode = ::ProfileActivationMode;
  static constexpr ProfileActivationMode Hardware = ::Hardware;
  static constexpr ProfileActivationMode ApplicationTriggered = ::ApplicationTriggered;
  static constexpr ProfileActivationMode Manual = ::Manual;

  CProfileTranslator(unsigned __int64 duid, datalib::CDataServices* services);
  ~CProfileTranslator();
  // Copies every member, pointers included: the copy shares the memory
  // manager, and only one of the two may be destroyed.
  CProfileTranslator& operator=(const CProfileTranslator& other);

  int Synchronize(GUID& owner, int* activeSlot, bool stealOwnership, bool* profileActive);
  int Activate(ProfileActivationMode mode, CStdStr<wchar_t>& profile, int slot);
  int Assign(int slot, CStdStr<wchar_t>& profile);
  int Clear(int slot);
  int Display(int slot);
  int Update(CStdStr<wchar_t>& profile);
  int GetDeviceName(GUID* owner, CStdStr<wchar_t>* name);
  int SetDeviceName(CStdStr<wchar_t>& name);
  int GetWriteStatus();
  int GetLinkStatus(unsigned __int64 duid);
  void SwitchDUID(unsigned __int64 duid);

 private:
  static int FoundName(int kind, int value, unsigned char* name, unsigned __int64 nameBytes, CProfileTranslator* self);
  int BuildProfile(ProfileActivationMode mode, CStdStr<wchar_t>& name, unsigned char* buffer, unsigned __int64* length,
                   unsigned __int64 capacity, s_scaling* scaling);
  unsigned __int64 BuildMacro(CHandlerInfo& handler, int button, ProfileActivationMode mode, unsigned char* buffer,
                              unsigned __int64 room, s_buttonvector* entry, bool scalingInUse, int* increaseMask,
                              int* decreaseMask);

  CProfileMemoryManager* m_pMemoryManager;
  datalib::CDataServices* m_pDataServices;
  unsigned char m_buildBuffer[15000];
  bool IsLensa09;
  bool IsMarbeck;
  bool HasProfileButton;
};

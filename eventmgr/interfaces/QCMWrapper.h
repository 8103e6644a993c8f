// The event manager's client of the maker's communication manager, as the
// action library's telephony handlers and the settings interface reach it:
// its operations and the data members they read in place. The server's
// interfaces are those of qcm/TarvCommunications.idl; the handlers call a
// few of their operations by table entry.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <vector>

#include "StdStr.h"
#include "TarvCommunications.h"

namespace orn {

class IEventMgr;
class CTarvCommunicationManagerEvents;
class CTarvDeviceManagerEvents;

// Calls a COM interface's table entry (counted from 0, IUnknown's
// included): for servers whose layout is bound by entry. E_POINTER without
// an object.
template <class... Args>
HRESULT CallTableEntry(IUnknown* object, int entry, Args... args) {
  if (!object) return E_POINTER;
  using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
  return (*reinterpret_cast<Fn* const*>(object))[entry](object, args...);
}

namespace qcm {
// Fixed by the IDL (QcmLayout.c checks them). Communication manager: the contact of an application's present
// conversation (application, out contact); setting a numbered property of
// an application (application, property, value).
constexpr int kConversationContact = 48;
constexpr int kSetApplicationProperty = 54;
// Device manager: a 16-bit truth value by index (index, out value); setting
// and reading a value by index (index, value / index, out value).
constexpr int kGetDeviceFlag = 42;
constexpr int kSetDeviceValue = 43;
constexpr int kGetDeviceValue = 44;

// Application states; 1, 3, 4 and 6 count as present.
enum AppState { kUninitialized, kDetecting, kUninstalled, kRunning, kExited, kDeniedAccess, kSuccess };
inline bool IsPresentState(long state) {
  return state == kDetecting || state == kRunning || state == kExited || state == kSuccess;
}
}  // namespace qcm

class IVelmarisQCMWrapper {
 public:
  virtual void DialNumber(CStdStr<wchar_t> number, CStdStr<wchar_t> application) = 0;
  virtual void AnswerOrShow() = 0;
  virtual void CallContact(CStdStr<wchar_t> contact, CStdStr<wchar_t> application) = 0;
  virtual void OpenConversation(CStdStr<wchar_t> contact, CStdStr<wchar_t> application) = 0;
  virtual void HangUp() = 0;
  virtual void ShowActiveApplication() = 0;
  virtual bool GetSkypeStatus(long& status) = 0;
  virtual bool SetSkypeStatus(long status) = 0;
  virtual void SetCallIndicator(int state) = 0;
  virtual bool GetInstalledApplications(std::vector<CStdStr<wchar_t>>& list) = 0;
  virtual bool ShowApplication(CStdStr<wchar_t> application, bool dialPad) = 0;
  virtual bool IsApplicationInstalled(CStdStr<wchar_t> application) = 0;
  virtual bool IsVoipEnabled() = 0;
  virtual ~IVelmarisQCMWrapper() = default;

  // In this order: the handlers read the first two and both server
  // interfaces in place.
  BSTR m_activeApplication = nullptr;  // the application the client addresses
  BSTR m_callApplication = nullptr;    // named by the last call-status event
  std::vector<CStdStr<wchar_t>> m_knownApplications;
  std::vector<CStdStr<wchar_t>> m_applicationTexts;
  CStdStr<wchar_t> m_callTexts[2];
  long m_lastCallStatus = 0;
  ICommunicationManager* m_communicationManager = nullptr;
  CTarvCommunicationManagerEvents* m_communicationSink = nullptr;
  DWORD m_communicationCookie = 0xFEFEFEFE;
  ITarvDeviceManager* m_deviceManager = nullptr;
  CTarvDeviceManagerEvents* m_deviceSink = nullptr;
  DWORD m_deviceCookie = 0xFEFEFEFE;
  PVOID m_redirectionValue = nullptr;
  bool m_redirectionOff = false;
  IEventMgr* m_owner = nullptr;
};

}  // namespace orn

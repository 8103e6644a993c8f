// A communication-manager client for the telephony handlers: its
// operations recorded as journal lines, the applications' states, the
// Skype status and the current and active application names set by the
// test. Its two server interfaces are objects bound by table entry that
// record the entries the handlers call, VARIANTs with their types, in the
// same journal.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "QCMWrapper.h"

namespace zephhost {

// "VT_I2 -1", "VT_BOOL -1", "VT_I4 3", "VT_BSTR text", else "vt <n>".
inline std::wstring VariantText(const VARIANT& value) {
  switch (value.vt) {
    case VT_I2: return L"VT_I2 " + std::to_wstring(value.iVal);
    case VT_BOOL: return L"VT_BOOL " + std::to_wstring(value.boolVal);
    case VT_I4: return L"VT_I4 " + std::to_wstring(value.lVal);
    case VT_BSTR: return std::wstring(L"VT_BSTR ") + (value.bstrVal ? value.bstrVal : L"");
    default: return L"vt " + std::to_wstring(value.vt);
  }
}

// A COM object whose table the test fills by entry (0 to 2 are IUnknown's,
// never counted); an entry not filled answers E_NOTIMPL. The entries reach
// the owner given at construction.
class FakeTableServer {
 public:
  static constexpr int kEntries = 64;
  explicit FakeTableServer(void* owner) : owner_(owner) {
    for (void*& entry : entries_) entry = reinterpret_cast<void*>(&NotServed);
    entries_[0] = reinterpret_cast<void*>(&QueryInterface);
    entries_[1] = reinterpret_cast<void*>(&AddRef);
    entries_[2] = reinterpret_cast<void*>(&Release);
  }
  FakeTableServer(const FakeTableServer&) = delete;
  FakeTableServer& operator=(const FakeTableServer&) = delete;
  IUnknown* Object() { return reinterpret_cast<IUnknown*>(this); }
  template <class Fn>
  void Serve(int entry, Fn fn) {
    entries_[entry] = reinterpret_cast<void*>(fn);
  }
  template <class Owner>
  static Owner& OwnerOf(IUnknown* object) {
    return *static_cast<Owner*>(reinterpret_cast<FakeTableServer*>(object)->owner_);
  }

 private:
  static HRESULT STDMETHODCALLTYPE QueryInterface(IUnknown* self, REFIID, void** out) {
    *out = self;
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE AddRef(IUnknown*) { return 2; }
  static ULONG STDMETHODCALLTYPE Release(IUnknown*) { return 1; }
  static HRESULT STDMETHODCALLTYPE NotServed(IUnknown*) { return E_NOTIMPL; }

  void* const* table_ = entries_;  // first: where COM finds the table
  void* entries_[kEntries];
  void* owner_;
};

class FakeQCMWrapper : public orn::IVelmarisQCMWrapper {
 public:
  using Text = CStdStr<wchar_t>;
  FakeQCMWrapper() {
    m_communicationManager = static_cast<ICommunicationManager*>(server_.Object());
    m_deviceManager = static_cast<ITarvDeviceManager*>(devices_.Object());
    server_.Serve(orn::qcm::kConversationContact, &ConversationContact);
    server_.Serve(orn::qcm::kSetApplicationProperty, &SetApplicationProperty);
    devices_.Serve(orn::qcm::kGetDeviceFlag, &GetDeviceFlag);
    devices_.Serve(orn::qcm::kSetDeviceValue, &SetDeviceValue);
    devices_.Serve(orn::qcm::kGetDeviceValue, &GetDeviceValue);
  }
  ~FakeQCMWrapper() override {
    SysFreeString(m_activeApplication);
    SysFreeString(m_callApplication);
  }

  void DialNumber(Text number, Text application) override { Log(L"DialNumber " + number + L" " + application); }
  void AnswerOrShow() override { Log(L"AnswerOrShow"); }
  void CallContact(Text contact, Text application) override { Log(L"CallContact " + contact + L" " + application); }
  void OpenConversation(Text contact, Text application) override {
    Log(L"OpenConversation " + contact + L" " + application);
  }
  void HangUp() override { Log(L"HangUp"); }
  void ShowActiveApplication() override { Log(L"ShowActiveApplication"); }
  bool GetSkypeStatus(long& status) override {
    Log(L"GetSkypeStatus");
    if (skypeStatus < 0) return false;
    status = skypeStatus;
    return true;
  }
  bool SetSkypeStatus(long status) override {
    Log(L"SetSkypeStatus " + std::to_wstring(status));
    return true;
  }
  void SetCallIndicator(int state) override { Log(L"SetCallIndicator " + std::to_wstring(state)); }
  bool GetInstalledApplications(std::vector<Text>& list) override {
    Log(L"GetInstalledApplications");
    for (const auto& [name, state] : states)
      if (orn::qcm::IsPresentState(state)) list.push_back(name.c_str());
    return true;
  }
  bool ShowApplication(Text application, bool dialPad) override {
    Log(L"ShowApplication " + application + (dialPad ? L" dialpad" : L""));
    return states.count(application.c_str()) != 0;
  }
  bool IsApplicationInstalled(Text application) override {
    const auto found = states.find(application.c_str());
    return found != states.end() && orn::qcm::IsPresentState(found->second);
  }
  bool IsVoipEnabled() override { return true; }

  // The current (first member) and active (second) application names.
  void SetApplicationNames(const wchar_t* current, const wchar_t* active) {
    SysFreeString(m_activeApplication);
    SysFreeString(m_callApplication);
    m_activeApplication = current ? SysAllocString(current) : nullptr;
    m_callApplication = active ? SysAllocString(active) : nullptr;
  }
  // Without the server interfaces (the client has none connected).
  void DropServers() {
    m_communicationManager = nullptr;
    m_deviceManager = nullptr;
  }

  std::map<std::wstring, long> states;  // application states by name
  long skypeStatus = -1;                // below 0: the read fails
  std::vector<std::wstring> journal;
  // Answers of the server entries: the present conversation's contact
  // (empty: none), the device manager's flag (entry 42) and value (44).
  std::wstring conversationContact;
  VARIANT_BOOL deviceFlag = VARIANT_FALSE;
  SHORT deviceValue = 0;

 private:
  void Log(const std::wstring& line) { journal.push_back(line); }
  static FakeQCMWrapper& Owner(IUnknown* object) { return FakeTableServer::OwnerOf<FakeQCMWrapper>(object); }
  static std::wstring Named(BSTR text) { return text ? text : L"<null>"; }

  // Entry 48 (application, out contact).
  static HRESULT STDMETHODCALLTYPE ConversationContact(IUnknown* self, BSTR application, BSTR* contact) {
    FakeQCMWrapper& owner = Owner(self);
    owner.Log(L"ConversationContact " + Named(application));
    *contact = owner.conversationContact.empty() ? nullptr : SysAllocString(owner.conversationContact.c_str());
    return S_OK;
  }
  // Entry 54 (application, property, value).
  static HRESULT STDMETHODCALLTYPE SetApplicationProperty(IUnknown* self, BSTR application, long property,
                                                          VARIANT value) {
    Owner(self).Log(L"SetApplicationProperty " + Named(application) + L" " + std::to_wstring(property) + L" " +
                           VariantText(value));
    return S_OK;
  }
  // Entries 42 (index, out 16-bit truth value), 43 (index, value) and 44
  // (index, out value).
  static HRESULT STDMETHODCALLTYPE GetDeviceFlag(IUnknown* self, long index, VARIANT_BOOL* value) {
    FakeQCMWrapper& owner = Owner(self);
    owner.Log(L"GetDeviceFlag " + std::to_wstring(index));
    *value = owner.deviceFlag;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE SetDeviceValue(IUnknown* self, long index, VARIANT value) {
    Owner(self).Log(L"SetDeviceValue " + std::to_wstring(index) + L" " + VariantText(value));
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE GetDeviceValue(IUnknown* self, long index, VARIANT* value) {
    FakeQCMWrapper& owner = Owner(self);
    owner.Log(L"GetDeviceValue " + std::to_wstring(index));
    value->vt = VT_I2;
    value->iVal = owner.deviceValue;
    return S_OK;
  }

  FakeTableServer server_{this}, devices_{this};
};

}  // namespace zephhost

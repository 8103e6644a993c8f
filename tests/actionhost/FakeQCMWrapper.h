// A communication-manager client for the telephony handlers: its
// operations recorded as journal lines, the applications' states and the
// Skype status set by the test. Its server interface pointers are objects
// that answer IUnknown only (none of these handlers' paths call more).
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "QCMWrapper.h"

namespace zephhost {

class FakeServerObject : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class FakeQCMWrapper : public orn::IVelmarisQCMWrapper {
 public:
  using Text = CStdStr<wchar_t>;
  FakeQCMWrapper() {
    m_communicationManager = reinterpret_cast<orn::ITarvCommunicationsManager*>(&server_);
    m_deviceManager = reinterpret_cast<orn::ITarvDeviceManager*>(&devices_);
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

  std::map<std::wstring, long> states;  // application states by name
  long skypeStatus = -1;                // below 0: the read fails
  std::vector<std::wstring> journal;

 private:
  void Log(const std::wstring& line) { journal.push_back(line); }
  FakeServerObject server_, devices_;
};

}  // namespace zephhost

/*
 * Keeps a single client connected to a COM communications server and its device manager, and
 * dials, answers, hangs up and shows applications through them. GetQCMWrapperInstance makes the
 * client and Connect builds the connection: servers, event sinks, then registration. Events travel
 * from CDispatchSink::Invoke through Dispatch to the client, which stores the call state that
 * later operations read. File-level flags record connection, running operations and a postponed
 * deletion. Operations that wait pump messages, so they hold a Busy and check their state again
 * after the wait.
 */
#include "CommunicationClient.h"

#include <ocidl.h>

#include <atomic>

#include "Atl.h"
#include "Dialogs.h"
#include "DeviceFamily.h"
#include "OrnApp.h"
#include "ProcAddress.h"
#include "Registry.h"
#include "Wait.h"

namespace velmaris {

namespace {

// Stands in a cookie for "no connection": Advise refuses a cookie with another value, and Unadvise
// puts this one back.
constexpr DWORD kNotAdvised = 0xFEFEFEFE;
constexpr wchar_t kClientName[] = L"Velmaris";

CVelmarisQCMWrapper* g_client = nullptr;
// Set before the client connects, so that GetQCMWrapperInstance hands out the existing object
// instead of making a second one.
bool g_created = false;
bool g_connected = false;
// True while ShowApplication polls for Skype; a nested call sees it and does not start a second
// polling loop.
bool g_waitingForSkype = false;
// The waits pump messages, so the server's request to go can arrive in the
// middle of an operation: the client then goes when the outermost
// operation ends, and the operation stops after its wait.
int g_busy = 0;
bool g_destroyPending = false;

// Marks an operation that may pump messages. When DialNumber calls ShowApplication the count can
// go 1, 2, 1, 0, and a postponed deletion happens at 0. The client's own method is then still
// returning, so no member may be touched after the outermost guard ends.
class Busy {
 public:
  Busy() { ++g_busy; }
  ~Busy() {
    if (--g_busy == 0 && g_destroyPending) {
      // Cleared before the deletion so that the request does not carry over to a client made
      // later.
      g_destroyPending = false;
      delete g_client;
    }
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

// A message-pumping wait that a command message ends early.
void PumpingWait(UINT milliseconds) {
  CWait wait;
  wait.Wait(ScaledWait(milliseconds), 5, true);
}

Text ArgText(VARIANT value) {
  VARIANT text;
  VariantInit(&text);
  Text out;
  // Converts into a separate variant, because the argument still belongs to the event's sender. A
  // value with no text form gives an empty text.
  if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)) && text.bstrVal) out = text.bstrVal;
  VariantClear(&text);
  return out;
}

long ArgLong(VARIANT value) {
  VARIANT number;
  VariantInit(&number);
  // A text "12" gives 12; a value that cannot be converted gives 0, which the listener cannot tell
  // from a real 0.
  const long out = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) ? number.lVal : 0;
  VariantClear(&number);
  return out;
}

bool IsPresent(long state) { return qcm::IsPresentState(state); }

}  // namespace
}  // namespace velmaris

// The sinks are the interface's (QCMWrapper.h names them).
namespace orn {

// An event sink of one of the server's dispatch interfaces: it answers
// IDispatch::Invoke by DISPID and hands the event to its listener, none
// while no listener is set.
class CDispatchSink : public IDispatch {
 public:
  // The reference count starts at 0, so the creator must call AddRef before handing the sink out;
  // otherwise the first Release by someone else would delete it.
  explicit CDispatchSink(REFIID events) : m_events(events) {}
  virtual ~CDispatchSink() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    // The events' own IID is answered with the IDispatch pointer, since a dispatch interface has
    // no functions beyond those of IDispatch.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_events) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Turns the arguments round so that Dispatch can count them from 0 in declared order: for an
  // event (a, b) the array holds b, a. The copies are shallow and valid just during the call. S_OK
  // is also the answer to events that nobody handles.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // The arguments arrive last first.
    std::vector<VARIANT> args;
    if (params)
      for (UINT i = params->cArgs; i > 0; --i) args.push_back(params->rgvarg[i - 1]);
    Dispatch(id, args);
    return S_OK;
  }

  // On the server's connection point for the sink's events; the cookie
  // must show that the sink is not advised yet.
  HRESULT Advise(IUnknown* server, DWORD& cookie) {
    // A second Advise with the same cookie would overwrite the first connection's number, and that
    // connection could no longer be ended.
    if (cookie != velmaris::kNotAdvised) return E_FAIL;
    CComPtr<IConnectionPoint> point;
    HRESULT result = FindPoint(server, point);
    if (SUCCEEDED(result)) result = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(result)) cookie = velmaris::kNotAdvised;
    return result;
  }
  void Unadvise(IUnknown* server, DWORD& cookie) {
    CComPtr<IConnectionPoint> point;
    if (cookie != velmaris::kNotAdvised && SUCCEEDED(FindPoint(server, point))) point->Unadvise(cookie);
    // Reset even when the server is gone or refuses, so the sink can be advised again.
    cookie = velmaris::kNotAdvised;
  }

 protected:
  virtual void Dispatch(DISPID id, const std::vector<VARIANT>& args) = 0;
  static const VARIANT& Arg(const std::vector<VARIANT>& args, size_t i) {
    // An event with fewer arguments than expected reads this empty variant instead of running past
    // the vector; it converts to an empty text or to 0.
    static VARIANT empty = {};
    return i < args.size() ? args[i] : empty;
  }
  static velmaris::Text T(const std::vector<VARIANT>& args, size_t i) { return velmaris::ArgText(Arg(args, i)); }
  static long L(const std::vector<VARIANT>& args, size_t i) { return velmaris::ArgLong(Arg(args, i)); }

 private:
  HRESULT FindPoint(IUnknown* server, CComPtr<IConnectionPoint>& point) {
    if (!server) return E_POINTER;
    CComPtr<IConnectionPointContainer> container;
    HRESULT result = server->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p));
    if (SUCCEEDED(result)) result = container->FindConnectionPoint(m_events, &point.p);
    return result;
  }

  const IID m_events;
  std::atomic<ULONG> m_references{0};
};

class CTarvCommunicationManagerEvents : public CDispatchSink {
 public:
  CTarvCommunicationManagerEvents() : CDispatchSink(DIID__ITarvelloCommunicationsManagerEvents) {}
  // Not owned. The client clears it before letting go of the sink, because the server may keep its
  // own reference to the sink for longer.
  velmaris::ITarvCommunicationManagerEvents* listener = nullptr;

 protected:
  void Dispatch(DISPID id, const std::vector<VARIANT>& a) override {
    velmaris::ITarvCommunicationManagerEvents* l = listener;
    if (!l) return;
    // The numbers are the event DISPIDs and the positions follow the declared argument order.
    // Identifiers without a case are ignored, so further events of the server do no harm.
    switch (id) {
      case 6: l->OnCallStatus(T(a, 0), T(a, 1), T(a, 2), T(a, 3), L(a, 4)); break;
      case 7: l->OnActiveApplication(T(a, 0), T(a, 1), T(a, 2), L(a, 3)); break;
      case 17: l->OnContactStatus(T(a, 0), T(a, 1), T(a, 2), T(a, 3)); break;
      case 18: l->OnContactCount(T(a, 0), T(a, 1), L(a, 2), L(a, 3)); break;
      case 13: l->OnConversationStatus(T(a, 0), T(a, 1), T(a, 2), L(a, 3)); break;
      case 32: l->OnAttachStatus(T(a, 0), L(a, 1), T(a, 2)); break;
      case 33: l->OnUserStatus(T(a, 0), L(a, 1), T(a, 2), T(a, 3)); break;
      case 34: l->OnApplicationState(T(a, 0), T(a, 1), L(a, 2)); break;
      case 35: l->OnApplicationSelected(T(a, 0), T(a, 1), T(a, 2)); break;
      case 36: l->OnServerStarted(); break;
      case 37: l->OnServerStopping(); break;
      case 38: l->OnVoicemailStatus(T(a, 0), L(a, 1), T(a, 2)); break;
      default: break;
    }
  }
};

class CTarvDeviceManagerEvents : public CDispatchSink {
 public:
  CTarvDeviceManagerEvents() : CDispatchSink(DIID__IDeviceManagerEvents) {}
  velmaris::ITarvDeviceManagerEvents* listener = nullptr;

 protected:
  void Dispatch(DISPID id, const std::vector<VARIANT>& a) override {
    velmaris::ITarvDeviceManagerEvents* l = listener;
    if (!l) return;
    switch (id) {
      // The last two arguments go on as raw variants, because their type is left to the listener.
      // They belong to the sender, so a listener that keeps them must copy them.
      case 1: l->OnDeviceArrived(T(a, 0), L(a, 1), L(a, 2), Arg(a, 3), Arg(a, 4)); break;
      case 2: l->OnDeviceRemoved(T(a, 0), L(a, 1), L(a, 2), Arg(a, 3), Arg(a, 4)); break;
      case 3: l->OnDeviceChanged(T(a, 0), L(a, 1), L(a, 2), Arg(a, 3), Arg(a, 4)); break;
      case 4: l->OnDeviceList(T(a, 0), L(a, 1), L(a, 2), Arg(a, 3)); break;
      case 5: l->OnDeviceValue(T(a, 0), L(a, 1), L(a, 2), Arg(a, 3)); break;
      case 6: l->OnClientAttached(L(a, 0), T(a, 1)); break;
      case 7: l->OnClientDetached(L(a, 0), T(a, 1)); break;
      // The cast keeps the bits of a negative number: -1 arrives as 0xFFFFFFFF.
      case 8: l->OnDeviceError(T(a, 0), static_cast<ULONG>(L(a, 1))); break;
      default: break;
    }
  }
};

}  // namespace orn

namespace velmaris {

// ---------------------------------------------------------------------------
CVelmarisQCMWrapper::CVelmarisQCMWrapper(IEventMgr* owner) {
  m_owner = owner;
  // Paired with CoUninitialize in the destructor, so the client must be made and deleted on the
  // same thread.
  CoInitialize(nullptr);
}

// The interfaces are released before CoUninitialize, since they must not be used after it.
// ReleaseServers runs again after Disconnect and then finds nothing left; for a client whose
// Connect failed, it is the only call.
CVelmarisQCMWrapper::~CVelmarisQCMWrapper() {
  if (g_connected) Disconnect();
  ReleaseServers();
  SysFreeString(m_activeApplication);
  SysFreeString(m_callApplication);
  m_activeApplication = m_callApplication = nullptr;
  if (g_client == this) g_client = nullptr;
  g_created = false;
  CoUninitialize();
}

bool CVelmarisQCMWrapper::IsConnected() { return g_connected; }

// Tries the plain way first, then once more with the file system redirection for 32-bit processes
// switched off. If the second try succeeds, the redirection stays off, so that Connect creates the
// device manager under the same setting; Connect switches it back on.
bool CVelmarisQCMWrapper::CreateServer() {
  auto create = [&] {
    return SUCCEEDED(CoCreateInstance(CLSID_TarvCommunicationsManager, nullptr, CLSCTX_ALL, IID_ICommunicationManager,
                                      reinterpret_cast<void**>(&m_communicationManager)));
  };
  if (create()) return true;
  using Disable = BOOL(WINAPI*)(PVOID*);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // The function is looked up at run time, and where it is missing the second try simply repeats
  // the first.
  if (auto disable = BindExport<Disable>(kernel, "Wow64DisableWow64FsRedirection"))
    if (disable(&m_redirectionValue)) m_redirectionOff = true;
  if (create()) return true;
  m_communicationManager = nullptr;
  RedirectionBackOn();
  return false;
}

void CVelmarisQCMWrapper::RedirectionBackOn() {
  // Does nothing unless CreateServer switched the redirection off, so success and failure paths
  // can both call it. The setting belongs to the thread, so it must be restored on the same one.
  if (!m_redirectionOff) return;
  using Revert = BOOL(WINAPI*)(PVOID);
  if (auto revert = BindExport<Revert>(GetModuleHandleW(L"kernel32.dll"), "Wow64RevertWow64FsRedirection"))
    revert(m_redirectionValue);
  m_redirectionOff = false;
  m_redirectionValue = nullptr;
}

bool CVelmarisQCMWrapper::Connect() {
  if (g_connected) return true;
  if (!CreateServer()) return false;
  // Whatever fails from here undoes what was made, so that the next
  // attempt (or the destructor) starts from nothing.
  auto fail = [&] {
    ReleaseServers();
    RedirectionBackOn();
    return false;
  };
  m_communicationSink = new CTarvCommunicationManagerEvents;
  // The client's own reference, given back in ReleaseServers; the server takes another one through
  // Advise.
  m_communicationSink->AddRef();
  if (FAILED(m_communicationSink->Advise(m_communicationManager, m_communicationCookie))) return fail();
  // Set after Advise has succeeded, so events that arrive earlier are dropped and do not reach a
  // half-built client.
  m_communicationSink->listener = this;

  if (FAILED(CoCreateInstance(CLSID_TarvDeviceManager, nullptr, CLSCTX_ALL, IID_ITarvDeviceManager,
                              reinterpret_cast<void**>(&m_deviceManager)))) {
    // Makes sure ReleaseServers does not release a pointer that was not delivered.
    m_deviceManager = nullptr;
    return fail();
  }
  m_deviceSink = new CTarvDeviceManagerEvents;
  m_deviceSink->AddRef();
  if (FAILED(m_deviceSink->Advise(m_deviceManager, m_deviceCookie))) return fail();
  m_deviceSink->listener = this;

  wchar_t path[1025] = {};
  // The buffer has one element more than the size passed here, so the path ends in a zero even
  // when it is cut off.
  GetModuleFileNameW(nullptr, path, 1024);
  if (FAILED(m_deviceManager->RegisterClient(CComBSTR(kClientName), CComBSTR(path))) ||
      FAILED(m_deviceManager->StartClient()))
    return fail();

  long count = 0;
  if (FAILED(m_communicationManager->SetClientName(CComBSTR(kClientName))) ||
      FAILED(m_communicationManager->StartClient()) || FAILED(m_communicationManager->GetApplicationCount(&count)))
    return fail();
  // Fills two parallel vectors: the same index means the same application in both. One name or
  // text that cannot be read fails the whole connection, and ReleaseServers empties both again.
  for (long i = 0; i < count; ++i) {
    CComBSTR name, text;
    if (FAILED(m_communicationManager->GetApplicationName(i, &name))) return fail();
    m_knownApplications.push_back(name.m_str ? name.m_str : L"");
    if (FAILED(m_communicationManager->GetApplicationText(name, &text))) return fail();
    m_applicationTexts.push_back(text.m_str ? text.m_str : L"");
  }
  bool registered = false;
  for (const Text& name : m_knownApplications)
    if (SUCCEEDED(m_communicationManager->RegisterApplication(CComBSTR(name.c_str()))) && !registered) {
      registered = true;
      SetActive(m_knownApplications.front(), true);
    }

  CheckRecommendation();
  g_connected = true;
  RedirectionBackOn();
  return true;
}

// Each sink loses its listener first, so no event reaches the client during the teardown. It is
// unadvised before its server is released, because Unadvise needs the server pointer. Every
// pointer is nulled, so a second run does nothing.
void CVelmarisQCMWrapper::ReleaseServers() {
  if (m_deviceSink) {
    m_deviceSink->listener = nullptr;
    m_deviceSink->Unadvise(m_deviceManager, m_deviceCookie);
    m_deviceSink->Release();
    m_deviceSink = nullptr;
  }
  if (m_deviceManager) {
    m_deviceManager->Release();
    m_deviceManager = nullptr;
  }
  if (m_communicationSink) {
    m_communicationSink->listener = nullptr;
    m_communicationSink->Unadvise(m_communicationManager, m_communicationCookie);
    m_communicationSink->Release();
    m_communicationSink = nullptr;
  }
  if (m_communicationManager) {
    m_communicationManager->Release();
    m_communicationManager = nullptr;
  }
  m_knownApplications.clear();
  m_applicationTexts.clear();
}

void CVelmarisQCMWrapper::Disconnect() {
  // Lets go of the servers but not of the client object, which keeps its active application and
  // can connect again.
  ReleaseServers();
  g_connected = false;
  g_created = false;
}

bool CVelmarisQCMWrapper::IsKnown(const Text& application) const {
  for (const Text& name : m_knownApplications)
    if (name == application) return true;
  return false;
}

long CVelmarisQCMWrapper::ApplicationState(const Text& application) {
  // -1 stands for a missing server as well as for a failed query; a state is returned only when
  // the server gave one.
  long state = -1;
  if (!m_communicationManager ||
      FAILED(m_communicationManager->GetApplicationState(CComBSTR(application.c_str()), &state)))
    return -1;
  return state;
}

void CVelmarisQCMWrapper::SetActive(const Text& application, bool alsoCall) {
  // Both names are BSTRs owned by the client, so the old one is freed before it is replaced;
  // freeing null is allowed.
  SysFreeString(m_activeApplication);
  m_activeApplication = SysAllocString(application.c_str());
  if (!alsoCall) return;
  SysFreeString(m_callApplication);
  m_callApplication = SysAllocString(application.c_str());
}

// --- operations -------------------------------------------------------------
void CVelmarisQCMWrapper::DialNumber(Text number, Text application) {
  // number and application are copies, so events handled during the wait cannot change them.
  if (!m_communicationManager || !IsKnown(application)) return;
  Busy busy;
  if (ApplicationState(application) != qcm::kRunning) ShowApplication(application, false);
  PumpingWait(500);
  // The wait may have let in a request to go or a disconnection. The client object itself is still
  // there, since Busy holds the deletion back, so its members can be tested.
  if (!g_destroyPending && m_communicationManager)
    m_communicationManager->Dial(CComBSTR(application.c_str()), CComBSTR(number.c_str()));
}

// Tries three things in order. The first call found in state 2 is answered. Otherwise a last
// reported status of 4 ends the matter with nothing done. Otherwise the active application is
// brought up, and its last number is dialled if it allows redialling.
void CVelmarisQCMWrapper::AnswerOrShow() {
  if (!m_communicationManager) return;
  long calls = 0;
  if (SUCCEEDED(m_communicationManager->GetCallCount(&calls))) {
    for (long i = 0; i < calls; ++i) {
      CComBSTR call, application, party;
      long state = 0;
      if (FAILED(m_communicationManager->GetCallByIndex(i, &call)) ||
          FAILED(m_communicationManager->GetCallInfo(call, &application, &party, &state)))
        continue;
      if (state == 2) {
        m_communicationManager->AnswerCall(application, call);
        return;
      }
    }
  }
  if (m_lastCallStatus == 4) return;
  Busy busy;
  // Copied because an event handled during the wait may free and replace m_activeApplication.
  const Text active = m_activeApplication ? m_activeApplication : L"";
  if (ApplicationState(active) != qcm::kRunning) {
    ShowApplication(active, false);
    PumpingWait(1000);
  }
  if (g_destroyPending || !m_communicationManager) return;
  CComBSTR name(active.c_str()), number;
  // Starts as false, so a failed query leads to showing the application and not to dialling.
  VARIANT_BOOL canRedial = VARIANT_FALSE;
  m_communicationManager->GetLastNumber(name, &number);
  m_communicationManager->CanRedial(name, &canRedial);
  if (canRedial) {
    if (number.Length()) m_communicationManager->Dial(name, number);
  } else {
    VARIANT zero;
    zero.vt = VT_I4;
    zero.lVal = 0;
    // The same property call that ShowApplication makes first when it brings an application up.
    m_communicationManager->SetApplicationProperty(name, 2, zero);
  }
}

void CVelmarisQCMWrapper::CallContact(Text contact, Text application) {
  if (!m_communicationManager || !IsKnown(application)) return;
  Busy busy;
  if (ApplicationState(application) != qcm::kRunning) {
    ShowApplication(application, false);
    PumpingWait(1000);
  }
  if (!g_destroyPending && m_communicationManager)
    m_communicationManager->ServerCallContact(CComBSTR(application.c_str()), CComBSTR(contact.c_str()));
}

void CVelmarisQCMWrapper::OpenConversation(Text contact, Text application) {
  if (!m_communicationManager || !IsKnown(application)) return;
  Busy busy;
  if (ApplicationState(application) != qcm::kRunning) ShowApplication(application, false);
  // Checked although there is no wait here, because ShowApplication may itself have pumped
  // messages while polling for Skype.
  if (g_destroyPending || !m_communicationManager) return;
  CComBSTR name(application.c_str());
  m_communicationManager->ServerOpenConversation(name);
  m_communicationManager->SendConversationText(name, CComBSTR(contact.c_str()), CComBSTR(L" "));
}

void CVelmarisQCMWrapper::HangUp() {
  if (!m_communicationManager) return;
  CComBSTR call, application, party;
  long state = 0;
  if (FAILED(m_communicationManager->GetCurrentCall(&call)) ||
      FAILED(m_communicationManager->GetCallInfo(call, &application, &party, &state)))
    return;
  // The server can succeed without having a current call, and then the names are empty and there
  // is nothing to end.
  if (!call.Length() || !application.Length()) return;
  // The choice follows the status last reported by OnCallStatus, not the state just read: 2
  // rejects the call, another status ends it.
  if (m_lastCallStatus == 2) m_communicationManager->RejectCall(application, call);
  else m_communicationManager->EndCall(application, call);
}

void CVelmarisQCMWrapper::ShowActiveApplication() {
  if (m_communicationManager) ShowApplication(m_activeApplication ? m_activeApplication : L"", true);
}

bool CVelmarisQCMWrapper::GetSkypeStatus(long& status) {
  return m_communicationManager && SUCCEEDED(m_communicationManager->GetAttachStatus(CComBSTR(L"Skype"), &status));
}

bool CVelmarisQCMWrapper::SetSkypeStatus(long status) {
  return m_communicationManager && SUCCEEDED(m_communicationManager->SetAttachStatus(CComBSTR(L"Skype"), status));
}

void CVelmarisQCMWrapper::SetCallIndicator(int state) {
  IDevice* keyboard = m_owner ? m_owner->FindModel2000053() : nullptr;
  IDisplayDevice* display = keyboard ? keyboard->GetChildDisplayDevice() : nullptr;
  if (!display) return;
  static const LONG kCodes[] = {0x1121, 0x2121, 0x0031, 0x1300, 0x1100, 0x1112};
  // State 2 sends 0x0031; a state outside 0 to 5, such as 7, sends 0 instead of reading past the
  // table.
  const LONG code = state >= 0 && state <= 5 ? kCodes[state] : 0;
  display->SetDisplayControl(code);
  if (state == 4 && m_lastCallStatus == 4) display->SetDisplayControl(0x2000);
}

bool CVelmarisQCMWrapper::GetInstalledApplications(std::vector<Text>& list) {
  // Appends without clearing the list first, and the answer is true even when no application is
  // present.
  for (const Text& name : m_knownApplications)
    if (IsPresent(ApplicationState(name))) list.push_back(name);
  return true;
}

// For an application that is already up, sets its properties and answers true. Otherwise it
// launches the application and answers true at once, without checking the launch, except for
// Skype: there it waits until the server reports it attached, and answers false if that does not
// happen.
bool CVelmarisQCMWrapper::ShowApplication(Text application, bool dialPad) {
  if (!IsKnown(application)) {
    g_waitingForSkype = false;
    return false;
  }
  CComBSTR name(application.c_str());
  auto bringUp = [&] {
    // Tested inside the lambda because one of its calls comes after waits during which the server
    // may have been released.
    if (!m_communicationManager) return;
    VARIANT zero;
    zero.vt = VT_I4;
    zero.lVal = 0;
    m_communicationManager->SetApplicationProperty(name, 2, zero);
    m_communicationManager->SetApplicationProperty(name, dialPad ? 4 : 3, zero);
  };
  const long state = ApplicationState(application);
  if (state == qcm::kRunning || state == qcm::kSuccess) {
    bringUp();
    return true;
  }
  if (m_communicationManager) m_communicationManager->LaunchApplication(name);
  Text upper = application;
  upper.MakeUpper();
  // Compared in upper case, so "Skype" and "skype" both match. A nested call that arrives during
  // the polling leaves here and lets the outer loop finish.
  if (upper.find(L"SKYPE") == Text::npos || g_waitingForSkype) return true;
  Busy busy;
  g_waitingForSkype = true;
  // Up to fifteen looks, with a wait after each. A request to go ends the loop early, and the
  // answer is then false.
  for (int poll = 0; poll < 15 && !g_destroyPending; ++poll) {
    long status = 0;
    if (m_communicationManager && SUCCEEDED(m_communicationManager->GetAttachStatus(name, &status)) && status == 2) {
      bringUp();
      g_waitingForSkype = false;
      return true;
    }
    PumpingWait(1000);
  }
  g_waitingForSkype = false;
  return false;
}

bool CVelmarisQCMWrapper::IsApplicationInstalled(Text application) {
  return m_communicationManager && IsPresent(ApplicationState(application));
}

bool CVelmarisQCMWrapper::IsVoipEnabled() {
  CRegistryClass registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.SetKey(L"Software\\Tarvello\\Velmaris", FALSE)) return false;
  // Only the lowest bit counts: a value of 3 means enabled, 2 means not.
  return (registry.ReadDword(L"VOIP", 0) & 1) != 0;
}

// --- events -------------------------------------------------------------------
void CVelmarisQCMWrapper::OnCallStatus(const Text&, const Text& application, const Text& party, const Text& call,
                                       long status) {
  SysFreeString(m_callApplication);
  m_callApplication = SysAllocString(application.c_str());
  m_callTexts[0] = party;
  m_callTexts[1] = call;
  // Stored before the indicator is set, because SetCallIndicator reads it. HangUp and AnswerOrShow
  // also decide by it.
  m_lastCallStatus = status;
  // Status 2 shows code 0x0031, status 4 shows 0x2121, and 5, 8 or 9 show 0x1121. With another
  // status the display keeps what it had.
  if (status == 2) SetCallIndicator(2);
  else if (status == 4) SetCallIndicator(1);
  else if (status == 5 || status == 8 || status == 9) SetCallIndicator(0);
}

void CVelmarisQCMWrapper::OnActiveApplication(const Text&, const Text& application, const Text& party, long mode) {
  // Other modes leave the call's application and party as the last event set them.
  if (mode != 4) return;
  SysFreeString(m_callApplication);
  m_callApplication = SysAllocString(application.c_str());
  m_callTexts[0] = party;
}

void CVelmarisQCMWrapper::OnApplicationSelected(const Text&, const Text&, const Text& application) {
  // An unknown name is ignored, because operations on the active application would refuse it.
  if (IsKnown(application)) SetActive(application, true);
}

// --- recommendations ---------------------------------------------------------
void CVelmarisQCMWrapper::CheckRecommendation() {
  if (!m_owner || m_owner->IsNotificationSuspended()) return;
  if (!m_communicationManager) return;
  CRegistryClass machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!machine.SetKey(L"Software\\Tarvello\\Velmaris", FALSE) || !machine.ValueExists(L"VOIP")) return;
  CRegistryClass channel;
  channel.SetRootKey(HKEY_LOCAL_MACHINE);
  if (channel.SetKey(L"Software\\Tarvello\\ZarAru6", FALSE) &&
      channel.ReadString(L"Channel", L"").CompareNoCase(L"oem") == 0)
    return;
  CWnd* parent = CWnd::FromHandle(::FindWindowW(L"BrantorMainWndClass", nullptr));
  if (IsVoipEnabled()) {
    if (IsApplicationInstalled(L"Skype")) ClearSkypeShown();
    else ShowRecommendSkypeDlg(GetRecommendSkypeDlg(parent));
  } else if (IsApplicationInstalled(L"AIM Triton") || IsApplicationInstalled(L"Yahoo! Messenger")) {
    ClearYIMAIMShown();
  } else {
    ShowRecommendYAHAIMDlg(GetRecommendYAHAIMDlg(parent));
  }
}

// --- the one client -----------------------------------------------------------
CVelmarisQCMWrapper* GetQCMWrapperInstance(IEventMgr* owner) {
  // A call that arrives while Connect is still running gets the same client, which may not be
  // connected yet.
  if (g_created) return g_client;
  g_client = new CVelmarisQCMWrapper(owner);
  g_created = true;
  if (!g_client->Connect()) {
    delete g_client;  // forgets itself and clears the created flag
    return nullptr;
  }
  return g_client;
}

// Does not make a client, so callers must expect null.
CVelmarisQCMWrapper* ExistingQCMWrapper() { return g_client; }

void OnCommunicationManagerStarted(IEventMgr* owner) {
  // The owner matters only when the client is made here; an existing client keeps the owner it has
  // and just connects again if needed.
  if (!g_client) GetQCMWrapperInstance(owner);
  else if (!g_connected) g_client->Connect();
}

void DestroyQCMWrapper() {
  // During an operation the deletion is left to the outermost Busy, so the client may still exist
  // when this returns. Without a client the delete does nothing.
  if (g_busy > 0) g_destroyPending = true;
  else delete g_client;
}

}  // namespace velmaris

// zephfakeqcm.dll: the communication manager's two classes for the tests,
// in-process. Each object reads the script its class key names ("Script")
// when it is made and on command, and appends every call with its arguments
// to the log its key names ("Log"). Each object has a window of its own on
// the thread that made it; WM_COPYDATA to it fires an event of its
// outgoing interface by DISPID (dwData) on that thread, or with dwData 0
// reads the script again. FakeQcm.h describes the script and the lines.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FakeLog.h"
#include "FakeQcmProtocol.h"
#include "TarvCommunications.h"

namespace {

using zephfake::AppendLogLine;

std::atomic<LONG> g_objects{0}, g_locks{0};
HMODULE g_module = nullptr;

std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L""; }

std::wstring ReadClassValue(const GUID& id, const wchar_t* name) {
  wchar_t guid[64] = {};
  StringFromGUID2(id, guid, 64);
  const std::wstring path = std::wstring(L"CLSID\\") + guid;
  wchar_t value[1024] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
    return L"";
  return value;
}

std::wstring Widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

std::vector<std::wstring> Split(const std::wstring& line, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (wchar_t c : line) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

struct Call {
  std::wstring application, party;
  long state = 0;
};

// What the test scripted.
struct Script {
  std::vector<std::wstring> names;
  std::map<std::wstring, std::wstring> texts;
  std::map<std::wstring, long> states;
  std::map<std::wstring, std::vector<std::wstring>> attach;  // answers poll by poll
  std::vector<std::pair<std::wstring, Call>> calls;
  std::wstring current;
  std::map<std::wstring, std::wstring> lastNumbers;
  std::map<std::wstring, bool> redial;
  std::vector<std::wstring> failures;  // "cm Method" or "dm Method"

  void Read(const std::wstring& path) {
    *this = Script();
    std::string bytes;
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      char buffer[4096];
      DWORD read = 0;
      while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read) bytes.append(buffer, read);
      CloseHandle(handle);
    }
    std::istringstream file(bytes);
    std::string raw;
    while (std::getline(file, raw)) {
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::vector<std::wstring> f = Split(Widen(raw), L'\t');
      const auto field = [&](size_t i) { return i < f.size() ? f[i] : std::wstring(); };
      const std::wstring& kind = f[0];
      if (kind == L"app") {
        names.push_back(field(1));
        texts[field(1)] = field(2);
        states[field(1)] = _wtol(field(3).c_str());
      } else if (kind == L"state") {
        states[field(1)] = _wtol(field(2).c_str());
      } else if (kind == L"attach") {
        attach[field(1)] = Split(field(2), L',');
      } else if (kind == L"call") {
        calls.push_back({field(1), Call{field(2), field(3), _wtol(field(4).c_str())}});
      } else if (kind == L"current") {
        current = field(1);
      } else if (kind == L"lastnumber") {
        lastNumbers[field(1)] = field(2);
      } else if (kind == L"redial") {
        redial[field(1)] = field(2) == L"1";
      } else if (kind == L"fail") {
        failures.push_back(field(1) + L" " + field(2));
      }
    }
  }
  bool Fails(const std::wstring& call) const {
    for (const std::wstring& f : failures)
      if (f == call) return true;
    return false;
  }
};

// The one outgoing interface's connection point of a server object.
class ConnectionPoint : public IConnectionPoint, public IConnectionPointContainer {
 public:
  ConnectionPoint(IUnknown* owner, REFIID events) : owner_(owner), events_(events) {}
  std::function<void(const std::wstring&)> log;
  std::map<DWORD, IDispatch*> sinks;

  // IConnectionPointContainer and IConnectionPoint share the owner's
  // identity.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return owner_->QueryInterface(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != events_) return CONNECT_E_NOCONNECTION;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    *iid = events_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override {
    *out = this;
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    IDispatch* dispatch = nullptr;
    if (!sink || FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&dispatch)))) return CONNECT_E_CANNOTCONNECT;
    *cookie = next_++;
    sinks[*cookie] = dispatch;
    log(L"Advise " + std::to_wstring(*cookie));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    auto found = sinks.find(cookie);
    log(L"Unadvise " + std::to_wstring(cookie));
    if (found == sinks.end()) return CONNECT_E_NOCONNECTION;
    found->second->Release();
    sinks.erase(found);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

  // The event with the arguments "s:text" or "i:number", first first.
  void Fire(DISPID id, const std::vector<std::wstring>& args) {
    std::vector<VARIANT> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
      VARIANT& v = values[args.size() - 1 - i];  // last first
      VariantInit(&v);
      if (args[i].rfind(L"i:", 0) == 0) {
        v.vt = VT_I4;
        v.lVal = _wtol(args[i].c_str() + 2);
      } else {
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(args[i].size() >= 2 ? args[i].c_str() + 2 : L"");
      }
    }
    DISPPARAMS params = {values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    const std::map<DWORD, IDispatch*> now = sinks;
    for (const auto& [cookie, sink] : now) {
      sink->AddRef();
      sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
      sink->Release();
    }
    for (VARIANT& v : values) VariantClear(&v);
  }
  void DropAll() {
    for (auto& [cookie, sink] : sinks) sink->Release();
    sinks.clear();
  }

 private:
  IUnknown* owner_;
  IID events_;
  DWORD next_ = 1;
};

// What a server object's window hands WM_COPYDATA to.
class CopyDataTarget {
 public:
  virtual void OnCopyData(const COPYDATASTRUCT& data) = 0;

 protected:
  ~CopyDataTarget() = default;
};

LRESULT CALLBACK FakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* target = reinterpret_cast<CopyDataTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (target && lParam) target->OnCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// What both server objects share: the reference count, the log, the
// script, the connection point and the window.
template <class Interface>
class Server : public Interface, public CopyDataTarget {
 public:
  Server(const GUID& classId, REFIID iid, REFIID events, const wchar_t* prefix)
      : iid_(iid), prefix_(prefix), point_(this, events) {
    log_ = ReadClassValue(classId, L"Log");
    scriptPath_ = ReadClassValue(classId, L"Script");
    point_.log = [this](const std::wstring& line) { Log(line); };
    script_.Read(scriptPath_);
    Log(L"Create");
    LiveChanged(+1);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FakeWindowProc;
    wc.hInstance = g_module;
    wc.lpszClassName = zephfakeqcm::kWindowClass;
    RegisterClassW(&wc);
    window_ = CreateWindowW(zephfakeqcm::kWindowClass, (std::wstring(zephfakeqcm::kWindowTitlePrefix) + prefix).c_str(),
                            WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, g_module, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<CopyDataTarget*>(this)));
  }
  virtual ~Server() {
    point_.DropAll();
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    Log(L"Destroy");
    LiveChanged(-1);
    // COM may unload the library once no object lives: its window class
    // goes with it.
    if (g_objects == 0) UnregisterClassW(zephfakeqcm::kWindowClass, g_module);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_) *out = static_cast<Interface*>(this);
    else if (iid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer*>(&point_);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  void OnCopyData(const COPYDATASTRUCT& data) override {
    const std::wstring text(static_cast<const wchar_t*>(data.lpData), data.cbData / sizeof(wchar_t));
    if (data.dwData == 0) {
      script_.Read(scriptPath_);
      Log(L"Reload");
      return;
    }
    std::vector<std::wstring> args;
    if (!text.empty()) args = Split(text, zephfakeqcm::kSeparator);
    Log(L"Fire " + std::to_wstring(data.dwData));
    point_.Fire(static_cast<DISPID>(data.dwData), args);
  }

 protected:
  void Log(const std::wstring& line) { AppendLogLine(log_, prefix_ + L" " + line); }
  // The call logged; E_FAIL when the script makes it fail.
  HRESULT Logged(const std::wstring& method, const std::wstring& args = L"") {
    Log(method + (args.empty() ? L"" : L" " + args));
    return script_.Fails(prefix_ + L" " + method) ? E_FAIL : S_OK;
  }
  void LiveChanged(LONG change) {
    const LONG live = g_objects += change;
    Log(L"live " + std::to_wstring(live));
  }

  Script script_;

 private:
  const IID iid_;
  const std::wstring prefix_;
  std::wstring log_, scriptPath_;
  ConnectionPoint point_;
  std::atomic<ULONG> references_{0};
  HWND window_ = nullptr;
};

BSTR Alloc(const std::wstring& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

#define R(n) \
  HRESULT STDMETHODCALLTYPE Reserved##n() override { return Logged(L"Reserved" #n); }

class FakeCommunicationManager : public Server<ICommunicationManager> {
 public:
  FakeCommunicationManager()
      : Server(CLSID_TarvCommunicationsManager, IID_ICommunicationManager, DIID__ITarvelloCommunicationsManagerEvents,
               L"cm") {}

  HRESULT STDMETHODCALLTYPE SetClientName(BSTR client) override { return Logged(L"SetClientName", Text(client)); }
  HRESULT STDMETHODCALLTYPE StartClient() override { return Logged(L"StartClient"); }
  HRESULT STDMETHODCALLTYPE GetApplicationCount(long* count) override {
    *count = static_cast<long>(script_.names.size());
    return Logged(L"GetApplicationCount", std::to_wstring(*count));
  }
  HRESULT STDMETHODCALLTYPE GetApplicationName(long index, BSTR* name) override {
    const std::wstring value = index >= 0 && index < static_cast<long>(script_.names.size()) ? script_.names[index] : L"";
    *name = Alloc(value);
    return Logged(L"GetApplicationName", std::to_wstring(index) + L"|" + value);
  }
  HRESULT STDMETHODCALLTYPE GetApplicationText(BSTR application, BSTR* text) override {
    const std::wstring value = script_.texts[Text(application)];
    *text = Alloc(value);
    return Logged(L"GetApplicationText", Text(application) + L"|" + value);
  }
  HRESULT STDMETHODCALLTYPE RegisterApplication(BSTR application) override {
    return Logged(L"RegisterApplication", Text(application));
  }
  HRESULT STDMETHODCALLTYPE GetApplicationState(BSTR application, long* state) override {
    const auto found = script_.states.find(Text(application));
    *state = found == script_.states.end() ? 0 : found->second;
    return Logged(L"GetApplicationState", Text(application) + L"|" + std::to_wstring(*state));
  }
  HRESULT STDMETHODCALLTYPE LaunchApplication(BSTR application) override {
    return Logged(L"LaunchApplication", Text(application));
  }
  HRESULT STDMETHODCALLTYPE GetAttachStatus(BSTR application, long* status) override {
    const std::wstring name = Text(application);
    std::vector<std::wstring>& answers = script_.attach[name];
    std::wstring answer = answers.empty() ? L"0" : answers.front();
    if (answers.size() > 1) answers.erase(answers.begin());
    const bool fails = answer == L"-";
    *status = fails ? 0 : _wtol(answer.c_str());
    const HRESULT result = Logged(L"GetAttachStatus", name + L"|" + answer);
    return fails ? E_FAIL : result;
  }
  HRESULT STDMETHODCALLTYPE SetAttachStatus(BSTR application, long status) override {
    return Logged(L"SetAttachStatus", Text(application) + L"|" + std::to_wstring(status));
  }
  HRESULT STDMETHODCALLTYPE GetLastNumber(BSTR application, BSTR* number) override {
    *number = Alloc(script_.lastNumbers[Text(application)]);
    return Logged(L"GetLastNumber", Text(application));
  }
  HRESULT STDMETHODCALLTYPE CanRedial(BSTR application, VARIANT_BOOL* can) override {
    *can = script_.redial[Text(application)] ? VARIANT_TRUE : VARIANT_FALSE;
    return Logged(L"CanRedial", Text(application));
  }
  HRESULT STDMETHODCALLTYPE Dial(BSTR application, BSTR number) override {
    return Logged(L"Dial", Text(application) + L"|" + Text(number));
  }
  HRESULT STDMETHODCALLTYPE ServerCallContact(BSTR application, BSTR contact) override {
    return Logged(L"ServerCallContact", Text(application) + L"|" + Text(contact));
  }
  HRESULT STDMETHODCALLTYPE ServerOpenConversation(BSTR application) override {
    return Logged(L"ServerOpenConversation", Text(application));
  }
  HRESULT STDMETHODCALLTYPE SendConversationText(BSTR application, BSTR contact, BSTR text) override {
    return Logged(L"SendConversationText", Text(application) + L"|" + Text(contact) + L"|" + Text(text));
  }
  HRESULT STDMETHODCALLTYPE GetCallCount(long* count) override {
    *count = static_cast<long>(script_.calls.size());
    return Logged(L"GetCallCount", std::to_wstring(*count));
  }
  HRESULT STDMETHODCALLTYPE GetCallByIndex(long index, BSTR* call) override {
    const bool in = index >= 0 && index < static_cast<long>(script_.calls.size());
    *call = Alloc(in ? script_.calls[index].first : L"");
    return Logged(L"GetCallByIndex", std::to_wstring(index));
  }
  HRESULT STDMETHODCALLTYPE GetCallInfo(BSTR call, BSTR* application, BSTR* party, long* state) override {
    Call info;
    for (const auto& [id, c] : script_.calls)
      if (id == Text(call)) info = c;
    *application = Alloc(info.application);
    *party = Alloc(info.party);
    *state = info.state;
    return Logged(L"GetCallInfo", Text(call));
  }
  HRESULT STDMETHODCALLTYPE AnswerCall(BSTR application, BSTR call) override {
    return Logged(L"AnswerCall", Text(application) + L"|" + Text(call));
  }
  HRESULT STDMETHODCALLTYPE GetCurrentCall(BSTR* call) override {
    *call = Alloc(script_.current);
    return Logged(L"GetCurrentCall");
  }
  HRESULT STDMETHODCALLTYPE EndCall(BSTR application, BSTR call) override {
    return Logged(L"EndCall", Text(application) + L"|" + Text(call));
  }
  HRESULT STDMETHODCALLTYPE RejectCall(BSTR application, BSTR call) override {
    return Logged(L"RejectCall", Text(application) + L"|" + Text(call));
  }
  HRESULT STDMETHODCALLTYPE SetOption(long option, VARIANT_BOOL flag) override {
    return Logged(L"SetOption", std::to_wstring(option) + L"|" + std::to_wstring(flag));
  }
  HRESULT STDMETHODCALLTYPE GetConversationContact(BSTR application, BSTR* contact) override {
    *contact = nullptr;
    return Logged(L"GetConversationContact", Text(application));
  }
  HRESULT STDMETHODCALLTYPE SetApplicationProperty(BSTR application, long property, VARIANT value) override {
    VARIANT number;
    VariantInit(&number);
    VariantChangeType(&number, &value, 0, VT_I4);
    return Logged(L"SetApplicationProperty",
                  Text(application) + L"|" + std::to_wstring(property) + L"|vt" + std::to_wstring(value.vt) + L" " +
                      std::to_wstring(number.lVal));
  }
  R(27) R(28) R(29) R(30) R(31) R(32) R(33) R(34) R(35) R(36) R(37) R(38) R(39) R(40) R(41) R(42) R(43) R(44) R(45) R(46) R(47) R(49) R(50) R(51) R(52) R(53)
};

class FakeDeviceManager : public Server<ITarvDeviceManager> {
 public:
  FakeDeviceManager() : Server(CLSID_TarvDeviceManager, IID_ITarvDeviceManager, DIID__IDeviceManagerEvents, L"dm") {}

  HRESULT STDMETHODCALLTYPE RegisterClient(BSTR client, BSTR path) override {
    return Logged(L"RegisterClient", Text(client) + L"|" + Text(path));
  }
  HRESULT STDMETHODCALLTYPE StartClient() override { return Logged(L"StartClient"); }
  HRESULT STDMETHODCALLTYPE GetDeviceFlag(long index, VARIANT_BOOL* flag) override {
    *flag = VARIANT_FALSE;
    return Logged(L"GetDeviceFlag", std::to_wstring(index));
  }
  HRESULT STDMETHODCALLTYPE SetDeviceValue(long index, VARIANT) override {
    return Logged(L"SetDeviceValue", std::to_wstring(index));
  }
  HRESULT STDMETHODCALLTYPE GetDeviceValue(long index, VARIANT* value) override {
    VariantInit(value);
    return Logged(L"GetDeviceValue", std::to_wstring(index));
  }
  R(5) R(6) R(7) R(8) R(9) R(10) R(11) R(12) R(13) R(14) R(15) R(16) R(17) R(18) R(19) R(20) R(21) R(22) R(23) R(24) R(25) R(26) R(27) R(28) R(29) R(30) R(31) R(32) R(33) R(34) R(35) R(36) R(37) R(38) R(39) R(40) R(41)
};

template <class Object>
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new Object;
    object->AddRef();
    const HRESULT result = object->QueryInterface(iid, out);
    object->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

Factory<FakeCommunicationManager> g_communicationFactory;
Factory<FakeDeviceManager> g_deviceFactory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = module;
  return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID id, REFIID iid, void** out) {
  if (id == CLSID_TarvCommunicationsManager) return g_communicationFactory.QueryInterface(iid, out);
  if (id == CLSID_TarvDeviceManager) return g_deviceFactory.QueryInterface(iid, out);
  *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

// zephfaketunes.exe: the music player's application class served as a local
// server by a stand-in whose objects answer by member name (FakeTunes.h).
// Every object it hands out is kept, locked, for the program's life and
// handed out again for the same thing: in Wine the last release of a stub
// waits on the server's thread for the interface's calls while a client's
// next call waits for that thread.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "FakeLog.h"
#include "FakeTunes.h"
#include "StaticClassFactory.h"

namespace {

constexpr CLSID kApplicationClass = {0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
constexpr IID kApplicationInterface = {0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};
// Asked of an object handed back by a client: which of ours it is.
constexpr IID kNodeInterface = {0x2F6B3C18, 0x0A4D, 0x4E77, {0x9B, 0x12, 0x5D, 0x8C, 0x31, 0x6E, 0x4A, 0x90}};

std::wstring g_log;
HWND g_tunesWindow = nullptr;

// --- the script

HKEY OpenScript() {
  HKEY key = nullptr;
  return RegOpenKeyExW(HKEY_CURRENT_USER, kFakeTunesKey, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

std::vector<std::wstring> ReadList(const wchar_t* name) {
  std::vector<std::wstring> out;
  HKEY key = OpenScript();
  if (!key) return out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
    for (const wchar_t* p = buffer.data(); *p; p += wcslen(p) + 1) out.push_back(p);
  }
  RegCloseKey(key);
  return out;
}

DWORD ReadNumber(const wchar_t* name, DWORD otherwise) {
  HKEY key = OpenScript();
  if (!key) return otherwise;
  DWORD value = otherwise, size = sizeof value;
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    value = otherwise;
  RegCloseKey(key);
  return value;
}

struct Playlist {
  std::wstring name;
  int tracks;
};

std::vector<Playlist> Playlists() {
  std::vector<Playlist> lists;
  for (const std::wstring& line : ReadList(L"Playlists")) {
    const size_t bar = line.find(L'|');
    lists.push_back({line.substr(0, bar), bar == std::wstring::npos ? 1 : _wtoi(line.c_str() + bar + 1)});
  }
  return lists;
}

bool Fails(const std::wstring& call) {
  for (const std::wstring& failing : ReadList(L"FailCalls"))
    if (failing == call) return true;
  return false;
}

void Log(const std::wstring& line) { zephfake::AppendLogLine(g_log, line); }

// --- the objects

enum class Kind { App, Source, Playlists, Playlist, Tracks, Track, Window };

const wchar_t* const kMembers[] = {L"LibrarySource", L"BrowserWindow", L"Stop",      L"CurrentPlaylist", L"Playlists",
                                   L"Count",         L"Item",          L"ItemByName", L"Tracks",          L"Name",
                                   L"Play",          L"Minimized",     L"SelectedPlaylist"};

class Node;
Node* Get(Kind kind, int n = 0);

class Node final : public IDispatch {
 public:
  Node(Kind kind, int n) : kind_(kind), n_(n) {}
  Kind kind() const { return kind_; }
  int n() const { return n_; }
  std::wstring Name() const {
    switch (kind_) {
      case Kind::App: return L"App";
      case Kind::Source: return L"Source";
      case Kind::Playlists: return L"Playlists";
      case Kind::Playlist: return L"Playlist " + std::to_wstring(n_);
      case Kind::Tracks: return L"Tracks " + std::to_wstring(n_);
      case Kind::Track: return L"Track " + std::to_wstring(n_);
      case Kind::Window: return L"Window";
    }
    return L"?";
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == kNodeInterface) {
      *out = this;  // not counted: for this program only
      return S_OK;
    }
    if (iid != IID_IUnknown && iid != IID_IDispatch && !(kind_ == Kind::App && iid == kApplicationInterface))
      return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (DISPID i = 0; i < static_cast<DISPID>(std::size(kMembers)); ++i)
      if (_wcsicmp(names[0], kMembers[i]) == 0) {
        ids[0] = i + 1;
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id < 1 || id > static_cast<DISPID>(std::size(kMembers))) return DISP_E_MEMBERNOTFOUND;
    const std::wstring member = kMembers[id - 1];
    const VARIANT* arg = params && params->cArgs ? &params->rgvarg[params->cArgs - 1] : nullptr;
    std::wstring argument;
    if (arg && arg->vt == VT_I4) argument = std::to_wstring(arg->lVal);
    if (arg && arg->vt == VT_BSTR) argument = arg->bstrVal ? arg->bstrVal : L"";
    if (arg && arg->vt == VT_BOOL) argument.assign(arg->boolVal ? L"true" : L"false", arg->boolVal ? 4 : 5);
    if (arg && arg->vt == VT_DISPATCH) {
      Node* node = nullptr;
      argument = L"VT9";
      if (arg->pdispVal && SUCCEEDED(arg->pdispVal->QueryInterface(kNodeInterface, reinterpret_cast<void**>(&node))))
        argument += L" " + node->Name();
    }
    std::wstring line = Name() + L" " + member;
    if (!argument.empty()) line += L" " + argument;
    Log(line);
    if (Fails(member) || Fails(member + L" " + std::to_wstring(n_)) ||
        (!argument.empty() && Fails(member + L" " + argument)))
      return E_FAIL;
    if (result) VariantInit(result);
    const std::vector<Playlist> lists = Playlists();
    auto object = [&](Node* node) {
      if (!node) return E_FAIL;
      if (result) {
        result->vt = VT_DISPATCH;
        result->pdispVal = node;
        node->AddRef();
      }
      return S_OK;
    };
    switch (kind_) {
      case Kind::App:
        if (member == L"LibrarySource") return object(Get(Kind::Source));
        if (member == L"BrowserWindow") return object(Get(Kind::Window));
        if (member == L"Stop") return S_OK;
        if (member == L"CurrentPlaylist") {
          const DWORD current = ReadNumber(L"Current", 0xFFFFFFFF);
          if (current >= lists.size()) {
            if (result) result->vt = VT_DISPATCH;  // none
            return S_OK;
          }
          return object(Get(Kind::Playlist, static_cast<int>(current) + 1));
        }
        break;
      case Kind::Source:
        if (member == L"Playlists") return object(Get(Kind::Playlists));
        break;
      case Kind::Playlists:
        if (member == L"Count") {
          if (result) {
            result->vt = VT_I4;
            result->lVal = static_cast<LONG>(lists.size());
          }
          return S_OK;
        }
        if (member == L"Item" && arg && arg->vt == VT_I4 && arg->lVal >= 1 &&
            arg->lVal <= static_cast<LONG>(lists.size()))
          return object(Get(Kind::Playlist, arg->lVal));
        if (member == L"ItemByName" && arg && arg->vt == VT_BSTR)
          for (size_t i = 0; i < lists.size(); ++i)
            if (lists[i].name == argument) return object(Get(Kind::Playlist, static_cast<int>(i) + 1));
        return E_FAIL;
      case Kind::Playlist:
        if (member == L"Tracks") return object(Get(Kind::Tracks, n_));
        if (member == L"Name" && n_ >= 1 && n_ <= static_cast<int>(lists.size())) {
          if (result) {
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(lists[n_ - 1].name.c_str());
          }
          return S_OK;
        }
        return E_FAIL;
      case Kind::Tracks:
        if (member == L"Item" && n_ >= 1 && n_ <= static_cast<int>(lists.size()) && lists[n_ - 1].tracks > 0 && arg &&
            arg->vt == VT_I4 && arg->lVal >= 1 && arg->lVal <= lists[n_ - 1].tracks)
          return object(Get(Kind::Track, n_));
        return E_FAIL;
      case Kind::Track:
        if (member == L"Play") return S_OK;
        break;
      case Kind::Window:
        if (member == L"Minimized" || member == L"SelectedPlaylist") return S_OK;
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  Kind kind_;
  int n_;
  LONG refs_ = 1;
};

std::map<std::pair<int, int>, Node*> g_nodes;

Node* Get(Kind kind, int n) {
  Node*& node = g_nodes[{static_cast<int>(kind), n}];
  if (!node) {
    node = new Node(kind, n);
    CoLockObjectExternal(node, TRUE, FALSE);
  }
  return node;
}

zephtest::StaticClassFactory g_factory([](REFIID iid, void** out) -> HRESULT {
  Log(L"create");
  if (ReadNumber(L"CreateFails", 0)) return E_FAIL;
  return Get(Kind::App)->QueryInterface(iid, out);
});

void MakeTunesWindow(HINSTANCE instance) {
  if (!g_tunesWindow)
    g_tunesWindow = CreateWindowExW(0, L"iTunes", L"Fake music player", WS_OVERLAPPEDWINDOW, 60, 60, 240, 120, nullptr,
                                    nullptr, instance, nullptr);
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFakeTunesWindowMessage) {
    if (wParam)
      MakeTunesWindow(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)));
    else if (g_tunesWindow) {
      DestroyWindow(g_tunesWindow);
      g_tunesWindow = nullptr;
    }
    return 1;
  }
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR arguments, int) {
  g_log = arguments ? arguments : L"";
  if (!g_log.empty() && g_log.front() == L'"') g_log = g_log.substr(1, g_log.find(L'"', 1) - 1);
  if (FAILED(CoInitialize(nullptr))) return 1;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"iTunes";
  RegisterClassW(&wc);
  wc.lpfnWndProc = ControlProc;
  wc.lpszClassName = kFakeTunesControlClass;
  RegisterClassW(&wc);
  CreateWindowExW(0, kFakeTunesControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  MakeTunesWindow(instance);

  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (wchar_t* dot = wcsrchr(path, L'.')) wcscpy(dot, L".tlb");
  ITypeLib* library = nullptr;
  if (SUCCEEDED(LoadTypeLibEx(path, REGKIND_REGISTER, &library))) library->Release();
  Get(Kind::App);
  DWORD cookie = 0;
  const HRESULT registered =
      CoRegisterClassObject(kApplicationClass, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  Log(SUCCEEDED(registered) ? L"ready" : L"failed");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (cookie) CoRevokeClassObject(cookie);
  CoUninitialize();
  return 0;
}

// zephfakecom.dll: an in-process automation server for tests. Any class id
// registered with this library as its server is served; what the class
// answers comes from the "ZephFake" key under its class key (see
// FakeServerConfig.h), and every call is appended to the class's log file as
// one line "<name> #<object> <call>". A class with a "Kind" is a scripted
// dispatch object of an office program instead (see ScriptedObject).
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "FakeLog.h"
#include "FakeServerConfig.h"
#include "MediaInterfaces.h"

// The count is a static inside the function and so is built on first use. It is therefore ready
// when g_locks binds to it during loading, and the audio objects raise the same count.
std::atomic<LONG>& zephfake::ServerLocks() {
  static std::atomic<LONG> locks{0};
  return locks;
}

namespace {

std::atomic<LONG>& g_locks = zephfake::ServerLocks();
// Numbers FakeObject and ScriptedObject instances in one sequence from 1, across all classes. 0 is
// used in the log where no object was made.
std::atomic<LONG> g_serial{0};

// The braced form has 38 characters and a terminating null, so 40 is enough.
std::wstring GuidText(const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

// The class's settings, read when its factory is asked for.
struct ClassConfig {
  CLSID classId{};
  std::wstring name;
  std::wstring log;
  // The "has" flags tell a missing value, which makes its getter fail, from an empty one, which is
  // answered with an empty string.
  bool hasAnswer = false;
  std::wstring answer;
  // When false, every interface FakeObject implements is answered; when true, only those listed,
  // besides IUnknown.
  bool limitInterfaces = false;
  std::vector<IID> interfaces;
  bool failCreate = false;
  HRESULT createResult = S_OK;
  bool hasAppPath = false, hasFriendlyName = false;
  std::wstring appPath, friendlyName;
  long viewValue = 0;
  DWORD endpoints = 1;
  std::wstring kind;
  std::vector<std::wstring> failCalls;
  // 0 means the workspace starts without a document, 2 that its document is open for editing, and
  // any other number that it is not in edit mode.
  DWORD document = 0;
  bool logReferences = false;
  std::vector<std::wstring> library;
  bool hasPlaylistContent = false, hasPlaylistHint = false, hasPlaylistTitle = false;
  std::wstring playlistContent, playlistHint, playlistTitle;

  // Compares whole strings without regard to case; there is no match on a part of a name.
  bool Fails(const std::wstring& member) const {
    for (const std::wstring& failing : failCalls)
      if (_wcsicmp(failing.c_str(), member.c_str()) == 0) return true;
    return false;
  }

  // Returns false only when the key cannot be opened; a missing value leaves its field at the
  // default. The name starts as the class id's text, so a class without a configured name can
  // still be told apart in the log.
  bool Read(REFCLSID id) {
    classId = id;
    name = GuidText(id);
    std::wstring path = L"CLSID\\" + GuidText(id) + L"\\" + zephfake::kConfigKey;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::wstring text;
    if (ReadText(key, zephfake::kName, text)) name = text;
    ReadText(key, zephfake::kLog, log);
    hasAnswer = ReadText(key, zephfake::kAnswer, answer);
    hasAppPath = ReadText(key, zephfake::kAppPath, appPath);
    hasFriendlyName = ReadText(key, zephfake::kFriendlyName, friendlyName);
    DWORD value = 0, size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kCreateResult, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS) {
      // The presence of the value decides, not its content. Its number is returned as the result:
      // 0x80004005 is E_FAIL.
      failCreate = true;
      createResult = static_cast<HRESULT>(value);
    }
    // RegQueryValueExW writes to size, so it is set again before each read. Data longer than a
    // DWORD makes the query fail and the default stays.
    size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kViewValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS)
      viewValue = static_cast<long>(value);
    ReadText(key, zephfake::kKind, kind);
    size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kEndpoints, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS)
      endpoints = value;
    size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kDocument, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS)
      document = value;
    size = sizeof(value);
    if (RegQueryValueExW(key, zephfake::kLogReferences, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS)
      logReferences = value != 0;
    ReadList(key, zephfake::kFailCalls, failCalls);
    ReadList(key, zephfake::kLibrary, library);
    hasPlaylistContent = ReadText(key, zephfake::kPlaylistContent, playlistContent);
    hasPlaylistHint = ReadText(key, zephfake::kPlaylistHint, playlistHint);
    hasPlaylistTitle = ReadText(key, zephfake::kPlaylistTitle, playlistTitle);
    std::vector<std::wstring> ids;
    // The limit follows from the value being there, not from how many ids could be read. Text that
    // is no interface id is dropped, so an empty list leaves only IUnknown.
    limitInterfaces = ReadList(key, zephfake::kInterfaces, ids);
    for (const std::wstring& text : ids) {
      IID iid;
      if (SUCCEEDED(IIDFromString(const_cast<wchar_t*>(text.c_str()), &iid))) interfaces.push_back(iid);
    }
    RegCloseKey(key);
    return true;
  }

  // Accepts only REG_MULTI_SZ. An empty list returns true and adds nothing, which differs from a
  // missing value.
  static bool ReadList(HKEY key, const wchar_t* valueName, std::vector<std::wstring>& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ)
      return false;
    // The two additional zeros end the list even when the stored data lacks its terminators;
    // without them the loop below could run past the buffer.
    std::vector<wchar_t> list(size / sizeof(wchar_t) + 2, L'\0');
    RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(list.data()), &size);
    // Each step skips one string and its null, and the empty string at the end stops the loop.
    for (const wchar_t* p = list.data(); *p; p += wcslen(p) + 1) out.push_back(p);
    return true;
  }

  // Only REG_SZ counts; a REG_EXPAND_SZ value is treated as missing. The additional zero ends text
  // that was stored without a null, and out is left alone on failure.
  static bool ReadText(HKEY key, const wchar_t* valueName, std::wstring& out) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
      return false;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
      return false;
    out = buffer.data();
    return true;
  }

  void Log(LONG object, const std::wstring& call) const {
    zephfake::AppendLogLine(log, name + L" #" + std::to_wstring(object) + L" " + call);
  }
};

// Allocating by length keeps embedded nulls and turns an empty text into an empty string instead
// of null, so null here means that memory ran out. The caller frees the result.
HRESULT CopyText(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// One object carries all the interfaces. The single set of IUnknown overrides serves every base,
// so all its interface pointers share one reference count, while Query has to choose the pointer
// of the right base.
class FakeObject : public IVelmarisApp,
                   public IVelmarisMediaLibrary,
                   public IVelmarisMediaPresets,
                   public IVelmarisViewControl,
                   public IVelmarisMediaMode,
                   public IVelmarisMediaScan,
                   public IVelmarisReserved1,
                   public IVelmarisReserved5,
                   public IVelmarisReserved6,
                   public IVelmarisReserved7 {
 public:
  // The settings are copied and the view value starts from them, so a later put_ViewValue changes
  // this object alone and not its siblings.
  explicit FakeObject(const ClassConfig& config) : config_(config), serial_(++g_serial), viewValue_(config.viewValue) {
    ++g_locks;
    config_.Log(serial_, L"created");
  }
  virtual ~FakeObject() {
    config_.Log(serial_, L"destroyed");
    --g_locks;
  }

  HRESULT Query(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM tells objects apart by their IUnknown pointer, so this request must always get the same
    // base. It is answered even when the configuration limits the interfaces.
    if (IsEqualIID(iid, IID_IUnknown))
      *out = static_cast<IVelmarisApp*>(this);
    else if (Answers(iid)) {
      // Answers only says that an id is permitted. An id that matches none of these branches
      // leaves *out null and is logged as refused, with or without a limit.
      if (IsEqualIID(iid, IID_IVelmarisApp))
        *out = static_cast<IVelmarisApp*>(this);
      else if (IsEqualIID(iid, IID_IVelmarisMediaLibrary))
        *out = static_cast<IVelmarisMediaLibrary*>(this);
      else if (IsEqualIID(iid, IID_IVelmarisMediaPresets))
        *out = static_cast<IVelmarisMediaPresets*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisViewControl)))
        *out = static_cast<IVelmarisViewControl*>(this);
      else if (IsEqualIID(iid, IID_IVelmarisMediaMode))
        *out = static_cast<IVelmarisMediaMode*>(this);
      else if (IsEqualIID(iid, IID_IVelmarisMediaScan))
        *out = static_cast<IVelmarisMediaScan*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved1)))
        *out = static_cast<IVelmarisReserved1*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved5)))
        *out = static_cast<IVelmarisReserved5*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved6)))
        *out = static_cast<IVelmarisReserved6*>(this);
      else if (IsEqualIID(iid, __uuidof(IVelmarisReserved7)))
        *out = static_cast<IVelmarisReserved7*>(this);
    }
    if (!IsEqualIID(iid, IID_IUnknown))
      config_.Log(serial_, L"QueryInterface " + GuidText(iid) + (*out ? L" ok" : L" refused"));
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG Add() { return ++refs_; }
  // The last reference runs the destructor, which logs "destroyed", so nothing may touch the
  // object after this.
  ULONG Drop() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { return Query(iid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return Drop(); }

  // IVelmarisApp
  HRESULT STDMETHODCALLTYPE get_AuthenticationCode(BSTR* out) override {
    config_.Log(serial_, L"get_AuthenticationCode");
    if (!config_.hasAnswer) return E_FAIL;
    return CopyText(config_.answer, out);
  }
  HRESULT STDMETHODCALLTYPE get_AppPath(BSTR* out) override {
    config_.Log(serial_, L"get_AppPath");
    return config_.hasAppPath ? CopyText(config_.appPath, out) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE get_FriendlyName(BSTR* out) override {
    config_.Log(serial_, L"get_FriendlyName");
    return config_.hasFriendlyName ? CopyText(config_.friendlyName, out) : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Launch() override {
    config_.Log(serial_, L"Launch");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ActiveApp(BSTR* out) override {
    config_.Log(serial_, L"get_ActiveApp");
    return CopyText(activeApp_, out);
  }
  HRESULT STDMETHODCALLTYPE put_ActiveApp(BSTR value) override {
    // A null BSTR is a valid empty string. SysStringLen gives the stored length, so text after an
    // embedded null is kept.
    activeApp_ = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
    config_.Log(serial_, L"put_ActiveApp " + activeApp_);
    return S_OK;
  }

  // IVelmarisMediaLibrary: the entries of "Library", by directory.
  HRESULT STDMETHODCALLTYPE get_Database(long* out) override { return GetLong(L"get_Database", database_, out); }
  HRESULT STDMETHODCALLTYPE put_Database(long value) override {
    // A configured failure returns before the field changes, so get_Database goes on giving the
    // old value.
    if (Failing(L"put_Database " + std::to_wstring(value))) return E_FAIL;
    database_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DirectoryCount(long* out) override {
    if (Failing(L"get_DirectoryCount")) return E_FAIL;
    *out = static_cast<long>(Directories().size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DirectoryName(long directory, BSTR* out) override {
    const auto directories = Directories();
    // Failing comes first in the condition, so a call with an index out of range is logged as
    // well.
    if (Failing(L"get_DirectoryName " + std::to_wstring(directory)) || directory < 0 ||
        directory >= static_cast<long>(directories.size()))
      return E_FAIL;
    return CopyText(directories[directory], out);
  }
  HRESULT STDMETHODCALLTYPE get_EntryCount(long directory, long* out) override {
    // A directory that does not exist has 0 entries and succeeds, whereas get_DirectoryName fails
    // for the same index.
    if (Failing(L"get_EntryCount " + std::to_wstring(directory))) return E_FAIL;
    *out = static_cast<long>(Entries(directory).size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_EntryName(long directory, long entry, BSTR* out) override {
    if (Failing(L"get_EntryName " + std::to_wstring(directory) + L" " + std::to_wstring(entry))) return E_FAIL;
    const auto entries = Entries(directory);
    if (entry < 0 || entry >= static_cast<long>(entries.size())) return E_FAIL;
    return CopyText(entries[entry].second, out);
  }
  HRESULT STDMETHODCALLTYPE get_EntryTag(long directory, long entry, BSTR* out) override {
    if (Failing(L"get_EntryTag " + std::to_wstring(directory) + L" " + std::to_wstring(entry))) return E_FAIL;
    const auto entries = Entries(directory);
    if (entry < 0 || entry >= static_cast<long>(entries.size())) return E_FAIL;
    return CopyText(entries[entry].first, out);
  }
  HRESULT STDMETHODCALLTYPE PlayEntry(BSTR tag) override {
    return Failing(L"PlayEntry " + std::wstring(tag ? tag : L"")) ? E_FAIL : S_OK;
  }

  // IVelmarisMediaPresets
  HRESULT STDMETHODCALLTYPE GetPlaylist(BSTR* a, BSTR* b) override {
    // A null pointer and a null string both count as empty here. The first string becomes the
    // file's name and the second the folder in front of it.
    const std::wstring first = a && *a ? *a : L"", second = b && *b ? *b : L"";
    if (Failing(L"GetPlaylist " + first + L"|" + second) || !config_.hasPlaylistContent) return E_FAIL;
    const std::string bytes = zephfake::Utf8(config_.playlistContent);
    // The parts are joined as they are: "top" and "C:\t\" give "C:\t\top.asx", so the folder must
    // bring its own separator. An existing file is replaced, and the content is written as UTF-8.
    HANDLE file = CreateFileW((second + first + L".asx").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_FAIL;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (config_.hasPlaylistHint && b) {
      // The string is passed in and out, so the old one is freed here and the caller frees the new
      // one. Without a hint the caller's folder string stays as it was.
      SysFreeString(*b);
      *b = SysAllocString(config_.playlistHint.c_str());
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPlaylist(BSTR, BSTR) override { return Failing(L"SetPlaylist") ? E_FAIL : S_OK; }
  HRESULT STDMETHODCALLTYPE get_PlaylistTitle(BSTR* out) override {
    if (Failing(L"get_PlaylistTitle") || !config_.hasPlaylistTitle) return E_FAIL;
    return CopyText(config_.playlistTitle, out);
  }
  HRESULT STDMETHODCALLTYPE get_HandlesMediaPresetsOSD(CHAR* out) override {
    config_.Log(serial_, L"get_HandlesMediaPresetsOSD");
    *out = 0;
    return S_OK;
  }

  // IVelmarisViewControl
  HRESULT STDMETHODCALLTYPE ResetView() override {
    config_.Log(serial_, L"ResetView");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ViewValue(long* out) override { return GetLong(L"get_ViewValue", viewValue_, out); }
  HRESULT STDMETHODCALLTYPE put_ViewValue(long value) override { return PutLong(L"put_ViewValue", viewValue_, value); }

  // IVelmarisMediaMode
  HRESULT STDMETHODCALLTYPE get_PlayerMode(long* out) override { return GetLong(L"get_PlayerMode", mode_, out); }
  HRESULT STDMETHODCALLTYPE put_PlayerMode(long value) override { return PutLong(L"put_PlayerMode", mode_, value); }

  // IVelmarisMediaScan
  HRESULT STDMETHODCALLTYPE get_PlayerScan(long* out) override { return GetLong(L"get_PlayerScan", scan_, out); }
  HRESULT STDMETHODCALLTYPE put_PlayerScan(long value) override { return PutLong(L"put_PlayerScan", scan_, value); }
  HRESULT STDMETHODCALLTYPE get_PlayerTitle(BSTR* out) override {
    config_.Log(serial_, L"get_PlayerTitle");
    // The title follows the last scan value: after put_PlayerScan(3) it is "list 3", and on a new
    // object "list 0".
    return CopyText(L"list " + std::to_wstring(scan_), out);
  }

 private:
  // Logs the value before it checks the pointer. This helper and PutLong do not consult
  // "FailCalls", so naming a member built on them there has no effect.
  HRESULT GetLong(const wchar_t* call, long value, long* out) const {
    // The parentheses make a wstring first; the raw pointer in call could not be added to a
    // literal.
    config_.Log(serial_, call + (L" " + std::to_wstring(value)));
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
  }
  HRESULT PutLong(const wchar_t* call, long& field, long value) {
    field = value;
    config_.Log(serial_, call + (L" " + std::to_wstring(value)));
    return S_OK;
  }
  // Logs the call; true when "FailCalls" names its member or the whole call.
  bool Failing(const std::wstring& call) const {
    // Logged before the check, so calls that are made to fail appear in the log too.
    config_.Log(serial_, call);
    // "put_Database 3" is looked up whole and then as "put_Database", so the configuration can
    // fail one argument or all of them. A call without a space is compared whole both times.
    return config_.Fails(call) || config_.Fails(call.substr(0, call.find(L' ')));
  }
  // A library line reads directory|tag|name, and a directory's index is the place of its first
  // appearance. "Rock|t1|One", "Jazz|t2|Two" and "Rock|t3|Three" give Rock 0 and Jazz 1. A line
  // without a bar names a directory that gains no entry from it.
  std::vector<std::wstring> Directories() const {
    std::vector<std::wstring> names;
    for (const std::wstring& line : config_.library) {
      const std::wstring name = line.substr(0, line.find(L'|'));
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
  }
  // The directory's (tag, name) pairs.
  std::vector<std::pair<std::wstring, std::wstring>> Entries(long directory) const {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    const auto directories = Directories();
    // An unknown index gives an empty list, which the callers' own range checks then turn into a
    // failure or a count of 0.
    if (directory < 0 || directory >= static_cast<long>(directories.size())) return entries;
    for (const std::wstring& line : config_.library) {
      const size_t bar = line.find(L'|');
      if (bar == std::wstring::npos || line.substr(0, bar) != directories[directory]) continue;
      const size_t second = line.find(L'|', bar + 1);
      // Without a second bar the length becomes huge and substr cuts it to the rest of the line:
      // "Rock|t1" gives the tag "t1" and an empty name.
      entries.emplace_back(line.substr(bar + 1, second - bar - 1),
                           second == std::wstring::npos ? L"" : line.substr(second + 1));
    }
    return entries;
  }
  bool Answers(REFIID iid) const {
    if (!config_.limitInterfaces) return true;
    for (const IID& allowed : config_.interfaces)
      if (IsEqualIID(allowed, iid)) return true;
    return false;
  }

  ClassConfig config_;
  LONG serial_;
  // Starts at 1 for the factory, which drops that reference after its query.
  std::atomic<ULONG> refs_{1};
  std::wstring activeApp_;
  long viewValue_;
  long mode_ = 0;
  long scan_ = 0;
  long database_ = 0;
};

// ---------------------------------------------------------------------------
// The scripted dispatch objects of the office programs' servers. Each call is
// logged as "call <member>" and its arguments, first to last, as
// " <type>:<value>" (I2, I4, BOOL, BSTR, other types by number); a member
// named in "FailCalls" answers E_FAIL after it is logged.
std::wstring DescribeArguments(const DISPPARAMS* params) {
  std::wstring text;
  if (!params) return text;
  // IDispatch passes arguments in reverse, so the last index is the first argument: for (1, "a")
  // rgvarg holds "a", then 1, and the text becomes " I4:1 BSTR:a". The test comes before the
  // decrement, so the unsigned index ends at 0 and an empty list is skipped.
  for (UINT i = params->cArgs; i-- > 0;) {
    const VARIANT& v = params->rgvarg[i];
    switch (V_VT(&v)) {
      case VT_I2: text += L" I2:" + std::to_wstring(V_I2(&v)); break;
      case VT_I4: text += L" I4:" + std::to_wstring(V_I4(&v)); break;
      // VARIANT_TRUE is -1, so a true argument is logged as "BOOL:-1".
      case VT_BOOL: text += L" BOOL:" + std::to_wstring(V_BOOL(&v)); break;
      case VT_BSTR: text += L" BSTR:" + std::wstring(V_BSTR(&v) ? V_BSTR(&v) : L""); break;
      // Arguments passed by reference end here as well: VT_I4 with VT_BYREF is 0x4003 and is
      // logged as "VT16387".
      default: text += L" VT" + std::to_wstring(V_VT(&v)); break;
    }
  }
  return text;
}

// One class plays every role. Any member name is accepted and logged, and Invoke gives a few
// members a real effect according to role_; the others succeed with an empty result.
class ScriptedObject : public IDispatch {
 public:
  // role: the kind, or "NotesDocument" for a workspace's document.
  ScriptedObject(const ClassConfig& config, std::wstring role, bool editMode = false)
      : config_(config), role_(std::move(role)), serial_(++g_serial), editMode_(editMode) {
    ++g_locks;
    // config_ is this object's own copy, so the longer name appears only in the document's log
    // lines.
    if (role_ == L"NotesDocument") config_.name += L".Document";
    config_.Log(serial_, L"created");
    // Follows the log line, so the workspace is logged as created before its document. The new
    // object's first reference belongs to current_, and as its role is not the workspace's, it
    // creates no further object.
    if (role_ == L"NotesUIWorkspace" && config_.document)
      current_ = new ScriptedObject(config_, L"NotesDocument", config_.document == 2);
  }
  virtual ~ScriptedObject() {
    // Gives up only the workspace's own reference; a client that still holds the document keeps it
    // alive.
    if (current_) current_->Release();
    config_.Log(serial_, L"destroyed");
    --g_locks;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch)) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    const ULONG refs = ++refs_;
    if (config_.logReferences) config_.Log(serial_, L"AddRef " + std::to_wstring(refs));
    return refs;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // Logged before the delete, because config_ and serial_ are gone afterwards.
    if (config_.logReferences) config_.Log(serial_, L"Release " + std::to_wstring(left));
    if (left == 0) delete this;
    return left;
  }
  // A count of 0 says there is no type information, so clients find members by name through
  // GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  // Any name is a member: its id is its place in this object's list.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    // Only the first name is a member; further names would be its named arguments. They stay
    // unknown and the call answers DISP_E_UNKNOWNNAME, although ids[0] is still filled in.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    // Ids are places counted from 1, as 0 is DISPID_VALUE. "Open" gets 1, "Save" gets 2, and a
    // later "open" gets 1 again. Names are only ever appended, so an id stays valid for the
    // object's life.
    for (size_t i = 0; i < names_.size(); ++i)
      if (_wcsicmp(names_[i].c_str(), names[0]) == 0) ids[0] = static_cast<DISPID>(i + 1);
    if (ids[0] == DISPID_UNKNOWN) {
      names_.push_back(names[0]);
      ids[0] = static_cast<DISPID>(names_.size());
    }
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (result) VariantInit(result);
    // An id this object has not given out is shown as its number, and "FailCalls" can name it in
    // that form.
    const std::wstring member =
        id >= 1 && static_cast<size_t>(id) <= names_.size() ? names_[id - 1] : std::to_wstring(id);
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    // A late-bound client may set the method and the property-get flag together; that is logged as
    // "call", and only a get without the method flag as "get".
    const bool get = !put && (flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD);
    config_.Log(serial_, std::wstring(put ? L"put " : get ? L"get " : L"call ") + member + DescribeArguments(params));
    if (config_.Fails(member)) return E_FAIL;
    if (role_ == L"NotesSession" && _wcsicmp(member.c_str(), L"GetEnvironmentString") == 0 && result) {
      // With two arguments in reverse order, index 1 is the first, the name asked for. Another
      // name or another number of arguments gets the mail file.
      const bool server = params && params->cArgs == 2 && V_VT(&params->rgvarg[1]) == VT_BSTR &&
                          _wcsicmp(V_BSTR(&params->rgvarg[1]), L"MailServer") == 0;
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = SysAllocString(server ? L"CN=Mail/O=Test" : L"mail\\user.nsf");
    } else if (role_ == L"NotesUIWorkspace" && _wcsicmp(member.c_str(), L"CurrentDocument") == 0 && result) {
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = current_;
      // The caller receives a reference of its own, released when it clears the result. Without a
      // document the result is a VT_DISPATCH holding null.
      if (current_) current_->AddRef();
    } else if (role_ == L"NotesUIWorkspace" && _wcsicmp(member.c_str(), L"EditDocument") == 0) {
      // The old document stops being current but lives on while a client holds it. The new one
      // always starts in edit mode, and the arguments are only logged.
      if (current_) current_->Release();
      current_ = new ScriptedObject(config_, L"NotesDocument", true);
    } else if (role_ == L"NotesDocument" && _wcsicmp(member.c_str(), L"EditMode") == 0) {
      if (put && params && params->cArgs == 1) {
        VARIANT value;
        VariantInit(&value);
        // Takes any type that converts to BOOL, so an I4 of 1 switches edit mode on. A failed
        // conversion leaves the mode unchanged, and a BOOL needs no clearing.
        if (FAILED(VariantChangeType(&value, &params->rgvarg[0], 0, VT_BOOL))) return DISP_E_TYPEMISMATCH;
        editMode_ = V_BOOL(&value) != VARIANT_FALSE;
      } else if (result) {
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = editMode_ ? VARIANT_TRUE : VARIANT_FALSE;
      }
    }
    return S_OK;
  }

 private:
  ClassConfig config_;
  std::wstring role_;
  LONG serial_;
  std::atomic<ULONG> refs_{1};
  std::vector<std::wstring> names_;
  bool editMode_;
  // An owned reference, set only in the workspace role and null while there is no document.
  ScriptedObject* current_ = nullptr;
};

class Factory : public IClassFactory {
 public:
  // Keeps a copy of the settings, so a change in the registry reaches only factories asked for
  // afterwards.
  explicit Factory(const ClassConfig& config) : config_(config) { ++g_locks; }
  virtual ~Factory() { --g_locks; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The fake objects keep their own identity and cannot be part of an outer object.
    if (outer) return CLASS_E_NOAGGREGATION;
    // Checked before the kind, so a configured refusal applies to every kind of class.
    if (config_.failCreate) {
      wchar_t code[16];
      // Always eight hex digits, as in "creation refused 80004005", logged under object number 0.
      swprintf(code, 16, L"%08lx", static_cast<unsigned long>(config_.createResult));
      config_.Log(0, std::wstring(L"creation refused ") + code);
      return config_.createResult;
    }
    // The camera and audio kinds must be tested first, because any other text that is not empty
    // becomes the role of a ScriptedObject.
    if (config_.kind == zephfake::kCameraKind) return zephfake::CreateCameraObject(config_.name, config_.log, iid, out);
    if (config_.kind == zephfake::kAudioKind)
      return zephfake::CreateAudioEnumerator({config_.name, config_.log, config_.friendlyName, config_.endpoints}, iid,
                                             out);
    if (!config_.kind.empty()) {
      auto* scripted = new ScriptedObject(config_, config_.kind);
      // The query adds the caller's reference and Release drops the creator's. When the interface
      // is refused, that was the only one, and the object is destroyed at once.
      HRESULT hr = scripted->QueryInterface(iid, out);
      scripted->Release();
      return hr;
    }
    // A class without a kind gets the plain automation object, with the same exchange of
    // references through Query and Drop.
    auto* object = new FakeObject(config_);
    HRESULT hr = object->Query(iid, out);
    object->Drop();
    return hr;
  }
  // Locks and living objects share one count, so each lock needs its matching unlock before the
  // library can report itself unused.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++g_locks;
    else
      --g_locks;
    return S_OK;
  }

 private:
  ClassConfig config_;
  std::atomic<ULONG> refs_{1};
};

}  // namespace

// Turns a class id into a factory: the settings are read here on each request, and the objects
// themselves are made later by CreateInstance. A class without the configuration key is answered
// as not available.
extern "C" HRESULT STDAPICALLTYPE FakeDllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ClassConfig config;
  if (!config.Read(classId)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory(config);
  HRESULT hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

// S_OK needs the shared count at 0: no factory, no object, the audio ones included, and no
// outstanding LockServer.
extern "C" HRESULT STDAPICALLTYPE FakeDllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

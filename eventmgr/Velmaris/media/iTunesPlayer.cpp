// iTunes through its automation object: a local server made for each
// operation and called by member name (GetIDsOfNames, Invoke), so that no
// declaration of the player's interfaces is needed here.
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "MediaPlayers.h"
#include "Registry.h"

namespace orn {

namespace {

constexpr CLSID kApplicationClass = {0xDC0C2640, 0x1415, 0x4644, {0x87, 0x5C, 0x6F, 0x4D, 0x76, 0x98, 0x39, 0xBA}};
constexpr IID kApplicationInterface = {0x9DD6680B, 0x3EDC, 0x40DB, {0xA7, 0x71, 0xE6, 0xFE, 0x48, 0x32, 0xE3, 0x4A}};
constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\itunes.exe";

// One automation object, released with the holder.
class Object {
 public:
  Object() = default;
  // Takes over the caller's reference without adding one; the destructor gives it back.
  explicit Object(IDispatch* p) : m_p(p) {}
  ~Object() {
    if (m_p) m_p->Release();
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  Object(Object&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  Object& operator=(Object&& other) noexcept {
    // After the swap the temporary on the right holds the former object and releases it when it
    // dies.
    std::swap(m_p, other.m_p);
    return *this;
  }
  explicit operator bool() const { return m_p != nullptr; }
  IDispatch* Get() const { return m_p; }

  // Calls the member with the arguments (given in order); result may be null.
  HRESULT Invoke(const wchar_t* member, WORD flags, VARIANT* result, std::initializer_list<VARIANT> args = {}) const {
    // An empty holder answers an error instead of crashing, so a chain of lookups needs to test
    // just the results.
    if (!m_p) return E_POINTER;
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    HRESULT hr = m_p->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // Automation expects the arguments last first. The copies are shallow: strings and objects
    // inside them still belong to the caller, who frees them after the call.
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put must name its value argument with this DISPID; automation servers commonly
    // refuse the call without it.
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
    if (result) VariantInit(result);
    return m_p->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
  }
  // A property (or a method with arguments) that answers an object.
  HRESULT GetObject(const wchar_t* member, Object& out, std::initializer_list<VARIANT> args = {}) const {
    VARIANT result;
    // Both flags are given because a member with arguments, such as Item or ItemByName, may be
    // declared as a property or as a method.
    HRESULT hr = Invoke(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &result, args);
    if (FAILED(hr)) return hr;
    if (result.vt != VT_DISPATCH || !result.pdispVal) {
      VariantClear(&result);
      return E_FAIL;
    }
    // result is not cleared after this, because its reference now belongs to the holder and
    // clearing would release it a second time.
    out = Object(result.pdispVal);  // takes the reference
    return S_OK;
  }
  HRESULT GetLong(const wchar_t* member, long& out) const {
    VARIANT result;
    HRESULT hr = Invoke(member, DISPATCH_PROPERTYGET, &result);
    // Converted in place, so a count that arrives in another numeric type is accepted too. out
    // changes only on success.
    if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_I4);
    if (SUCCEEDED(hr)) out = result.lVal;
    VariantClear(&result);
    return hr;
  }
  HRESULT GetText(const wchar_t* member, CStdStr<wchar_t>& out) const {
    VARIANT result;
    HRESULT hr = Invoke(member, DISPATCH_PROPERTYGET, &result);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&result, &result, 0, VT_BSTR);
    // A null BSTR is a valid empty string in automation and must not reach the assignment as a
    // null pointer.
    if (SUCCEEDED(hr)) out = result.bstrVal ? result.bstrVal : L"";
    VariantClear(&result);
    return hr;
  }

 private:
  IDispatch* m_p = nullptr;
};

VARIANT Long(long value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// The application object, or none.
Object CreateApplication() {
  // Needs COM initialised on the calling thread. As a local server, the player runs in its own
  // process, and creating the object can start it.
  IDispatch* app = nullptr;
  if (FAILED(CoCreateInstance(kApplicationClass, nullptr, CLSCTX_LOCAL_SERVER, kApplicationInterface,
                              reinterpret_cast<void**>(&app))))
    return Object();
  return Object(app);
}

CiTunesPlayer::StartHook g_startHook = nullptr;

}  // namespace

CiTunesPlayer::StartHook CiTunesPlayer::SetStartHook(StartHook hook) {
  // The previous hook is handed back so that a test can restore it when done.
  const StartHook previous = g_startHook;
  g_startHook = hook;
  return previous;
}

CiTunesPlayer::CiTunesPlayer() : CMediaPlayer(L"itunes.exe", L"") {
  CRegistry key(HKEY_LOCAL_MACHINE, kAppPathsKey, true);
  CStdStr<wchar_t> path;
  // Name and version come from the executable that the App Paths key points to; if that yields
  // nothing, the plain name below is used.
  if (key.IsValid() && key.ReadStringValue(L"", path) == 0) m_displayName = PlayerNameFromVersion(path);
  if (m_displayName.IsEmpty()) m_displayName = L"iTunes";
}

bool CiTunesPlayer::IsInstalled() {
  CRegistry key(HKEY_LOCAL_MACHINE, kAppPathsKey, true);
  return key.IsValid();
}

bool CiTunesPlayer::IsRunning() { return FindWindowW(L"iTunes", nullptr) != nullptr; }

// Starts the player if it is not running, then walks from the application to its library source
// and that source's playlists. Entries are appended, so what the caller already has in out stays.
bool CiTunesPlayer::GetLists(MusicList& out, int kind) {
  if (kind != 1) return false;
  bool startedHere = false;
  if (!IsRunning()) {
    if (g_startHook)
      g_startHook(L"itunes.exe", SW_SHOWMINIMIZED);
    else
      ShellExecuteW(nullptr, nullptr, L"itunes.exe", nullptr, nullptr, SW_SHOWMINIMIZED);
    startedHere = true;
    // Up to five looks for its window, 100 ms apart: 600 ms in all.
    bool found = false;
    Sleep(100);
    for (int look = 0; look < 5 && !(found = IsRunning()); ++look) Sleep(100);
    if (!found) return false;
  }
  Object app = CreateApplication();
  // Without an application object the answer is true with nothing appended, unlike the failed
  // lookups below, which answer false.
  if (!app) return true;
  Object source, playlists;
  if (FAILED(app.GetObject(L"LibrarySource", source))) return false;
  // Only a player started here is minimised; a window the user already had open is left as it was.
  // The outcome is not checked, since the lists do not depend on it.
  if (startedHere) {
    Object window;
    if (FAILED(app.GetObject(L"BrowserWindow", window))) return false;
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    window.Invoke(L"Minimized", DISPATCH_PROPERTYPUT, nullptr, {yes});
  }
  long count = 0;
  if (FAILED(source.GetObject(L"Playlists", playlists)) || FAILED(playlists.GetLong(L"Count", count))) return false;
  CStdStr<wchar_t> lastName;
  bool appended = false;
  // Automation collections of the player count from 1. A playlist that cannot be read is skipped
  // and the walk goes on.
  for (long i = 1; i <= count; ++i) {
    Object playlist, tracks, first;
    if (FAILED(playlists.GetObject(L"Item", playlist, {Long(i)}))) continue;
    // Fetching the first track serves as the test for content: a playlist without tracks fails
    // here and is not listed.
    if (FAILED(playlist.GetObject(L"Tracks", tracks)) || FAILED(tracks.GetObject(L"Item", first, {Long(1)}))) continue;
    CStdStr<wchar_t> name;
    if (FAILED(playlist.GetText(L"Name", name))) continue;
    // Drops a repeat only when it follows directly: A, A, B, A gives A, B, A. The flag keeps a
    // first playlist with an empty name from being taken for a repeat of the empty lastName.
    if (appended && name == lastName) continue;
    MusicListEntry entry;
    entry.name = name;
    entry.tag = name;
    out.push_back(entry);
    lastName = name;
    appended = true;
  }
  return true;
}

// Looks the playlist up by the entry's name, so a list renamed since it was read is not found.
// Unlike GetLists it does not start the player.
bool CiTunesPlayer::Play(const MusicListEntry& entry) {
  if (!IsRunning()) return false;
  Object app = CreateApplication();
  if (!app) return true;
  Object source, playlists, playlist, tracks, first, window;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = SysAllocString(entry.name.c_str());
  // The chain stops at the first failure, and nothing has been selected or played by then. The
  // first track and the window are fetched here too, so both are at hand before the selection
  // changes.
  const bool found = SUCCEEDED(app.GetObject(L"LibrarySource", source)) &&
                     SUCCEEDED(source.GetObject(L"Playlists", playlists)) &&
                     SUCCEEDED(playlists.GetObject(L"ItemByName", playlist, {name})) &&
                     SUCCEEDED(playlist.GetObject(L"Tracks", tracks)) &&
                     SUCCEEDED(tracks.GetObject(L"Item", first, {Long(1)})) &&
                     SUCCEEDED(app.GetObject(L"BrowserWindow", window));
  // The name is freed on both outcomes, since Invoke worked on shallow copies of it.
  VariantClear(&name);
  if (!found) return false;
  VARIANT selected;
  VariantInit(&selected);
  selected.vt = VT_DISPATCH;
  // Borrowed from playlist without a reference of its own, which is why selected is not cleared
  // afterwards.
  selected.pdispVal = playlist.Get();
  window.Invoke(L"SelectedPlaylist", DISPATCH_PROPERTYPUT, nullptr, {selected});
  first.Invoke(L"Play", DISPATCH_METHOD, nullptr);
  return true;
}

bool CiTunesPlayer::Stop() {
  // The window is checked first, because creating the application object would otherwise start the
  // player just to stop it.
  if (IsRunning())
    if (Object app = CreateApplication()) app.Invoke(L"Stop", DISPATCH_METHOD, nullptr);
  return true;
}

bool CiTunesPlayer::CaptureCurrentList(MusicListEntry& out, IDevice*) {
  if (!IsRunning()) return false;
  Object app = CreateApplication();
  if (!app) return true;
  Object playlist;
  CStdStr<wchar_t> name;
  if (FAILED(app.GetObject(L"CurrentPlaylist", playlist)) || FAILED(playlist.GetText(L"Name", name))) return false;
  // Name and tag are set alike, as GetLists does, so the captured entry can be given to Play.
  out.name = name;
  out.tag = name;
  out.genre.Empty();
  out.id = -1;
  return true;
}

}  // namespace orn

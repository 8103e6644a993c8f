// The fake player control: a COM in-process server whose objects answer
// from the script and log every call.
#define FAKEPLAYER_BUILD
#include "FakePlayer.h"

#include <ocidl.h>
#include <ole2.h>
#include <oleauto.h>
#include <servprov.h>
#include <wmp.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// With hasValue false the value is answered as a null BSTR and S_OK, which a caller can tell apart
// from an empty string.
struct Attribute {
  std::wstring name;
  bool hasValue;
  std::wstring value;
};

struct Item {
  std::wstring name;
  double duration = 0;
  std::vector<Attribute> attributes;
};

// A playlist is known by its index in Script::playlists, and that index appears in log lines. With
// inLibrary false it is left out of the library array but can still be the current playlist.
struct Playlist {
  bool hasName = true;
  std::wstring name;
  bool inLibrary = true;
  std::vector<Attribute> attributes;
  std::vector<Item> items;
};

// Everything the objects answer from, together with what they log. The COM objects keep indices
// into it rather than copies, so a change by the test shows in objects already handed out.
struct Script {
  std::vector<Playlist> playlists;
  // -1 means no current playlist, and likewise no current item below.
  int currentPlaylist = -1;
  int currentItem = -1;
  long playState = wmppsStopped;
  double position = 0;
  bool shuffle = false;
  // Keyed by the complete log line of a call, arguments included and without the newline.
  std::map<std::wstring, HRESULT> failures;
  std::wstring log;
};

// Recursive because a method holds it over its whole answer while Call, which it uses, takes it
// again on the same thread.
std::recursive_mutex g_lock;
using Hold = std::lock_guard<std::recursive_mutex>;
Script g_script;
// Changed with interlocked operations rather than under g_lock, since objects may be released
// without the lock.
LONG g_live = 0;

// Logs the call and answers its scripted failure, S_OK when none.
HRESULT Call(const std::wstring& line) {
  Hold hold(g_lock);
  g_script.log += line + L"\n";
  // Matching the whole line lets a test fail one argument and no other: "Playlist(0).get_Item(2)"
  // leaves item 1 working. The call is logged whether it fails or not.
  auto found = g_script.failures.find(line);
  return found == g_script.failures.end() ? S_OK : found->second;
}

std::wstring Num(long n) { return std::to_wstring(n); }
// The length comes from the BSTR itself, so embedded nulls survive. A null BSTR is logged as
// "<null>" and an empty one as nothing.
std::wstring Str(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : L"<null>"; }

// The caller owns the returned string and frees it with SysFreeString. With present false it gets
// null and still S_OK.
HRESULT PutText(BSTR* out, bool present, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = present ? SysAllocStringLen(text.data(), static_cast<UINT>(text.size())) : nullptr;
  return S_OK;
}

HRESULT AttributeName(const std::vector<Attribute>& list, long index, BSTR* out) {
  if (index < 0 || index >= static_cast<long>(list.size())) return E_INVALIDARG;
  return PutText(out, true, list[index].name);
}

// Ignores case and takes the first match when a name was added twice. An unknown name is no error:
// it gives an empty string and S_OK.
HRESULT AttributeValue(const std::vector<Attribute>& list, BSTR name, BSTR* out) {
  for (const Attribute& attribute : list)
    if (_wcsicmp(attribute.name.c_str(), Str(name).c_str()) == 0)
      return PutText(out, attribute.hasValue, attribute.value);
  return PutText(out, true, std::wstring());
}

// Logs the call, then answers its failure, E_FAIL when the scripted thing
// is gone, or what `answer` makes of it.
template <class T, class F>
HRESULT Answer(const std::wstring& line, const T* found, F answer) {
  // Logged first, so a call on a vanished item still leaves its line, and a scripted failure takes
  // precedence over E_FAIL.
  HRESULT hr = Call(line);
  if (FAILED(hr)) return hr;
  return found ? answer(*found) : E_FAIL;
}

template <class N>
HRESULT PutNumber(N* out, N value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// IUnknown and IDispatch of every object of the fake; each counts as live.
template <class I>
class Object : public I {
 public:
  // Counting in the base constructor and destructor covers each COM object here except the
  // factory, which does not derive from this class.
  Object() { InterlockedIncrement(&g_live); }
  virtual ~Object() { InterlockedDecrement(&g_live); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Derived classes add further interfaces by overriding More, asked only when these three do
    // not match.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(I)) {
      *out = static_cast<I*>(this);
    } else if (!More(iid, out)) {
      return E_NOINTERFACE;
    }
    // The one reference for both branches; More therefore sets the pointer and must not add its
    // own.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    // The local copy is returned because refs_ is gone once the object has deleted itself.
    return static_cast<ULONG>(refs);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Late binding is not supported: with no type information or names either, a caller has to use
  // the interfaces' own methods.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  virtual bool More(REFIID, void**) { return false; }

 private:
  // A new object starts at 0, not 1. Its creator has to add a reference before anything can
  // release it, as Hand and CreateInstance do.
  LONG refs_ = 0;
};

// Gives the caller the first reference to a fresh object, so one Release by the caller destroys
// it.
template <class T, class I>
HRESULT Hand(T* object, I** out) {
  if (!out) return E_POINTER;
  *out = object;
  object->AddRef();
  return S_OK;
}

// Such a method does not go through Call, so it leaves no log line and cannot be given a scripted
// failure.
#define NOTIMPL(sig) \
  STDMETHODIMP sig override { return E_NOTIMPL; }

// Holds two indices and no data. After the script is reset its calls answer E_FAIL, unless an item
// has been added at the same place again.
class FakeMedia final : public Object<IWMPMedia> {
 public:
  FakeMedia(int playlist, int item) : playlist_(playlist), item_(item) {}
  std::wstring Id() const { return L"Media(" + Num(playlist_) + L"," + Num(item_) + L")."; }
  // Call it with g_lock held and use the result before letting go: the pointer leads into the
  // script's vectors, which move when the test adds to them.
  const Item* Find() const {
    if (playlist_ < 0 || playlist_ >= static_cast<int>(g_script.playlists.size())) return nullptr;
    const auto& items = g_script.playlists[playlist_].items;
    return item_ >= 0 && item_ < static_cast<int>(items.size()) ? &items[item_] : nullptr;
  }

  STDMETHODIMP get_name(BSTR* out) override {
    // Taken before Find runs, so the item cannot change between the lookup and the copy into the
    // answer. The other methods that read the script through Find do the same.
    Hold hold(g_lock);
    return Answer(Id() + L"get_name", Find(), [&](const Item& item) { return PutText(out, true, item.name); });
  }
  STDMETHODIMP get_duration(double* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"get_duration", Find(), [&](const Item& item) { return PutNumber(out, item.duration); });
  }
  STDMETHODIMP get_attributeCount(LONG* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"get_attributeCount", Find(),
                  [&](const Item& item) { return PutNumber(out, static_cast<LONG>(item.attributes.size())); });
  }
  STDMETHODIMP getAttributeName(LONG index, BSTR* out) override {
    Hold hold(g_lock);
    // The index is part of the line, as in "Media(0,1).getAttributeName(2)". An index out of range
    // is logged too, then refused with E_INVALIDARG.
    return Answer(Id() + L"getAttributeName(" + Num(index) + L")", Find(),
                  [&](const Item& item) { return AttributeName(item.attributes, index, out); });
  }
  STDMETHODIMP getItemInfo(BSTR name, BSTR* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"getItemInfo(" + Str(name) + L")", Find(),
                  [&](const Item& item) { return AttributeValue(item.attributes, name, out); });
  }
  NOTIMPL(get_isIdentical(IWMPMedia*, VARIANT_BOOL*))
  NOTIMPL(get_sourceURL(BSTR*))
  NOTIMPL(put_name(BSTR))
  NOTIMPL(get_imageSourceWidth(LONG*))
  NOTIMPL(get_imageSourceHeight(LONG*))
  NOTIMPL(get_markerCount(LONG*))
  NOTIMPL(getMarkerTime(LONG, double*))
  NOTIMPL(getMarkerName(LONG, BSTR*))
  NOTIMPL(get_durationString(BSTR*))
  NOTIMPL(setItemInfo(BSTR, BSTR))
  NOTIMPL(getItemInfoByAtom(LONG, BSTR*))
  NOTIMPL(isMemberOf(IWMPPlaylist*, VARIANT_BOOL*))
  NOTIMPL(isReadOnlyItem(BSTR, VARIANT_BOOL*))

 private:
  int playlist_, item_;
};

// Like the media object it refers to the script by index. Each request makes a new object, so two
// pointers to the same playlist differ and Index is what identifies it.
class FakePlaylist final : public Object<IWMPPlaylist> {
 public:
  explicit FakePlaylist(int index) : index_(index) {}
  int Index() const { return index_; }
  std::wstring Id() const { return L"Playlist(" + Num(index_) + L")."; }
  const Playlist* Find() const {
    return index_ >= 0 && index_ < static_cast<int>(g_script.playlists.size()) ? &g_script.playlists[index_] : nullptr;
  }

  STDMETHODIMP get_count(LONG* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"get_count", Find(),
                  [&](const Playlist& list) { return PutNumber(out, static_cast<LONG>(list.items.size())); });
  }
  STDMETHODIMP get_name(BSTR* out) override {
    Hold hold(g_lock);
    // A playlist added with a null name succeeds here with a null BSTR.
    return Answer(Id() + L"get_name", Find(),
                  [&](const Playlist& list) { return PutText(out, list.hasName, list.name); });
  }
  STDMETHODIMP get_attributeCount(LONG* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"get_attributeCount", Find(),
                  [&](const Playlist& list) { return PutNumber(out, static_cast<LONG>(list.attributes.size())); });
  }
  STDMETHODIMP get_attributeName(LONG index, BSTR* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"get_attributeName(" + Num(index) + L")", Find(),
                  [&](const Playlist& list) { return AttributeName(list.attributes, index, out); });
  }
  STDMETHODIMP getItemInfo(BSTR name, BSTR* out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"getItemInfo(" + Str(name) + L")", Find(),
                  [&](const Playlist& list) { return AttributeValue(list.attributes, name, out); });
  }
  STDMETHODIMP get_Item(LONG index, IWMPMedia** out) override {
    Hold hold(g_lock);
    return Answer(Id() + L"get_Item(" + Num(index) + L")", Find(), [&](const Playlist& list) {
      if (index < 0 || index >= static_cast<long>(list.items.size())) return E_INVALIDARG;
      // The new media object takes this playlist's index with it, so item 2 of playlist 1 logs as
      // "Media(1,2).".
      return Hand(new FakeMedia(index_, index), out);
    });
  }
  NOTIMPL(put_name(BSTR))
  NOTIMPL(setItemInfo(BSTR, BSTR))
  NOTIMPL(get_isIdentical(IWMPPlaylist*, VARIANT_BOOL*))
  NOTIMPL(clear())
  NOTIMPL(insertItem(LONG, IWMPMedia*))
  NOTIMPL(appendItem(IWMPMedia*))
  NOTIMPL(removeItem(IWMPMedia*))
  NOTIMPL(moveItem(LONG, LONG))

 private:
  int index_;
};

// The library as it was when getAll was called: playlists added later do not appear in an array
// already handed out.
class FakePlaylistArray final : public Object<IWMPPlaylistArray> {
 public:
  FakePlaylistArray() {
    // Keeps script indices. With playlists 0 and 2 in the library and 1 outside it, indices_ is
    // {0, 2}, the count is 2, and Item(1) hands out Playlist(2).
    for (size_t i = 0; i < g_script.playlists.size(); ++i)
      if (g_script.playlists[i].inLibrary) indices_.push_back(static_cast<int>(i));
  }
  STDMETHODIMP get_count(LONG* out) override {
    // No Hold is needed, because indices_ does not change after construction and Call locks for
    // itself.
    HRESULT hr = Call(L"PlaylistArray.get_count");
    if (FAILED(hr)) return hr;
    if (!out) return E_POINTER;
    *out = static_cast<LONG>(indices_.size());
    return S_OK;
  }
  STDMETHODIMP Item(LONG index, IWMPPlaylist** out) override {
    HRESULT hr = Call(L"PlaylistArray.Item(" + Num(index) + L")");
    if (FAILED(hr)) return hr;
    if (index < 0 || index >= static_cast<long>(indices_.size())) return E_INVALIDARG;
    return Hand(new FakePlaylist(indices_[index]), out);
  }

 private:
  std::vector<int> indices_;
};

class FakeCollection final : public Object<IWMPPlaylistCollection> {
 public:
  STDMETHODIMP getAll(IWMPPlaylistArray** out) override {
    // Also covers the array's constructor, which reads the playlists without locking.
    Hold hold(g_lock);
    HRESULT hr = Call(L"PlaylistCollection.getAll");
    if (FAILED(hr)) return hr;
    return Hand(new FakePlaylistArray(), out);
  }
  NOTIMPL(newPlaylist(BSTR, IWMPPlaylist**))
  NOTIMPL(getByName(BSTR, IWMPPlaylistArray**))
  NOTIMPL(remove(IWMPPlaylist*))
  NOTIMPL(setDeleted(IWMPPlaylist*, VARIANT_BOOL))
  NOTIMPL(isDeleted(IWMPPlaylist*, VARIANT_BOOL*))
  NOTIMPL(importPlaylist(IWMPPlaylist*, IWMPPlaylist**))
};

// Playing and stopping are logged but change no state: playState and position keep what
// FakePlayerSetState gave them, so the test moves the player along.
class FakeControls final : public Object<IWMPControls> {
 public:
  STDMETHODIMP play() override { return Call(L"Controls.play"); }
  STDMETHODIMP stop() override { return Call(L"Controls.stop"); }
  STDMETHODIMP get_currentPosition(double* out) override {
    Hold hold(g_lock);
    HRESULT hr = Call(L"Controls.get_currentPosition");
    if (FAILED(hr)) return hr;
    if (!out) return E_POINTER;
    *out = g_script.position;
    return S_OK;
  }
  NOTIMPL(get_isAvailable(BSTR, VARIANT_BOOL*))
  NOTIMPL(pause())
  NOTIMPL(fastForward())
  NOTIMPL(fastReverse())
  NOTIMPL(put_currentPosition(double))
  NOTIMPL(get_currentPositionString(BSTR*))
  NOTIMPL(next())
  NOTIMPL(previous())
  NOTIMPL(currentItem(IWMPMedia**))
  NOTIMPL(put_currentItem(IWMPMedia*))
  NOTIMPL(get_currentMarker(LONG*))
  NOTIMPL(put_currentMarker(LONG))
  NOTIMPL(playItem(IWMPMedia*))
};

class FakeSettings final : public Object<IWMPSettings> {
 public:
  STDMETHODIMP getMode(BSTR mode, VARIANT_BOOL* out) override {
    Hold hold(g_lock);
    HRESULT hr = Call(L"Settings.getMode(" + Str(mode) + L")");
    if (FAILED(hr)) return hr;
    if (!out) return E_POINTER;
    *out = (Str(mode) == L"shuffle" && g_script.shuffle) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP setMode(BSTR mode, VARIANT_BOOL on) override {
    Hold hold(g_lock);
    HRESULT hr = Call(L"Settings.setMode(" + Str(mode) + L"," + (on ? L"true" : L"false") + L")");
    // A scripted failure returns before the change, so shuffle keeps its old value. Modes other
    // than "shuffle" succeed without effect.
    if (FAILED(hr)) return hr;
    if (Str(mode) == L"shuffle") g_script.shuffle = on != VARIANT_FALSE;
    return S_OK;
  }
  NOTIMPL(get_isAvailable(BSTR, VARIANT_BOOL*))
  NOTIMPL(get_autoStart(VARIANT_BOOL*))
  NOTIMPL(put_autoStart(VARIANT_BOOL))
  NOTIMPL(get_baseURL(BSTR*))
  NOTIMPL(put_baseURL(BSTR))
  NOTIMPL(get_defaultFrame(BSTR*))
  NOTIMPL(put_defaultFrame(BSTR))
  NOTIMPL(get_invokeURLs(VARIANT_BOOL*))
  NOTIMPL(put_invokeURLs(VARIANT_BOOL))
  NOTIMPL(get_mute(VARIANT_BOOL*))
  NOTIMPL(put_mute(VARIANT_BOOL))
  NOTIMPL(get_playCount(LONG*))
  NOTIMPL(put_playCount(LONG))
  NOTIMPL(get_rate(double*))
  NOTIMPL(put_rate(double))
  NOTIMPL(get_balance(LONG*))
  NOTIMPL(put_balance(LONG))
  NOTIMPL(get_volume(LONG*))
  NOTIMPL(put_volume(LONG))
  NOTIMPL(get_enableErrorDialogs(VARIANT_BOOL*))
  NOTIMPL(put_enableErrorDialogs(VARIANT_BOOL))
};

// The control: the player object, an OLE object that learns its client
// site and asks it for the remote host's services.
class FakeControl final : public Object<IWMPPlayer4>, public IOleObject, public IPersistStreamInit {
 public:
  // IUnknown through the other bases.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Object<IWMPPlayer4>::QueryInterface(iid, out); }
  // Three bases bring their own IUnknown. Forwarding all of them to one counter gives the control
  // a single lifetime, whichever interface is used.
  STDMETHODIMP_(ULONG) AddRef() override { return Object<IWMPPlayer4>::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Object<IWMPPlayer4>::Release(); }

  // IWMPCore and what the player adds to it.
  STDMETHODIMP put_URL(BSTR url) override { return Call(L"Player.put_URL(" + Str(url) + L")"); }
  STDMETHODIMP get_playState(WMPPlayState* out) override {
    Hold hold(g_lock);
    HRESULT hr = Call(L"Player.get_playState");
    if (FAILED(hr)) return hr;
    if (!out) return E_POINTER;
    *out = static_cast<WMPPlayState>(g_script.playState);
    return S_OK;
  }
  STDMETHODIMP get_controls(IWMPControls** out) override {
    // Nothing is read from the script here, so the lock inside Call is enough. Each request gives
    // a new controls object.
    HRESULT hr = Call(L"Player.get_controls");
    return FAILED(hr) ? hr : Hand(new FakeControls(), out);
  }
  STDMETHODIMP get_settings(IWMPSettings** out) override {
    HRESULT hr = Call(L"Player.get_settings");
    return FAILED(hr) ? hr : Hand(new FakeSettings(), out);
  }
  STDMETHODIMP get_currentMedia(IWMPMedia** out) override {
    Hold hold(g_lock);
    HRESULT hr = Call(L"Player.get_currentMedia");
    if (FAILED(hr)) return hr;
    // With no current item the call fails and the out pointer is cleared. Indices beyond the
    // script's lists are not refused here: the object is handed out and its own calls answer
    // E_FAIL.
    if (g_script.currentPlaylist < 0 || g_script.currentItem < 0) {
      if (out) *out = nullptr;
      return E_FAIL;
    }
    return Hand(new FakeMedia(g_script.currentPlaylist, g_script.currentItem), out);
  }
  STDMETHODIMP get_playlistCollection(IWMPPlaylistCollection** out) override {
    HRESULT hr = Call(L"Player.get_playlistCollection");
    return FAILED(hr) ? hr : Hand(new FakeCollection(), out);
  }
  STDMETHODIMP get_currentPlaylist(IWMPPlaylist** out) override {
    Hold hold(g_lock);
    HRESULT hr = Call(L"Player.get_currentPlaylist");
    if (FAILED(hr)) return hr;
    if (g_script.currentPlaylist < 0) {
      if (out) *out = nullptr;
      return E_FAIL;
    }
    return Hand(new FakePlaylist(g_script.currentPlaylist), out);
  }
  STDMETHODIMP put_currentPlaylist(IWMPPlaylist* list) override {
    Hold hold(g_lock);
    // Recognises the playlists of this module; anything else, null included, is logged as
    // "Playlist" never named but "?", then refused with E_INVALIDARG.
    auto* own = dynamic_cast<FakePlaylist*>(list);
    HRESULT hr = Call(L"Player.put_currentPlaylist(" + (own ? L"Playlist(" + Num(own->Index()) + L")" : L"?") + L")");
    if (FAILED(hr)) return hr;
    if (!own) return E_INVALIDARG;
    g_script.currentPlaylist = own->Index();
    // Selects the first item, or none in an empty playlist. The play state is left alone.
    g_script.currentItem = g_script.playlists[own->Index()].items.empty() ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP close() override { return Call(L"Player.close"); }
  NOTIMPL(get_URL(BSTR*))
  NOTIMPL(get_openState(WMPOpenState*))
  NOTIMPL(put_currentMedia(IWMPMedia*))
  NOTIMPL(get_mediaCollection(IWMPMediaCollection**))
  NOTIMPL(get_versionInfo(BSTR*))
  NOTIMPL(launchURL(BSTR))
  NOTIMPL(get_network(IWMPNetwork**))
  NOTIMPL(get_cdromCollection(IWMPCdromCollection**))
  NOTIMPL(get_closedCaption(IWMPClosedCaption**))
  NOTIMPL(get_isOnline(VARIANT_BOOL*))
  NOTIMPL(get_Error(IWMPError**))
  NOTIMPL(get_status(BSTR*))
  NOTIMPL(get_dvd(IWMPDVD**))
  NOTIMPL(newPlaylist(BSTR, BSTR, IWMPPlaylist**))
  NOTIMPL(newMedia(BSTR, IWMPMedia**))
  NOTIMPL(get_enabled(VARIANT_BOOL*))
  NOTIMPL(put_enabled(VARIANT_BOOL))
  NOTIMPL(get_fullScreen(VARIANT_BOOL*))
  NOTIMPL(put_fullScreen(VARIANT_BOOL))
  NOTIMPL(get_enableContextMenu(VARIANT_BOOL*))
  NOTIMPL(put_enableContextMenu(VARIANT_BOOL))
  NOTIMPL(put_uiMode(BSTR))
  NOTIMPL(get_uiMode(BSTR*))
  NOTIMPL(get_stretchToFit(VARIANT_BOOL*))
  NOTIMPL(put_stretchToFit(VARIANT_BOOL))
  NOTIMPL(get_windowlessVideo(VARIANT_BOOL*))
  NOTIMPL(put_windowlessVideo(VARIANT_BOOL))
  NOTIMPL(get_isRemote(VARIANT_BOOL*))
  NOTIMPL(get_playerApplication(IWMPPlayerApplication**))
  NOTIMPL(openPlayer(BSTR))

  // IOleObject: the client site is where a remote host is found.
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    HRESULT hr = Call(std::wstring(L"Control.SetClientSite(") + (site ? L"site" : L"null") + L")");
    // A null site, as a host passes when it lets go of the control, is logged and nothing more is
    // asked.
    if (FAILED(hr) || !site) return hr;
    IServiceProvider* provider = nullptr;
    if (FAILED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
      // A host without the service is noted in the log, but SetClientSite still succeeds, so a
      // test sees the difference in the log and not in the result.
      Call(L"Remote.noServiceProvider");
      return S_OK;
    }
    IWMPRemoteMediaServices* remote = nullptr;
    HRESULT found = provider->QueryService(__uuidof(IWMPRemoteMediaServices), __uuidof(IWMPRemoteMediaServices),
                                           reinterpret_cast<void**>(&remote));
    // The service pointer holds its own reference, so the provider can go before the outcome is
    // looked at.
    provider->Release();
    if (FAILED(found) || !remote) {
      Call(L"Remote.QueryService failed");
      return S_OK;
    }
    BSTR type = nullptr, name = nullptr;
    HRESULT typeHr = remote->GetServiceType(&type);
    HRESULT nameHr = remote->GetApplicationName(&name);
    // Starting from non-null markers shows whether the host clears its out parameters: the log
    // says "none" only if both come back null. The markers are compared and never dereferenced.
    BSTR scriptName = reinterpret_cast<BSTR>(1);
    IDispatch* scriptable = reinterpret_cast<IDispatch*>(1);
    HRESULT scriptHr = remote->GetScriptableObject(&scriptName, &scriptable);
    // Results are logged in decimal, so S_OK shows as 0 and E_NOTIMPL as -2147467263.
    Call(L"Remote.GetServiceType=" + Str(type) + L" " + Num(typeHr));
    Call(L"Remote.GetApplicationName=" + Str(name) + L" " + Num(nameHr));
    Call(L"Remote.GetScriptableObject=" + std::wstring(scriptName || scriptable ? L"set" : L"none") + L" " +
         Num(scriptHr));
    // Strings returned through out parameters belong to the caller, and they are freed after the
    // lines above have used them.
    SysFreeString(type);
    SysFreeString(name);
    remote->Release();
    return S_OK;
  }
  STDMETHODIMP Close(DWORD) override { return Call(L"Control.Close"); }
  NOTIMPL(GetClientSite(IOleClientSite**))
  NOTIMPL(SetHostNames(LPCOLESTR, LPCOLESTR))
  NOTIMPL(SetMoniker(DWORD, IMoniker*))
  NOTIMPL(GetMoniker(DWORD, DWORD, IMoniker**))
  NOTIMPL(InitFromData(IDataObject*, BOOL, DWORD))
  NOTIMPL(GetClipboardData(DWORD, IDataObject**))
  NOTIMPL(DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT))
  NOTIMPL(EnumVerbs(IEnumOLEVERB**))
  NOTIMPL(Update())
  NOTIMPL(IsUpToDate())
  NOTIMPL(GetUserClassID(CLSID*))
  NOTIMPL(GetUserType(DWORD, LPOLESTR*))
  NOTIMPL(SetExtent(DWORD, SIZEL*))
  NOTIMPL(GetExtent(DWORD, SIZEL*))
  NOTIMPL(Advise(IAdviseSink*, DWORD*))
  NOTIMPL(Unadvise(DWORD))
  NOTIMPL(EnumAdvise(IEnumSTATDATA**))
  NOTIMPL(GetMiscStatus(DWORD, DWORD*))
  NOTIMPL(SetColorScheme(LOGPALETTE*))

  // IPersistStreamInit
  STDMETHODIMP InitNew() override { return Call(L"Control.InitNew"); }
  NOTIMPL(GetClassID(CLSID*))
  NOTIMPL(IsDirty())
  NOTIMPL(Load(LPSTREAM))
  NOTIMPL(Save(LPSTREAM, BOOL))
  NOTIMPL(GetSizeMax(ULARGE_INTEGER*))

 protected:
  // Each cast picks the base whose method table the caller expects, as the bases lie at different
  // addresses. IPersist is reached through IPersistStreamInit, and the IWMPCore interfaces through
  // IWMPPlayer4, which derives from them.
  bool More(REFIID iid, void** out) override {
    if (iid == IID_IOleObject)
      *out = static_cast<IOleObject*>(this);
    else if (iid == IID_IPersistStreamInit || iid == IID_IPersist)
      *out = static_cast<IPersistStreamInit*>(this);
    else if (iid == __uuidof(IWMPCore) || iid == __uuidof(IWMPCore2) || iid == __uuidof(IWMPCore3))
      *out = static_cast<IWMPPlayer4*>(this);
    else
      return false;
    return true;
  }
};

// One static object serves all callers, so its reference counts are constants and no Release ever
// deletes it.
class Factory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Comes before the aggregation check, so a refused aggregation is logged as well.
    HRESULT hr = Call(L"Control.Create");
    if (FAILED(hr)) return hr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* control = new FakeControl();
    // Keeps the control alive through the query. On success the count goes 1, 2, 1 and the caller
    // holds the last reference; on failure the Release below takes it from 1 to 0 and deletes the
    // control.
    control->AddRef();
    hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

// A null value is stored as "no value", a null name as an empty one.
void AddAttribute(std::vector<Attribute>& list, const wchar_t* name, const wchar_t* value) {
  list.push_back({name ? name : L"", value != nullptr, value ? value : L""});
}

}  // namespace

// The class id is not looked at: each one gets the same factory.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID iid, void** out) {
  return g_factory.QueryInterface(iid, out);
}

// The script lives in this module: it stays loaded for the test's life.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }

FAKEPLAYER_API void FakePlayerReset() {
  Hold hold(g_lock);
  // Drops the log and scripted failures along with the playlists. Objects still held by a client
  // live on and stay counted in g_live.
  g_script = Script();
}

// Returns the new playlist's index, which the other functions take and the log lines show. A null
// name is kept apart from an empty one.
FAKEPLAYER_API int FakePlayerAddPlaylist(const wchar_t* name, bool inLibrary) {
  Hold hold(g_lock);
  Playlist list;
  list.hasName = name != nullptr;
  list.name = name ? name : L"";
  list.inLibrary = inLibrary;
  g_script.playlists.push_back(list);
  return static_cast<int>(g_script.playlists.size()) - 1;
}

FAKEPLAYER_API void FakePlayerPlaylistAttribute(int playlist, const wchar_t* name, const wchar_t* value) {
  Hold hold(g_lock);
  // The index must be one that FakePlayerAddPlaylist returned since the last reset; at() throws on
  // any other.
  AddAttribute(g_script.playlists.at(playlist).attributes, name, value);
}

// Returns the item's index within its playlist, counted from 0 for each playlist.
FAKEPLAYER_API int FakePlayerAddItem(int playlist, const wchar_t* name, double durationSeconds) {
  Hold hold(g_lock);
  auto& items = g_script.playlists.at(playlist).items;
  items.push_back({name ? name : L"", durationSeconds, {}});
  return static_cast<int>(items.size()) - 1;
}

FAKEPLAYER_API void FakePlayerItemAttribute(int playlist, int item, const wchar_t* name, const wchar_t* value) {
  Hold hold(g_lock);
  AddAttribute(g_script.playlists.at(playlist).items.at(item).attributes, name, value);
}

// The values are stored unchecked; -1 stands for none.
FAKEPLAYER_API void FakePlayerSetCurrent(int playlist, int item) {
  Hold hold(g_lock);
  g_script.currentPlaylist = playlist;
  g_script.currentItem = item;
}

// Also shows what a client chose through put_currentPlaylist.
FAKEPLAYER_API int FakePlayerCurrentPlaylist() {
  Hold hold(g_lock);
  return g_script.currentPlaylist;
}

FAKEPLAYER_API void FakePlayerSetState(long playState, double positionSeconds) {
  Hold hold(g_lock);
  g_script.playState = playState;
  g_script.position = positionSeconds;
}

FAKEPLAYER_API void FakePlayerSetShuffle(bool on) {
  Hold hold(g_lock);
  g_script.shuffle = on;
}

FAKEPLAYER_API bool FakePlayerShuffle() {
  Hold hold(g_lock);
  return g_script.shuffle;
}

// Stays in force until a reset or a new result for the same line. A success code such as S_FALSE
// is passed on by methods that return Call directly, such as play, while those that test FAILED
// carry on normally.
FAKEPLAYER_API void FakePlayerFail(const wchar_t* call, HRESULT result) {
  Hold hold(g_lock);
  g_script.failures[call] = result;
}

FAKEPLAYER_API int FakePlayerLog(wchar_t* buffer, int size) {
  Hold hold(g_lock);
  if (buffer && size > 0) {
    // Leaves room for the null: with size 10 and a log of 100 characters, 9 are copied and 100 is
    // returned. A null buffer thus asks for the length, and a buffer needs one character more than
    // that.
    size_t n = std::min(static_cast<size_t>(size - 1), g_script.log.size());
    g_script.log.copy(buffer, n);
    buffer[n] = L'\0';
  }
  return static_cast<int>(g_script.log.size());
}

// Playlists, state and scripted failures remain, so a test can log one step at a time.
FAKEPLAYER_API void FakePlayerClearLog() {
  Hold hold(g_lock);
  g_script.log.clear();
}

// Zero means that clients have released every object they were given; anything above it after a
// test's clean-up points to a reference still held.
FAKEPLAYER_API long FakePlayerLiveObjects() { return g_live; }

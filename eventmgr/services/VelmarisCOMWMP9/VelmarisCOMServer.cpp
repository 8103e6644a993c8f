#include "VelmarisCOMServer.h"

#include <olectl.h>

#include "PlayerApp.h"

namespace velmariscomwmp9 {

namespace {

const wchar_t kVelmarisKey[] = L"Software\\Tarvello\\Velmaris";
const wchar_t kScanIndexValue[] = L"WMPScanIndex";

HRESULT PutText(BSTR* out, const wchar_t* text) {
  if (!out) return E_POINTER;
  *out = text ? SysAllocString(text) : nullptr;
  return (text && !*out) ? E_OUTOFMEMORY : S_OK;
}

HRESULT PutText(BSTR* out, bool present, const std::wstring& text) {
  return PutText(out, present ? text.c_str() : nullptr);
}


// The stored scan index: a signed decimal text of at most 9 digits; 0
// when the key, the value or a number is missing.
LONG ReadScanIndex() {
  wchar_t text[16] = {};
  DWORD size = sizeof text - sizeof(wchar_t), type = 0;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kVelmarisKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  LONG status = RegQueryValueExW(key, kScanIndexValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
  const wchar_t* digits = text[0] == L'-' ? text + 1 : text;
  LONG value = LeadingNumber(digits, 9);
  return text[0] == L'-' ? -value : value;
}

// The key is opened, never created.
void StoreScanIndex(LONG index) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kVelmarisKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  std::wstring text = std::to_wstring(index);
  RegSetValueExW(key, kScanIndexValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

// The connection point of the events interface: it belongs to its server
// object, whose references it shares. The server raises no event; sinks
// are only kept.
class CEventsPoint final : public IConnectionPoint {
 public:
  explicit CEventsPoint(IConnectionPointContainer* owner) : m_owner(owner) {}
  ~CEventsPoint() {
    for (auto& sink : m_sinks) sink.second->Release();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
      *out = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

  STDMETHODIMP GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = DIID__IVelmarisCOMEvents;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override {
    if (!out) return E_POINTER;
    *out = m_owner;
    m_owner->AddRef();
    return S_OK;
  }
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    IUnknown* events = nullptr;
    if (FAILED(sink->QueryInterface(DIID__IVelmarisCOMEvents, reinterpret_cast<void**>(&events))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events))))
      return CONNECT_E_CANNOTCONNECT;
    *cookie = ++m_lastCookie;
    m_sinks.emplace_back(*cookie, events);
    return S_OK;
  }
  STDMETHODIMP Unadvise(DWORD cookie) override {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it)
      if (it->first == cookie) {
        it->second->Release();
        m_sinks.erase(it);
        return S_OK;
      }
    return CONNECT_E_NOCONNECTION;
  }
  STDMETHODIMP EnumConnections(IEnumConnections** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }

 private:
  IConnectionPointContainer* m_owner;
  std::vector<std::pair<DWORD, IUnknown*>> m_sinks;
  DWORD m_lastCookie = 0;
};

// The container's list of its connection points: the one events point.
class CPointsEnum final : public IEnumConnectionPoints {
 public:
  CPointsEnum(IConnectionPoint* point, ULONG position) : m_point(point), m_position(position) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumConnectionPoints) {
      *out = static_cast<IEnumConnectionPoints*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  STDMETHODIMP Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override {
    if (!points || (count != 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    for (; given < count && m_position < 1; ++given, ++m_position) {
      points[given] = m_point;
      m_point->AddRef();
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    const ULONG left = 1 - m_position;
    m_position += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumConnectionPoints** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) CPointsEnum(m_point, m_position);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~CPointsEnum() = default;

  CComPtr<IConnectionPoint> m_point;  // holds its server object
  ULONG m_position;
  LONG m_references = 1;
};

}  // namespace

CVelmarisCOM::CVelmarisCOM() : m_eventsPoint(new CEventsPoint(this)) { AtlModule()->Lock(); }

// The link goes with its object, windows included.
CVelmarisCOM::~CVelmarisCOM() {
  m_manager.Close();
  delete static_cast<CEventsPoint*>(m_eventsPoint);
  AtlModule()->Unlock();
}

STDMETHODIMP CVelmarisCOM::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IVelmarisApp)
    *out = static_cast<IVelmarisApp*>(this);
  else if (iid == IID_IVelmarisMediaInfo)
    *out = static_cast<IVelmarisMediaInfo*>(this);
  else if (iid == IID_IVelmarisMediaMode)
    *out = static_cast<IVelmarisMediaMode*>(this);
  else if (iid == IID_IVelmarisMediaScan)
    *out = static_cast<IVelmarisMediaScan*>(this);
  else if (iid == IID_IVelmarisMediaPresets)
    *out = static_cast<IVelmarisMediaPresets*>(this);
  else if (iid == IID_IVelmarisMediaLibrary)
    *out = static_cast<IVelmarisMediaLibrary*>(this);
  else if (iid == IID_IConnectionPointContainer)
    *out = static_cast<IConnectionPointContainer*>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CVelmarisCOM::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CVelmarisCOM::Release() {
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

// ---------------------------------------------------------------------------
// IVelmarisApp

STDMETHODIMP CVelmarisCOM::get_AuthenticationCode(BSTR* value) { return PutText(value, kAuthenticationCode); }

STDMETHODIMP CVelmarisCOM::get_AppPath(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  std::wstring path;
  if (MediaCenterMode() ? !MediaCenterPath(path) : !PlayerPath(path)) return E_FAIL;
  return PutText(value, path.c_str());
}

STDMETHODIMP CVelmarisCOM::get_FriendlyName(BSTR* value) {
  return PutText(value, MediaCenterMode() ? L"Windows Media Center" : L"Windows Media Player");
}

// Whether or not the shell could start the application.
STDMETHODIMP CVelmarisCOM::Launch() {
  LaunchApplication();
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_ActiveApp(BSTR* value) {
  std::lock_guard<std::mutex> hold(State().lock);
  return PutText(value, State().hasActiveApp, State().activeApp);
}

STDMETHODIMP CVelmarisCOM::put_ActiveApp(BSTR value) {
  CComBSTR lowered(Text(value));
  lowered.ToLower();
  std::lock_guard<std::mutex> hold(State().lock);
  State().hasActiveApp = true;
  State().activeApp = Text(lowered);
  State().mediaCenter = State().activeApp == L"ehshell.exe";
  State().launched = false;
  return S_OK;
}

// ---------------------------------------------------------------------------
// IVelmarisMediaInfo: over the link that MediaInfoConnected put 1 left up.

STDMETHODIMP CVelmarisCOM::get_PlayState(LONG* value) {
  if (!value) return E_POINTER;
  if (!m_manager.IsOpen()) return E_FAIL;
  WMPPlayState state = wmppsUndefined;
  if (FAILED(m_manager.m_player->get_playState(&state))) {
    m_manager.Close();
    return E_FAIL;
  }
  switch (state) {
    case wmppsPlaying: *value = 2; break;
    case wmppsPaused: *value = 3; break;
    case wmppsScanForward: *value = 5; break;
    case wmppsScanReverse: *value = 4; break;
    case wmppsReady:
    case wmppsStopped: *value = 1; break;
    default: *value = 6; break;
  }
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_TrackPosition(LONG* value) {
  if (!value) return E_POINTER;
  CComPtr<IWMPControls> controls;
  double seconds = 0;
  if (!m_manager.IsOpen()) return E_FAIL;
  if (FAILED(m_manager.Controls(controls)) || FAILED(controls->get_currentPosition(&seconds))) {
    m_manager.Close();
    return E_FAIL;
  }
  *value = static_cast<LONG>(seconds);
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_TrackDuration(LONG* value) {
  if (!value) return E_POINTER;
  CComPtr<IWMPMedia> media;
  double seconds = 0;
  if (!m_manager.IsOpen()) return E_FAIL;
  if (FAILED(m_manager.CurrentMedia(media)) || FAILED(media->get_duration(&seconds))) {
    m_manager.Close();
    return E_FAIL;
  }
  *value = static_cast<LONG>(seconds);
  return S_OK;
}

// An item information text of the current media (its name for none).
HRESULT CVelmarisCOM::MediaText(const wchar_t* attribute, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  CComPtr<IWMPMedia> media;
  if (!m_manager.IsOpen()) return E_FAIL;
  HRESULT hr = m_manager.CurrentMedia(media);
  if (SUCCEEDED(hr)) hr = attribute ? media->getItemInfo(CComBSTR(attribute), value) : media->get_name(value);
  if (FAILED(hr)) {
    m_manager.Close();
    return E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_TrackTitle(BSTR* value) { return MediaText(nullptr, value); }
STDMETHODIMP CVelmarisCOM::get_TrackArtist(BSTR* value) { return MediaText(L"Artist", value); }
STDMETHODIMP CVelmarisCOM::get_TrackAlbum(BSTR* value) { return MediaText(L"Album", value); }

STDMETHODIMP CVelmarisCOM::get_TrackNumber(LONG* value) {
  if (!value) return E_POINTER;
  CComBSTR text;
  HRESULT hr = MediaText(L"WM/TrackNumber", &text);
  if (FAILED(hr)) return hr;
  // "7/12" is track 7 of 12.
  *value = LeadingNumber(text.m_str, 9);
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_PlaylistTag(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  CComPtr<IWMPPlaylist> playlist;
  CComBSTR name;
  if (!m_manager.IsOpen()) return E_FAIL;
  if (FAILED(m_manager.CurrentPlaylist(playlist)) || FAILED(playlist->get_name(&name))) {
    m_manager.Close();
    return E_FAIL;
  }
  std::wstring current = Text(name);
  {
    std::lock_guard<std::mutex> hold(State().lock);
    if (current == State().lastPlaylistName) return PutText(value, State().lastTag.c_str());
  }
  LONG attributes = 0;
  if (FAILED(playlist->get_attributeCount(&attributes))) attributes = 0;
  std::lock_guard<std::mutex> hold(State().lock);
  State().lastPlaylistName = current;
  State().lastTag = attributes > 1 ? current : L"<default>";
  return PutText(value, State().lastTag.c_str());
}

STDMETHODIMP CVelmarisCOM::get_IsRadio(CHAR* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_MediaInfoConnected(CHAR* value) {
  if (!value) return E_POINTER;
  std::lock_guard<std::mutex> hold(State().lock);
  *value = State().mediaInfoConnected ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::put_MediaInfoConnected(CHAR value) {
  {
    std::lock_guard<std::mutex> hold(State().lock);
    State().mediaInfoConnected = false;
  }
  if (value != 1) {
    m_manager.Close();
    return S_OK;
  }
  HRESULT hr = m_manager.Open();
  std::lock_guard<std::mutex> hold(State().lock);
  State().mediaInfoConnected = SUCCEEDED(hr);
  return hr;
}

// ---------------------------------------------------------------------------
// IVelmarisMediaMode: shuffle, each call over a link of its own.

STDMETHODIMP CVelmarisCOM::get_PlayerMode(LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  if (FAILED(m_manager.Open())) return E_FAIL;
  CComPtr<IWMPSettings> settings;
  VARIANT_BOOL shuffle = VARIANT_FALSE;
  HRESULT hr = m_manager.Settings(settings);
  if (SUCCEEDED(hr)) hr = settings->getMode(CComBSTR(L"shuffle"), &shuffle);
  if (SUCCEEDED(hr)) *value = shuffle ? 1 : 0;
  m_manager.Close();
  return hr;
}

STDMETHODIMP CVelmarisCOM::put_PlayerMode(LONG value) {
  if (FAILED(m_manager.Open())) return E_FAIL;
  CComPtr<IWMPSettings> settings;
  HRESULT hr = m_manager.Settings(settings);
  if (SUCCEEDED(hr)) hr = settings->setMode(CComBSTR(L"shuffle"), (value & 1) ? VARIANT_TRUE : VARIANT_FALSE);
  m_manager.Close();
  return hr;
}

// ---------------------------------------------------------------------------
// IVelmarisMediaScan

STDMETHODIMP CVelmarisCOM::get_PlayerScan(LONG* value) {
  if (!value) return E_POINTER;
  *value = ReadScanIndex();
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::put_PlayerScan(LONG requested) {
  if (FAILED(m_manager.Open())) return E_FAIL;
  StoreScanIndex(requested);
  CComPtr<IWMPPlaylistArray> playlists;
  LONG count = 0;
  HRESULT hr = m_manager.AllPlaylists(playlists);
  if (SUCCEEDED(hr)) hr = playlists->get_count(&count);
  if (FAILED(hr)) {
    m_manager.Close();
    return E_FAIL;
  }
  LONG stored = ReadScanIndex();
  LONG index = requested < 0 ? count - 1 : (requested >= count ? 0 : requested);
  StoreScanIndex(index);
  for (int attempt = 0; attempt < 3; ++attempt) {
    CComPtr<IWMPPlaylist> playlist;
    hr = playlists->Item(index, &playlist);
    if (SUCCEEDED(hr) && !playlist) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
      hr = m_manager.PlayPlaylist(playlist);
      break;
    }
    index += requested - stored;
    StoreScanIndex(index);
  }
  m_manager.Close();
  return hr;
}

STDMETHODIMP CVelmarisCOM::get_PlayerTitle(BSTR* value) {
  return PutText(value, m_manager.m_hasPlaylistName, Text(m_manager.m_playlistName));
}

// ---------------------------------------------------------------------------
// IConnectionPointContainer

STDMETHODIMP CVelmarisCOM::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  *points = new (std::nothrow) CPointsEnum(m_eventsPoint, 0);
  return *points ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CVelmarisCOM::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (iid != DIID__IVelmarisCOMEvents) return CONNECT_E_NOCONNECTION;
  *point = m_eventsPoint;
  m_eventsPoint->AddRef();
  return S_OK;
}

}  // namespace velmariscomwmp9

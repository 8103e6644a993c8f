#include "PlayerLink.h"

#include "PlayerApp.h"

namespace velmariscomwmp9 {

namespace {
const wchar_t kPlayerControl[] = L"{6BF52A52-394A-11d3-B153-00C04F79FAA6}";
}

CRemoteHost::CRemoteHost() { AtlModule()->Lock(); }
CRemoteHost::~CRemoteHost() { AtlModule()->Unlock(); }

STDMETHODIMP CRemoteHost::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IServiceProvider)
    *out = static_cast<IServiceProvider*>(this);
  else if (iid == __uuidof(IWMPRemoteMediaServices))
    *out = static_cast<IWMPRemoteMediaServices*>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CRemoteHost::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CRemoteHost::Release() {
  LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

STDMETHODIMP CRemoteHost::QueryService(REFGUID, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  return QueryInterface(iid, out);
}

STDMETHODIMP CRemoteHost::GetServiceType(BSTR* type) {
  if (!type) return E_POINTER;
  *type = SysAllocString(L"Remote");
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CRemoteHost::GetApplicationName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = SysAllocString(L"ORN Remote Host");
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CRemoteHost::GetScriptableObject(BSTR* name, IDispatch** object) {
  if (name) *name = nullptr;
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CRemoteHost::GetCustomUIMode(BSTR*) { return E_NOTIMPL; }

CWindowsMediaPlayerManager::~CWindowsMediaPlayerManager() { Close(); }

HRESULT CWindowsMediaPlayerManager::Open() {
  if (!PlayerUsable()) return E_FAIL;
  if (m_controlWindow) {
    if (m_player) return S_OK;
    Close();
  }
  HINSTANCE instance = AtlModule()->GetModuleInstance();
  m_hostWindow = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr, nullptr, instance,
                                 nullptr);
  if (!m_hostWindow) return HRESULT_FROM_WIN32(GetLastError());
  RECT rect = {};
  GetClientRect(m_hostWindow, &rect);
  m_controlWindow = CreateWindowExW(0, kAxWinClassName, nullptr, WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top, m_hostWindow, nullptr, instance,
                                    nullptr);
  HRESULT hr = m_controlWindow ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  CComPtr<IUnknown> host;
  if (SUCCEEDED(hr)) hr = AtlAxGetHost(m_controlWindow, &host);
  CComPtr<IObjectWithSite> withSite;
  if (SUCCEEDED(hr)) hr = host.QueryInterface(&withSite);
  if (SUCCEEDED(hr)) {
    m_site = new (std::nothrow) CRemoteHost();
    hr = m_site ? withSite->SetSite(static_cast<IServiceProvider*>(m_site.p)) : E_OUTOFMEMORY;
  }
  CComPtr<IAxWinHostWindow> hostWindow;
  if (SUCCEEDED(hr)) hr = host.QueryInterface(&hostWindow);
  if (SUCCEEDED(hr)) hr = hostWindow->CreateControl(kPlayerControl, m_controlWindow, nullptr);
  CComPtr<IUnknown> control;
  if (SUCCEEDED(hr)) hr = AtlAxGetControl(m_controlWindow, &control);
  if (SUCCEEDED(hr)) hr = control.QueryInterface(&m_player);
  if (SUCCEEDED(hr) && !m_player) hr = E_FAIL;
  if (FAILED(hr)) Close();
  return hr;
}

void CWindowsMediaPlayerManager::Close() {
  m_site.Release();
  m_player.Release();
  if (m_controlWindow && IsWindow(m_controlWindow)) DestroyWindow(m_controlWindow);
  m_controlWindow = nullptr;
  if (m_hostWindow) DestroyWindow(m_hostWindow);
  m_hostWindow = nullptr;
}

namespace {

// One of the player's objects; a success without an object is a failure.
template <class I>
HRESULT PlayerObject(IWMPPlayer4* player, HRESULT (STDMETHODCALLTYPE IWMPCore::*getter)(I**), CComPtr<I>& object) {
  object.Release();
  if (!player) return E_FAIL;
  HRESULT hr = (player->*getter)(&object);
  return SUCCEEDED(hr) && !object ? E_FAIL : hr;
}

}  // namespace

HRESULT CWindowsMediaPlayerManager::Controls(CComPtr<IWMPControls>& controls) const {
  return PlayerObject(m_player.p, &IWMPCore::get_controls, controls);
}

HRESULT CWindowsMediaPlayerManager::Settings(CComPtr<IWMPSettings>& settings) const {
  return PlayerObject(m_player.p, &IWMPCore::get_settings, settings);
}

HRESULT CWindowsMediaPlayerManager::CurrentPlaylist(CComPtr<IWMPPlaylist>& playlist) const {
  return PlayerObject(m_player.p, &IWMPCore::get_currentPlaylist, playlist);
}

HRESULT CWindowsMediaPlayerManager::CurrentMedia(CComPtr<IWMPMedia>& media) const {
  return PlayerObject(m_player.p, &IWMPCore::get_currentMedia, media);
}

HRESULT CWindowsMediaPlayerManager::AllPlaylists(CComPtr<IWMPPlaylistArray>& playlists) const {
  playlists.Release();
  CComPtr<IWMPPlaylistCollection> collection;
  HRESULT hr = PlayerObject(m_player.p, &IWMPCore::get_playlistCollection, collection);
  if (SUCCEEDED(hr)) hr = collection->getAll(&playlists);
  return SUCCEEDED(hr) && !playlists ? E_FAIL : hr;
}

HRESULT CWindowsMediaPlayerManager::Play() const {
  CComPtr<IWMPControls> controls;
  HRESULT hr = Controls(controls);
  return SUCCEEDED(hr) ? controls->play() : hr;
}

HRESULT CWindowsMediaPlayerManager::PlayPlaylist(IWMPPlaylist* playlist) {
  if (!m_player || !playlist) return E_FAIL;
  HRESULT hr = m_player->put_currentPlaylist(playlist);
  if (FAILED(hr)) return hr;
  CComBSTR name;
  m_hasPlaylistName = SUCCEEDED(playlist->get_name(&name));
  m_playlistName = name;
  return Play();
}

}  // namespace velmariscomwmp9

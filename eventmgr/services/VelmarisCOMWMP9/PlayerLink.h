// The short-lived link to the running media player: a hidden window that
// hosts the player's control, whose site asks it to attach to the player
// ("remote" mode).
#pragma once

#include <windows.h>
#include <wmp.h>

#include "Atl.h"

namespace velmariscomwmp9 {

// The site given to the control's host: the remote host's services.
class CRemoteHost final : public IServiceProvider, public IWMPRemoteMediaServices {
 public:
  CRemoteHost();

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Every service is answered as an interface of this object.
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override;

  STDMETHODIMP GetServiceType(BSTR* type) override;
  STDMETHODIMP GetApplicationName(BSTR* name) override;
  STDMETHODIMP GetScriptableObject(BSTR* name, IDispatch** object) override;
  STDMETHODIMP GetCustomUIMode(BSTR* file) override;

 private:
  ~CRemoteHost();
  LONG m_refs = 0;
};

class CWindowsMediaPlayerManager {
 public:
  CWindowsMediaPlayerManager() = default;
  virtual ~CWindowsMediaPlayerManager();
  CWindowsMediaPlayerManager(const CWindowsMediaPlayerManager&) = delete;
  CWindowsMediaPlayerManager& operator=(const CWindowsMediaPlayerManager&) = delete;

  HRESULT Open();
  void Close();
  bool IsOpen() const { return m_player != nullptr; }

  // Shorthands on the linked player; E_FAIL while the link is down.
  HRESULT Controls(CComPtr<IWMPControls>& controls) const;
  HRESULT Settings(CComPtr<IWMPSettings>& settings) const;
  HRESULT CurrentPlaylist(CComPtr<IWMPPlaylist>& playlist) const;
  HRESULT CurrentMedia(CComPtr<IWMPMedia>& media) const;
  // All play lists of the player's collection.
  HRESULT AllPlaylists(CComPtr<IWMPPlaylistArray>& playlists) const;
  // Makes the play list current, remembers its name and plays it.
  HRESULT PlayPlaylist(IWMPPlaylist* playlist);
  HRESULT Play() const;

  bool m_hasPlaylistName = false;
  CComBSTR m_playlistName;                 // the play list this object last selected
  CComPtr<CRemoteHost> m_site;
  CComPtr<IWMPPlayer4> m_player;
  CComPtr<IWMPPlaylistArray> m_playlists;  // as last listed by the library
  LONG m_playlistCount = 0;
  HWND m_hostWindow = nullptr;
  HWND m_controlWindow = nullptr;
  LONG m_libraryState = -1;                // -1 closed, 1 open
};

}  // namespace velmariscomwmp9

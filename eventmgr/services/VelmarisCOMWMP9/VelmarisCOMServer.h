// The server class: the media-application interfaces for the media player
// and the media center, each operation over a short-lived player link.
#pragma once

#include <windows.h>

#include <string>

#include "Atl.h"
#include "PlayerLink.h"
#include "MediaInterfaces.h"

namespace velmariscomwmp9 {

// The answer to the directory's peer check for this class.
inline constexpr wchar_t kAuthenticationCode[] = L"{37df93fa-7ada-4e49-208d-6deb110bd29d}";

// A text as a string; a null one is empty.
inline std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

class CVelmarisCOM final : public IVelmarisApp,
                           public IVelmarisMediaInfo,
                           public IVelmarisMediaMode,
                           public IVelmarisMediaScan,
                           public IVelmarisMediaPresets,
                           public IVelmarisMediaLibrary,
                           public IConnectionPointContainer {
 public:
  CVelmarisCOM();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IVelmarisApp
  STDMETHODIMP get_AuthenticationCode(BSTR* value) override;
  STDMETHODIMP get_AppPath(BSTR* value) override;
  STDMETHODIMP get_FriendlyName(BSTR* value) override;
  STDMETHODIMP Launch() override;
  STDMETHODIMP get_ActiveApp(BSTR* value) override;
  STDMETHODIMP put_ActiveApp(BSTR value) override;

  // IVelmarisMediaInfo
  STDMETHODIMP get_PlayState(LONG* value) override;
  STDMETHODIMP get_TrackPosition(LONG* value) override;
  STDMETHODIMP get_TrackDuration(LONG* value) override;
  STDMETHODIMP get_TrackTitle(BSTR* value) override;
  STDMETHODIMP get_TrackArtist(BSTR* value) override;
  STDMETHODIMP get_TrackAlbum(BSTR* value) override;
  STDMETHODIMP get_TrackNumber(LONG* value) override;
  STDMETHODIMP get_PlaylistTag(BSTR* value) override;
  STDMETHODIMP get_IsRadio(CHAR* value) override;
  STDMETHODIMP get_MediaInfoConnected(CHAR* value) override;
  STDMETHODIMP put_MediaInfoConnected(CHAR value) override;

  // IVelmarisMediaMode
  STDMETHODIMP get_PlayerMode(LONG* value) override;
  STDMETHODIMP put_PlayerMode(LONG value) override;

  // IVelmarisMediaScan
  STDMETHODIMP get_PlayerScan(LONG* value) override;
  STDMETHODIMP put_PlayerScan(LONG value) override;
  STDMETHODIMP get_PlayerTitle(BSTR* value) override;

  // IVelmarisMediaPresets
  STDMETHODIMP GetPlaylist(BSTR* pVal, BSTR* pHint) override;
  STDMETHODIMP SetPlaylist(BSTR newVal, BSTR newHint) override;
  STDMETHODIMP get_PlaylistTitle(BSTR* value) override;
  STDMETHODIMP get_HandlesMediaPresetsOSD(CHAR* value) override;

  // IVelmarisMediaLibrary
  STDMETHODIMP get_Database(LONG* value) override;
  STDMETHODIMP put_Database(LONG value) override;
  STDMETHODIMP get_DirectoryCount(LONG* value) override;
  STDMETHODIMP get_DirectoryName(LONG directory, BSTR* value) override;
  STDMETHODIMP get_EntryCount(LONG directory, LONG* value) override;
  STDMETHODIMP get_EntryName(LONG directory, LONG entry, BSTR* value) override;
  STDMETHODIMP get_EntryTag(LONG directory, LONG entry, BSTR* value) override;
  STDMETHODIMP PlayEntry(BSTR tag) override;

  // IConnectionPointContainer: one point, for the events interface.
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  ~CVelmarisCOM();

  HRESULT SavePreset(const std::wstring& path);
  HRESULT PlayPreset(const std::wstring& path);
  HRESULT MediaText(const wchar_t* attribute, BSTR* value);

  LONG m_refs = 0;
  CWindowsMediaPlayerManager m_manager;
  IConnectionPoint* m_eventsPoint = nullptr;
};

}  // namespace velmariscomwmp9

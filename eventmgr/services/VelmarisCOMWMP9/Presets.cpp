// Presets (play lists saved as ASX files and played again) and the library
// view of the player's play lists.
#include <algorithm>

#include "PlayerApp.h"
#include "VelmarisCOMServer.h"

namespace velmariscomwmp9 {

namespace {

constexpr size_t kValueCut = 800;

bool Present(BSTR text) { return text && SysStringLen(text) > 0; }

HRESULT PutText(BSTR* out, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A value as it stands in the file: & < > " would break the XML.
std::wstring Escaped(const std::wstring& value) {
  std::wstring out;
  for (wchar_t c : value) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::wstring Cut(const std::wstring& value) { return value.substr(0, kValueCut); }

bool NameIs(const std::wstring& lowered, const wchar_t* name) {
  return CompareStringW(LOCALE_USER_DEFAULT, 0, lowered.c_str(), -1, name, -1) == CSTR_EQUAL;
}

// The line of one attribute, empty for attributes a preset does not keep.
std::wstring AttributeLine(BSTR name, BSTR value) {
  std::wstring lowered = Text(name);
  CharLowerBuffW(lowered.data(), static_cast<DWORD>(lowered.size()));
  std::wstring text = Text(value);
  for (const wchar_t* tag : {L"abstract", L"author", L"copyright", L"title"})
    if (NameIs(lowered, tag)) return L"<" + lowered + L">" + Escaped(Cut(text)) + L"</" + lowered + L">\r\n";
  if (NameIs(lowered, L"sourceurl")) return L"<REF HREF=\"" + Escaped(Cut(text)) + L"\"/>\r\n";
  if (NameIs(lowered, L"bannerurl")) return L"<Banner HREF=\"" + Escaped(text) + L"\"/>\r\n";
  if (NameIs(lowered, L"htmlview")) return L"<PARAM name=\"htmlview\" value=\"" + Escaped(text) + L"\"/>\r\n";
  return std::wstring();
}

// Writes each line in the thread's ANSI code page.
class AsxFile {
 public:
  explicit AsxFile(const std::wstring& path)
      : m_path(path),
        m_file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~AsxFile() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
  }
  bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
  void Line(const std::wstring& line) {
    if (!m_ok || line.empty()) return;
    int n = WideCharToMultiByte(CP_THREAD_ACP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string bytes(n > 0 ? n : 0, '\0');
    if (n > 0)
      WideCharToMultiByte(CP_THREAD_ACP, 0, line.data(), static_cast<int>(line.size()), bytes.data(), n, nullptr,
                          nullptr);
    DWORD written = 0;
    m_ok = n > 0 && WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }
  // A file that could not be written whole is not left as a preset.
  bool Finish() {
    if (!CloseHandle(m_file)) m_ok = false;
    m_file = INVALID_HANDLE_VALUE;
    if (!m_ok) DeleteFileW(m_path.c_str());
    return m_ok;
  }

 private:
  std::wstring m_path;
  HANDLE m_file;
  bool m_ok = true;
};

// The attribute lines of a play list or an item, in the player's order.
template <class Source, class NameFn>
void WriteAttributes(AsxFile& file, Source* source, NameFn name) {
  LONG count = 0;
  if (FAILED(source->get_attributeCount(&count))) return;
  for (LONG i = 0; i < count; ++i) {
    CComBSTR attribute, value;
    if (FAILED((source->*name)(i, &attribute)) || !Present(attribute)) continue;
    if (FAILED(source->getItemInfo(attribute, &value)) || !Present(value)) continue;
    file.Line(AttributeLine(attribute, value));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// IVelmarisMediaPresets

HRESULT CVelmarisCOM::SavePreset(const std::wstring& path) {
  CComPtr<IWMPPlaylist> playlist;
  LONG items = 0;
  if (FAILED(m_manager.CurrentPlaylist(playlist)) || FAILED(playlist->get_count(&items)) || items <= 0)
    return E_FAIL;
  AsxFile file(path);
  if (!file.IsOpen()) return E_FAIL;
  file.Line(L"<ASX version =\"3.0\">\r\n");
  CComBSTR name;
  if (SUCCEEDED(playlist->get_name(&name)) && name) {
    file.Line(L"<Title>" + Escaped(Text(name)) + L"</Title>\r\n");
    std::lock_guard<std::mutex> hold(State().lock);
    State().hasPresetTitle = true;
    State().presetTitle = Text(name);
  }
  WriteAttributes(file, playlist.p, &IWMPPlaylist::get_attributeName);
  for (LONG i = 0; i < items; ++i) {
    CComPtr<IWMPMedia> item;
    if (FAILED(playlist->get_Item(i, &item)) || !item) continue;
    file.Line(L"<Entry>\r\n");
    WriteAttributes(file, item.p, &IWMPMedia::getAttributeName);
    file.Line(L"</Entry>\r\n");
  }
  file.Line(L"</ASX>\r\n");
  return file.Finish() ? S_OK : E_FAIL;
}

STDMETHODIMP CVelmarisCOM::GetPlaylist(BSTR* pVal, BSTR* pHint) {
  if (FAILED(m_manager.Open())) return E_FAIL;
  std::wstring path = (pHint ? Text(*pHint) : std::wstring()) + (pVal ? Text(*pVal) : std::wstring()) + L".asx";
  HRESULT hr = SavePreset(path);
  m_manager.Close();
  return hr;
}

HRESULT CVelmarisCOM::PlayPreset(const std::wstring& path) {
  if (FAILED(m_manager.Open())) return E_FAIL;
  MediaCenterBringUp(MediaCenterMode() && !PlayerWindowExists());
  HRESULT hr = m_manager.m_player->put_URL(CComBSTR(path));
  if (SUCCEEDED(hr)) hr = m_manager.Play();
  if (FAILED(hr)) {
    m_manager.Close();
    return E_FAIL;
  }
  CComPtr<IWMPPlaylist> playlist;
  if (SUCCEEDED(m_manager.CurrentPlaylist(playlist))) {
    CComBSTR title;
    if (FAILED(playlist->get_name(&title)) || !title) {
      title.Empty();
      CComPtr<IWMPMedia> first;
      if (SUCCEEDED(playlist->get_Item(0, &first)) && first &&
          FAILED(first->getItemInfo(CComBSTR(L"Title"), &title)))
        title.Empty();
    }
    std::lock_guard<std::mutex> hold(State().lock);
    State().hasPresetTitle = title.m_str != nullptr;
    State().presetTitle = Text(title);
  }
  m_manager.Close();
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::SetPlaylist(BSTR newVal, BSTR newHint) {
  return PlayPreset(Text(newHint) + Text(newVal) + L".asx");
}

STDMETHODIMP CVelmarisCOM::get_PlaylistTitle(BSTR* value) {
  if (!value) return E_POINTER;
  std::lock_guard<std::mutex> hold(State().lock);
  *value = nullptr;
  return State().hasPresetTitle ? PutText(value, State().presetTitle) : S_OK;
}

STDMETHODIMP CVelmarisCOM::get_HandlesMediaPresetsOSD(CHAR* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// IVelmarisMediaLibrary: one directory, 0, of the player's play lists.

STDMETHODIMP CVelmarisCOM::get_Database(LONG*) { return S_OK; }

STDMETHODIMP CVelmarisCOM::put_Database(LONG value) {
  if (value == 1 && m_manager.m_libraryState == -1) {
    HRESULT hr = m_manager.Open();
    if (SUCCEEDED(hr)) m_manager.m_libraryState = 1;
    return hr;
  }
  if (value == -1 && m_manager.m_libraryState == 1) {
    m_manager.m_libraryState = -1;
    m_manager.m_playlists.Release();
    m_manager.Close();
    return S_OK;
  }
  return E_FAIL;
}

STDMETHODIMP CVelmarisCOM::get_DirectoryCount(LONG* value) {
  if (!value) return E_POINTER;
  *value = m_manager.m_libraryState == 1 ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CVelmarisCOM::get_DirectoryName(LONG directory, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (m_manager.m_libraryState != 1 || directory != 0) return E_FAIL;
  return PutText(value, std::wstring());
}

STDMETHODIMP CVelmarisCOM::get_EntryCount(LONG directory, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  HRESULT hr = E_FAIL;
  if (m_manager.m_libraryState == 1 && directory == 0) {
    hr = m_manager.AllPlaylists(m_manager.m_playlists);
    if (SUCCEEDED(hr)) hr = m_manager.m_playlists->get_count(value);
    if (FAILED(hr)) {
      *value = 0;
      hr = E_FAIL;
    }
  }
  m_manager.m_playlistCount = *value;
  return hr;
}

STDMETHODIMP CVelmarisCOM::get_EntryTag(LONG, LONG entry, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  {
    std::lock_guard<std::mutex> hold(State().lock);
    State().entryName.clear();
  }
  if (m_manager.m_libraryState != 1 || !m_manager.m_playlists || entry < 0 || entry >= m_manager.m_playlistCount)
    return E_FAIL;
  CComPtr<IWMPPlaylist> playlist;
  CComBSTR name;
  if (FAILED(m_manager.m_playlists->Item(entry, &playlist)) || !playlist || FAILED(playlist->get_name(&name)))
    return E_FAIL;
  std::lock_guard<std::mutex> hold(State().lock);
  State().entryName = Text(name);
  return PutText(value, State().entryName);
}

STDMETHODIMP CVelmarisCOM::get_EntryName(LONG, LONG, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (m_manager.m_libraryState != 1) return E_FAIL;
  std::lock_guard<std::mutex> hold(State().lock);
  return PutText(value, State().entryName);
}

STDMETHODIMP CVelmarisCOM::PlayEntry(BSTR tagText) {
  std::wstring tag = Text(tagText);
  if (!ApplicationWindowExists()) {
    if (tag.empty()) return S_OK;
    // Give the starting application time to come up, when it starts.
    if (SUCCEEDED(LaunchApplication())) Sleep(10000);
  }
  if (tag.empty()) {
    if (FAILED(m_manager.Open())) return E_FAIL;
    CComPtr<IWMPControls> controls;
    HRESULT hr = m_manager.Controls(controls);
    if (SUCCEEDED(hr)) hr = controls->stop();
    m_manager.Close();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
  }
  if (tag.find(L"Tarvello\\Velmaris") != std::wstring::npos) return PlayPreset(tag + L".asx");
  if (MediaCenterMode()) MediaCenterBringUp(!PlayerWindowExists());

  if (FAILED(put_Database(1))) return E_FAIL;
  LONG count = 0;
  HRESULT hr = get_EntryCount(0, &count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    CComBSTR entry;
    hr = get_EntryTag(0, i, &entry);
    if (FAILED(hr) || Text(entry) != tag) continue;
    CComPtr<IWMPPlaylist> playlist;
    hr = m_manager.m_playlists->Item(i, &playlist);
    if (SUCCEEDED(hr) && !playlist) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = m_manager.PlayPlaylist(playlist);
    put_Database(-1);
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
  }
  put_Database(-1);
  return E_FAIL;
}

}  // namespace velmariscomwmp9

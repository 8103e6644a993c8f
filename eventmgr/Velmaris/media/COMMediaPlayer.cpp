// Windows Media Player and Media Center through the media-player automation
// server: every interface is asked from the directory for the program and
// released before the operation returns.
#include <objbase.h>
#include <oleauto.h>

#include "MediaInterfaces.h"
#include "MediaMgr.h"
#include "MediaPlayers.h"
#include "VelmarisCOM.h"

namespace orn {

namespace {

// An automation string for the length of one call.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text = L"") : m_value(SysAllocString(text ? text : L"")) {}
  ~Bstr() { SysFreeString(m_value); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // For calls that write a new string. The old one is freed first, and a call that writes nothing
  // leaves null, which Text reads as empty.
  BSTR* Out() {
    SysFreeString(m_value);
    m_value = nullptr;
    return &m_value;
  }
  // A reference, so a call given its address can replace the string; the destructor then frees the
  // replacement.
  BSTR& Value() { return m_value; }
  CStdStr<wchar_t> Text() const { return m_value ? CStdStr<wchar_t>(m_value) : CStdStr<wchar_t>(); }

 private:
  BSTR m_value;
};

// Takes over one reference and gives it up at the end of the scope. Don't copy it: each copy would
// release the same reference.
template <class Interface>
struct Held {
  Interface* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
  Interface* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

// The base starts with empty names; Init must supply the program before the other operations are
// used.
CCOMMediaPlayer::CCOMMediaPlayer() : CMediaPlayer(L"", L""), m_directory(VelmarisCOMDir::CVelmarisCOM::Construct()) {}

CCOMMediaPlayer::~CCOMMediaPlayer() { VelmarisCOMDir::CVelmarisCOM::Destroy(); }

bool CCOMMediaPlayer::ServersKnown() const { return m_directory && m_directory->IsLoaded(); }

template <class Interface>
Interface* CCOMMediaPlayer::Get(int index) {
  void* out = nullptr;
  // Failure, a missing directory and a null answer all become null, so callers need one test. The
  // cast is unchecked: `index` must match the interface type asked for.
  if (!m_directory || FAILED(m_directory->GetCOMInterface(m_program, index, &out)) || !out) return nullptr;
  return static_cast<Interface*>(out);
}

IVelmarisApp* CCOMMediaPlayer::ActiveApp() {
  IVelmarisApp* app = Get<IVelmarisApp>(kMediaApp);
  if (!app) return nullptr;
  Bstr program(m_program.c_str());
  // Names this player's program to the server before the library or presets are asked for. The
  // result is ignored.
  app->put_ActiveApp(program.Value());
  return app;
}

void CCOMMediaPlayer::Init(const wchar_t* program, const wchar_t* defaultName) {
  // Set first, because ActiveApp looks the interface up by this name.
  m_program = program;
  m_displayName.Empty();
  Held<IVelmarisApp> app{ActiveApp()};
  if (app) {
    // The name is sought in three steps: from the path's version, except for this program, then
    // the server's friendly name, then the caller's default.
    if (!m_program.EqualsNoCase(L"ehshell.exe")) {
      Bstr path;
      if (SUCCEEDED(app->get_AppPath(path.Out()))) m_displayName = PlayerNameFromVersion(path.Text());
    }
    if (m_displayName.IsEmpty()) {
      Bstr friendly;
      if (SUCCEEDED(app->get_FriendlyName(friendly.Out()))) m_displayName = friendly.Text();
    }
  }
  if (m_displayName.IsEmpty()) m_displayName = defaultName;
}

bool CCOMMediaPlayer::IsInstalled() {
  Held<IVelmarisApp> app{ActiveApp()};
  Bstr path;
  // A readable program path is what counts as installed.
  return app && SUCCEEDED(app->get_AppPath(path.Out()));
}

bool CCOMMediaPlayer::GetLists(MusicList& out, int kind) {
  out.clear();
  Held<IVelmarisApp> app{ActiveApp()};
  if (!app) return false;
  Held<IVelmarisMediaLibrary> library{Get<IVelmarisMediaLibrary>(kMediaLibrary)};
  if (!library) return false;
  if (FAILED(library->put_Database(kind))) return false;
  // Every return after the database was selected must go through this, failures included.
  auto close = [&] { library->put_Database(-1); };
  long directories = 0;
  if (FAILED(library->get_DirectoryCount(&directories))) {
    close();
    return false;
  }
  for (long d = 0; d < directories; ++d) {
    Bstr directory;
    long entries = 0;
    // A directory that cannot be read abandons the whole call, and `out` keeps what was gathered
    // so far; a single unreadable entry is merely skipped.
    if (FAILED(library->get_DirectoryName(d, directory.Out())) || FAILED(library->get_EntryCount(d, &entries))) {
      close();
      return false;
    }
    CStdStr<wchar_t> lastName;
    bool appended = false;
    for (long e = 0; e < entries; ++e) {
      // The server answers the name of the entry whose tag was asked last.
      Bstr tag, name;
      if (FAILED(library->get_EntryTag(d, e, tag.Out())) || FAILED(library->get_EntryName(d, e, name.Out()))) continue;
      // Drops neighbouring repeats only: A, A, B, A in one directory becomes A, B, A. The flag
      // lets a first entry with an empty name through, which would otherwise equal the empty
      // starting value.
      if (appended && name.Text() == lastName) continue;
      MusicListEntry entry;
      entry.genre = directory.Text();
      entry.name = name.Text();
      entry.tag = tag.Text();
      out.push_back(entry);
      lastName = entry.name;
      appended = true;
    }
  }
  close();
  return true;
}

bool CCOMMediaPlayer::GetRadioLists(MusicList& out) { return GetLists(out, 0); }

bool CCOMMediaPlayer::Play(const MusicListEntry& entry) {
  Held<IVelmarisApp> app{ActiveApp()};
  if (!app) return false;
  Held<IVelmarisMediaLibrary> library{Get<IVelmarisMediaLibrary>(kMediaLibrary)};
  if (!library) return false;
  Bstr tag(entry.tag.c_str());
  return SUCCEEDED(library->PlayEntry(tag.Value()));
}

bool CCOMMediaPlayer::Stop() {
  // An empty tag stops playback.
  Play(MusicListEntry{});
  // Reported as done even if Play failed.
  return true;
}

bool CCOMMediaPlayer::CaptureCurrentList(MusicListEntry& out, IDevice* device) {
  const DeviceHandle handle = device ? device->GetHandle() : 0;
  Held<IVelmarisApp> app{ActiveApp()};
  if (!app) return false;
  Held<IVelmarisMediaPresets> presets{Get<IVelmarisMediaPresets>(kMediaPresets)};
  if (!presets) return false;
  GUID id{};
  CoCreateGuid(&id);
  CStdStr<wchar_t> guid, base;
  // Written without dashes: 8 + 4 + 4 + 16 = 32 hex digits.
  guid.Format(L"%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(id.Data1), id.Data2,
              id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
              id.Data4[7]);
  base.Format(L"%s%u_%s", CMediaManager::GetUserDataFolder().c_str(), static_cast<unsigned>(handle & 0xFFFFFFFFu),
              guid.c_str());
  // Done before the playlist is requested, so the clean-up cannot touch the new one.
  CMediaManager::CleanUpPlaylistFiles(device);
  Bstr a(L""), b(base.c_str());
  // Both strings go by address, so `b` may come back changed and is read again for the tag below.
  if (FAILED(presets->GetPlaylist(&a.Value(), &b.Value()))) return false;
  Bstr title;
  if (FAILED(presets->get_PlaylistTitle(title.Out()))) return false;
  out.id = -1;
  out.genre.Empty();
  out.name = title.Text();
  // Without a returned path the title serves as the tag.
  out.tag = b.Text().IsEmpty() ? title.Text() : b.Text();
  return true;
}

}  // namespace orn

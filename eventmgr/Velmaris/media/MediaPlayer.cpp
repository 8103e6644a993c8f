// The back-ends' common part, the display name from a version resource, and
// the Winamp back-end.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <stdexcept>

#include "MediaPlayers.h"
#include "Registry.h"
#include "VerInfo.h"

namespace orn {

// The full list goes into a local first because GetLists appends and knows no limit. out is
// emptied before that, so a false answer leaves it empty. With six lists, max 0 copies four, max 2
// copies two and max -1 copies six.
bool CMediaPlayer::GetListsLimited(MusicList& out, int max, int kind) {
  out.clear();
  MusicList all;
  if (!GetLists(all, kind)) return false;
  const size_t most = max > 0 ? static_cast<size_t>(max) : max == 0 ? 4 : all.size();
  for (size_t i = 0; i < all.size() && i < most; ++i) out.push_back(all[i]);
  return true;
}

// Asks GetLists for kind 0 rather than calling GetRadioLists, so a back-end whose GetLists takes
// kind 1 alone, such as Winamp or iTunes, answers false here.
bool CMediaPlayer::GetRadioListsLimited(MusicList& out, int max) { return GetListsLimited(out, max, 0); }

CStdStr<wchar_t> CMediaPlayer::PlayerNameFromVersion(const CStdStr<wchar_t>& path) {
  CVerInfo info(path.c_str());
  CStdStr<wchar_t> product, version;
  info.GetField(VERFIELD_PRODUCT_NAME, product);
  info.GetField(VERFIELD_PRODUCT_VERSION, version);
  product.Replace(L"Microsoft(R)", L"");
  product.Replace(L"(32-bit)", L"");
  // A player that ships with Windows can carry the system's product name, which would say nothing
  // about the player, so the whole text is replaced.
  if (product.Find(L"Operating System") >= 0) product = L"Windows Media Player";
  version.Replace(product.c_str(), L"");
  auto cutAtSecondPoint = [](CStdStr<wchar_t>& text) {
    // Keeps the text before the second point: "12.0.7601" has points at 2 and 4 and becomes
    // "12.0". With fewer than two points the text stays as it is and the answer is false.
    const int first = text.Find(L'.');
    const int second = first >= 0 ? text.Find(L'.', first + 1) : -1;
    if (second < 0) return false;
    text = text.Left(second);
    return true;
  };
  if (!cutAtSecondPoint(version)) {
    // Some version resources separate the numbers with commas: "5, 6, 6, 3516" becomes
    // "5.6.6.3516" and then "5.6". A version that still has one point, such as "7.1", is kept
    // whole.
    version.Replace(L", ", L".");
    cutAtSecondPoint(version);
  }
  CStdStr<wchar_t> name = product + L" " + version;
  // With product and version both empty only the joining space is left; trimming it gives an empty
  // name, on which the constructors fall back to a fixed one.
  return name.TrimLeft();
}

// ---------------------------------------------------------------------------
// Winamp

HRESULT CWinAmpManager::Find() {
  // Window and folder are kept once found, so a repeated call looks again just for what is still
  // missing. Play relies on this while it waits for the window.
  if (!m_window) m_window = FindWindowW(L"Winamp v1.x", nullptr);
  if (m_folder.IsEmpty()) {
    CRegistry key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp", true);
    CStdStr<wchar_t> uninstall;
    if (key.IsValid() && key.ReadStringValue(L"UninstallString", uninstall) == 0) {
      // Cutting at the last backslash also drops the closing quote: "C:\Winamp\Uninst.exe" in
      // quotes leaves a leading quote and C:\Winamp, and the next step takes that quote off.
      const int slash = uninstall.ReverseFind(L'\\');
      if (slash > 0) uninstall = uninstall.Left(slash);
      if (!uninstall.IsEmpty() && uninstall[0] == L'"') uninstall = uninstall.Mid(1);
      m_folder = uninstall;
    }
  }
  // The result speaks for the window alone; the folder may be known when this fails and empty when
  // it succeeds.
  return m_window ? S_OK : E_FAIL;
}

CStdStr<wchar_t> CWinAmpManager::PlayFile(const CStdStr<wchar_t>& text) {
  Find();
  // The text is passed as the program's command line, so a path with spaces must arrive quoted, as
  // GetBookmarkPath delivers it.
  ShellExecuteW(nullptr, L"open", GetProgramPath().c_str(), text.c_str(), m_folder.c_str(), SW_SHOWNORMAL);
  return L"dummy song";
}

// Find must have run before, since the file is looked for in m_folder.
int CWinAmpManager::ReadBookmarks() {
  const CStdStr<wchar_t> path = m_folder + L"\\winamp.bm";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return 0;
  }
  // An unchanged size means the parsed lists are used again. An empty file matches the initial 0
  // and so gives the initial count, 0.
  if (static_cast<ULONGLONG>(size.QuadPart) == m_lastSize) {
    CloseHandle(file);
    return m_count;
  }
  // One byte more than the file, so that the text ends in a zero and the scan below stops there.
  std::vector<char> buffer(static_cast<size_t>(size.QuadPart) + 1, '\0');
  DWORD read = 0;
  const BOOL ok = ReadFile(file, buffer.data(), static_cast<DWORD>(size.QuadPart), &read, nullptr);
  CloseHandle(file);
  if (!ok) return 0;
  buffer[read] = '\0';
  m_buffer.swap(buffer);
  // These pointers lead into the buffer just swapped out, which is freed on return, so they must
  // go with it.
  m_paths.clear();
  m_titles.clear();
  m_lastSize = static_cast<ULONGLONG>(size.QuadPart);
  // Lines cut at carriage returns and line feeds, in pairs: path, title.
  std::vector<const char*> lines;
  for (char* p = m_buffer.data(); *p;) {
    char* end = p + strcspn(p, "\r\n");
    // Has to be read before the line's end is overwritten with a zero, or the scan would stop
    // after the first line.
    const bool last = *end == '\0';
    *end = '\0';
    lines.push_back(p);
    if (last) break;
    p = end + 1;
    while (*p == '\r' || *p == '\n') ++p;
  }
  static const char kEmpty[] = "";
  // Three lines make two bookmarks, the second with an empty title, so both vectors keep the same
  // length.
  for (size_t i = 0; i < lines.size(); i += 2) {
    m_paths.push_back(lines[i]);
    m_titles.push_back(i + 1 < lines.size() ? lines[i + 1] : kEmpty);
  }
  m_count = static_cast<int>(m_paths.size());
  return m_count;
}

namespace {
CStdStr<wchar_t> FromAnsi(const char* text) {
  // With length -1 the count includes the final zero: "abc" gives 4 and a string of 3. A failed
  // conversion gives 0 and an empty text.
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide.data(), n);
  return CStdStr<wchar_t>(wide);
}
}  // namespace

CStdStr<wchar_t> CWinAmpManager::GetBookmarkTitle(int i) const {
  if (i < 0 || i >= m_count) throw std::invalid_argument("no such bookmark");
  return FromAnsi(m_titles[i]);
}

CStdStr<wchar_t> CWinAmpManager::GetBookmarkPath(int i) const {
  if (i < 0 || i >= m_count) throw std::invalid_argument("no such bookmark");
  return L"\"" + FromAnsi(m_paths[i]) + L"\"";
}

CWinAmpPlayer::CWinAmpPlayer() : CMediaPlayer(L"winamp.exe", L"") {
  CWinAmpManager manager;
  manager.Find();
  m_displayName = PlayerNameFromVersion(manager.GetProgramPath());
  if (m_displayName.IsEmpty()) m_displayName = L"Winamp";
}

bool CWinAmpPlayer::GetLists(MusicList& out, int kind) {
  if (kind != 1) return false;
  CWinAmpManager manager;
  manager.Find();
  const int count = manager.ReadBookmarks();
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) {
    MusicListEntry entry;
    entry.name = manager.GetBookmarkTitle(i);
    entry.tag = manager.GetBookmarkPath(i);
    out.push_back(entry);
  }
  return true;
}

bool CWinAmpPlayer::Play(const MusicListEntry& entry) {
  CWinAmpManager manager;
  if (FAILED(manager.Find())) {
    // The failed Find has still looked up the folder, so the program path can be built without a
    // window.
    ShellExecuteW(nullptr, nullptr, manager.GetProgramPath().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The player needs a moment to show its window: two looks, 500 ms apart.
    Sleep(500);
    if (FAILED(manager.Find())) {
      Sleep(500);
      if (FAILED(manager.Find())) return false;
    }
  }
  manager.PlayFile(entry.tag);
  return true;
}

bool CWinAmpPlayer::CaptureCurrentList(MusicListEntry&, IDevice*) {
  CWinAmpManager manager;
  manager.Find();
  return false;
}

}  // namespace orn

// The media-player back-ends behind the media manager: each answers whether
// its player is installed, lists its play lists as music-list entries,
// starts an entry, stops playback and captures the playing list. They run
// on the caller's thread and block it while they talk to the player.
#pragma once

#include <windows.h>

#include <vector>

#include "MediaManager.h"
#include "StdStr.h"

namespace VelmarisCOMDir {
class CVelmarisCOM;
}

namespace orn {

class CMediaPlayer {
 public:
  CMediaPlayer(const wchar_t* program, const wchar_t* displayName) : m_program(program), m_displayName(displayName) {}
  CMediaPlayer(const CMediaPlayer&) = delete;
  CMediaPlayer& operator=(const CMediaPlayer&) = delete;

  // Appends the lists of a kind (1 play lists, 0 radio lists).
  virtual bool GetLists(MusicList& out, int kind) = 0;
  virtual bool GetRadioLists(MusicList& out) = 0;
  // out := the first lists of GetLists: at most max when max is positive,
  // 4 when it is 0, all when it is negative.
  virtual bool GetListsLimited(MusicList& out, int max, int kind);
  virtual bool GetRadioListsLimited(MusicList& out, int max);
  virtual bool IsInstalled() = 0;
  virtual bool Play(const MusicListEntry& entry) = 0;
  virtual bool Stop() = 0;
  virtual bool CaptureCurrentList(MusicListEntry& out, IDevice* device) = 0;

  CStdStr<wchar_t> GetProgramName() const { return m_program; }
  CStdStr<wchar_t> GetDisplayName() const { return m_displayName; }
  // "<product name> <first two version numbers>" from the file's version
  // resource.
  static CStdStr<wchar_t> PlayerNameFromVersion(const CStdStr<wchar_t>& path);

 protected:
  ~CMediaPlayer() = default;

  CStdStr<wchar_t> m_program;
  CStdStr<wchar_t> m_displayName;
};

// Windows Media Player and Media Center through the media-player
// automation server that the automation-server directory finds.
class CCOMMediaPlayer : public CMediaPlayer {
 public:
  CCOMMediaPlayer();
  virtual ~CCOMMediaPlayer();

  void Init(const wchar_t* program, const wchar_t* defaultName);
  bool GetLists(MusicList& out, int kind) override;
  bool GetRadioLists(MusicList& out) override;
  bool IsInstalled() override;
  bool Play(const MusicListEntry& entry) override;
  bool Stop() override;
  bool CaptureCurrentList(MusicListEntry& out, IDevice* device) override;

  // Whether the directory has read the registered servers (it knows none
  // for its first half second).
  bool ServersKnown() const;

 private:
  template <class Interface>
  Interface* Get(int index);
  // IVelmarisApp with ActiveApp set to the program; null on failure.
  struct IVelmarisApp* ActiveApp();

  VelmarisCOMDir::CVelmarisCOM* m_directory;
};

// iTunes through its automation object, called by member name.
class CiTunesPlayer : public CMediaPlayer {
 public:
  CiTunesPlayer();
  virtual ~CiTunesPlayer() = default;

  bool GetLists(MusicList& out, int kind) override;
  bool GetRadioLists(MusicList&) override { return false; }
  bool IsInstalled() override;
  bool Play(const MusicListEntry& entry) override;
  bool Stop() override;
  bool CaptureCurrentList(MusicListEntry& out, IDevice* device) override;

  static bool IsRunning();
  // Test seam: what starts the player in place of the shell (null: the
  // shell's "itunes.exe"); the previous one.
  using StartHook = void (*)(const wchar_t* program, int show);
  static StartHook SetStartHook(StartHook hook);
};

// Winamp's main window, uninstall record and bookmark file, for one
// back-end operation.
class CWinAmpManager {
 public:
  CWinAmpManager() = default;
  ~CWinAmpManager() = default;
  CWinAmpManager(const CWinAmpManager&) = delete;
  CWinAmpManager& operator=(const CWinAmpManager&) = delete;

  // 0 when the main window is known afterwards, E_FAIL when not; finds the
  // folder on the way.
  HRESULT Find();
  CStdStr<wchar_t> GetProgramPath() const { return m_folder + L"\\winamp.exe"; }
  CStdStr<wchar_t> PlayFile(const CStdStr<wchar_t>& text);
  int ReadBookmarks();
  // Positions below the count only; others throw std::invalid_argument.
  CStdStr<wchar_t> GetBookmarkTitle(int i) const;
  CStdStr<wchar_t> GetBookmarkPath(int i) const;
  HWND Window() const { return m_window; }
  const CStdStr<wchar_t>& Folder() const { return m_folder; }

 private:
  CStdStr<wchar_t> m_folder;
  std::vector<char> m_buffer;  // the whole bookmark file
  std::vector<const char*> m_paths, m_titles;
  HWND m_window = nullptr;
  ULONGLONG m_lastSize = 0;
  int m_count = 0;
};

class CWinAmpPlayer : public CMediaPlayer {
 public:
  CWinAmpPlayer();
  virtual ~CWinAmpPlayer() = default;

  bool GetLists(MusicList& out, int kind) override;
  bool GetRadioLists(MusicList&) override { return false; }
  bool IsInstalled() override { return false; }
  bool Play(const MusicListEntry& entry) override;
  bool Stop() override { return true; }
  bool CaptureCurrentList(MusicListEntry& out, IDevice* device) override;
};

}  // namespace orn

// The music-list page of a keyboard with a display: the play lists or radio
// stations of one media player that the display offers, in the user's
// order, kept in the event manager's media manager as the user works (OK
// and Apply save them, Cancel goes back to the last save); and the modal
// add dialog that offers what the player has.
#pragma once

#include "MediaManager.h"
#include "PageBase.h"
#include "TreeCtrlEx.h"

namespace ornui {

class CKeyboardMusicListMgmt : public CPageBase {
  DECLARE_DYNAMIC(CKeyboardMusicListMgmt)
 public:
  static constexpr UINT kTemplate = 6234;
  CKeyboardMusicListMgmt(CDeviceVerticalTab* owner, CWnd* parent);

  UINT GetTemplateId() override { return kTemplate; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // The argument has no effect.
  void RefreshControls(int reset) override;
  bool IsDeviceSupported(orn::IDevice* device) override;
  bool Reload() override;
  void SetDevice(orn::IDevice* device) override;

  // Of the add dialog: the mode, the device and manager, the offered lists.
  bool PlaylistMode() const;
  orn::IDevice* DisplayDevice() const;
  orn::IMediaManager* MediaManager() const { return m_media; }
  orn::MusicList& OfferedPlaylists() { return m_offeredPlaylists; }
  orn::MusicList& OfferedStations() { return m_offeredStations; }
  // One item into the list of the current mode at the index (-1: the end);
  // false when the list is full. With save the list goes to the manager.
  bool AddMusicListItem(const orn::MusicListEntry& item, bool save, int index);
  void ShowMaxError(CWnd* owner);
  // The message text for the limit: its decimal in place of the first "%s".
  static CString LimitMessage(const CString& text, int limit);

  void FillMediaPlayerCombo();
  void SaveMusicLists();
  void RemoveMusicListItem(int index, bool save);

 protected:
  afx_msg void OnSelchangeMediaPlayer();
  afx_msg void OnSelchangeMusicList();
  afx_msg void OnRestoreDefaults();
  afx_msg void OnPlaylist();
  afx_msg void OnRadio();
  afx_msg void OnRemove();
  afx_msg void OnMoveUp();
  afx_msg void OnMoveDown();
  afx_msg void OnAdd();
  afx_msg void OnOnlineHelp() { OpenOnlineHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  orn::MusicList& Chosen() { return PlaylistMode() ? m_chosenPlaylists : m_chosenStations; }
  void Exchange(int index, int other);

  CComboBox m_players;
  CListBox m_list;
  orn::IDisplayDevice* m_display = nullptr;
  orn::IMediaManager* m_media = nullptr;
  orn::MusicList m_chosenPlaylists, m_offeredPlaylists, m_chosenStations, m_offeredStations;
  int m_position = 0;
};

// "Add Music List": the current player's play lists (a sorted list with a
// multiple selection) or its stations under their genres (a tree with a
// multiple selection); Add appends the picked ones to the page's list. The
// items shown are the page's: the dialog reaches them and the page only
// while the page's window is there (a device's coming or going during the
// dialog can rebuild the tabs and delete the page).
class CAddMusicList : public ornxml::CXMLDialog {
 public:
  static constexpr UINT kTemplate = 6235;
  CAddMusicList(CKeyboardMusicListMgmt* page, orn::DeviceHandle device, orn::IEventMgr* eventMgr);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnAdd();
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  DECLARE_MESSAGE_MAP()

 private:
  void OnSelchangedTree();
  CKeyboardMusicListMgmt* Page() const;

  CTreeCtrlEx m_tree;
  std::vector<CStdStr<wchar_t>> m_genres;
  orn::DeviceHandle m_device;
  orn::IEventMgr* m_eventMgr;
  CKeyboardMusicListMgmt* m_page;
  HWND m_pageWindow;
  bool m_playlistMode = true, m_radioMode = false;
};

}  // namespace ornui

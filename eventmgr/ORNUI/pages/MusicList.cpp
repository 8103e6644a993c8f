/*
 * Edits the playlists or radio stations that a media player gives to a device's child display. The
 * media manager holds the stored lists: a removal or a move changes the chosen list, saves it
 * whole and then lets OnSelchangeMediaPlayer fetch it again, which rebuilds the list box and the
 * chosen list together. The playlist button decides which of the two kinds a step works on. The
 * add dialog fetches what the player offers into lists kept by the page and passes each selected
 * entry to AddMusicListItem.
 */
#include "MusicList.h"

#include <algorithm>

#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8075, kPlaylist = 8071, kRadio = 8072, kPlayers = 6020, kList = 8074, kAdd = 8080,
               kRemove = 8056, kMoveUp = 8057, kMoveDown = 8058, kRestore = 8069, kOnlineHelp = 8070;
constexpr UINT kTree = 8078, kOffered = 6057, kAddButton = 8055;

// Rows are numbered from 1, so index 0 with the name Jazz reads " 1  Jazz". The number is fixed
// when the row is inserted, which is why a removal or a move rebuilds the whole list box.
CString EntryText(int index, const MusicListEntry& item) {
  CString text;
  text.Format(L" %d  %s", index + 1, item.name.c_str());
  return text;
}

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardMusicListMgmt, CPageBase)

BEGIN_MESSAGE_MAP(CKeyboardMusicListMgmt, CPageBase)
  ON_CONTROL(CBN_SELCHANGE, kPlayers, OnSelchangeMediaPlayer)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kOnlineHelp, OnOnlineHelp)
  ON_BN_CLICKED(kPlaylist, OnPlaylist)
  ON_BN_CLICKED(kRadio, OnRadio)
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_BN_CLICKED(kMoveUp, OnMoveUp)
  ON_BN_CLICKED(kMoveDown, OnMoveDown)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_CONTROL(LBN_SELCHANGE, kList, OnSelchangeMusicList)
END_MESSAGE_MAP()

CKeyboardMusicListMgmt::CKeyboardMusicListMgmt(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kPlaylist;
  m_lastTabStop = kRestore;
}

void CKeyboardMusicListMgmt::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_players.GetSafeHwnd() && GetDlgItem(kPlayers)) m_players.SubclassDlgItem(kPlayers, this);
  if (!m_list.GetSafeHwnd() && GetDlgItem(kList)) m_list.SubclassDlgItem(kList, this);
}

bool CKeyboardMusicListMgmt::IsDeviceSupported(IDevice* device) { return device && device->GetShowMusicListUI(); }

bool CKeyboardMusicListMgmt::PlaylistMode() const { return IsItemChecked(kPlaylist); }

IDevice* CKeyboardMusicListMgmt::DisplayDevice() const { return m_display; }

BOOL CKeyboardMusicListMgmt::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  m_ready = 0;
  // Fetched before RefreshControls, because the player box stays unfilled without a media manager.
  if (s_pEventMgr) m_media = s_pEventMgr->GetMediaManager();
  RefreshControls(0);
  m_ready = 1;
  return 1;
}

void CKeyboardMusicListMgmt::RefreshControls(int) {
  // The child display comes first, since filling the player box asks the manager for the player of
  // that display. Both buttons are then cleared, so a radio choice left from before does not stay
  // checked beside the playlist one.
  if (IDevice* device = GetCurrentDevice()) m_display = device->GetChildDisplayDevice();
  CheckItem(kPlaylist, false);
  CheckItem(kRadio, false);
  CheckItem(kPlaylist, true);
  FillMediaPlayerCombo();
}

bool CKeyboardMusicListMgmt::Reload() {
  OnSelchangeMediaPlayer();
  return true;
}

void CKeyboardMusicListMgmt::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!GetCurrentDevice()) return;
  m_list.ResetContent();
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

void CKeyboardMusicListMgmt::FillMediaPlayerCombo() {
  if (!m_media) return;
  const bool playlists = PlaylistMode();
  m_players.ResetContent();
  const int count = static_cast<int>(playlists ? m_media->GetPlaylistPlayerCount() : m_media->GetRadioPlayerCount());
  for (int i = 0; i < count; ++i) {
    CStdStr<wchar_t> name;
    if (playlists)
      m_media->GetPlaylistPlayerName(name, i);
    else
      m_media->GetRadioPlayerName(name, i);
    m_players.AddString(name.c_str());
  }
  CStdStr<wchar_t> current;
  if (playlists)
    m_media->GetPlaylistPlayer(DisplayDevice(), current, false);
  else
    m_media->GetRadioPlayer(DisplayDevice(), current, false);
  if (m_players.GetCount() > 0) {
    // With no stored player the first is selected. A stored player that is not in the box leaves
    // -1, so nothing is selected and OnSelchangeMediaPlayer stops with an empty list. If the third
    // of three players is stored, in any letter case, the loop ends with 2.
    int selected = current.empty() ? 0 : -1;
    for (int i = 0; i < m_players.GetCount() && selected < 0; ++i) {
      CString text;
      m_players.GetLBText(i, text);
      if (text.CompareNoCase(current.c_str()) == 0) selected = i;
    }
    m_players.SetCurSel(selected);
  }
  OnSelchangeMediaPlayer();
}

// Makes the selected player the display's player and rebuilds the list from what the manager holds
// for it. The chosen list is cleared along with the list box, because AddMusicListItem adds to
// both and the old entries would otherwise be doubled.
void CKeyboardMusicListMgmt::OnSelchangeMediaPlayer() {
  if (!m_media || !GetCurrentDevice() || !m_display) return;
  m_list.ResetContent();
  // Switched off before the early return below, so the buttons cannot act on an empty list;
  // OnSelchangeMusicList enables them again at the end.
  EnableItems({kRemove, kMoveUp, kMoveDown}, false);
  const int selected = m_players.GetCurSel();
  if (selected < 0) return;
  CString text;
  m_players.GetLBText(selected, text);
  const CStdStr<wchar_t> name(text.GetString());
  MusicList fetched;
  if (PlaylistMode()) {
    m_chosenPlaylists.clear();
    m_media->SetPlaylistPlayer(DisplayDevice(), name);
    m_media->GetPlaylists(DisplayDevice(), fetched, false);
  } else {
    m_chosenStations.clear();
    m_media->SetRadioPlayer(DisplayDevice(), name);
    m_media->GetRadioLists(DisplayDevice(), fetched, false);
  }
  // These entries come from the manager, so they are added without being saved again. Each goes
  // into the list box and the chosen list, which keeps row and index equal.
  for (const MusicListEntry& item : fetched) AddMusicListItem(item, false, -1);
  if (m_list.GetCount() > 0) {
    // The remembered position can be -1 after a removal or lie past the end of another player's
    // list. With four rows, -1 becomes 0 and 7 becomes 3.
    m_position = std::clamp(m_position, 0, m_list.GetCount() - 1);
    m_list.SetCurSel(m_position);
  }
  OnSelchangeMusicList();
}

// Adds an entry at the index, or at the end for -1, and returns false when it is refused. A limit
// of 0 means no limit, while the -1 of a missing media manager is reached by any count, so nothing
// can be added then.
bool CKeyboardMusicListMgmt::AddMusicListItem(const MusicListEntry& item, bool save, int index) {
  const int limit = m_media ? m_media->GetMaxMusicList(DisplayDevice()) : -1;
  if (limit != 0 && m_list.GetCount() >= limit) return false;
  if (index == -1) index = m_list.GetCount();
  m_list.InsertString(index, EntryText(index, item));
  MusicList& chosen = Chosen();
  if (chosen.empty() || index >= static_cast<int>(chosen.size()))
    chosen.push_back(item);
  else
    chosen.insert(chosen.begin() + index, item);
  if (save) SaveMusicLists();
  return true;
}

void CKeyboardMusicListMgmt::SaveMusicLists() {
  if (!m_media) return;
  if (PlaylistMode())
    m_media->SetPlaylists(DisplayDevice(), m_chosenPlaylists);
  else
    m_media->SetRadioLists(DisplayDevice(), m_chosenStations);
}

// Changes the chosen list alone; the row in the list box stays until OnSelchangeMediaPlayer
// rebuilds it. An index outside the list is ignored.
void CKeyboardMusicListMgmt::RemoveMusicListItem(int index, bool save) {
  MusicList& chosen = Chosen();
  if (index < 0 || index >= static_cast<int>(chosen.size())) return;
  chosen.erase(chosen.begin() + index);
  if (save) SaveMusicLists();
}

void CKeyboardMusicListMgmt::OnRemove() {
  const int index = m_list.GetCurSel();
  if (index < 0) return;
  RemoveMusicListItem(index, true);
  // The row above takes the selection: removing row 3 selects row 2, and removing row 0 gives -1,
  // which the rebuild raises to 0.
  m_position = index - 1;
  OnSelchangeMediaPlayer();
}

void CKeyboardMusicListMgmt::Exchange(int index, int other) {
  MusicList& chosen = Chosen();
  if (index < 0 || other < 0 || index >= static_cast<int>(chosen.size()) || other >= static_cast<int>(chosen.size()))
    return;
  std::swap(chosen[index], chosen[other]);
  // The selection follows the moved entry. Saving has to come before the rebuild, which fetches
  // the list from the manager and would otherwise bring back the old order.
  m_position = other;
  SaveMusicLists();
  OnSelchangeMediaPlayer();
}

void CKeyboardMusicListMgmt::OnMoveUp() {
  const int index = m_list.GetCurSel();
  if (index > 0) Exchange(index, index - 1);
}

void CKeyboardMusicListMgmt::OnMoveDown() {
  const int index = m_list.GetCurSel();
  if (index >= 0 && index < m_list.GetCount() - 1) Exchange(index, index + 1);
}

void CKeyboardMusicListMgmt::OnSelchangeMusicList() {
  const int index = m_list.GetCurSel();
  // Without a selection the index is -1 and all three buttons go off. The first row cannot move up
  // and the last cannot move down.
  EnableItems({kRemove}, index >= 0);
  EnableItems({kMoveUp}, index > 0);
  EnableItems({kMoveDown}, index >= 0 && index < m_list.GetCount() - 1);
}

void CKeyboardMusicListMgmt::OnPlaylist() {
  // Clears only the other button. The playlist button must be checked already, by the click or by
  // OnRestoreDefaults, because PlaylistMode reads it while the player box is filled.
  CheckItem(kRadio, false);
  FillMediaPlayerCombo();
}

void CKeyboardMusicListMgmt::OnRadio() {
  CheckItem(kPlaylist, false);
  FillMediaPlayerCombo();
}

void CKeyboardMusicListMgmt::OnAdd() {
  if (!m_media) return;
  const int limit = m_media->GetMaxMusicList(DisplayDevice());
  // Tested before the dialog opens, so the user does not pick entries that would be refused. A
  // negative limit ends here too and gets its own text in ShowMaxError.
  if (limit != 0 && m_list.GetCount() >= limit) {
    ShowMaxError(this);
    return;
  }
  IDevice* device = GetCurrentDevice();
  if (!device || !s_pEventMgr) return;
  // The dialog is given the handle and not the pointer, so it can look the device up again before
  // it adds anything.
  CAddMusicList dialog(this, device->GetHandle(), s_pEventMgr);
  dialog.DoModal();
}

CString CKeyboardMusicListMgmt::LimitMessage(const CString& text, int limit) {
  CString number;
  number.Format(L"%d", limit);
  CString message = text;
  // The number is put in by hand, so the loaded text never serves as a format string. "Up to %s
  // lists" with 5 has the mark at 6, continues from 8 and becomes "Up to 5 lists". A text without
  // the mark is returned unchanged.
  const int at = message.Find(L"%s");
  if (at >= 0) message = message.Left(at) + number + message.Mid(at + 2);
  return message;
}

void CKeyboardMusicListMgmt::ShowMaxError(CWnd* owner) {
  const int limit = m_media ? m_media->GetMaxMusicList(DisplayDevice()) : -1;
  // No display or no record: there is no limit to tell, the lists cannot
  // be changed.
  const CString message = limit < 0 ? LoadText(L"IDS_MUSICLIST_UNAVAILABLE")
                                     : LimitMessage(LoadText(L"IDS_MUSICLIST_MAX_ERR"), limit);
  // The update mode is 1 just while the box is open, so a return added between the two calls would
  // have to set it back.
  if (s_pEventMgr) s_pEventMgr->SetUpdateMode(1);
  ::MessageBoxW(owner ? owner->GetSafeHwnd() : m_hWnd, message, LoadText(L"BRANTOR_SETTINGS"), MB_OK);
  if (s_pEventMgr) s_pEventMgr->SetUpdateMode(0);
}

void CKeyboardMusicListMgmt::OnRestoreDefaults() {
  if (!m_media) return;
  m_media->InitializeDefaults(DisplayDevice(), true);
  CheckItem(kPlaylist, true);
  OnPlaylist();
  // OnPlaylist has selected the stored player; the first one is now selected instead, and the call
  // below sets it for the display.
  m_players.SetCurSel(0);
  OnSelchangeMediaPlayer();
}

// --- the add dialog ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAddMusicList, ornxml::CXMLDialog)
  ON_BN_CLICKED(kAddButton, OnAdd)
END_MESSAGE_MAP()

CAddMusicList::CAddMusicList(CKeyboardMusicListMgmt* page, DeviceHandle device, IEventMgr* eventMgr)
    : ornxml::CXMLDialog(*GetXMLParser(), kTemplate, page),
      m_device(device),
      m_eventMgr(eventMgr),
      m_page(page),
      m_pageWindow(page ? page->GetSafeHwnd() : nullptr) {}

// Returns null when the page's window has gone while the dialog was open. The handle is looked up
// in MFC's permanent map and the result compared with the stored pointer, so the pointer is not
// followed before the page is known to exist.
CKeyboardMusicListMgmt* CAddMusicList::Page() const {
  return m_pageWindow && CWnd::FromHandlePermanent(m_pageWindow) == m_page ? m_page : nullptr;
}

BOOL CAddMusicList::OnInitDialog() {
  ornxml::CXMLDialog::OnInitDialog();
  if (!m_tree.GetSafeHwnd() && GetDlgItem(kTree)) m_tree.SubclassDlgItem(kTree, this);
  m_playlistMode = m_page->IsItemChecked(kPlaylist);
  m_radioMode = m_page->IsItemChecked(kRadio);
  IMediaManager* media = m_page->MediaManager();
  const HWND offered = ::GetDlgItem(m_hWnd, kOffered);
  if (m_playlistMode) {
    m_tree.EnableWindow(FALSE);
    m_tree.ShowWindow(SW_HIDE);
    ::EnableWindow(offered, TRUE);
    ::ShowWindow(offered, SW_SHOW);
    MusicList& lists = m_page->OfferedPlaylists();
    lists.clear();
    if (media) media->FetchPlayerPlaylists(m_page->DisplayDevice(), lists);
    // The list box keeps pointers to these entries, so the list is filled completely before the
    // first one is taken and must not change until the dialog has closed.
    for (MusicListEntry& item : lists) {
      const LRESULT at = ::SendMessageW(offered, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.name.c_str()));
      if (at >= 0) ::SendMessageW(offered, LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(&item));
    }
    if (::SendMessageW(offered, LB_GETCOUNT, 0, 0) > 0) ::SendMessageW(offered, LB_SETSEL, TRUE, 0);
  } else if (m_radioMode) {
    ::EnableWindow(offered, FALSE);
    ::ShowWindow(offered, SW_HIDE);
    m_tree.EnableWindow(TRUE);
    m_tree.ShowWindow(SW_SHOW);
    m_genres.clear();
    MusicList& stations = m_page->OfferedStations();
    stations.clear();
    if (media) media->FetchPlayerRadioLists(m_page->DisplayDevice(), stations);
    // Collects each genre once, in order of first appearance: stations of Rock, Jazz and Rock give
    // the two parents Rock and Jazz.
    for (const MusicListEntry& item : stations)
      if (std::find(m_genres.begin(), m_genres.end(), item.genre) == m_genres.end()) m_genres.push_back(item.genre);
    for (const CStdStr<wchar_t>& genre : m_genres) {
      HTREEITEM parent = m_tree.InsertItem(genre.c_str(), 0, 0);
      // A genre row carries 0 where a station row carries its entry; OnAdd and OnSelchangedTree
      // tell the two apart by that.
      m_tree.SetItemData(parent, 0);
      for (MusicListEntry& item : stations)
        if (item.genre == genre) {
          HTREEITEM child = m_tree.InsertItem(item.name.c_str(), 0, 0, parent);
          m_tree.SetItemData(child, reinterpret_cast<DWORD_PTR>(&item));
        }
    }
    if (m_tree.GetCount() > 0) m_tree.SetFocus();
  }
  // Zero tells Windows not to set the default focus, so the tree keeps the focus it was given.
  return 0;
}

void CAddMusicList::OnAdd() {
  if (!m_eventMgr) return;
  CKeyboardMusicListMgmt* page = Page();
  // The device or the page may have gone while the dialog was open; it then closes without adding
  // anything.
  if (!m_eventMgr->FindDeviceByHandle(m_device) || !page) {
    EndDialog(IDOK);
    return;
  }
  bool added = true;
  if (m_playlistMode) {
    const HWND offered = ::GetDlgItem(m_hWnd, kOffered);
    const int count = static_cast<int>(::SendMessageW(offered, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // An unselected row gives 0 and an error gives -1, so both are passed over.
      if (::SendMessageW(offered, LB_GETSEL, i, 0) <= 0) continue;
      const auto* item = reinterpret_cast<const MusicListEntry*>(::SendMessageW(offered, LB_GETITEMDATA, i, 0));
      if (item) added = page->AddMusicListItem(*item, true, -1);
    }
  } else if (m_radioMode) {
    for (HTREEITEM at = m_tree.GetRootItem(); at; at = m_tree.GetNextItemInOrder(at, true)) {
      const auto* item = reinterpret_cast<const MusicListEntry*>(m_tree.GetItemData(at));
      if (item && m_tree.IsSelected(at)) added = page->AddMusicListItem(*item, true, -1);
    }
  }
  // The message is shown once after the loops, not for each refused entry.
  if (!added) page->ShowMaxError(this);
  EndDialog(IDOK);
}

BOOL CAddMusicList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == kTree && (header->code == TVN_SELCHANGEDW || header->code == TVN_SELCHANGEDA))
    OnSelchangedTree();
  return ornxml::CXMLDialog::OnNotify(wParam, lParam, result);
}

// Enables the add button while at least one station is selected. Genre rows do not count, and the
// walk through the tree stops at the first match.
void CAddMusicList::OnSelchangedTree() {
  if (!m_radioMode) return;
  bool station = false;
  for (HTREEITEM at = m_tree.GetRootItem(); at && !station; at = m_tree.GetNextItemInOrder(at, true))
    station = m_tree.IsSelected(at) && m_tree.GetItemData(at) != 0;
  ::EnableWindow(::GetDlgItem(m_hWnd, kAddButton), station);
}

}  // namespace ornui

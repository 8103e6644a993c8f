/*
 * Runs a dialog that lists macros beside the events of the focused one and lets the user record,
 * edit and save them. Row numbers in both lists double as indexes into the macro document, so a
 * list and the document have to change together. Recorded input enters through a static callback,
 * is sent to the window as a message and goes to the recorder, which adds rows through Insert and
 * Focus. ToggleRecording switches between idle and recording and tells them apart by whether the
 * event list is enabled. PreTranslateMessage handles keys and the hotkey ahead of the dialog's
 * navigation.
 */
#include "MainDlg.h"

#include <shellapi.h>

#include <cwchar>
#include <cwctype>

#include "KeyNames.h"
#include "Settings.h"

namespace {

// The recording callback reaches the dialog through this once the
// documents are loaded.
CMainDlg* g_dialog = nullptr;

constexpr COLORREF kBackground = RGB(127, 29, 33);
constexpr COLORREF kTextColour = RGB(255, 255, 255);
constexpr COLORREF kHotColour = RGB(255, 100, 0);
// EditText cuts longer labels at this many characters; its buffer has one more place for the
// terminator.
constexpr size_t kMaxEditText = 260;

// Image rows of the event list's image list, by row kind.
constexpr int kEventIcons[] = {IDI_KEY_DOWN, IDI_KEY_UP, IDI_MOUSE_DOWN, IDI_MOUSE_UP, IDI_WHEEL, IDI_DELAY};

// A name's position is also its distance from VK_F1 in RegisterHotkeyAt: entry 0 is ALT+F1 and
// entry 11 is ALT+F12. Reordering the names would make the combo box show one key and register
// another.
const wchar_t* const kHotkeyNames[] = {L"ALT+F1", L"ALT+F2", L"ALT+F3", L"ALT+F4",  L"ALT+F5",  L"ALT+F6",
                                       L"ALT+F7", L"ALT+F8", L"ALT+F9", L"ALT+F10", L"ALT+F11", L"ALT+F12"};
// Only the first ten are tried at the start.
constexpr int kHotkeysTriedAtStart = 10;

// The buffer starts zeroed, so a window that gives no text yields an empty string, which the edit
// handlers take as a reason to restore the old label.
std::wstring EditText(HWND edit) {
  wchar_t text[kMaxEditText + 1] = {};
  ::GetWindowTextW(edit, text, static_cast<int>(kMaxEditText + 1));
  return text;
}

// The icon is loaded without LR_SHARED, so it belongs to the caller, as InitControls shows by
// destroying its icons after use.
HICON LoadIconAt(int id, int size) {
  return static_cast<HICON>(::LoadImageW(_Module.GetResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
}

}  // namespace

// The id is the starting text and the result of Lookup is not checked, so an unknown id is shown
// as itself as long as a failed lookup leaves its argument alone.
std::wstring CMainDlg::Text(const wchar_t* id) const {
  std::wstring text = id;
  m_strings.Lookup(id, text);
  return text;
}

// Ends the program by way of the message loop and does not destroy the window. OnInitDialog
// returns right after it, with the later members still unset.
void CMainDlg::EndInit(int code) { ::PostQuitMessage(code); }

// The steps depend on each other: the paths lead to the strings, the strings name the document's
// new macro, and the recorder needs both. A failure in the first steps quits with code 0 before
// any control is set up.
LRESULT CMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  StoreEditorWindow(m_hWnd);

  m_recordKeyboard = 1;
  if (!tarvmacro::GetStringsFilePath(m_stringsPath) || !tarvmacro::GetMacrosFilePath(m_macroPath)) {
    EndInit(0);
    return TRUE;
  }
  if (!m_strings.Load(m_stringsPath)) {
    EndInit(0);
    return TRUE;
  }
  m_document = std::make_unique<tarvmacro::MacroDocument>(m_macroPath, datalib::GetPathSetting(L"MacrosFilePath"),
                                                          Text(L"STR_NEW_MACRO"));
  if (m_document->Load() == tarvmacro::MacroDocument::LoadResult::NoFolder) {
    EndInit(0);
    return TRUE;
  }
  m_recorder = std::make_unique<tarvmacro::EventRecorder>(*m_document, m_strings, *this);
  // Set only now, because a callback that finds the pointer leads on to m_recorder, which must
  // exist by then.
  g_dialog = this;

  CenterWindow();
  InitControls();

  SetIcon(LoadIconAt(IDI_EDITOR, ::GetSystemMetrics(SM_CXICON)), TRUE);
  SetIcon(LoadIconAt(IDI_EDITOR, ::GetSystemMetrics(SM_CXSMICON)), FALSE);
  m_background = ::CreateSolidBrush(kBackground);
  // Without the filter PreTranslateMessage would not run, and with it would go the hotkey, the
  // editing keys and the dialog's keyboard navigation.
  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }

  if (FillMacroRows() == 0) FillMacroRows();
  ExchangeOptions(DDX_LOAD);
  return TRUE;
}

void CMainDlg::InitControls() {
  m_macros = GetDlgItem(IDC_MACROLIST);
  m_events = GetDlgItem(IDC_EVENTLIST);

  m_images.Create(20, 20, ILC_COLOR32 | ILC_MASK, 6, 0);
  // Icons get their image number from the order in which they are added, 0 for key down up to 5
  // for a delay. EventRow::image uses the same numbers, so this order and the row kinds must
  // agree.
  for (int id : kEventIcons) {
    HICON icon = LoadIconAt(id, 20);
    // The image list keeps its own copy of the picture, which is why the icon can be destroyed
    // straight after.
    m_images.AddIcon(icon);
    ::DestroyIcon(icon);
  }
  m_events.SetImageList(m_images, LVSIL_SMALL);

  for (auto [list, header] : {std::pair{&m_macros, L"MACRO_LIST_HEADER"}, std::pair{&m_events, L"EVENT_LIST_HEADER"}}) {
    RECT rect;
    list->GetWindowRect(&rect);
    std::wstring text;
    m_strings.Lookup(header, text);
    // The column is 30 pixels narrower than the list, which leaves room for the border and a
    // vertical scroll bar: a list 200 wide gets a column of 170.
    list->InsertColumn(0, text.c_str(), LVCFMT_LEFT, rect.right - rect.left - 30);
  }

  const struct {
    CTarvButton* button;
    int id, icon;
    const wchar_t* text;
  } buttons[] = {{&m_record, ID_RECORD, IDI_RECORD, L"ID_RECORD"},  {&m_save, IDSAVE, IDI_SAVE, L"IDSAVE"},
                 {&m_exit, IDCANCEL, IDI_EXIT, L"IDCANCEL"},        {&m_new, IDC_NEWMACRO, IDI_NEW, L"IDC_NEWMACRO"},
                 {&m_delete, IDC_DELETEMACRO, IDI_DELETE, L"IDC_DELETEMACRO"},
                 {&m_help, ID_HELP_BUTTON, IDI_HELP, L"ID_HELP"}};
  for (const auto& b : buttons) {
    // Attach comes first, since it gives the button object its window; the caption set below needs
    // that window.
    b.button->Attach(GetDlgItem(b.id));
    b.button->SetIcon(b.icon);
    b.button->SetColor(CTarvButton::BTNST_COLOR_FG_OUT, kTextColour);
    b.button->SetColor(CTarvButton::BTNST_COLOR_FG_IN, kHotColour);
    b.button->SetFlatFocus(TRUE);
    b.button->DrawTransparent();
    std::wstring text;
    // Without a translation the button keeps the caption it has from the dialog resource.
    if (m_strings.Lookup(b.text, text)) b.button->SetWindowText(text.c_str());
  }

  std::wstring title;
  if (m_strings.Lookup(L"APPLICATION_NAME", title)) SetWindowText(title.c_str());
  const struct {
    int id;
    const wchar_t* text;
  } labels[] = {{IDC_RECLABEL, L"IDC_RECLABEL"},
                {IDC_RECLABEL2, L"IDC_RECLABEL2"},
                {IDC_SINGLE_KEYSTROKE, L"IDC_SINGLE_KEYSTROKE"},
                {IDC_MULTIPLE_KEYSTROKE, L"IDC_MULTIPLE_KEYSTROKE"},
                {IDC_CHKKBD, L"IDC_CHKKBD"},
                {IDC_CHKMSE, L"IDC_CHKMSE"},
                {IDC_CHKDELAY, L"IDC_CHKDELAY"},
                {IDC_MIN_ON_REC, L"IDC_MIN_ON_REC"},
                {IDC_ENABLE_HOTKEY, L"IDC_ENABLE_HOTKEY"}};
  for (const auto& label : labels) {
    std::wstring text;
    if (m_strings.Lookup(label.text, text)) SetDlgItemText(label.id, text.c_str());
  }

  CWindow hotkeys = GetDlgItem(IDC_HOTKEY);
  for (const wchar_t* name : kHotkeyNames) hotkeys.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  bool registered = false;
  // RegisterHotKey refuses a combination that is already taken, so the loop goes on to the first
  // free one. If ALT+F1 and ALT+F2 are in use, entry 2 is taken and the combo box shows ALT+F3.
  for (int entry = 0; entry < kHotkeysTriedAtStart && !registered; ++entry) {
    if (!RegisterHotkeyAt(entry)) continue;
    registered = true;
    hotkeys.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(entry));
    hotkeys.EnableWindow(TRUE);
    // Ticking the box and choosing the combo row from code raises no click or selection message,
    // so OnHotkeyOption does not run and the flag has to be set by hand.
    CheckDlgButton(IDC_ENABLE_HOTKEY, BST_CHECKED);
    m_hotkeyEnabled = 1;
  }
  // With no free combination both hotkey controls are greyed and m_hotkeyEnabled keeps its initial
  // 0.
  if (!registered) {
    hotkeys.EnableWindow(FALSE);
    ::EnableWindow(GetDlgItem(IDC_ENABLE_HOTKEY), FALSE);
  }

  m_singleKeystroke = 1;
  CheckDlgButton(IDC_SINGLE_KEYSTROKE, BST_CHECKED);
}

// The function key codes are consecutive, so entry 4 gives VK_F5. False means that Windows refused
// the combination, for instance because another program holds it.
bool CMainDlg::RegisterHotkeyAt(int entry) {
  return ::RegisterHotKey(m_hWnd, kHotkeyId, MOD_ALT, static_cast<UINT>(VK_F1 + entry)) != FALSE;
}

LRESULT CMainDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  ::UnregisterHotKey(m_hWnd, kHotkeyId);
  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->RemoveMessageFilter(this);
    loop->RemoveIdleHandler(this);
  }
  // A callback that comes after this finds no dialog and returns without sending to a destroyed
  // window.
  g_dialog = nullptr;
  // Leaves the message unhandled so that the default processing of WM_DESTROY still runs.
  handled = FALSE;
  return 0;
}

LRESULT CMainDlg::OnCtlColorDlg(UINT, WPARAM, LPARAM, BOOL&) { return reinterpret_cast<LRESULT>(m_background); }

// Labels get white text with no background of their own; the hollow brush lets the dialog's colour
// show through.
LRESULT CMainDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  ::SetTextColor(dc, kTextColour);
  ::SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
}

// ---------------------------------------------------------------------------
// The lists.

void CMainDlg::SelectAndFocus(CListViewCtrl& list, int row) {
  if (row < 0) return;
  // In the macro list a row that gains these states raises LVN_ITEMCHANGED, so this call also
  // refills the event list through OnMacroItemChanged. A row that has both states already gains
  // nothing and raises no refill.
  list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(row, FALSE);
}

// Rows are appended without clearing the list, so a call after rows were added would double them.
// The last macro ends up selected. The result is the number of rows added, 0 both for a document
// that is not loaded and for one without macros.
int CMainDlg::FillMacroRows() {
  if (!m_document->Loaded()) return 0;
  const std::vector<std::wstring> names = m_document->MacroNames();
  for (const std::wstring& name : names) m_macros.InsertItem(m_macros.GetItemCount(), name.c_str());
  SelectAndFocus(m_macros, names.empty() ? 0 : m_macros.GetItemCount() - 1);
  return static_cast<int>(names.size());
}

// Saving copies the controls into the members and loading copies the members over the controls, so
// a load replaces ticks that were not saved before. The macro type lives in m_singleKeystroke; the
// radio index is derived from it just before loading.
void CMainDlg::ExchangeOptions(BOOL save) {
  if (save) {
    DoDataExchange(DDX_SAVE);
    m_singleKeystroke = IsDlgButtonChecked(IDC_SINGLE_KEYSTROKE) == BST_CHECKED ? 1 : 0;
  } else {
    m_macroTypeIndex = m_singleKeystroke ? 0 : 1;
    DoDataExchange(DDX_LOAD);
    CheckDlgButton(IDC_MULTIPLE_KEYSTROKE, m_singleKeystroke ? BST_UNCHECKED : BST_CHECKED);
  }
}

void CMainDlg::ApplyMacroType() {
  ::EnableWindow(GetDlgItem(IDC_CHKDELAY), !m_singleKeystroke);
  // Cleared before the load below, so that the greyed delay box also shows no tick.
  if (m_singleKeystroke) m_recordDelay = 0;
  ExchangeOptions(DDX_LOAD);
  RedrawWindow();
}

// The list is emptied first, so a bad row or a document not yet loaded leaves it empty. The
// macro's own type then replaces the current one, and with it the radio pair and the delay box,
// before the rows are added.
void CMainDlg::ShowMacroEvents(int macro) {
  m_events.DeleteAllItems();
  if (!m_document || !m_document->Loaded() || macro < 0 || macro >= m_macros.GetItemCount()) return;
  m_singleKeystroke = m_document->IsSingleKeystroke(macro) ? 1 : 0;
  ExchangeOptions(DDX_LOAD);
  ApplyMacroType();
  for (const tarvmacro::EventRow& row : m_document->Events(macro, m_strings))
    m_events.InsertItem(m_events.GetItemCount(), row.text.c_str(), row.image);
}

void CMainDlg::Insert(int row, const tarvmacro::EventRow& shown) { m_events.InsertItem(row, shown.text.c_str(), shown.image); }

void CMainDlg::Focus(int row) { SelectAndFocus(m_events, row); }

LRESULT CMainDlg::OnMacroItemChanged(int, LPNMHDR header, BOOL&) {
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  // Only states that are new count. Going from 0 to focused and selected gains both and refills
  // the events; going from both to focused alone gains nothing and is ignored.
  const UINT gained = change->uNewState & ~change->uOldState;
  if ((change->uChanged & LVIF_STATE) && (gained & (LVIS_FOCUSED | LVIS_SELECTED))) ShowMacroEvents(FocusedMacro());
  return 0;
}

LRESULT CMainDlg::OnEventListClick(int, LPNMHDR, BOOL&) {
  // The label style is switched per click, so that a delay row can be edited in place and the
  // other kinds cannot.
  const int row = FocusedEvent();
  if (row >= 0 && m_events.GetItemImage(row) == tarvmacro::kDelay)
    m_events.ModifyStyle(0, LVS_EDITLABELS);
  else
    m_events.ModifyStyle(LVS_EDITLABELS, 0);
  return 0;
}

// Keeps the edit control and the label as it was, which EndMacroRename needs to read the new name
// or to put the old one back. Returning 0 lets the edit begin.
LRESULT CMainDlg::OnMacroBeginEdit(int, LPNMHDR, BOOL&) {
  m_editing = true;
  m_macroEdit = m_macros.GetEditControl();
  m_oldLabel = EditText(m_macroEdit);
  return 0;
}

LRESULT CMainDlg::OnMacroEndEdit(int, LPNMHDR header, BOOL&) {
  // An edit the list ended by Escape keeps the old name.
  if (!reinterpret_cast<const NMLVDISPINFOW*>(header)->item.pszText) m_cancelEdit = true;
  EndMacroRename();
  m_editing = false;
  m_cancelEdit = false;
  // FALSE keeps the list from storing the typed text itself; EndMacroRename has already set the
  // name that is to stand.
  return FALSE;
}

LRESULT CMainDlg::OnEventBeginEdit(int, LPNMHDR, BOOL&) {
  m_editing = true;
  m_eventEdit = m_events.GetEditControl();
  m_oldLabel = EditText(m_eventEdit);
  // Cuts the last three characters, the " ms" of a delay, so that just the number is edited: "500
  // ms" becomes "500". A label of three characters or fewer gives an empty field.
  const std::wstring number = m_oldLabel.substr(0, m_oldLabel.size() > 3 ? m_oldLabel.size() - 3 : 0);
  ::SetWindowTextW(m_eventEdit, number.c_str());
  return 0;
}

LRESULT CMainDlg::OnEventEndEdit(int, LPNMHDR header, BOOL&) {
  if (!reinterpret_cast<const NMLVDISPINFOW*>(header)->item.pszText) m_cancelEdit = true;
  EndDelayEdit();
  m_editing = false;
  m_cancelEdit = false;
  // FALSE again, or the list would show the bare number in place of the text with its unit.
  return FALSE;
}

// An empty m_oldLabel means there is nothing to put back, and the row is left as it is.
void CMainDlg::RestoreLabel(CListViewCtrl& list, int row) {
  if (!m_oldLabel.empty()) list.SetItemText(row, 0, m_oldLabel.c_str());
}

bool CMainDlg::EndEditRestores(CListViewCtrl& list, int row, const std::wstring& text) {
  if (!text.empty() && !m_cancelEdit) return false;
  RestoreLabel(list, row);
  // The cancel mark is used up here, so it cannot spill over into the next edit.
  m_cancelEdit = false;
  return true;
}

// Can run twice for one edit, first from the Enter or Escape key in PreTranslateMessage and then
// from the list's own end notification. The second run reads the same field and gives the same
// result.
void CMainDlg::EndDelayEdit() {
  const int row = FocusedEvent();
  if (row < 0) return;
  const std::wstring text = EditText(m_eventEdit);
  if (m_events.GetItemImage(row) != tarvmacro::kDelay) return;
  if (EndEditRestores(m_events, row, text)) return;
  if (_wcsicmp(text.c_str(), m_oldLabel.c_str()) == 0) return;
  // One character that is not a digit rejects the whole input, so "12a" or "-5" brings the old
  // label back.
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return RestoreLabel(m_events, row);
  unsigned long long value = 0;
  for (wchar_t c : text) {
    value = value * 10 + static_cast<unsigned>(c - L'0');
    // Clamping after each digit, not at the end, stops a long row of digits from overflowing the
    // value.
    if (value > tarvmacro::kMaxDelayMs) value = tarvmacro::kMaxDelayMs;
  }
  // The text is rebuilt from the number, so leading zeros vanish: "007" is shown and stored as "7
  // ms".
  const std::wstring shown = std::to_wstring(value) + L" ms";
  m_events.SetItemText(row, 0, shown.c_str());
  m_document->UpdateDelayEvent(FocusedMacro(), row, shown);
}

void CMainDlg::EndMacroRename() {
  const int row = FocusedMacro();
  if (row < 0) return;
  const std::wstring text = EditText(m_macroEdit);
  if (EndEditRestores(m_macros, row, text)) return;
  // An unchanged name is found here too and simply stays; a name in use by another macro brings
  // the old label back.
  if (m_document->MacroNameExists(text)) return RestoreLabel(m_macros, row);
  m_macros.SetItemText(row, 0, text.c_str());
  m_document->RenameMacro(row, text);
}

// ---------------------------------------------------------------------------
// Commands.

LRESULT CMainDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  // Listening stops before the window goes, because the callback sends its reports to this window.
  if (m_listener) SetListening(false);
  DestroyWindow();
  ::PostQuitMessage(2);
  return 0;
}

LRESULT CMainDlg::OnRecord(WORD, WORD, HWND, BOOL&) {
  // The options are read from the controls first, since the recording works from the members.
  ExchangeOptions(DDX_SAVE);
  ToggleRecording();
  return 0;
}

LRESULT CMainDlg::OnHelp(WORD, WORD, HWND, BOOL&) {
  if (datalib::GetIniLocation().empty()) return 0;
  const std::wstring folder = datalib::GetPathSetting(L"XmlFilePath");
  if (folder.empty()) return 0;
  // The setting must end with a separator, as none is put in between.
  const std::wstring page = folder + L"macroeditorhelp.htm";
  ::ShellExecuteW(m_hWnd, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return 0;
}

LRESULT CMainDlg::OnMinimizeOption(WORD, WORD, HWND, BOOL&) {
  m_minimizeDuringRecording = IsDlgButtonChecked(IDC_MIN_ON_REC) == BST_CHECKED ? 1 : 0;
  return 0;
}

// Unticking does not release the combination; it stays registered and PreTranslateMessage ignores
// it while the flag is 0.
LRESULT CMainDlg::OnHotkeyOption(WORD, WORD, HWND, BOOL&) {
  const bool checked = IsDlgButtonChecked(IDC_ENABLE_HOTKEY) == BST_CHECKED;
  ::EnableWindow(GetDlgItem(IDC_HOTKEY), checked);
  m_hotkeyEnabled = checked ? 1 : 0;
  return 0;
}

// The old combination is released first, because registering the same id again would keep both
// active. If the new one is refused, the user is told and no hotkey is left registered.
LRESULT CMainDlg::OnHotkeyChanged(WORD, WORD, HWND, BOOL&) {
  ::UnregisterHotKey(m_hWnd, kHotkeyId);
  const int entry = static_cast<int>(::SendMessageW(GetDlgItem(IDC_HOTKEY), CB_GETCURSEL, 0, 0));
  if (entry < 0 || !RegisterHotkeyAt(entry))
    ::MessageBoxW(m_hWnd, Text(L"STR_HOTKEY_ERROR").c_str(), Text(L"APPLICATION_NAME").c_str(), MB_ICONINFORMATION);
  return 0;
}

LRESULT CMainDlg::OnNewMacro(WORD, WORD, HWND, BOOL&) {
  NewMacro(true);
  return 0;
}

void CMainDlg::NewMacro(bool edit) {
  const std::wstring base = Text(L"STR_NEW_MACRO");
  std::wstring name = base;
  // Tries the plain name, then numbers from 1 up until one is free: with "Macro" and "Macro 1"
  // taken the result is "Macro 2".
  for (int n = 1; m_document->MacroNameExists(name); ++n) name = base + L" " + std::to_wstring(n);
  const int row = m_macros.InsertItem(m_macros.GetItemCount(), name.c_str());
  // The document must know the macro before the row is selected, because the selection makes
  // ShowMacroEvents ask for it by this row.
  m_document->AddMacro(row, name, m_singleKeystroke != 0);
  SelectAndFocus(m_macros, row);
  if (edit) {
    // A list view has to have the focus before it will begin a label edit.
    m_macros.SetFocus();
    m_macros.EditLabel(row);
  }
}

LRESULT CMainDlg::OnDeleteMacro(WORD, WORD, HWND, BOOL&) {
  DeleteSelectedMacro();
  return 0;
}

void CMainDlg::DeleteSelectedMacro() {
  const int row = m_macros.GetSelectedIndex();
  if (row >= 0) {
    // The document goes first, so that a change notification raised while the list removes the row
    // finds the document's numbering already moved up.
    m_document->DeleteMacro(row);
    m_macros.DeleteItem(row);
  }
  if (m_macros.GetItemCount() == 0) {
    m_events.DeleteAllItems();
    return;
  }
  SelectAndFocus(m_macros, FocusedMacro());
  // Called directly as well, since a row that already held focus and selection raises no change
  // that would refill the events.
  ShowMacroEvents(FocusedMacro());
}

void CMainDlg::DeleteSelectedEvent() {
  const int row = m_events.GetSelectedIndex();
  if (row < 0) return;
  m_document->DeleteEvent(FocusedMacro(), row);
  m_events.DeleteItem(row);
}

// The pause goes right below the selected row and into the document at the same index: with row 2
// selected it becomes row 3. Its text ends in " ms", which the label edit relies on.
void CMainDlg::InsertDelayAfterSelected() {
  const int selected = m_events.GetSelectedIndex();
  if (selected < 0) return;
  const tarvmacro::EventRow pause{tarvmacro::kDelay, L"500 ms"};
  const int row = m_events.InsertItem(selected + 1, pause.text.c_str(), pause.image);
  SelectAndFocus(m_events, row);
  m_document->StoreEvent(FocusedMacro(), row, pause, 0, 0, 0);
}

LRESULT CMainDlg::OnSave(WORD, WORD, HWND, BOOL&) {
  // Every program that registers this string gets the same message number, so the broadcast
  // reaches those that know it. It is posted, so saving does not wait for them.
  static const UINT refreshMacro = ::RegisterWindowMessageW(L"REFRESH_MACRO");
  if (!m_document->Loaded()) return 0;
  m_document->Save(m_macroPath);
  ::PostMessageW(HWND_BROADCAST, refreshMacro, 0, 0);
  return 0;
}

bool CMainDlg::AskDeleteExisting() {
  return ::MessageBoxW(m_hWnd, Text(L"STR_DELETE_EXISTING_EVENTS").c_str(), Text(L"APPLICATION_NAME").c_str(),
                       MB_ICONWARNING | MB_YESNO) == IDYES;
}

LRESULT CMainDlg::OnMacroTypeChanged(WORD, WORD, HWND, BOOL&) {
  if (m_events.GetItemCount() > 0) {
    if (!AskDeleteExisting()) {
      // The click has already moved the radio button, so a No loads the old type back from
      // m_singleKeystroke.
      ExchangeOptions(DDX_LOAD);
      return 0;
    }
    if (m_macros.GetSelectedIndex() >= 0) m_document->ClearMacroEvents(m_macros.GetSelectedIndex());
    m_events.DeleteAllItems();
  }
  // The new type is read only after the user agreed; ApplyMacroType then works from it, and the
  // document gets it last.
  ExchangeOptions(DDX_SAVE);
  ApplyMacroType();
  if (m_macros.GetSelectedIndex() >= 0) m_document->SetMacroType(m_macros.GetSelectedIndex(), m_singleKeystroke != 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Context menus.

LRESULT CMainDlg::OnEventListRightClick(int, LPNMHDR, BOOL&) {
  ShowContextMenu(true);
  return 0;
}

LRESULT CMainDlg::OnMacroListRightClick(int, LPNMHDR, BOOL&) {
  ShowContextMenu(false);
  return 0;
}

// Builds the menu afresh on each call, so the grey entries follow the present selection. The
// choice comes back as a command to OnMenuCommand.
void CMainDlg::ShowContextMenu(bool eventMenu) {
  HMENU bar = ::CreateMenu();
  HMENU popup = ::CreatePopupMenu();
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"Right Click Menu");
  const auto add = [&](UINT id, const wchar_t* text, bool grey) {
    std::wstring shown;
    m_strings.Lookup(text, shown);
    ::AppendMenuW(popup, MF_STRING | (grey ? MF_GRAYED : 0), id, shown.c_str());
  };
  if (eventMenu) {
    const int selected = m_events.GetSelectedIndex();
    const bool none = selected < 0;
    add(ID_RECORD_BEFORE, L"MENU_RECORD_BEFORE_HERE", none);
    add(ID_RECORD_AFTER, L"MENU_RECORD_AFTER_HERE", none);
    // Inserting a pause needs a selected row and a ticked delay box.
    add(ID_INSERT_DELAY, L"MENU_INSERT_DELAY", none || IsDlgButtonChecked(IDC_CHKDELAY) != BST_CHECKED);
    add(ID_EDIT_EVENT, L"MENU_EDIT_ITEM", none || m_events.GetItemImage(selected) != tarvmacro::kDelay);
    add(ID_DELETE_EVENT, L"MENU_DELETE_ITEM", none);
  } else {
    const bool none = m_macros.GetSelectedIndex() < 0;
    add(ID_EDIT_MACRO, L"MENU_EDIT_ITEM", none);
    add(ID_DELETE_MACRO, L"MENU_DELETE_ITEM", none);
  }
  // The popup hangs on the bar, so destroying the bar afterwards destroys both menus. Bringing the
  // window to the front first lets the menu close when the user clicks elsewhere.
  POINT cursor;
  ::GetCursorPos(&cursor);
  ::SetForegroundWindow(m_hWnd);
  ::TrackPopupMenu(popup, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
  ::SetForegroundWindow(m_hWnd);
  ::DestroyMenu(bar);
}

LRESULT CMainDlg::OnMenuCommand(WORD, WORD id, HWND, BOOL&) {
  const int selectedEvent = m_events.GetSelectedIndex();
  switch (id) {
    case ID_RECORD_BEFORE:
    case ID_RECORD_AFTER:
      if (selectedEvent < 0) break;
      ExchangeOptions(DDX_SAVE);
      // New events go in at this row: with row 4 selected, recording before starts at 4 and
      // recording after at 5.
      m_insertionBase = selectedEvent + (id == ID_RECORD_AFTER ? 1 : 0);
      ToggleRecording();
      break;
    case ID_INSERT_DELAY:
      InsertDelayAfterSelected();
      break;
    case ID_EDIT_EVENT:
      if (selectedEvent < 0 || m_events.GetItemImage(selectedEvent) != tarvmacro::kDelay) break;
      // A click on another kind of row may have taken the label style off, so it is put back
      // before the edit.
      m_events.ModifyStyle(0, LVS_EDITLABELS);
      m_events.SetFocus();
      m_events.EditLabel(selectedEvent);
      break;
    case ID_DELETE_EVENT:
      DeleteSelectedEvent();
      break;
    case ID_EDIT_MACRO:
      if (m_macros.GetSelectedIndex() < 0) break;
      m_macros.SetFocus();
      m_macros.EditLabel(m_macros.GetSelectedIndex());
      break;
    case ID_DELETE_MACRO:
      DeleteSelectedMacro();
      break;
    default:
      break;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Recording.

void CMainDlg::OnRecordedEvent(int kind, USHORT first, USHORT second, USHORT third, ULONG data, const wchar_t* text) {
  CMainDlg* dialog = g_dialog;
  if (!dialog) return;
  // The report lives on this stack and the text belongs to the caller. SendMessageW returns only
  // when the window has dealt with it, so both stay valid; a posted message would leave dangling
  // pointers.
  RecordedReport report{kind, first, second, third, data, text};
  ::SendMessageW(dialog->m_hWnd, WM_RECORDED_REPORT, 0, reinterpret_cast<LPARAM>(&report));
}

LRESULT CMainDlg::OnRecordedReport(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // Reports of a listener being stopped come too late.
  if (!m_listening) return 0;
  const auto* report = reinterpret_cast<const RecordedReport*>(lParam);
  // The options are gathered anew for each report from the members, and the event goes to the
  // macro that has the focus.
  tarvmacro::RecordOptions options;
  options.keyboard = m_recordKeyboard != 0;
  options.mouse = m_recordMouse != 0;
  options.delay = m_recordDelay != 0;
  options.singleKeystroke = m_singleKeystroke != 0;
  m_recorder->OnRecordedEvent(report->kind, report->first, report->second, report->third, report->data,
                              report->text ? report->text : L"", FocusedMacro(), options);
  return 0;
}

void CMainDlg::SetListening(bool on) {
  if (on) {
    m_listener = tarvmacro::GetListener();
    // Both fields are set before the start, because reports may come in before StartListening
    // returns and would be dropped without the flag.
    m_listening = true;
    tarvmacro::StartListening(m_listener, OnRecordedEvent);
    return;
  }
  if (!m_listener) return;
  // Cleared before the stop, so that reports still on their way are refused by OnRecordedReport.
  m_listening = false;
  tarvmacro::StopListening(m_listener, OnRecordedEvent);
  m_listener = nullptr;
  m_insertionBase = -1;
  m_editing = false;
}

void CMainDlg::ToggleRecording() {
  // The record button is missing here on purpose of use: it has to stay enabled, as it also stops
  // the recording.
  const int buttons[] = {IDC_NEWMACRO, IDSAVE, IDC_DELETEMACRO, IDCANCEL};
  if (m_events.IsWindowEnabled()) {
    // Recorded events need a macro to go into, so an empty list gets one, without opening its name
    // for editing.
    if (m_macros.GetItemCount() == 0) NewMacro(false);
    if (m_events.GetItemCount() > 0 && m_singleKeystroke) {
      // Asked before anything is disabled, so a No leaves the window as it was; the chosen
      // insertion row is forgotten as well.
      if (!AskDeleteExisting()) {
        m_insertionBase = -1;
        return;
      }
      if (m_macros.GetSelectedIndex() >= 0) m_document->ClearMacroEvents(m_macros.GetSelectedIndex());
      m_events.DeleteAllItems();
    }
    if (m_minimizeDuringRecording) {
      ShowWindow(SW_HIDE);
      ShowWindow(SW_MINIMIZE);
    }
    ::EnableWindow(GetDlgItem(IDC_SINGLE_KEYSTROKE), FALSE);
    ::EnableWindow(GetDlgItem(IDC_MULTIPLE_KEYSTROKE), FALSE);
    RedrawWindow();
    m_events.EnableWindow(FALSE);
    m_macros.EnableWindow(FALSE);
    for (int id : buttons) ::EnableWindow(GetDlgItem(id), FALSE);
    // The recorder takes the skip count over from here.
    m_recorder->Start(m_insertionBase, m_skipCount);
    m_skipCount = 0;
    // Set, like the recorder's start above, before listening begins, so that the first report
    // finds everything ready.
    m_recording = true;
    SetListening(true);
    m_record.SetWindowText(Text(L"STR_STOP_RECORDING").c_str());
    m_record.SetIcon(IDI_STOP);
    return;
  }
  ::EnableWindow(GetDlgItem(IDC_SINGLE_KEYSTROKE), TRUE);
  ::EnableWindow(GetDlgItem(IDC_MULTIPLE_KEYSTROKE), TRUE);
  RedrawWindow();
  SetListening(false);
  m_recording = false;
  // A stop by the hotkey takes back the row its own key-down left.
  const bool skipping = m_skipCount != 0 || m_recorder->SkipCount() != 0;
  m_recorder->Stop();
  m_skipCount = 0;
  m_events.EnableWindow(TRUE);
  m_macros.EnableWindow(TRUE);
  for (int id : buttons) ::EnableWindow(GetDlgItem(id), TRUE);
  m_record.SetWindowText(Text(L"ID_RECORD").c_str());
  m_record.SetIcon(IDI_RECORD);
  ShowWindow(SW_SHOWNORMAL);
  if (skipping) {
    // The row number is kept, because deleting the row moves the focus; list and document then
    // drop the same index.
    const int row = FocusedEvent();
    if (row >= 0) {
      m_events.DeleteItem(row);
      m_document->DeleteEvent(FocusedMacro(), row);
    }
  }
}

// ---------------------------------------------------------------------------
// The keyboard rules, before the dialog's own navigation.

BOOL CMainDlg::PreTranslateMessage(MSG* msg) {
  if (!m_hWnd) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    const WPARAM key = msg->wParam;
    // While a label is being edited the keys go to the edit control, a child of the list, so the
    // parent is compared too.
    const auto from = [msg](const CListViewCtrl& list) {
      return msg->hwnd == list.m_hWnd || ::GetParent(msg->hwnd) == list.m_hWnd;
    };
    if (from(m_events)) {
      if (key == VK_RETURN && m_editing) {
        EndDelayEdit();
      } else if (key == VK_ESCAPE && m_editing) {
        m_cancelEdit = true;
        EndDelayEdit();
      } else if (key == VK_DELETE && !m_editing) {
        DeleteSelectedEvent();
        SelectAndFocus(m_events, FocusedEvent());
      }
    }
    if (from(m_macros)) {
      // FALSE passes the key on as an ordinary message. IsDialogMessageW would turn Enter into a
      // press of the default button.
      if (key == VK_RETURN && !m_editing) return FALSE;
      if (key == VK_ESCAPE && m_editing) {
        // The old name is restored here at once. The key still goes on to the edit control, whose
        // own end notification then restores it once more.
        m_cancelEdit = true;
        EndMacroRename();
      } else if (key == VK_DELETE && !m_editing) {
        DeleteSelectedMacro();
      }
    }
    if (key == VK_RETURN && m_recording) return FALSE;
    // Keeps Escape from IsDialogMessageW, which would make an IDCANCEL of it and close the editor.
    if (key == VK_ESCAPE) return FALSE;
    // Swallowed altogether: the record button usually has the focus after a click, and Space would
    // press it and stop the recording.
    if (key == VK_SPACE && m_recording) return TRUE;
  }
  if (msg->message == WM_HOTKEY && msg->wParam == kHotkeyId) {
    if (m_hotkeyEnabled) {
      // Set before the switch, which reads it in both directions: a start hands it to the
      // recorder, and a stop takes it as the sign to remove the focused row.
      m_skipCount = 2;
      ToggleRecording();
    }
    return FALSE;
  }
  return ::IsDialogMessageW(m_hWnd, msg);
}

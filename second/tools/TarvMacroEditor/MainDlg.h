// The macro editor's one window: a modeless dialog with the macro list, the
// event list of the focused macro, the recording options and six image
// buttons, run by the program's message loop.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "EditorStrings.h"
#include "EventRecorder.h"
#include "MacroDocument.h"
#include "MacroListener.h"
#include "TarvButton.h"
#include "Wtl.h"
#include "resource.h"

// Reports of the listener thread handed to the window thread (lParam: a
// RecordedReport).
inline constexpr UINT WM_RECORDED_REPORT = WM_APP + 20;
// One id is enough, since choosing another combination releases the former one first.
// PreTranslateMessage compares it with the wParam of WM_HOTKEY.
inline constexpr int kHotkeyId = 106;

// Carries one callback's arguments from the listener to the window. The text is borrowed and may
// be null, so a receiver that wants to keep it must copy it before the message returns.
struct RecordedReport {
  int kind;
  USHORT first, second, third;
  ULONG data;
  const wchar_t* text;
};

// As a message filter the object sees messages before they are dispatched, and as IEventRows it
// lets the recorder count, insert and focus rows of the event list. The message loop holds a plain
// pointer to it between OnInitDialog and OnDestroy, so the object must outlive its window.
class CMainDlg : public CDialogImpl<CMainDlg>,
                 public CWinDataExchange<CMainDlg>,
                 public CMessageFilter,
                 public CIdleHandler,
                 public tarvmacro::IEventRows {
 public:
  enum { IDD = IDD_MAINDLG };

  BOOL PreTranslateMessage(MSG* msg) override;
  // FALSE tells the loop that no idle work is left.
  BOOL OnIdle() override { return FALSE; }

  BEGIN_DDX_MAP(CMainDlg)
    DDX_CHECK(IDC_CHKKBD, m_recordKeyboard)
    DDX_CHECK(IDC_CHKMSE, m_recordMouse)
    DDX_CHECK(IDC_CHKDELAY, m_recordDelay)
    DDX_RADIO(IDC_SINGLE_KEYSTROKE, m_macroTypeIndex)
  END_DDX_MAP()

  BEGIN_MSG_MAP(CMainDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_CTLCOLORDLG, OnCtlColorDlg)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_RECORDED_REPORT, OnRecordedReport)
    NOTIFY_HANDLER(IDC_MACROLIST, NM_CLICK, OnNothingNotify)
    NOTIFY_HANDLER(IDC_MACROLIST, LVN_ITEMCHANGED, OnMacroItemChanged)
    NOTIFY_HANDLER(IDC_MACROLIST, NM_RCLICK, OnMacroListRightClick)
    NOTIFY_HANDLER(IDC_MACROLIST, LVN_BEGINLABELEDITW, OnMacroBeginEdit)
    NOTIFY_HANDLER(IDC_MACROLIST, LVN_ENDLABELEDITW, OnMacroEndEdit)
    NOTIFY_HANDLER(IDC_EVENTLIST, NM_RCLICK, OnEventListRightClick)
    NOTIFY_HANDLER(IDC_EVENTLIST, LVN_BEGINLABELEDITW, OnEventBeginEdit)
    NOTIFY_HANDLER(IDC_EVENTLIST, LVN_ENDLABELEDITW, OnEventEndEdit)
    NOTIFY_HANDLER(IDC_EVENTLIST, NM_CLICK, OnEventListClick)
    COMMAND_ID_HANDLER(IDOK, OnNothing)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(ID_RECORD, OnRecord)
    COMMAND_ID_HANDLER(ID_HELP_BUTTON, OnHelp)
    COMMAND_ID_HANDLER(ID_RECORD_BEFORE, OnMenuCommand)
    COMMAND_ID_HANDLER(ID_RECORD_AFTER, OnMenuCommand)
    COMMAND_ID_HANDLER(ID_INSERT_DELAY, OnMenuCommand)
    COMMAND_ID_HANDLER(ID_DELETE_EVENT, OnMenuCommand)
    COMMAND_ID_HANDLER(ID_EDIT_EVENT, OnMenuCommand)
    COMMAND_ID_HANDLER(ID_DELETE_MACRO, OnMenuCommand)
    COMMAND_ID_HANDLER(ID_EDIT_MACRO, OnMenuCommand)
    COMMAND_ID_HANDLER(IDC_MIN_ON_REC, OnMinimizeOption)
    COMMAND_ID_HANDLER(IDC_ENABLE_HOTKEY, OnHotkeyOption)
    COMMAND_ID_HANDLER(IDC_NEWMACRO, OnNewMacro)
    COMMAND_ID_HANDLER(IDC_DELETEMACRO, OnDeleteMacro)
    COMMAND_ID_HANDLER(IDSAVE, OnSave)
    COMMAND_HANDLER(IDC_HOTKEY, CBN_SELCHANGE, OnHotkeyChanged)
    COMMAND_HANDLER(IDC_SINGLE_KEYSTROKE, BN_CLICKED, OnMacroTypeChanged)
    COMMAND_HANDLER(IDC_MULTIPLE_KEYSTROKE, BN_CLICKED, OnMacroTypeChanged)
    REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

 private:
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCtlColorDlg(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnRecordedReport(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNothingNotify(int, LPNMHDR, BOOL&) { return 0; }
  LRESULT OnMacroItemChanged(int, LPNMHDR, BOOL&);
  LRESULT OnMacroListRightClick(int, LPNMHDR, BOOL&);
  LRESULT OnMacroBeginEdit(int, LPNMHDR, BOOL&);
  LRESULT OnMacroEndEdit(int, LPNMHDR, BOOL&);
  LRESULT OnEventListRightClick(int, LPNMHDR, BOOL&);
  LRESULT OnEventBeginEdit(int, LPNMHDR, BOOL&);
  LRESULT OnEventEndEdit(int, LPNMHDR, BOOL&);
  LRESULT OnEventListClick(int, LPNMHDR, BOOL&);
  // Takes IDOK, which the Enter key can raise in a dialog, so that it has no effect.
  LRESULT OnNothing(WORD, WORD, HWND, BOOL&) { return 0; }
  LRESULT OnCancel(WORD, WORD, HWND, BOOL&);
  LRESULT OnRecord(WORD, WORD, HWND, BOOL&);
  LRESULT OnHelp(WORD, WORD, HWND, BOOL&);
  LRESULT OnMenuCommand(WORD, WORD, HWND, BOOL&);
  LRESULT OnMinimizeOption(WORD, WORD, HWND, BOOL&);
  LRESULT OnHotkeyOption(WORD, WORD, HWND, BOOL&);
  LRESULT OnNewMacro(WORD, WORD, HWND, BOOL&);
  LRESULT OnDeleteMacro(WORD, WORD, HWND, BOOL&);
  LRESULT OnSave(WORD, WORD, HWND, BOOL&);
  LRESULT OnHotkeyChanged(WORD, WORD, HWND, BOOL&);
  LRESULT OnMacroTypeChanged(WORD, WORD, HWND, BOOL&);

  // The event list as the recorder changes it.
  int Count() const override { return m_events.GetItemCount(); }
  void Insert(int row, const tarvmacro::EventRow& shown) override;
  void Focus(int row) override;

  // Static because the listener takes a plain function; the dialog is found through a file-level
  // pointer instead.
  static void OnRecordedEvent(int kind, USHORT first, USHORT second, USHORT third, ULONG data, const wchar_t* text);

  std::wstring Text(const wchar_t* id) const;
  void EndInit(int code);
  void InitControls();
  void FillMacroList();
  int FillMacroRows();
  void ShowMacroEvents(int macro);
  void ExchangeOptions(BOOL save);
  void ApplyMacroType();
  // Gives -1 when no row has the focus; callers test for that or pass it on to ShowMacroEvents,
  // which then shows nothing. Focus and selection are separate states, and the deletions go by the
  // selection.
  int FocusedMacro() const { return m_macros.GetNextItem(-1, LVNI_FOCUSED); }
  int FocusedEvent() const { return m_events.GetNextItem(-1, LVNI_FOCUSED); }
  void SelectAndFocus(CListViewCtrl& list, int row);
  void ToggleRecording();
  void SetListening(bool on);
  bool AskDeleteExisting();
  void NewMacro(bool edit);
  void DeleteSelectedMacro();
  void DeleteSelectedEvent();
  void InsertDelayAfterSelected();
  void RestoreLabel(CListViewCtrl& list, int row);
  // An empty text or a cancelled edit restores the old label: true then.
  bool EndEditRestores(CListViewCtrl& list, int row, const std::wstring& text);
  void EndDelayEdit();
  void EndMacroRename();
  bool RegisterHotkeyAt(int entry);
  void ShowContextMenu(bool eventMenu);

  // Options and state.
  int m_singleKeystroke = 1;
  int m_macroTypeIndex = 0;  // the radio pair: 0 single, 1 multiple keystroke
  // This and the next two follow their check boxes only when ExchangeOptions saves, not at each
  // click.
  int m_recordKeyboard = 1;
  int m_recordMouse = 0;
  // Forced to 0 whenever a single-keystroke macro is shown or chosen.
  int m_recordDelay = 0;
  // Not part of the data exchange map; OnMinimizeOption updates it at each click.
  int m_minimizeDuringRecording = 0;
  int m_hotkeyEnabled = 0;
  // True while a label is open for editing, so that Delete then edits the text and does not remove
  // a row.
  bool m_editing = false;
  // Makes the next end of an edit restore the old label whatever was typed.
  bool m_cancelEdit = false;
  // The label as it was before the edit, for a delay with its unit. Both lists share it, as one
  // label is edited at a time.
  std::wstring m_oldLabel;
  // Nonzero only around a switch by the hotkey; ToggleRecording sets it back to 0 in either
  // direction.
  int m_skipCount = 0;
  // Row at which a recording chosen from the context menu begins, or -1 when none was chosen. It
  // goes back to -1 when listening stops or the user declines.
  int m_insertionBase = -1;
  // Decides whether reports are accepted, while m_recording decides how Enter and Space are
  // treated.
  bool m_listening = false;
  bool m_recording = false;

  std::wstring m_stringsPath, m_macroPath;
  tarvmacro::EditorStrings m_strings;
  std::unique_ptr<tarvmacro::MacroDocument> m_document;
  // Declared after the document it was built on, so it is destroyed before it.
  std::unique_ptr<tarvmacro::EventRecorder> m_recorder;
  // Edit controls that belong to the lists and exist only during a label edit; they must not be
  // destroyed from here.
  HWND m_eventEdit = nullptr, m_macroEdit = nullptr;
  HBRUSH m_background = nullptr;
  // Null when nothing is listening, which makes a second stop harmless.
  tarvmacro::CListener* m_listener = nullptr;

  CListViewCtrl m_macros, m_events;
  CImageList m_images;
  CTarvButton m_record, m_save, m_exit, m_new, m_delete, m_help;
};

// The program's module; the message loop of the window thread lives in it.
extern CAppModule _Module;
// Fills the window slot through which later starts find the running editor.
void StoreEditorWindow(HWND window);

/*
 * Takes the user through securing the keyboard's radio link, page by page. Entering a page sets
 * its texts and, where it waits for the driver, registers for events; the static callbacks turn
 * those into PAGE_NEXT or PAGE_RESTART posted to the page, and OnPageMessage acts on them on the
 * window's thread. The lock page stores the received key in the program state before it moves on,
 * and the key page shows it from there. Leaving a page ends its registrations. A restart wipes the
 * key and begins again at the first page.
 */
#include "Pages.h"

#include <cstring>

#include "MainFrameW.h"
#include "QdFunctions.h"
#include "RfPairWiz.h"
#include "Wizard.h"
#include "resource.h"

namespace rfpairwiz {

namespace {

constexpr ULONG kReceiverLockStatus = 0x301;
constexpr ULONG kKeyBytesMax = sizeof(ProgramState::PairingKeyText);
constexpr int kKeyStatics[] = {IDC_KEY_1, IDC_KEY_2, IDC_KEY_3, IDC_KEY_4};
constexpr int kKeyEdits[] = {IDC_KEY_EDIT_1, IDC_KEY_EDIT_2, IDC_KEY_EDIT_3, IDC_KEY_EDIT_4};

// The event's parameter packs two values: 0x00010202 gives code 0x202 here and state 1 below.
ULONG StatusCode(const QD_EVENT_DATA* event) { return static_cast<ULONG>(event->Param & 0xFFFF); }
ULONG StatusState(const QD_EVENT_DATA* event) { return static_cast<ULONG>((event->Param >> 16) & 0xFFFF); }

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CRfPage, wizard::CPageBase)
  ON_MESSAGE(WM_USER, OnPageMessage)
END_MESSAGE_MAP()

CRfPage::CRfPage(UINT templateId, bool twoStep, ULONG device)
    : CPageBase(&Parser(), templateId, nullptr), m_bTwoStep(twoStep), m_device(device) {}

QD_HANDLE CRfPage::Register(ULONG device, QD_EVENT type, ULONG param, ULONG flags, QD_EVENT_CALLBACK callback,
                            const wchar_t* failure) {
  QD_EVENT_REGISTRATION record{};
  record.Size = QD_EVENT_REGISTRATION_SIZE;
  record.DUID = device;
  record.EventType = type;
  record.Param = param;
  record.UserData = reinterpret_cast<ULONGLONG>(this);
  record.Flags = flags;
  record.Callback = callback;
  const QD_HANDLE handle = PQD_RegisterEvent(&record);
  if (handle == QD_INVALID_HANDLE_VALUE && failure) DebugBox(m_hWnd, L"%ls", failure);
  return handle;
}

// The handle is reset through the reference, so a second call, or one for a page that never
// registered, does nothing.
void CRfPage::Unregister(QD_HANDLE& handle) {
  if (handle == QD_INVALID_HANDLE_VALUE) return;
  PQD_UnregisterEvent(handle);
  handle = QD_INVALID_HANDLE_VALUE;
}

bool CRfPage::IsCurrent() const {
  auto* view = dynamic_cast<CChildView*>(GetView());
  return view && view->GetCurrentPage() == this;
}

void CRfPage::PostClose() const {
  if (CWnd* frame = Frame()) frame->PostMessage(WM_COMMAND, ID_WIZARD_CLOSE, 0);
}

void CRfPage::SetItemText(int id, const wchar_t* key) { SetDlgItemText(id, Parser().LoadStringW(key)); }

// Called from the driver callbacks, on the library's thread: it changes nothing in the page and
// does not wait, it only queues a message. Without a window the event is dropped.
void CRfPage::PostToPage(ULONGLONG caller, WPARAM message) {
  auto* page = reinterpret_cast<CRfPage*>(static_cast<ULONG_PTR>(caller));
  if (page && page->GetSafeHwnd()) ::PostMessageW(page->GetSafeHwnd(), WM_USER, message, 0);
}

void CRfPage::Restart() {
  ProgramState& state = State();
  // Cleared before the page changes, so that the pages entered from now on show the three-step
  // headers.
  state.SecureRequestPending = false;
  SecureZeroMemory(state.PairingKeyText, sizeof state.PairingKeyText);
  if (auto* view = dynamic_cast<CChildView*>(GetView())) view->ShowPage(0);
}

bool CRfPage::Next() {
  auto* view = dynamic_cast<CChildView*>(GetView());
  // NextPage counts from zero: 0 is the page directly after the current one.
  return view && view->NextPage(0);
}

LRESULT CRfPage::OnPageMessage(WPARAM wParam, LPARAM) {
  // Next moves on from the view's current page, so a late PAGE_NEXT for a page already left would
  // skip a page.
  if (!IsCurrent()) return 1;
  if (wParam == PAGE_NEXT) OnPageNext();
  else if (wParam == PAGE_RESTART) OnPageRestart();
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CPageWait, CRfPage)
  ON_BN_CLICKED(IDC_OK, OnOkButton)
END_MESSAGE_MAP()

CPageWait::CPageWait(bool twoStep, ULONG device) : CRfPage(IDD_PAGE_WAIT, twoStep, device) {}
UINT CPageWait::GetTemplateId() { return IDD_PAGE_WAIT; }

void CPageWait::OnEnterPage() {
  // The page can be entered again after a restart, so the controls are first put back to their
  // normal visibility.
  ProgramState& state = State();
  ::ShowWindow(GetDlgItem(IDC_HEADER2), SW_HIDE);
  ::ShowWindow(GetDlgItem(IDC_OK), SW_HIDE);
  ::ShowWindow(GetDlgItem(IDC_PICTURE), SW_SHOW);
  ::ShowWindow(GetDlgItem(IDC_MAIN), SW_SHOW);
  ULONG battery[3] = {12, 0, 0};
  QD_STATUS status = PQD_DeviceControl(m_device, QD_GET_BATTERY_STATUS, battery);
  if (status == QD_SUCCESS) DebugBox(m_hWnd, L"Battery Level %d, Charge Level %d", battery[2], battery[1]);
  if (state.Debug(kDebugLowBattery)) {
    status = QD_SUCCESS;
    battery[2] = 4;
  }
  // Levels 1 to 4 count as low: 4 is caught here, while 5, 0 and a failed query go on. The branch
  // returns before registering, so no driver event advances the page, and its OK button closes the
  // wizard.
  if (status == QD_SUCCESS && battery[2] >= 1 && battery[2] <= 4) {
    ::ShowWindow(GetDlgItem(IDC_PICTURE), SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_MAIN), SW_HIDE);
    ::ShowWindow(GetDlgItem(IDC_HEADER2), SW_SHOW);
    ::ShowWindow(GetDlgItem(IDC_OK), SW_SHOW);
    if (state.IsKeypad()) SetItemText(IDC_HEADER2, L"STATIC_WAIT_HEADER2_ALIAS");
    SetItemText(IDC_HEADER, L"STATIC_HEADER_LOWBATT");
    SetItemText(IDC_OK, L"OK_LABEL");
    return;
  }
  if (status != QD_SUCCESS) DebugBox(m_hWnd, L"BAD Battery status Query - QD_GET_BATTERY_STATUS - %x", status);
  if (state.IsKeypad()) SetItemText(IDC_MAIN, L"STATIC_WAIT_MAIN_ALIAS");
  m_hStatus = Register(m_device, QD_EVENT_KEYBOARD_STATUS, 0, QD_EVENT_FLAG_CALLBACK, &OnWaitKeyboardStatus,
                       L"BAD Handle - QD_EVENT_KEYBOARD_STATUS");
}

void CPageWait::OnLeavePage() { Unregister(m_hStatus); }

ULONG CPageWait::OnWaitKeyboardStatus(ULONGLONG caller, QD_EVENT_DATA* event) {
  // State 1 of the secure request moves on; other statuses leave the page waiting. The null test
  // has to come first, as the helpers read the event.
  if (event && event->EventType == QD_EVENT_KEYBOARD_STATUS && StatusCode(event) == kStatusSecureRequest &&
      StatusState(event) == 1)
    PostToPage(caller, PAGE_NEXT);
  return 1;
}

void CPageWait::OnOkButton() { PostClose(); }

// ---------------------------------------------------------------------------
CPageCloseLock::CPageCloseLock(bool twoStep, ULONG device, ULONG receiver)
    : CRfPage(IDD_PAGE_CLOSELOCK, twoStep, device), m_receiver(receiver) {}
UINT CPageCloseLock::GetTemplateId() { return IDD_PAGE_CLOSELOCK; }

void CPageCloseLock::OnEnterPage() {
  ProgramState& state = State();
  SetItemText(IDC_HEADER, state.SecureRequestPending ? L"STATIC_HEADER_1OF2" : L"STATIC_HEADER_2OF3");
  if (state.IsKeypad()) SetItemText(IDC_MAIN, L"STATIC_CLOSE_MAIN_ALIAS");
  m_hKeyboard = Register(m_device, QD_EVENT_KEYBOARD_STATUS, 0, QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_NON_MASKABLE,
                         &OnCloseLockStatus, L"QD_EVENT_KEYBOARD_STATUS - BAD Handle");
  // The keyboard's secure-link statuses, the key among them, come only
  // while the receiver's status is registered; its own events are ignored.
  m_hReceiver = Register(m_receiver, QD_EVENT_RECEIVER_STATUS, kReceiverLockStatus,
                         QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_EXCLUSIVE, &OnCloseLockStatus, nullptr);
  // Two ULONGs, the size 8 and the state 1. The lock state is set after both registrations, so
  // that statuses it brings about find the callback in place.
  ULONG lock[2] = {8, 1};
  if (PQD_DeviceControl(m_receiver, QD_SET_RCV_LOCK_STATE, lock) != QD_SUCCESS)
    DebugBox(m_hWnd, L"BAD Handle - QD_STATUS_LOCK_OPEN");
}

void CPageCloseLock::OnLeavePage() {
  Unregister(m_hKeyboard);
  Unregister(m_hReceiver);
}

ULONG CPageCloseLock::OnCloseLockStatus(ULONGLONG caller, QD_EVENT_DATA* event) {
  if (!event || event->EventType != QD_EVENT_KEYBOARD_STATUS) return 1;
  if (StatusCode(event) == kStatusSecureRequest) {
    if (StatusState(event) == 0) PostToPage(caller, PAGE_RESTART);
  } else if (StatusCode(event) == kStatusKey) {
    // A key of 1 to 64 bytes is kept before the page moves on; any other
    // length starts again rather than show a cut key.
    const ULONG length = event->ExtraDataSize;
    if (length >= 1 && length <= kKeyBytesMax && event->ExtraData) {
      // Written before the post, so the key is complete when the next page reads it. No terminator
      // is added: a key of 64 bytes fills the array, so a reader must bound its length.
      memcpy(State().PairingKeyText, event->ExtraData, length);
      PostToPage(caller, PAGE_NEXT);
    } else {
      PostToPage(caller, PAGE_RESTART);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CPageWaitKey, CRfPage)
  ON_EN_CHANGE(IDC_KEY_EDIT_1, OnEdit1)
  ON_EN_CHANGE(IDC_KEY_EDIT_2, OnEdit2)
  ON_EN_CHANGE(IDC_KEY_EDIT_3, OnEdit3)
  ON_EN_CHANGE(IDC_KEY_EDIT_4, OnEdit4)
END_MESSAGE_MAP()

CPageWaitKey::CPageWaitKey(bool twoStep, ULONG device, ULONG receiver)
    : CRfPage(IDD_PAGE_WAITKEY, twoStep, device), m_receiver(receiver) {}
UINT CPageWaitKey::GetTemplateId() { return IDD_PAGE_WAITKEY; }

void CPageWaitKey::OnEnterPage() {
  for (int id : kKeyStatics) SetDlgItemText(id, L"    ");
  // OnKeyEditChange disables full boxes, so a new entry has to enable and empty them.
  for (int id : kKeyEdits) {
    ::EnableWindow(GetDlgItem(id), TRUE);
    SetDlgItemText(id, L"");
  }
  ::SetFocus(GetDlgItem(IDC_KEY_EDIT_1));
  ProgramState& state = State();
  SetItemText(IDC_HEADER, state.SecureRequestPending ? L"STATIC_HEADER_2OF2" : L"STATIC_HEADER_3OF3");
  const char* key = state.PairingKeyText;
  const size_t length = strnlen(key, kKeyBytesMax);
  for (size_t group = 0; group < 4; ++group) {
    const size_t first = group * 4;
    // A key of 6 characters gives the counts 4, 2, 0 and 0. The test of first against length is
    // needed because the unsigned difference would wrap for groups past the end.
    const int count = first < length ? static_cast<int>(std::min<size_t>(4, length - first)) : 0;
    wchar_t text[8] = {};
    // With an explicit count the conversion writes no terminator; the zeroed array supplies it,
    // and the limit of 7 keeps the eighth element free.
    if (count > 0) MultiByteToWideChar(CP_ACP, 0, key + first, count, text, 7);
    SetDlgItemText(kKeyStatics[group], text);
  }
  m_hStatus = Register(m_device, QD_EVENT_KEYBOARD_STATUS, 0, QD_EVENT_FLAG_CALLBACK, &OnWaitKeyStatus,
                       L"BAD Handle - QD_EVENT_KEYBOARD_STATUS");
}

void CPageWaitKey::OnLeavePage() { Unregister(m_hStatus); }

void CPageWaitKey::OnKeyEditChange(int id) {
  HWND edit = GetDlgItem(id);
  if (::GetWindowTextLengthW(edit) <= 3) return;
  // Relies on the four ids being consecutive, 1010 to 1013; the last box leads back to the first.
  // The focus moves before the box is disabled, since a disabled window that holds the focus would
  // leave typing without effect.
  const int next = id == IDC_KEY_EDIT_4 ? IDC_KEY_EDIT_1 : id + 1;
  ::SetFocus(GetDlgItem(next));
  ::EnableWindow(edit, FALSE);
}

ULONG CPageWaitKey::OnWaitKeyStatus(ULONGLONG caller, QD_EVENT_DATA* event) {
  if (!event || event->EventType != QD_EVENT_KEYBOARD_STATUS || StatusCode(event) != kStatusSecureRequest ||
      StatusState(event) != 0)
    return 1;
  // The request has ended: the driver tells whether the link is secured.
  auto* page = reinterpret_cast<CPageWaitKey*>(static_cast<ULONG_PTR>(caller));
  ULONG secured[3] = {12, 0, 0};
  const QD_STATUS status = PQD_DeviceControl(page->m_device, QD_GET_KBD_SECURED_STATE, secured);
  // A failed query counts as not secured: only success with a nonzero secured[2] moves on,
  // anything else restarts.
  PostToPage(caller, status == QD_SUCCESS && secured[2] != 0 ? PAGE_NEXT : PAGE_RESTART);
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CPageFinish, CRfPage)
  ON_BN_CLICKED(IDC_FINISH, OnFinishButton)
END_MESSAGE_MAP()

CPageFinish::CPageFinish() : CRfPage(IDD_PAGE_FINISH, false, 0) {}
UINT CPageFinish::GetTemplateId() { return IDD_PAGE_FINISH; }

void CPageFinish::OnEnterPage() {
  if (State().IsKeypad()) SetItemText(IDC_MAIN, L"STATIC_FINISH_MAIN_ALIAS");
}

void CPageFinish::OnFinishButton() {
  // PostClose only queues the close, so this handler returns before the frame acts on it.
  if (IsLastPage()) PostClose();
  else Next();
}

}  // namespace rfpairwiz

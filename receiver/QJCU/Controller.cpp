/*
 * Receives window messages from receivers, the host program and Windows, and turns them into calls
 * on the current state. A message runs from WindowProc through OnMessage, which stops exceptions,
 * to Dispatch, which checks device pointers, tells the test peer and then calls the state. State
 * changes go through LeaveForSwitch and Enter, and are held back until the first enumeration is
 * complete unless forced. The pairing and firmware operations share pairingInfo_ and dfuDevice_
 * with the states. The state registry, pairing and view are set from outside and must be in place
 * before the operations that use them.
 */
#include "Controller.h"

#include <set>

#include "Afx.h"
#include "Configuration.h"
#include "DeviceManager.h"
#include "ForegroundAttentionGrabber.h"
#include "QJException.h"
#include "States.h"
#include "native/Native.h"

namespace qjcu {

namespace {

// WindowProc finds its object through this pointer and not through window data, so the controller
// must exist before its window for messages to reach it.
QJController* g_controller = nullptr;

HINSTANCE ProcessModule() { return GetModuleHandleW(nullptr); }

// One call chain of AddNewDevice: the ghosts it tried to unpair already.
void AddNewDeviceOnce(QJController& c, Device* receiver, Device* deviceToReplace, std::set<Device*>& tried) {
  if (!receiver) {
    c.GoToPage(kPageConnectionFailed);
    return;
  }
  try {
    // Only a device paired to this very receiver is unpaired, since removing one from another
    // receiver would free no slot here.
    if (deviceToReplace && deviceToReplace->Info().Parent == receiver->Handle()) {
      const QJ_DEVICE_INFO info = deviceToReplace->Info();
      wchar_t reason[300];
      swprintf(reason, 300,
               L"Unpairing Replaced Device : REPLACED Device Model ID = 0x%x , REPLACED Device Serial No = %ls ",
               info.ModelID, deviceToReplace->GetSerialNumber().c_str());
      // A failure here throws into the handler below, so the receiver is not opened and the device
      // keeps its paired mark.
      Check(QJ_DisconnectDevice(deviceToReplace->Handle(), reason));
      deviceToReplace->SetUnpaired();
      // A replaced device that is also a candidate changes to status 2, which CountPairedDevices
      // no longer counts as new.
      if (CandidateDevice* candidate = c.Pairing()->FindCandidate(deviceToReplace->GetSerialNumber()))
        candidate->status = 2;
    }
    Check(QJ_OpenReceiver(receiver->Handle(), static_cast<uint32_t>(GetConfiguration()->GetOpenLockTimeout())));
    c.GoToPage(kPageRestart);
  } catch (const QJException& e) {
    if (e.Status() != QJ_TOO_MANY_DEVICES) {
      Log(L"QJController::AddNewDevice() : OpenLock Failed : status = 0x%x", e.Status());
      c.GoToPage(kPageConnectionFailed);
      return;
    }
    // A full receiver: its ghosts are dropped first, each tried once (a
    // ghost that cannot be unpaired would otherwise be tried for ever).
    std::vector<Device*> ghosts;
    // The list is read afresh on each round, while tried carries over. With ghosts A and B on a
    // full receiver, A is unpaired and the opening repeated; if it is still full, B follows; after
    // that no untried ghost is left and the user gets the replace page.
    c.Devices()->GetGhostDevices(ghosts, receiver);
    Device* next = nullptr;
    for (Device* g : ghosts)
      if (!tried.count(g)) {
        next = g;
        break;
      }
    if (GetConfiguration()->GetRemoveGhostDevices() && next) {
      // Must come before the recursive call: the growing set is what bounds the recursion to one
      // round per ghost.
      tried.insert(next);
      AddNewDeviceOnce(c, receiver, next, tried);
    } else {
      c.GoToPage(kPageReplaceDevice);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void PairingInfo::Clear() {
  // The candidates are owned by the list, but the Device each one points to is not and stays
  // untouched.
  for (CandidateDevice* c : candidates) delete c;
  candidates.clear();
  currentCandidate = nullptr;
}

void PairingInfo::SelectReceiver() {
  std::vector<Device*> receivers;
  deviceManager->GetReceivers(receivers);
  // With none or with two or more receivers the choice is null, which also overwrites an earlier
  // selection.
  receiver = receivers.size() == 1 ? receivers.front() : nullptr;
}

CandidateDevice* PairingInfo::FindCandidate(const std::wstring& serial) {
  // Candidates without a device are passed over; the first match in list order wins.
  for (CandidateDevice* c : candidates)
    if (c->device && c->device->GetSerialNumber() == serial) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------

QJController::QJController(DeviceManager* deviceManager, int displayMode)
    : deviceManager_(deviceManager), displayMode_(displayMode) {
  g_controller = this;
}

QJController::~QJController() {
  // Unregistering needs a live window handle, so it precedes DestroyListenerWindow. Its failure is
  // swallowed because an exception must not leave a destructor.
  if (listenerWindow_) {
    try {
      UnregisterForSessionEvents();
    } catch (const Tarvello::Native::Exception&) {
    }
  }
  // The window goes before the pairing and the states, so that no late message can be dispatched
  // to deleted objects.
  DestroyListenerWindow();
  // Both objects came in through SetPairing and SetStates and are owned from then on; the device
  // manager and the view are not deleted here.
  delete pairingInfo_;
  pairingInfo_ = nullptr;
  delete states_;
  states_ = nullptr;
  if (g_controller == this) g_controller = nullptr;
}

QJController* QJController::Get() { return g_controller; }

void QJController::CreateListenerWindow() {
  SetThreadAffinityMask(GetCurrentThread(), 1);
  WNDCLASSW wc = {};
  wc.lpfnWndProc = &QJController::WindowProc;
  wc.hInstance = ProcessModule();
  wc.lpszClassName = kListenerClass;
  classRegistered_ = RegisterClassW(&wc) != 0;
  // An invisible top-level window and not a message-only one, because message-only windows do not
  // receive broadcasts such as WM_POWERBROADCAST.
  listenerWindow_ = CreateWindowExW(0, kListenerClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, ProcessModule(), nullptr);
}

void QJController::DestroyListenerWindow() {
  // The window has to go first: Windows refuses to unregister a class that still has windows. The
  // resets make a second call harmless.
  if (listenerWindow_) DestroyWindow(listenerWindow_);
  listenerWindow_ = nullptr;
  if (classRegistered_) UnregisterClassW(kListenerClass, ProcessModule());
  classRegistered_ = false;
}

void QJController::RegisterForSessionEvents() {
  Tarvello::Native::Require(listenerWindow_ != nullptr, L"QJController::RegisterForSessionEvents (NULL == m_hwnd)");
  Tarvello::Native::RegisterSessionNotification(listenerWindow_, false);
}

void QJController::UnregisterForSessionEvents() {
  Tarvello::Native::Require(listenerWindow_ != nullptr, L"QJController::UnregisterForSessionEvents (NULL == m_hwnd)");
  Tarvello::Native::UnregisterSessionNotification(listenerWindow_);
}

LRESULT CALLBACK QJController::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_controller) return g_controller->OnMessage(window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT QJController::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The range takes in device messages and requests alike; a number inside it without a case ends
  // in Dispatch's default and does nothing.
  const bool ours = message == WM_WTSSESSION_CHANGE || message == WM_POWERBROADCAST ||
                    (message >= kMsgDeviceArrival && message <= kMsgGoToPage) || message == kMsgDfuMilestone ||
                    message == kMsgPairingStatus;
  if (!ours) return DefWindowProcW(window, message, wParam, lParam);
  // Exceptions stop here, since they must not unwind through the system code that called the
  // window procedure. The message still counts as handled.
  try {
    Dispatch(message, wParam, lParam);
  } catch (...) {
    Log(L"QJController::OnMessage() : Exception occured!");
  }
  return 0;
}

void QJController::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Only a cast at this point: for some messages wParam is a page id or an event code, so device
  // may be used only after the IsKnown test.
  Device* device = reinterpret_cast<Device*>(wParam);
  // Takes the low 32 bits as signed, so 0xFFFFFFFF arrives as -1 in 64-bit builds too.
  const int value = static_cast<int>(static_cast<int32_t>(lParam));
  // Any process may post to the window: a device message counts only with a
  // record of this run.
  const bool carriesDevice =
      (message >= kMsgDeviceArrival && message <= kMsgPowerUp && message != kMsgEnumerationComplete) ||
      message == kMsgDfuMilestone || message == kMsgPairingStatus;
  if (carriesDevice && !deviceManager_->IsKnown(device)) return;
  // Read once, so peer and handler calls below refer to the state that was current when the
  // message came in. Without a state the lambda sends nothing.
  QJState* state = QJState::Current();
  auto notify = [&](UINT peer, WPARAM w, LPARAM l) {
    if (state) NotifyPeer(peer, w, l);
  };
  // A lambda because it dereferences device, which is valid only in the cases that carry one.
  auto devType = [&] { return static_cast<WPARAM>(static_cast<intptr_t>(device->DevType())); };
  const LPARAM pointer = reinterpret_cast<LPARAM>(device);
  switch (message) {
    case WM_WTSSESSION_CHANGE:
      OnSessionChange(static_cast<int>(wParam));
      [[fallthrough]];
    case WM_POWERBROADCAST:
      // Serves both messages: for power events 0 and 4 are PBT_APMQUERYSUSPEND and PBT_APMSUSPEND,
      // and for a session change 4 is WTS_REMOTE_DISCONNECT.
      if ((wParam == 0 || wParam == 4) && view_) view_->Close();
      return;
    case kMsgDeviceArrival: OnDeviceArrivalMessage(device); return;
    case kMsgDeviceRemoval:
      notify(kPeerRemoval, devType(), pointer);
      if (state) state->OnDeviceRemoval(device);
      if (view_) view_->DismissCloseConfirmation();
      return;
    case kMsgEnumerationComplete:
      enumerationComplete_ = true;
      notify(kPeerEnumerationComplete, 0, 0);
      if (state) state->OnEnumerationComplete();
      return;
    case kMsgWirelessStatus:
      notify(kPeerWirelessStatus, value, pointer);
      if (state) state->OnWirelessStatusChanged(device, value);
      return;
    case kMsgBatteryStatus: notify(kPeerBattery, value, pointer); return;
    case kMsgDfuStatus:
      notify(kPeerDfuStatus, value, pointer);
      if (state) state->OnDfuStatusChanged(device, value);
      return;
    case kMsgDfuProgress:
      notify(kPeerDfuProgress, value, pointer);
      if (state) state->OnDfuProgress(device, value);
      return;
    case kMsgDfuBatteryCheck:
      notify(kPeerDfuBatteryCheck, value, pointer);
      if (state) state->OnDfuBatteryCheck(device, value);
      return;
    case kMsgUserActivity:
      notify(kPeerUserActivity, value, pointer);
      if (state) state->OnUserActivity(device, value != 0);
      return;
    case kMsgPowerUp:
      notify(kPeerPowerUp, devType(), pointer);
      if (state) state->OnPowerUp(device);
      return;
    case kMsgShowRequest: OnShowRequest(); return;
    case kMsgAdvancedRequest: OnAdvancedRequest(); return;
    case kMsgCloseRequest:
      if (view_) view_->Close();
      return;
    case kMsgPopupRequest: OnPopupRequest(); return;
    case kMsgGoToPage: {
      // A test peer may name the firmware-update target first, as the
      // advanced view chooses it (only while there is none) from a record
      // its panel has read anew.
      Device* target = reinterpret_cast<Device*>(lParam);
      // An unknown pointer or an update target already chosen leaves dfuDevice_ alone, but the
      // page change below still takes place.
      if (target && !dfuDevice_ && deviceManager_->IsKnown(target)) {
        target->Refresh();
        dfuDevice_ = target;
      }
      GoToPage(static_cast<int>(wParam));
      return;
    }
    case kMsgDfuMilestone:
      notify(kPeerDfuMilestone, value, pointer);
      if (state) state->OnDfuMilestone(device, value);
      return;
    case kMsgPairingStatus:
      notify(kPeerPairingStatus, value, pointer);
      if (state) state->OnPairingStatusReport(device, value);
      return;
    default: return;
  }
}

void QJController::OnDeviceArrivalMessage(Device* device) {
  const WPARAM kind = static_cast<WPARAM>(static_cast<intptr_t>(device->DevType()));
  // Until enumeration completes the peer hears of arrivals even with no current state; afterwards
  // a missing state silences both.
  if (!enumerationComplete_) {
    // The first enumeration fills the map silently: only the peer hears.
    NotifyPeer(kPeerArrival, kind, reinterpret_cast<LPARAM>(device));
    return;
  }
  QJState* state = QJState::Current();
  if (!state) return;
  NotifyPeer(kPeerArrival, kind, reinterpret_cast<LPARAM>(device));
  state->OnDeviceArrival(device);
  if (view_) view_->DismissCloseConfirmation();
}

void QJController::NotifyPeer(UINT message, WPARAM wParam, LPARAM lParam) {
  if (testWindow_) PostMessageW(testWindow_, message, wParam, lParam);
}

void QJController::OnSessionChange(int code) {
  try {
    // The firmware status page is exempt, so a console disconnect does not close the view while
    // that page is current.
    if (code == WTS_CONSOLE_DISCONNECT && currentPageId_ != kPageDfuStatus && view_) view_->Close();
  } catch (...) {
    Log(L"QJController::OnSessionChange() : Exception occured!");
  }
}

void QJController::Foreground(UINT peerMessage, void (*serve)(QJState*)) {
  // Lives to the end of the function, so it also spans the call to serve.
  ForegroundAttentionGrabber grabber;
  if (CWnd* main = AfxGetMainWnd()) {
    const HWND window = main->GetSafeHwnd();
    BringWindowToTop(window);
    SetActiveWindow(window);
    SetForegroundWindow(window);
  }
  // The state is served even when there is no main window to raise.
  if (QJState* state = QJState::Current()) {
    NotifyPeer(peerMessage, 0, 0);
    serve(state);
  }
}

void QJController::OnShowRequest() {
  Foreground(kPeerShowRequest, [](QJState* s) { s->OnStartRequest(); });
}
void QJController::OnAdvancedRequest() {
  Foreground(kPeerAdvancedRequest, [](QJState* s) { s->OnAdvancedRequest(); });
}
void QJController::OnPopupRequest() {
  Foreground(kPeerPopupRequest, [](QJState* s) { s->OnPopupRequest(); });
}

// ---------------------------------------------------------------------------

void QJController::LeaveForSwitch(int pageId) {
  QJState* current = QJState::Current();
  // The hidden and advanced states have no wizard page whose deactivation could leave them, so it
  // is done here. Going from page 137 to 138 does nothing in this method, while going from 137 to
  // -1 ends in LeaveState(137).
  if (current && current == states_->GetState(kPageHidden)) {
    if (!enumerationComplete_) return;
    NotifyPeer(kPeerStateLeft, static_cast<WPARAM>(kPageHidden), 0);
    current->OnLeave();
  } else if (current && current == states_->GetState(kPageAdvanced)) {
    if (!enumerationComplete_) return;
    NotifyPeer(kPeerStateLeft, static_cast<WPARAM>(kPageAdvanced), 0);
    current->OnLeave();
  } else if (pageId == kPageHidden || pageId == kPageAdvanced) {
    // An ordinary page's state is left by the page's own deactivation.
    LeaveState(currentPageId_);
  }
}

void QJController::Enter(int pageId) {
  QJState* state = states_->GetState(pageId);
  if (!state) return;
  const int previous = currentPageId_;
  // Set before OnEnter, so code run from there already sees the new id; the old one is passed as
  // the argument. A page without a state returned earlier and left the id unchanged.
  currentPageId_ = pageId;
  NotifyPeer(kPeerStateEntered, static_cast<WPARAM>(pageId), previous);
  state->OnEnter(previous);
}

void QJController::ChangeState(int pageId, bool force) {
  // force lifts only this gate. LeaveForSwitch and LeaveState test enumerationComplete_
  // themselves, so a forced early change enters the new state without leaving the old one.
  if (!enumerationComplete_ && !force) return;
  LeaveForSwitch(pageId);
  Enter(pageId);
}

void QJController::LeaveState(int pageId) {
  if (!enumerationComplete_) return;
  QJState* state = states_->GetState(pageId);
  // Ignores a page whose state is no longer current, so a late deactivation cannot leave the state
  // that followed it.
  if (!state || state != QJState::Current()) return;
  NotifyPeer(kPeerStateLeft, static_cast<WPARAM>(pageId), 0);
  state->OnLeave();
}

void QJController::EnterHiddenState() {
  if (!enumerationComplete_) return;
  LeaveForSwitch(kPageHidden);
  Enter(kPageHidden);
}

void QJController::EnterAdvancedState() {
  if (!enumerationComplete_) return;
  LeaveForSwitch(kPageAdvanced);
  Enter(kPageAdvanced);
}

void QJController::GoToPage(int pageId) {
  if (view_) view_->GoToPage(pageId);
}

// ---------------------------------------------------------------------------

void QJController::AddNewDevice(Device* receiver, Device* deviceToReplace) {
  std::set<Device*> tried;
  AddNewDeviceOnce(*this, receiver, deviceToReplace, tried);
}

void QJController::CancelOpenLock(Device* receiver) {
  if (!receiver) return;
  // Cancelling is the same call as opening, with 0 in place of the configured timeout. A bad
  // status is only logged, not thrown.
  const QJSTATUS status = QJ_OpenReceiver(receiver->Handle(), 0);
  if (!Succeeded(status)) Log(L"QJController::CancelOpenLock() : OpenLock Failed : status = 0x%x", status);
}

void QJController::EnterAdvancedView() {
  if (view_) view_->ShowAdvancedView();
  // Before enumeration completes the window opens without its state being entered.
  if (enumerationComplete_) EnterAdvancedState();
}

void QJController::ClearPairing() {
  // Clear empties only the candidates, so the other device choices are reset one by one.
  pairingInfo_->Clear();
  pairingInfo_->deviceToReplace = nullptr;
  pairingInfo_->lastPairedDevice = nullptr;
  pairingInfo_->receiver = nullptr;
}

void QJController::LeaveAdvancedView() {
  if (view_) view_->CloseAdvancedView();
  ClearPairing();
  if (displayMode_ != 3) {
    GoToPage(kPageWelcome);
    return;
  }
  // In display mode 3 there is no welcome page to return to: the utility goes back to hiding, and
  // closes unless it is set to run in the background.
  EnterHiddenState();
  if (!GetConfiguration()->GetRunInBackground() && view_) view_->Close();
}

void QJController::StartDeviceRecovery(Device* device) {
  // dfuDevice_ doubles as a busy mark: further recoveries are ignored until EndDfu clears it. A
  // null device skips the firmware action but still shows the recovery page.
  if (dfuDevice_) return;
  dfuDevice_ = device;
  if (device) Check(QJ_DFUAction(device->Handle(), 3, 0));
  GoToPage(kPageDfuRecoverDevice);
  if (view_ && !view_->IsShown()) view_->Show(true);
}

void QJController::EndDfu() {
  dfuDevice_ = nullptr;
  recoveryDeviceKind_ = kNoRecoveryKind;
  // Either branch first brings the wizard to its resting place; the advanced view then opens on
  // top, and EnterAdvancedState leaves the hidden state just entered.
  if (displayMode_ == 3) {
    EnterHiddenState();
    if (view_) view_->Show(false);
  } else {
    GoToPage(kPageWelcome);
  }
  EnterAdvancedView();
}

int QJController::CountDistinctPairedDevices() {
  std::vector<Device*> paired;
  deviceManager_->GetPairedDevices(paired, false);
  std::vector<std::wstring> seen;
  for (Device* d : paired) {
    // Records sharing a serial number count once: serials A, B, A give 2.
    const std::wstring serial = d->GetSerialNumber();
    bool known = false;
    for (const std::wstring& s : seen) known = known || s == serial;
    if (!known) seen.push_back(serial);
  }
  return static_cast<int>(seen.size());
}

int QJController::CountPairedDevices() {
  int newOnes = 0;
  for (CandidateDevice* c : pairingInfo_->candidates)
    if (c->status == 1) ++newOnes;
  std::vector<Device*> ghosts;
  deviceManager_->GetGhostDevices(ghosts, nullptr);
  // Candidates that are not new, less the ghosts of all receivers, adjust the distinct count. With
  // 4 candidates of which 3 are new, 1 ghost and 5 distinct serials: 4 - 3 - 1 + 5 = 5.
  return static_cast<int>(pairingInfo_->candidates.size()) - newOnes - static_cast<int>(ghosts.size()) +
         CountDistinctPairedDevices();
}

}  // namespace qjcu

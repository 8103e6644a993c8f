// The hub of the utility: its hidden listener window, through which receiver
// events, the host program's requests and session and power notices reach
// the one thread; the forwarding to the current state and to an optional
// test peer; and the operations the states use.
#pragma once

#include <windows.h>

#include <list>
#include <string>
#include <vector>

#include "View.h"

namespace qjcu {

class Device;
class DeviceManager;
class QJState;
class QJStateRegistry;

inline constexpr wchar_t kListenerClass[] = L"QJ_LISTENER_WINDOW_2";

// Requests and notices of the listener window, and what the test peer gets.
enum : UINT {
  kMsgShowRequest = 0x81FE,
  kMsgAdvancedRequest = 0x81FF,
  kMsgCloseRequest = 0x8200,
  kMsgPopupRequest = 0x8201,
  kMsgGoToPage = 0x8202,

  kPeerStateEntered = 0x8800,
  kPeerStateLeft = 0x8801,
  kPeerBack = 0x8802,
  kPeerNext = 0x8803,
  kPeerAction = 0x8804,
  kPeerCancel = 0x8805,
  kPeerCloseRequested = 0x8806,
  kPeerShowRequest = 0x8807,
  kPeerPopupRequest = 0x8808,
  kPeerAdvancedRequest = 0x8809,
  kPeerArrival = 0x880A,
  kPeerRemoval = 0x880B,
  kPeerEnumerationComplete = 0x880C,
  kPeerWirelessStatus = 0x880D,
  kPeerBattery = 0x880E,
  kPeerDfuStatus = 0x880F,
  kPeerDfuProgress = 0x8810,
  kPeerDfuMilestone = 0x8811,
  kPeerDfuBatteryCheck = 0x8812,
  kPeerUserActivity = 0x8813,
  kPeerPowerUp = 0x8814,
  kPeerPairingStatus = 0x8815,
};

// Page ids: dialog template ids; -1 the hidden state, -2 the advanced state.
enum : int {
  kPageHidden = -1,
  kPageAdvanced = -2,
  kPageMultipleReceivers = 136,
  kPageWelcome = 137,
  kPageRestart = 138,
  kPageConnectionSucceeded = 140,
  kPageConnectionFailed = 141,
  kPageReplaceDevice = 142,
  kPageRemoveReceiver = 144,
  kPageCandidateDevices = 145,
  kPageFinish = 147,
  kPageConfirmPairing = 148,
  kPageUnplugReceiver = 149,
  kPagePlugReceiver = 150,
  kPageTooManyDevices = 151,
  kPageSwitchReceiver = 152,
  kPageReplugReceiver = 153,
  kPageDfuStatus = 186,
  kPageDfuRetryRestart = 187,
  kPageDfuConfirm = 188,
  kPageDfuFailed = 189,
  kPageDfuSucceeded = 190,
  kPageDfuLowBattery = 191,
  kPageDfuRestartBegin = 192,
  kPageDfuRestartEnd = 193,
  kPageDfuNewSwNeeded = 194,
  kPageDfuBatteryCharging = 195,
  kPageDfuRetryRestartEnd = 196,
  kPageDfuUnrecoverable = 197,
  kPageDfuRecoverDevice = 331,
};

// No paired device has arrived during a recovery yet.
inline constexpr int kNoRecoveryKind = 12;

struct CandidateDevice {
  int status = 1;  // 1 a new device, 2 a device unpaired as replaced
  Device* device = nullptr;
  std::vector<std::wstring> texts;
};

// The pairing in progress.
class PairingInfo {
 public:
  explicit PairingInfo(DeviceManager* deviceManager) : deviceManager(deviceManager) {}
  ~PairingInfo() { Clear(); }

  // Frees every candidate; currentCandidate becomes null.
  void Clear();
  // The only present receiver, else null.
  void SelectReceiver();
  CandidateDevice* FindCandidate(const std::wstring& serial);

  DeviceManager* deviceManager;
  std::list<CandidateDevice*> candidates;
  CandidateDevice* currentCandidate = nullptr;
  Device* deviceToReplace = nullptr;
  Device* lastPairedDevice = nullptr;
  Device* receiver = nullptr;
  // The user had answered Yes when asking to close the confirm page.
  bool confirmed = false;
};

class QJController {
 public:
  QJController(DeviceManager* deviceManager, int displayMode);
  ~QJController();
  QJController(const QJController&) = delete;
  QJController& operator=(const QJController&) = delete;

  // The controller of the run, for the window procedure.
  static QJController* Get();

  // Binds the thread to the first processor, registers the class and makes
  // the window (null on failure).
  void CreateListenerWindow();
  void DestroyListenerWindow();
  void RegisterForSessionEvents();
  void UnregisterForSessionEvents();
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void OnSessionChange(int code);
  void OnShowRequest();
  void OnAdvancedRequest();
  void OnPopupRequest();
  void OnDeviceArrivalMessage(Device* device);

  void ChangeState(int pageId, bool force);
  void LeaveState(int pageId);
  void EnterHiddenState();
  void EnterAdvancedState();

  void AddNewDevice(Device* receiver, Device* deviceToReplace);
  void CancelOpenLock(Device* receiver);
  void EnterAdvancedView();
  void LeaveAdvancedView();
  void StartDeviceRecovery(Device* device);
  void EndDfu();

  int CountDistinctPairedDevices();
  int CountPairedDevices();

  // The view's go-to-page.
  void GoToPage(int pageId);
  // Posts to the test peer when there is one.
  void NotifyPeer(UINT message, WPARAM wParam, LPARAM lParam);

  HWND ListenerWindow() const { return listenerWindow_; }
  void SetTestWindow(HWND window) { testWindow_ = window; }
  HWND TestWindow() const { return testWindow_; }
  IQJView* View() const { return view_; }
  void SetView(IQJView* view) { view_ = view; }
  DeviceManager* Devices() const { return deviceManager_; }
  QJStateRegistry* States() const { return states_; }
  void SetStates(QJStateRegistry* states) { states_ = states; }
  PairingInfo* Pairing() const { return pairingInfo_; }
  void SetPairing(PairingInfo* pairing) { pairingInfo_ = pairing; }
  bool EnumerationComplete() const { return enumerationComplete_; }
  int DisplayMode() const { return displayMode_; }
  void SetDisplayMode(int mode) { displayMode_ = mode; }
  int CurrentPageId() const { return currentPageId_; }
  bool CloseConfirmationOpen() const { return closeConfirmationOpen_; }
  void SetCloseConfirmationOpen(bool open) { closeConfirmationOpen_ = open; }
  Device* DfuDevice() const { return dfuDevice_; }
  void SetDfuDevice(Device* device) { dfuDevice_ = device; }
  int RecoveryDeviceKind() const { return recoveryDeviceKind_; }
  void SetRecoveryDeviceKind(int kind) { recoveryDeviceKind_ = kind; }
  // Clears the pairing with its device, paired-device and receiver choices.
  void ClearPairing();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void Foreground(UINT peerMessage, void (*serve)(QJState*));
  // Leaves the hidden, advanced or current page's state before a switch.
  void LeaveForSwitch(int pageId);
  void Enter(int pageId);

  HWND testWindow_ = nullptr;
  IQJView* view_ = nullptr;
  DeviceManager* deviceManager_;
  HWND listenerWindow_ = nullptr;
  bool enumerationComplete_ = false;
  QJStateRegistry* states_ = nullptr;
  int displayMode_;
  PairingInfo* pairingInfo_ = nullptr;
  int currentPageId_ = kPageHidden;
  bool closeConfirmationOpen_ = false;
  Device* dfuDevice_ = nullptr;
  int recoveryDeviceKind_ = kNoRecoveryKind;
  bool classRegistered_ = false;
};

}  // namespace qjcu

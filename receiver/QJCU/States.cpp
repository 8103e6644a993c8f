#include "States.h"

#include "Configuration.h"
#include "Controller.h"
#include "DeviceManager.h"
#include "QJException.h"

namespace qjcu {

namespace {

QJState* g_current = nullptr;

bool IsReceiver(Device* device) { return device && device->IsReceiver(); }

}  // namespace

QJState* QJState::Current() { return g_current; }

void QJState::OnEnter(int previousPageId) {
  g_current = this;
  previousPageId_ = previousPageId;
}

void QJState::OnDeviceArrival(Device* device) {
  if (IsReceiver(device) && controller_->Devices()->CountReceivers() != 1) GoToPage(kPageUnplugReceiver);
}

void QJState::OnDeviceRemoval(Device* device) {
  if (controller_->Devices()->CountReceivers() == 0) GoToPage(kPageReplugReceiver);
}

bool QJState::Close() { return BaseClose(); }

bool QJState::BaseClose() {
  IQJView* view = controller_->View();
  if (NeedsCloseConfirmation()) {
    controller_->SetCloseConfirmationOpen(true);
    const bool confirmed = view && view->AskCloseConfirmation();
    controller_->SetCloseConfirmationOpen(false);
    if (!confirmed) return false;
  }
  controller_->CancelOpenLock(controller_->Pairing()->receiver);
  controller_->ClearPairing();
  if (controller_->EnumerationComplete()) controller_->EnterHiddenState();
  if (!GetConfiguration()->GetRunInBackground() && view) view->Close();
  return true;
}

void QJState::GoToPage(int pageId) { controller_->GoToPage(pageId); }

void QJState::ReceiversRule() {
  const int n = controller_->Devices()->CountReceivers();
  if (n == 1) {
    PairAgain();
  } else if (n == 0) {
    GoToPage(kPagePlugReceiver);
  } else {
    GoToPage(kPageRemoveReceiver);
  }
}

void QJState::PairAgain() {
  PairingInfo* pairing = controller_->Pairing();
  pairing->SelectReceiver();
  controller_->AddNewDevice(pairing->receiver, nullptr);
}

namespace {

#define QJ_STATE_NAME(name) \
  std::wstring GetName() override { return L## #name; }

// ---- Hidden and advanced states.

class HiddenState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(HiddenState)
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    if (IQJView* view = controller_->View()) view->Show(false);
  }
  void OnStartRequest() override {
    controller_->SetDisplayMode(2);
    GoToPage(kPageWelcome);
    if (IQJView* view = controller_->View()) view->Show(true);
  }
  void OnAdvancedRequest() override {
    controller_->SetDisplayMode(3);
    if (IQJView* view = controller_->View()) view->Show(false);
    controller_->EnterAdvancedView();
  }
  void OnPopupRequest() override {
    if (GetConfiguration()->IsPopupModeDisabled()) {
      Close();
    } else if (controller_->Devices()->CountReceivers() >= 2) {
      ShowMultipleReceivers();
    }
  }
  void OnDeviceArrival(Device* device) override {
    if (IsReceiver(device) && controller_->Devices()->CountReceivers() >= 2 &&
        !GetConfiguration()->IsPopupModeDisabled())
      ShowMultipleReceivers();
  }
  void OnDeviceRemoval(Device*) override {}
  void OnEnumerationComplete() override {
    switch (controller_->DisplayMode()) {
      case 1:
        if (controller_->Devices()->CountReceivers() >= 2)
          OnPopupRequest();
        else
          Close();
        break;
      case 2: OnStartRequest(); break;
      case 3: OnAdvancedRequest(); break;
      default: break;
    }
  }

 private:
  void ShowMultipleReceivers() {
    controller_->SetDisplayMode(1);
    GoToPage(kPageMultipleReceivers);
    if (IQJView* view = controller_->View()) view->Show(true);
  }
};

class AdvancedState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(AdvancedState)
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    Check(QJ_ScanActivity(250));
  }
  void OnLeave() override { Check(QJ_ScanActivity(0)); }
  void OnDeviceArrival(Device* d) override { Forward(kEventArrival, d, d->DevType()); }
  void OnDeviceRemoval(Device* d) override { Forward(kEventRemoval, d, d->DevType()); }
  void OnWirelessStatusChanged(Device* d, int status) override { Forward(kEventWireless, d, status); }
  void OnDfuStatusChanged(Device* d, int state) override { Forward(kEventDfuStatus, d, state); }
  void OnDfuProgress(Device* d, int value) override { Forward(kEventDfuProgress, d, value); }
  void OnDfuMilestone(Device* d, int value) override { Forward(kEventDfuMilestone, d, value); }
  void OnUserActivity(Device* d, bool active) override { Forward(kEventUserActivity, d, active ? 1 : 0); }
  void OnPowerUp(Device* d) override { Forward(kEventPowerUp, d, d->DevType()); }
  void OnPairingStatusReport(Device* d, int status) override { Forward(kEventPairingStatus, d, status); }

 private:
  void Forward(int kind, Device* device, int value) {
    if (IQJView* view = controller_->View()) view->OnDeviceEvent(kind, device, value);
  }
};

// ---- Pairing states.

// A first page: its arrivals and removals change nothing.
class QuietPairingState : public QJState {
 public:
  using QJState::QJState;
  void OnDeviceArrival(Device*) override {}
  void OnDeviceRemoval(Device*) override {}
};

class WelcomeState : public QuietPairingState {
 public:
  using QuietPairingState::QuietPairingState;
  QJ_STATE_NAME(WelcomeState)
  void OnBack() override { Close(); }
  void OnNext() override { ReceiversRule(); }
  void OnActionButton() override { controller_->EnterAdvancedView(); }
  void OnAdvancedRequest() override { controller_->EnterAdvancedView(); }
};

class MultipleReceiverState : public QuietPairingState {
 public:
  using QuietPairingState::QuietPairingState;
  QJ_STATE_NAME(MultipleReceiverState)
  void OnBack() override { Close(); }
  void OnNext() override { ReceiversRule(); }
};

class TooManyDevicesState : public QuietPairingState {
 public:
  using QuietPairingState::QuietPairingState;
  QJ_STATE_NAME(TooManyDevicesState)
  void OnBack() override { GoToPage(kPageWelcome); }
  void OnNext() override { ReceiversRule(); }
};

class RemoveReceiverState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(RemoveReceiverState)
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    controller_->Pairing()->receiver = nullptr;
  }
  void OnBack() override { GoToPage(kPageWelcome); }
  void OnNext() override { ReceiversRule(); }
  void OnDeviceArrival(Device* d) override {
    if (IsReceiver(d)) GoToPage(kPageRemoveReceiver);
  }
  void OnDeviceRemoval(Device* d) override {
    if (IsReceiver(d)) GoToPage(controller_->Devices()->CountReceivers() == 0 ? kPagePlugReceiver : kPageRemoveReceiver);
  }
};

class PlugReceiverState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(PlugReceiverState)
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    controller_->Pairing()->receiver = nullptr;
  }
  void OnBack() override { GoToPage(kPageWelcome); }
  void OnNext() override { ReceiversRule(); }
  void OnDeviceArrival(Device* d) override {
    if (IsReceiver(d)) GoToPage(controller_->Devices()->CountReceivers() == 1 ? kPagePlugReceiver : kPageRemoveReceiver);
  }
  void OnDeviceRemoval(Device* d) override {
    if (IsReceiver(d)) GoToPage(kPagePlugReceiver);
  }
};

class SwitchReceiverState : public QuietPairingState {
 public:
  using QuietPairingState::QuietPairingState;
  QJ_STATE_NAME(SwitchReceiverState)
  void OnBack() override { GoToPage(kPageWelcome); }
  void OnNext() override { PairAgain(); }
  bool NeedsCloseConfirmation() override { return true; }
};

// The unplug and replug pages: where the user came from survives moving
// between the two.
class ReceiverChangeState : public QJState {
 public:
  using QJState::QJState;
  void OnEnter(int previous) override {
    if ((previous == kPageUnplugReceiver || previous == kPageReplugReceiver) && Current())
      previous = Current()->PreviousPageId();
    QJState::OnEnter(previous);
    rememberedReceiver_ = controller_->Pairing()->receiver;
  }
  void OnBack() override { Close(); }
  bool NeedsCloseConfirmation() override { return true; }

 protected:
  Device* FirstReceiver() {
    std::vector<Device*> receivers;
    controller_->Devices()->GetReceivers(receivers);
    return receivers.empty() ? nullptr : receivers.front();
  }

  Device* rememberedReceiver_ = nullptr;
};

class UnplugReceiverState : public ReceiverChangeState {
 public:
  using ReceiverChangeState::ReceiverChangeState;
  QJ_STATE_NAME(UnplugReceiverState)
  void OnNext() override {
    Device* r = FirstReceiver();
    controller_->Pairing()->receiver = r;
    if (rememberedReceiver_ && r && r->HasSerialNumber(rememberedReceiver_->GetSerialNumber()))
      GoToPage(previousPageId_);
    else
      PairAgain();
  }
  void OnDeviceArrival(Device* d) override {
    if (IsReceiver(d)) GoToPage(kPageUnplugReceiver);
  }
  void OnDeviceRemoval(Device* d) override {
    if (IsReceiver(d))
      GoToPage(controller_->Devices()->CountReceivers() == 0 ? kPageReplugReceiver : kPageUnplugReceiver);
  }
};

class ReplugReceiverState : public ReceiverChangeState {
 public:
  using ReceiverChangeState::ReceiverChangeState;
  QJ_STATE_NAME(ReplugReceiverState)
  void OnNext() override {
    controller_->Pairing()->receiver = FirstReceiver();
    PairAgain();
  }
  void OnDeviceArrival(Device* d) override {
    if (IsReceiver(d))
      GoToPage(controller_->Devices()->CountReceivers() == 1 ? kPageReplugReceiver : kPageUnplugReceiver);
  }
  void OnDeviceRemoval(Device* d) override {
    if (IsReceiver(d)) GoToPage(kPageReplugReceiver);
  }
};

class CandidateDevicesState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(CandidateDevicesState)
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    controller_->Pairing()->SelectReceiver();
    controller_->Pairing()->currentCandidate = nullptr;
  }
  void OnBack() override { GoToPage(kPageSwitchReceiver); }
  void OnNext() override {
    PairingInfo* p = controller_->Pairing();
    auto it = p->candidates.begin();
    if (p->currentCandidate) {
      while (it != p->candidates.end() && *it != p->currentCandidate) ++it;
      if (it != p->candidates.end()) ++it;
    }
    for (; it != p->candidates.end(); ++it) {
      p->currentCandidate = *it;
      if ((*it)->status != 1) {
        PairAgain();
        return;
      }
    }
    p->currentCandidate = nullptr;
    GoToPage(kPageFinish);
  }
  bool NeedsCloseConfirmation() override { return true; }
};

class ReplaceDeviceState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(ReplaceDeviceState)
  void OnBack() override { GoToPage(kPageWelcome); }
  void OnNext() override {
    PairingInfo* p = controller_->Pairing();
    Device* device = p->deviceToReplace;
    p->SelectReceiver();
    controller_->AddNewDevice(p->receiver, device);
  }
  bool NeedsCloseConfirmation() override { return true; }
};

class RestartState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(RestartState)
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    lockReceiver_ = controller_->Pairing()->receiver;
  }
  void OnBack() override {
    controller_->CancelOpenLock(lockReceiver_);
    GoToPage(kPageWelcome);
  }
  void OnActionButton() override {
    controller_->CancelOpenLock(lockReceiver_);
    GoToPage(kPageFinish);
  }
  bool Close() override {
    controller_->CancelOpenLock(lockReceiver_);
    const bool closed = BaseClose();
    if (!closed && Current() == this) {
      // Declined: the lock opens anew for another full time.
      controller_->CancelOpenLock(lockReceiver_);
      PairAgain();
    }
    return closed;
  }
  void OnWirelessStatusChanged(Device*, int status) override {
    if (!controller_->CloseConfirmationOpen() && status == 3) GoToPage(kPageConfirmPairing);
  }
  void OnPairingStatusReport(Device*, int status) override {
    if (status == 2) GoToPage(kPageConnectionFailed);
  }
  bool NeedsCloseConfirmation() override { return true; }

 private:
  Device* lockReceiver_ = nullptr;
};

class ConfirmPairingState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(ConfirmPairingState)
  void OnBack() override { PairAgain(); }
  void OnNext() override { GoToPage(kPageConnectionSucceeded); }
  bool Close() override {
    const bool closed = BaseClose();
    if (IQJView* view = controller_->View()) view->OnDeviceEvent(kEventConfirmClosed, nullptr, 0);
    return closed;
  }
  bool NeedsCloseConfirmation() override { return true; }
};

class ConnectionFailedState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(ConnectionFailedState)
  void OnBack() override { PairAgain(); }
  void OnNext() override { Close(); }
  void OnActionButton() override { GoToPage(kPageFinish); }
};

class ConnectionSucceededState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(ConnectionSucceededState)
  void OnBack() override { PairAgain(); }
  void OnNext() override { GoToPage(kPageFinish); }
  void OnDeviceRemoval(Device* d) override {
    if (IsReceiver(d) && d == controller_->Pairing()->receiver) GoToPage(kPageWelcome);
  }
};

class FinishState : public QJState {
 public:
  using QJState::QJState;
  QJ_STATE_NAME(FinishState)
  void OnBack() override { PairAgain(); }
  void OnNext() override { Close(); }
};

// ---- Firmware-update states: their device is the controller's dfuDevice at
// entry; events of other devices are ignored unless said.

class DfuState : public QJState {
 public:
  using QJState::QJState;
  void OnEnter(int previous) override {
    QJState::OnEnter(previous);
    device_ = controller_->DfuDevice();
  }
  bool Close() override {
    controller_->EndDfu();
    return false;
  }
  void OnDeviceArrival(Device* d) override {
    if (d && !d->IsReceiver()) controller_->Devices()->FindGhostDevices(GetConfiguration()->GetRemoveGhostDevices());
  }
  void OnDeviceRemoval(Device* d) override {
    if (EndsOnRemoval() && d == device_) controller_->EndDfu();
  }
  void OnDfuStatusChanged(Device* d, int state) override {
    if (d == device_) OnStatus(state);
  }

 protected:
  virtual bool EndsOnRemoval() { return false; }
  // The page an INITIATED report leads to (0: none); NEWER_SW_NEEDED then
  // leads to its page too, unless the state says otherwise.
  virtual int InitiatedPage() { return 0; }
  virtual bool ShowsNewerSoftwareNeeded() { return InitiatedPage() != 0; }
  virtual void OnStatus(int state) {
    if (state == kDfuInitiated && InitiatedPage()) GoToPage(InitiatedPage());
    if (state == kDfuNewerSwNeeded && ShowsNewerSoftwareNeeded()) GoToPage(kPageDfuNewSwNeeded);
  }
  // StartFirmwareUpdate; a failure is logged with the text and ends the update.
  void Restart(const wchar_t* failureText) {
    try {
      if (device_) device_->StartFirmwareUpdate();
    } catch (const QJException& e) {
      Log(failureText, e.Status());
      controller_->EndDfu();
    }
  }
  void Event(int kind, int value) {
    if (IQJView* view = controller_->View()) view->OnDeviceEvent(kind, device_, value);
  }

  Device* device_ = nullptr;
};

class DfuConfirmState : public DfuState {
 public:
  using DfuState::DfuState;
  QJ_STATE_NAME(DfuConfirmState)
  void OnBack() override { controller_->EndDfu(); }
  void OnNext() override {
    const int type = device_ ? device_->DevType() : kDevNone;
    if (type == kDevReceiverDfu) {
      Restart(L"DfuConfirmState::OnNext() : RecoverWirelessDevice Failed : status = 0x%x");
    } else if (type == kDevReceiver) {
      const QJSTATUS status = QJ_DFUAction(device_->Handle(), 0, 0);
      if (!Succeeded(status)) {
        Log(L"DfuConfirmState::OnNext() : StartDfu Failed : status = 0x%x", status);
        controller_->EndDfu();
      }
    } else {
      GoToPage(kPageDfuRestartBegin);
    }
  }

 protected:
  bool EndsOnRemoval() override { return true; }
  int InitiatedPage() override { return kPageDfuStatus; }
};

// Progress and milestones bring the status page, then reach it.
class DfuStartingState : public DfuState {
 public:
  using DfuState::DfuState;
  void OnEnter(int previous) override {
    DfuState::OnEnter(previous);
    started_ = false;
  }
  void OnBack() override { controller_->EndDfu(); }
  void OnDfuProgress(Device* d, int value) override {
    if (d != device_) return;
    GoToPage(kPageDfuStatus);
    Event(kEventDfuProgress, value);
  }
  void OnDfuMilestone(Device* d, int value) override {
    if (d != device_) return;
    GoToPage(kPageDfuStatus);
    Event(kEventDfuMilestone, value);
  }

 protected:
  bool EndsOnRemoval() override { return true; }
  bool started_ = false;
};

class DfuRestartBeginState : public DfuStartingState {
 public:
  using DfuStartingState::DfuStartingState;
  QJ_STATE_NAME(DfuRestartBeginState)
  void OnCancel() override { GoToPage(kPageDfuRetryRestart); }
  void OnPowerUp(Device* d) override {
    if (d != device_ || started_) return;
    started_ = true;
    const QJSTATUS status = QJ_DFUAction(device_->Handle(), 0, 0);
    if (!Succeeded(status)) {
      Log(L"DfuRestartBeginState::OnPowerUp() : StartDfu Failed : status = 0x%x", status);
      controller_->EndDfu();
    }
  }

 protected:
  int InitiatedPage() override { return kPageDfuStatus; }
  bool ShowsNewerSoftwareNeeded() override { return false; }
};

class DfuRecoverDeviceState : public DfuStartingState {
 public:
  using DfuStartingState::DfuStartingState;
  QJ_STATE_NAME(DfuRecoverDeviceState)
  void OnDeviceArrival(Device* d) override {
    if (!d) return;
    QJ_DEVICE_INFO info = {};
    const QJSTATUS status = QJ_GetDeviceInfo(d->Handle(), &info);
    // A short recovery can end, and its device's record go, before this
    // arrival is handled: the kind it arrived with still names it.
    const int32_t kind = Succeeded(status) ? info.DevType : d->DevType();
    if (!IsReceiverType(kind) && controller_->RecoveryDeviceKind() == kNoRecoveryKind)
      controller_->SetRecoveryDeviceKind(kind);
    Check(status);
  }

 protected:
  int InitiatedPage() override { return kPageDfuRecoverDevice; }
  void OnStatus(int state) override {
    if (state == kDfuFailed) GoToPage(kPageDfuFailed);
    DfuStartingState::OnStatus(state);
  }
};

class DfuStatusState : public DfuState {
 public:
  using DfuState::DfuState;
  QJ_STATE_NAME(DfuStatusState)
  // The wizard cannot be closed while the update runs.
  bool Close() override { return false; }
  void OnDeviceArrival(Device* d) override {
    if (!d) return;
    if (!d->IsReceiver()) {
      DfuState::OnDeviceArrival(d);
      return;
    }
    if (d->DevType() != kDevReceiver || !device_) return;
    const int mine = device_->DevType();
    // The updated receiver came back in normal mode.
    if ((mine == kDevReceiver && d->HasSerialNumber(device_->GetSerialNumber())) || mine == kDevReceiverDfu)
      controller_->SetDfuDevice(d);
  }
  void OnDfuProgress(Device* d, int value) override {
    if (d == device_) Event(kEventDfuProgress, value);
  }
  void OnDfuMilestone(Device* d, int value) override {
    if (d == device_) Event(kEventDfuMilestone, value);
  }
  void OnDfuBatteryCheck(Device* d, int result) override {
    if (d != device_) return;
    if (result == 1) GoToPage(kPageDfuLowBattery);
    if (result == 2) GoToPage(kPageDfuBatteryCharging);
  }

 protected:
  void OnStatus(int state) override {
    switch (state) {
      case kDfuUnknown:
      case kDfuFailed: GoToPage(kPageDfuFailed); break;
      case kDfuUpToDate: GoToPage(kPageDfuSucceeded); break;
      case kDfuAvailable: controller_->EndDfu(); break;
      case kDfuNewerSwNeeded: GoToPage(kPageDfuNewSwNeeded); break;
      case kDfuSucceeded: GoToPage(IsReceiver(device_) ? kPageDfuSucceeded : kPageDfuRestartEnd); break;
      case kDfuUnrecoverable: GoToPage(kPageDfuUnrecoverable); break;
      default: break;
    }
  }
};

class DfuRestartEndState : public DfuState {
 public:
  using DfuState::DfuState;
  QJ_STATE_NAME(DfuRestartEndState)
  void OnBack() override { controller_->EndDfu(); }
  void OnCancel() override { GoToPage(kPageDfuRetryRestartEnd); }
  void OnPowerUp(Device* d) override {
    if (d == device_) GoToPage(kPageDfuSucceeded);
  }

 protected:
  bool EndsOnRemoval() override { return true; }
};

class DfuRetryRestartState : public DfuState {
 public:
  using DfuState::DfuState;
  QJ_STATE_NAME(DfuRetryRestartState)
  void OnBack() override { GoToPage(previousPageId_); }
  void OnNext() override { controller_->EndDfu(); }
  void OnActionButton() override { Restart(L"DfuRetryRestartState::OnNext() : RecoverWirelessDevice Failed : status = 0x%x"); }

 protected:
  bool EndsOnRemoval() override { return true; }
  int InitiatedPage() override { return kPageDfuRestartBegin; }
};

class DfuFailedState : public DfuState {
 public:
  using DfuState::DfuState;
  QJ_STATE_NAME(DfuFailedState)
  void OnBack() override { Restart(L"DfuFailedState::OnBack() : RecoverWirelessDevice Failed : status = 0x%x"); }
  void OnNext() override { controller_->EndDfu(); }

 protected:
  int InitiatedPage() override { return kPageDfuStatus; }
};

// The last pages of an update: Next ends it.
class DfuFinalState : public DfuState {
 public:
  using DfuState::DfuState;
  void OnNext() override { controller_->EndDfu(); }
};

class DfuLowBatteryState : public DfuFinalState {
 public:
  using DfuFinalState::DfuFinalState;
  QJ_STATE_NAME(DfuLowBatteryState)
};
class DfuBatteryChargingState : public DfuFinalState {
 public:
  using DfuFinalState::DfuFinalState;
  QJ_STATE_NAME(DfuBatteryChargingState)
};
class DfuNewSWNeededState : public DfuFinalState {
 public:
  using DfuFinalState::DfuFinalState;
  QJ_STATE_NAME(DfuNewSWNeededState)
};
class DfuSucceededState : public DfuFinalState {
 public:
  using DfuFinalState::DfuFinalState;
  QJ_STATE_NAME(DfuSucceededState)
};

#undef QJ_STATE_NAME

}  // namespace

QJStateRegistry::QJStateRegistry(QJController* controller) : controller_(controller) {
  auto add = [&](std::unique_ptr<QJState> state, std::initializer_list<int> pages) {
    for (int page : pages) byPage_[page] = state.get();
    states_.push_back(std::move(state));
  };
  add(std::make_unique<HiddenState>(controller), {kPageHidden});
  add(std::make_unique<AdvancedState>(controller), {kPageAdvanced});
  add(std::make_unique<WelcomeState>(controller), {kPageWelcome});
  add(std::make_unique<MultipleReceiverState>(controller), {kPageMultipleReceivers});
  add(std::make_unique<TooManyDevicesState>(controller), {kPageTooManyDevices});
  add(std::make_unique<RemoveReceiverState>(controller), {kPageRemoveReceiver});
  add(std::make_unique<PlugReceiverState>(controller), {kPagePlugReceiver});
  add(std::make_unique<SwitchReceiverState>(controller), {kPageSwitchReceiver});
  add(std::make_unique<UnplugReceiverState>(controller), {kPageUnplugReceiver});
  add(std::make_unique<ReplugReceiverState>(controller), {kPageReplugReceiver});
  add(std::make_unique<CandidateDevicesState>(controller), {kPageCandidateDevices});
  add(std::make_unique<ReplaceDeviceState>(controller), {kPageReplaceDevice});
  add(std::make_unique<RestartState>(controller), {kPageRestart});
  add(std::make_unique<ConfirmPairingState>(controller), {kPageConfirmPairing});
  add(std::make_unique<ConnectionFailedState>(controller), {kPageConnectionFailed});
  add(std::make_unique<ConnectionSucceededState>(controller), {kPageConnectionSucceeded});
  add(std::make_unique<FinishState>(controller), {kPageFinish});
  add(std::make_unique<DfuConfirmState>(controller), {kPageDfuConfirm});
  add(std::make_unique<DfuRestartBeginState>(controller), {kPageDfuRestartBegin});
  add(std::make_unique<DfuRecoverDeviceState>(controller), {kPageDfuRecoverDevice});
  add(std::make_unique<DfuRetryRestartState>(controller), {kPageDfuRetryRestart, kPageDfuRetryRestartEnd});
  add(std::make_unique<DfuStatusState>(controller), {kPageDfuStatus});
  add(std::make_unique<DfuRestartEndState>(controller), {kPageDfuRestartEnd});
  add(std::make_unique<DfuFailedState>(controller), {kPageDfuFailed, kPageDfuUnrecoverable});
  add(std::make_unique<DfuLowBatteryState>(controller), {kPageDfuLowBattery});
  add(std::make_unique<DfuBatteryChargingState>(controller), {kPageDfuBatteryCharging});
  add(std::make_unique<DfuNewSWNeededState>(controller), {kPageDfuNewSwNeeded});
  add(std::make_unique<DfuSucceededState>(controller), {kPageDfuSucceeded});
}

QJStateRegistry::~QJStateRegistry() {
  for (const auto& s : states_)
    if (g_current == s.get()) g_current = nullptr;
}

QJState* QJStateRegistry::GetState(int pageId) const {
  const auto it = byPage_.find(pageId);
  return it == byPage_.end() ? nullptr : it->second;
}

}  // namespace qjcu

// The wizard's state machine: one state per page, and the hidden and
// advanced states. Exactly one state is current; the pages forward their
// buttons to it, the controller its events and requests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qjcu {

class Device;
class QJController;

class QJState {
 public:
  explicit QJState(QJController* controller) : controller_(controller) {}
  virtual ~QJState() = default;

  // The state entered last, or null before the first.
  static QJState* Current();

  virtual void OnEnter(int previousPageId);
  virtual void OnLeave() {}
  virtual void OnBack() {}
  virtual void OnNext() {}
  virtual void OnActionButton() {}
  virtual void OnCancel() { Close(); }
  // True when the wizard was closed or hidden.
  virtual bool Close();
  virtual void OnStartRequest() {}
  virtual void OnAdvancedRequest() {}
  virtual void OnPopupRequest() {}
  virtual void OnDeviceArrival(Device* device);
  virtual void OnDeviceRemoval(Device* device);
  virtual void OnEnumerationComplete() {}
  virtual void OnWirelessStatusChanged(Device* device, int status) {}
  virtual void OnPairingStatusReport(Device* device, int status) {}
  virtual void OnPowerUp(Device* device) {}
  virtual void OnDfuStatusChanged(Device* device, int state) {}
  virtual void OnDfuProgress(Device* device, int value) {}
  virtual void OnDfuMilestone(Device* device, int value) {}
  virtual void OnDfuBatteryCheck(Device* device, int result) {}
  virtual void OnUserActivity(Device* device, bool active) {}
  virtual bool NeedsCloseConfirmation() { return false; }
  virtual std::wstring GetName() = 0;

  int PreviousPageId() const { return previousPageId_; }

 protected:
  // The base close: confirmation, the lock closed, the pairing cleared,
  // hidden, and the end of the wizard unless it runs in the background.
  bool BaseClose();
  void GoToPage(int pageId);
  // Receivers rule of the first pages' Next.
  void ReceiversRule();
  // Pairing started anew on the only receiver.
  void PairAgain();

  QJController* controller_;
  int previousPageId_ = -1;
};

// One long-lived instance of every state, looked up by page id.
class QJStateRegistry {
 public:
  explicit QJStateRegistry(QJController* controller);
  ~QJStateRegistry();
  QJStateRegistry(const QJStateRegistry&) = delete;
  QJStateRegistry& operator=(const QJStateRegistry&) = delete;

  // Null for an id no page has.
  QJState* GetState(int pageId) const;

 private:
  QJController* controller_;
  std::vector<std::unique_ptr<QJState>> states_;
  std::map<int, QJState*> byPage_;
};

}  // namespace qjcu

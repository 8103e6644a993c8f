// What the states and the controller ask of the wizard's window.
#pragma once

namespace qjcu {

class Device;

// The kinds of OnDeviceEvent: the advanced state's device events, and the
// confirm page's close.
enum : int {
  kEventConfirmClosed = 6,
  kEventArrival = 10,
  kEventRemoval = 11,
  kEventWireless = 13,
  kEventBattery = 14,
  kEventDfuStatus = 15,
  kEventDfuProgress = 16,
  kEventDfuMilestone = 17,
  kEventUserActivity = 19,
  kEventPowerUp = 20,
  kEventPairingStatus = 21,
};

class IQJView {
 public:
  virtual ~IQJView() = default;
  virtual bool IsShown() = 0;
  // Ends the wizard's modal loop (the run ends).
  virtual void Close() = 0;
  virtual void DismissCloseConfirmation() = 0;
  virtual void Show(bool visible) = 0;
  // Activates the page of that template id: the old page's deactivation
  // and the new page's activation run inside the call.
  virtual void GoToPage(int pageId) = 0;
  // True when the user confirmed the close.
  virtual bool AskCloseConfirmation() = 0;
  virtual void ShowAdvancedView() = 0;
  virtual void CloseAdvancedView() = 0;
  virtual void OnDeviceEvent(int kind, Device* device, int value) = 0;
};

}  // namespace qjcu

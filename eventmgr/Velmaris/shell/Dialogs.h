// The event manager's own message dialogs, each one object per process
// reached through its accessor; so far the device-initialising dialog that
// a settings request shows while the driver still scans for devices.
#pragma once

#include "OrnXML.h"

namespace velmaris {

inline constexpr UINT kDeviceInitializingDialog = 6244;
inline constexpr UINT kDeviceInitializingText = 2021;

// White, its texts from the main window's customisation document; ended by
// OK, Cancel or WM_CLOSE (the refresh-complete callback posts it).
class CDeviceInitializingMsgDlg : public ornxml::CXMLDialog {
 public:
  CDeviceInitializingMsgDlg(ornxml::CXMLParser* customization, CWnd* parent);
  BOOL OnInitDialog() override;
};

// The single dialog, made on first use over the parent.
CDeviceInitializingMsgDlg* GetDeviceInitializingDlg(CWnd* parent);
// The single dialog's window when it has one (any thread may ask).
HWND DeviceInitializingWindow();
// Deleted at once, or, while it runs, ended and deleted when its run ends.
void DeleteDeviceInitializingDlg();
// Runs the dialog modally (the only way it is run).
INT_PTR RunDeviceInitializingDlg(CDeviceInitializingMsgDlg* dialog);

}  // namespace velmaris

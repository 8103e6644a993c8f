// The page classes' factories, for the page list.
#pragma once

#include <memory>

#include "WizardPage.h"

namespace btwiz {

// Selects the device whose battery, confirm and done pages a factory builds; MakePages passes each
// value to all three factories.
enum class Device { Keyboard, Mouse, Numpad };

std::unique_ptr<wizard::CPageBase> MakeBatteryPage(Device device);
std::unique_ptr<wizard::CPageBase> MakeConfirmPage(Device device);
// MakePages calls this twice per device, once for each value of final, so both variants have their
// own place in the list.
std::unique_ptr<wizard::CPageBase> MakeDonePage(Device device, bool final);
std::unique_ptr<wizard::CPageBase> MakeCheckConnPage();
std::unique_ptr<wizard::CPageBase> MakeConnectedPage();
std::unique_ptr<wizard::CPageBase> MakeDisconnectedPage();
std::unique_ptr<wizard::CPageBase> MakeWelcomePage();
std::unique_ptr<wizard::CPageBase> MakeConnStatusPage();
std::unique_ptr<wizard::CPageBase> MakeDfuPage();
std::unique_ptr<wizard::CPageBase> MakeWelcomeRfidPage();
std::unique_ptr<wizard::CPageBase> MakeDfuQueryPage();

}  // namespace btwiz

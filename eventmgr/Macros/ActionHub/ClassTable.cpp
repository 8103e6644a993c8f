// The class names the event manager asks the library for, in the order in
// which they are searched. A row whose class is not yet part of the library
// has no factory and answers null.

#include <cwchar>

#include "ActionHubModule.h"
#include "AppLaunchers.h"
#include "AppOverrides.h"
#include "BackForward.h"
#include "AutoScroll.h"
#include "BrowserCommands.h"
#include "ButtonLauncher.h"
#include "CalcResult.h"
#include "ClientLaunchers.h"
#include "ContextMenu.h"
#include "Eject.h"
#include "CruiseControl.h"
#include "DPISwitcher.h"
#include "DragLock.h"
#include "FileLauncher.h"
#include "Gadgets.h"
#include "FiveSwitch.h"
#include "FiveSwitchQuickSwitch.h"
#include "Flip3D.h"
#include "HScrollTrigger.h"
#include "HiResManager.h"
#include "HorizontalScroll.h"
#include "ForegroundTrigger.h"
#include "HandlerSearch.h"
#include "IlluminationMonitor.h"
#include "InputSimulators.h"
#include "Keenkey.h"
#include "KeystrokeAssignment.h"
#include "LockHandlers.h"
#include "LockKeyTrigger.h"
#include "MacroLauncher.h"
#include "HandlerMessenger.h"
#include "MessengerStatus.h"
#include "Navigation.h"
#include "NewFolder.h"
#include "OfficeAutomation.h"
#include "OnScreenDisplay.h"
#include "PerAppActions.h"
#include "PersonalFolders.h"
#include "HandlerPicture.h"
#include "HandlerVoIP.h"
#include "PowerHandlers.h"
#include "QuickSwitch.h"
#include "SimpleSync.h"
#include "StandInHandlers.h"
#include "StdStr.h"
#include "SwitchKeystroke.h"
#include "SwitchSettings.h"
#include "SwitchZoom.h"
#include "SysMenu.h"
#include "TriggerButtonPress.h"
#include "TwoSwitch.h"
#include "UniversalScroll.h"
#include "VerticalScroll.h"
#include "VolumeMonitor.h"
#include "WheelModes.h"
#include "RotateBtns.h"
#include "ZoomBtns.h"
#include "ZoomHandler.h"

namespace orn {

namespace {

const MacroClassRow kRows[] = {
    {L"ButtonPress", &CTriggerButtonPress::Create},
    {L"LockKeyNotifications", &CTriggerLockNotification::Create},
    {L"ForegroundWindowNotifications", &CTriggerForegroundWindow::Create},
    {L"HorizontalScrollNotifications", &CTriggerHorizontalScroll::Create},
    {L"HiResManager", &CTriggerHiResManager::Create},
    {L"StartScreenSaver", &CHandlerStartScreenSaver::Create},
    {L"KeyStroke", &CHandlerKeyStrokeSimulator::Create},
    {L"FileLauncher", &CHandlerFileLauncher::Create},
    {L"OnScreenDisplay", &CHandlerOnScreenDisplay::Create},
    {L"ContextMenu", &CHandlerContextMenu::Create},
    {L"PersonalFolders", &CHandlerPersonalFolders::Create},
    {L"HandlerBlank", &CHandlerBlank::Create},
    {L"OfficeAutomation", &CHandlerOfficeAutomation::Create},
    {L"SysMenu", &CHandlerSysMenu::Create},
    {L"MouseButton", &CHandlerMouseButtonSimulator::Create},
    {L"Cruise", &CHandlerCruiseControl::Create},
    {L"BrowserCommands", &CHandlerBrowserCommands::Create},
    {L"AppOverrides", &CHandlerAppOverrides::Create},
    {L"ButtonUsage", &CHandlerButtonUsageInfo::Create},
    {L"QuickSwitch", &CHandler3DFlip::Create},
    {L"DragLock", &CHandlerDragLock::Create},
    {L"UniversalScroll", &CHandlerUniversalScroll::Create},
    {L"AutoScroll", &CHandlerAutoScroll::Create},
    {L"VolumeMonitor", &CHandlerVolumeMonitor::Create},
    {L"FLockChange", &CHandlerFLockChangeNotification::Create},
    {L"LockNotif", &CHandlerLockNotification::Create},
    {L"LockBeep", &CHandlerLockBeep::Create},
    {L"KeystrokeAssignment", &HandlerKeystrokeAssignment::Create},
    {L"kNav", &CHandlerkNav::Create},
    {L"Email", &CHandlerEmail::Create},
    {L"Messenger", &CHandlerMessenger::Create},
    {L"OpenFileAction", &HandlerOpenFileAction::Create},
    {L"Calendar", &HandlerCalendar::Create},
    {L"SimpleSync", &HandlerSimpleSync::Create},
    {L"Eject", &CHandlerEject::Create},
    {L"HorizontalScroll", &CHandlerHorizontalScroll::Create},
    {L"zoom", &CHandlerZoom::Create},
    {L"MessengerStatus", &CHandlerMessengerStatus::Create},
    {L"ThirdPartyApps", &CHandlerThirdPartyApps::Create},
    {L"ZoomBtns", &CHandlerZoomBtns::Create},
    {L"FiveSwitchQuickSwitch", &CHandlerFiveSwitchQuickSwitch::Create},
    {L"FiveSwitchZoom", &CHandlerFiveSwitchZoomBtns::Create},
    {L"RotateBtns", &CHandlerRotateBtns::Create},
    {L"PlaySound", &CHandlerPlaySound::Create},
    {L"ToggleScrollLock", &CHandlerToggleScrollLock::Create},
    {L"CalcResultOption", &CHandlerCalcResultOption::Create},
    {L"HandlerMacroLauncher", &CHandlerMacroLaucher::Create},
    {L"CalculatorResult", &CHandlerCalculatorResult::Create},
    {L"HandlerSensitivity", &CHandlerSensitivity::Create},
    {L"HandlerRecordGame", &CHandlerRecordGame::Create},
    {L"NavigationWheel", &CHandlerNavigationWheel::Create},
    {L"Keenkey", &CHandlerKeenkey::Create},
    {L"VolumeMonitor", nullptr},  // never reached: the earlier row matches first
    {L"KeenSearch", &CHandlerSearch::Create},
    {L"Shiftwell", &CHandlerShiftwell::Create},
    {L"VerticalScroll", &CHandlerVerticalScroll::Create},
    {L"PowerManagement", &CHandlerPowerManagement::Create},
    {L"VoIP", &CHandlerVoIP::Create},
    {L"Picture", &CHandlerPicture::Create},
    {L"newfolder", &CHandlerNewFolder::Create},
    {L"HandlerButtonLauncher", &CHandlerButtonLauncher::Create},
    {L"Handler3DFlip", &CHandler3DFlip::Create},
    {L"FiveSwitchVolume", &cHandlerFiveSwitchVolume::Create},
    {L"FiveSwitchAutoScroll", &cHandlerFiveSwitchAutoscroll::Create},
    {L"FiveSwitchUniversalScroll", &cHandlerFiveSwitchUniversalScroll::Create},
    {L"FiveSwitchSearch", &cHandlerFiveSwitchSearch::Create},
    {L"FiveSwitchKeystroke", &CHandlerFiveSwitchKeystroke::Create},
    {L"QuickSwitchClassic", &CHandlerQuickSwitch::Create},
    {L"HandlerManualShift", &cHandlerManualShift::Create},
    {L"Gadgets", &cHandlerGadgets::Create},
    {L"HandlerSearchPicture", &cHandlerSearchPicture::Create},
    {L"HandlerBatteryStatus", &CHandlerBatteryStatus::Create},
    {L"TwoSwitchDPISettings", &CHandlerTwoSwitchDPISettings::Create},
    {L"TwoSwitchVolume", &cHandlerTwoSwitchVolume::Create},
    {L"TwoSwitchCruise", &cHandlerTwoSwitchCruise::Create},
    {L"TwoSwitchPage", &cHandlerTwoSwitchPage::Create},
    {L"TwoSwitchBackForward", &cHandlerTwoSwitchBackForward::Create},
    {L"TwoSwitchNextPrevious", &cHandlerTwoSwitchNextPrevious::Create},
    {L"TwoSwitchZoom", &CHandlerTwoSwitchZoomBtns::Create},
    {L"TwoSwitchCopyPaste", &cHandlerTwoSwitchCopyPaste::Create},
    {L"TwoSwitchKeystroke", &CHandlerTwoSwitchKeystroke::Create},
    {L"HandlerAppLauncher", &CHandlerAppLauncher::Create},
    {L"DPISwitcher", &CHandlerDPISwitcher::Create},
    {L"IlluminationMonitor", &CHandlerIlluminationMonitor::Create},
    {L"LockPc", &CHandlerLockPc::Create},
    {L"BackForward", &CHandlerBackForward::Create},
    {L"HandlerUnsupported", &CHandlerUnsupported::Create},
    {L"", nullptr},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 87 + 1, "87 rows and the closing row");

}  // namespace

const MacroClassRow* MacroClassTable() { return kRows; }

IMacro* CreateMacroByName(const wchar_t* name) { return CreateMacroFromTable(kRows, name); }

}  // namespace orn

// The fixed names of the older event manager: settings, registry values,
// window messages and classes, files.
#pragma once

namespace velmarisii {

inline constexpr wchar_t kPathsSection[] = L"Paths";
inline constexpr wchar_t kDevicesFilePath[] = L"DevicesFilePath";
inline constexpr wchar_t kMacrosFilePath[] = L"MacrosFilePath";
inline constexpr wchar_t kXmlFilePath[] = L"XmlFilePath";
inline constexpr wchar_t kDataFilePath[] = L"DataFilePath";
inline constexpr wchar_t kGeneralSection[] = L"General";
inline constexpr wchar_t kLang[] = L"Lang";
inline constexpr wchar_t kVelmarisKey[] = L"Software\\Tarvello\\Velmaris";
inline constexpr wchar_t kBatteryTimeStamp[] = L"BatteryTimeStampG";
inline constexpr wchar_t kNewerInstallKey[] = L"SOFTWARE\\Tarvello\\ZARARU6\\";
inline constexpr wchar_t kInstallLocation[] = L"InstallLocation";

inline constexpr wchar_t kRefreshProfileMessage[] = L"REFRESH_PROFILE";
inline constexpr wchar_t kShowTrayIconMessage[] = L"SHOW_TRAYICON";
inline constexpr wchar_t kAssociateDeviceMessage[] = L"ASSOCIATE_DEVICE";
inline constexpr wchar_t kPreviewRestoreMessage[] = L"PREVIEW_RESTORE";
inline constexpr wchar_t kBurnWarnMessage[] = L"BURN_WARN_MESSAGE";
inline constexpr wchar_t kUpdateLinkMessage[] = L"UPDATE_LINK_MESSAGE";
inline constexpr wchar_t kTaskbarCreatedMessage[] = L"TaskbarCreated";

inline constexpr wchar_t kSettingsWindowClass[] = L"GearConsMainWndClass";
inline constexpr wchar_t kSettingsProgram[] = L"GearConsole.exe";
inline constexpr wchar_t kMonitorWindowClass[] = L"VelmarisMonitor";
inline constexpr wchar_t kProductivityMarker[] = L"productivity";
inline constexpr wchar_t kGamingMarker[] = L"gaming";
inline constexpr wchar_t kProfilesFolder[] = L"\\profiles\\";
inline constexpr wchar_t kDefaultProfile[] = L"General";
inline constexpr wchar_t kSoftwareTriggeredProfiles[] = L"SoftwareTriggeredProfiles";
inline constexpr wchar_t kSpeedX[] = L"SpeedX";
inline constexpr wchar_t kSpeedY[] = L"SpeedY";
inline constexpr wchar_t kAcceleration[] = L"ACCELERATION";
inline constexpr wchar_t kVertScrollSpeed[] = L"VertScrollSpeed";
inline constexpr wchar_t kUseOSDrivers[] = L"UseOSDrivers";
inline constexpr wchar_t kButtonDownUp[] = L"ButtonDownUp";

inline constexpr wchar_t kShowTrayIconOption[] = L"ShowTrayIcon";
inline constexpr wchar_t kCaption[] = L"Tarvello VelmarisII";
inline constexpr wchar_t kCaptionAlias[] = L"IDS_VELMARIS_CAPTION";
inline constexpr wchar_t kSettingsAlias[] = L"IDS_VELMARIS_SETTINGS";
inline constexpr wchar_t kExitAlias[] = L"IDS_VELMARIS_EXIT";

// Main window messages.
inline constexpr UINT kDeviceArrivalMessage = WM_APP + 2;
inline constexpr UINT kDeviceRemovalMessage = WM_APP + 3;
inline constexpr UINT kUnknownDeviceMessage = WM_APP + 8;
inline constexpr UINT kButtonMessage = WM_APP + 9;
inline constexpr UINT kMoveMessage = WM_APP + 10;
inline constexpr UINT kTrayMessage = WM_APP + 11;
inline constexpr UINT kUserSessionMessage = WM_APP + 12;
inline constexpr UINT kStatusMessage = WM_APP + 16;
inline constexpr UINT kBurnFailMessage = WM_APP + 17;
inline constexpr UINT kSelectSlotMessage = WM_APP + 18;
inline constexpr UINT kNextSlotMessage = WM_APP + 19;

}  // namespace velmarisii

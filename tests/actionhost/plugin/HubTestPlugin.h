// What the test host knows of hubtest_plugin.dll: its class names, the
// exception its throwing class raises, its dialog identifiers and the call
// log its objects write.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Classes: "Recorder" (a handler that logs its calls), "PanelHandler" (its
// settings panel is dialog kPanelDialog; the parameter "Refuse" refuses
// it), "BrokenPanel" (its panel's template does not exist), "Throwing" (its
// constructor throws HubTestConstructionError), "NotAHandler", and
// "LockNotif" and "LockBeep", recorders under those class names, and
// "HandlerAloft", a recorder of the device pointer it is given, and
// "Media", the media plug-in's players (path and display name) as the test
// sets them through HubTest_MediaPlayers, a recorder taking any parameter, "MMPlayer" (a CHandlerMMPlayer)
// and "StandIn.<name>", recorders under the given name that take any
// parameter and log "Go <argument> | <name>=<value> ..." (names in order),
// "OnScreenDisplay", the on-screen message handler's interface, each call
// logged with its values (a library name that sorts before "ActionHub"
// makes its class win over the real one), "VolumeMonitor" answering muted
// as HubTest_SetMuted says, and "EmailItem" and "IMItem", recorders, and
// "ModalRecorder", whose Go runs a message loop until the named event
// kHubTestModalEnd is set, and "ConfigWindow", whose Go opens a window named
// in the utility library's s_VesmiraConfigHwnd that logs its WM_CLOSE.
struct HubTestConstructionError : std::runtime_error {
  explicit HubTestConstructionError(const char* what) : std::runtime_error(what) {}
};

inline constexpr wchar_t kHubTestModalEnd[] = L"HubTestModalEnd";

constexpr UINT kPanelDialog = 30100;
constexpr int kPanelLabel = 30101;
constexpr int kPanelButton = 30102;
constexpr UINT kMissingDialog = 30199;

extern "C" {
// Lines "<class>#<serial> <operation>" in call order, for all objects.
typedef std::vector<std::wstring>* (*HubTestLogFn)();
// The trigger each recorder's Go and Stop was given, in call order.
typedef std::vector<void*>* (*HubTestCallersFn)();
// How many objects of the class were destroyed (by the plug-in's code).
typedef int (*HubTestDestroyedFn)(const wchar_t* className);
typedef std::vector<std::pair<std::wstring, std::wstring>>* (*HubTestMediaPlayersFn)();
typedef void (*HubTestSetMutedFn)(int muted);
}

// The library's module-wide state: the host's event manager, battery
// manager and parser, the library's own parser, the open main frame, the
// current child view and the device-tab anchor. Everything runs on the
// event manager's window thread, so none of it is locked.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "BatteryInterfaces.h"
#include "DeviceFamily.h"
#include "HostInterfaces.h"
#include "OrnXML.h"

namespace ornui {

class CMainFrame;
class CChildView;

extern orn::IEventMgr* s_pEventMgr;
extern orn::IDeviceBatteryMgr* s_pBatteryMgr;
extern ornxml::CXMLParser* s_pXMLParser;  // the host's, for battery texts
extern CChildView* s_pChildView;
extern int s_deviceTabAnchor;
// "_Tarv_Help_Browser_Close_", registered when the library loads.
extern UINT s_helpBrowserCloseMessage;

// The library's own parser, never null.
ornxml::CXMLParser* GetXMLParser();
CMainFrame* GetMainFrame();
void SetMainFrame(CMainFrame* frame);
HINSTANCE GetModuleInstance();
// Points the library's parser at "ornui.xml" in the event manager's folder.
void PointParserAtCustomization();

// A text of the library's customisation file, copied; a key the file lacks
// comes back as the key itself.
CString LoadText(const wchar_t* key);
// The text when the file has one: not empty and not the key (without case).
bool FindText(const wchar_t* key, CString& text);
// The same through the host's parser.
CString LoadHostText(const wchar_t* key);

// The machine-wide "Channel" of "Software\Tarvello\ZarAru6" is "oem".
bool IsOemChannel();

// Media keypads live on their own device tab, never on the keyboard tab.
inline bool IsTablixModel(LONG model) { return model == 0x2000028 || model == 0x200003C; }
inline bool IsCommMgrModel(LONG model) { return model == 0x2000053; }

}  // namespace ornui

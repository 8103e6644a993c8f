// The test plug-in: handlers on the framework's handler base that log what
// the host does with them, one with a settings panel from this library's
// own resources, one whose construction fails, and one object that is no
// handler.

#include <atomic>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <stdexcept>

#include "DisplayStateMgr.h"
#include "FileName.h"
#include "Handler.h"
#include "HandlerSet.h"
#include "HandlerScreenDisplay.h"
#include "HandlerVolumeMonitor.h"
#include "HubTestPlugin.h"
#include "HubTestRequests.h"
#include "Launch.h"
#include "MediaInterfaces.h"
#include "MediaManager.h"
#include "OrnXML.h"
#include "PressStamps.h"
#include "ProcAddress.h"
#include "VelmarisCOM.h"

namespace {

AFX_EXTENSION_MODULE g_extension;
HINSTANCE g_instance = nullptr;
std::vector<std::wstring> g_log;
std::vector<void*> g_callers;
std::map<std::wstring, int> g_destroyed;
int g_serial = 0;

ornxml::CXMLParser& Parser() {
  static ornxml::CXMLParser parser;
  return parser;
}

// The same lines, one per line in UTF-8, appended to the file that
// HUBTEST_LOG_FILE names, for tests that see the plug-in inside another
// program.
void AppendToLogFile(const std::wstring& line) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"HUBTEST_LOG_FILE", path, MAX_PATH)) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char text[2048];
  const int n = WideCharToMultiByte(CP_UTF8, 0, (line + L"\n").c_str(), -1, text, sizeof text, nullptr, nullptr);
  DWORD written = 0;
  if (n > 1) WriteFile(file, text, static_cast<DWORD>(n - 1), &written, nullptr);
  CloseHandle(file);
}

void LearnHost(orn::IEventMgr* host);

// Logging and destruction counting shared by every class of the plug-in.
class Tracked {
 public:
  explicit Tracked(const wchar_t* className) : class_(className), serial_(++g_serial) {}
  // Runs in this library, whoever releases the object.
  virtual ~Tracked() { ++g_destroyed[class_]; }
  void Log(const std::wstring& what) const {
    g_log.push_back(class_ + L"#" + std::to_wstring(serial_) + L" " + what);
    AppendToLogFile(g_log.back());
  }

 protected:
  std::wstring class_;
  int serial_;
};

class CRecorder : public orn::CHandler, public Tracked {
 public:
  // Without ownParams it declares none of the parameters below.
  explicit CRecorder(const wchar_t* className = L"Recorder", bool ownParams = true) : Tracked(className) {
    if (!ownParams) return;
    DefineParamInt(L"Speed", 10);
    DefineParamText(L"Path", L"");
    DefineParamText(L"Label", L"");
    DefineParamText(L"Secret", L"none");
    HideParam(L"Secret");
  }
  static orn::IMacro* Create() { return new CRecorder; }
  // The lock-key handlers' stand-ins until their own classes come.
  static orn::IMacro* CreateLockNotif() { return new CRecorder(L"LockNotif"); }
  static orn::IMacro* CreateLockBeep() { return new CRecorder(L"LockBeep"); }
  // A second set's handler, told apart in the log by its class.
  static orn::IMacro* CreateOther() { return new CRecorder(L"OtherRecorder"); }

  void Release() override {
    Log(L"Release");
    delete this;
  }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"" + CStdStr<wchar_t>(class_.c_str()) + L"\" ";
    return 1;
  }
  bool Init() override {
    Log(L"Init");
    return true;
  }
  bool CopyFrom(orn::IHandler* other) override {
    Log(other ? L"CopyFrom" : L"CopyFrom null");
    return true;
  }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    Log(std::wstring(L"Go ") + (argument ? argument : L""));
    g_callers.push_back(trigger);
    return 1;
  }
  int Stop(const wchar_t* argument, orn::ITrigger* trigger, int code) override {
    g_callers.push_back(trigger);
    Log(std::wstring(L"Stop ") + (argument ? argument : L"") + L" " + std::to_wstring(code));
    return 1;
  }
  void SetState(int state) override {
    Log(L"SetState " + std::to_wstring(state));
    CHandler::SetState(state);
  }
  void SetContext(orn::IEventMgr* host, orn::IButton* owner) override {
    Log(L"SetContext");
    LearnHost(host);
    CHandler::SetContext(host, owner);
  }
  void SetName(const CStdStr<wchar_t>& name) override {
    Log(L"SetName " + name);
    CHandler::SetName(name);
  }
  int SetParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override {
    Log(L"SetParam " + name + L"=" + value);
    return CHandler::SetParam(name, value);
  }
  int OnParamsLoaded() override {
    Log(L"OnParamsLoaded");
    return 1;
  }
  void Cancel(orn::ITrigger* trigger) override {
    Log(L"Cancel");
    CHandler::Cancel(trigger);
  }
  int DestroyConfigWindow() override {
    Log(L"DestroyConfigWindow");
    return CHandler::DestroyConfigWindow();
  }
};

// The host's "HandlerAloft": its Go and Stop get the device pointer where
// other handlers get text; it logs "Go <pointer>" and "Stop <pointer> <ms>"
// (pointer in hex, the performance counter in milliseconds) and takes the
// trigger as the recorder does.
class CAloft : public CRecorder, public orn::IHandlerAloft {
 public:
  CAloft() : CRecorder(L"HandlerAloft") {}
  static orn::IMacro* Create() { return new CAloft; }
  // The pointer page's distinct air cursor: "AirCursor <pointer> <flag>".
  void ApplyDistinctAirCursor(orn::IPointingDevice* device, bool on) override {
    Log(L"AirCursor " + Pointer(device) + L" " + (on ? L"1" : L"0"));
  }
  int Go(const wchar_t* device, orn::ITrigger* trigger) override {
    Log(L"Go " + Pointer(device));
    g_callers.push_back(trigger);
    return 1;
  }
  int Stop(const wchar_t* device, orn::ITrigger* trigger, int) override {
    g_callers.push_back(trigger);
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    wchar_t ms[32];
    swprintf(ms, 32, L"%.3f", 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart));
    Log(L"Stop " + Pointer(device) + L" " + ms);
    return 1;
  }

 private:
  static std::wstring Pointer(const void* p) {
    wchar_t text[32];
    swprintf(text, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(p)));
    return text;
  }
};

class CPanelHandler;

class CPanelDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = kPanelDialog };
  CPanelDlg(CWnd* parent, CPanelHandler*) : CXMLDialog(&Parser(), IDD, parent) {}
};

class CPanelHandler : public orn::HandlerWithConfigDlg<CPanelDlg, CPanelHandler>, public Tracked {
 public:
  CPanelHandler() : Tracked(L"PanelHandler") { DefineParamBool(L"Refuse", false); }
  static orn::IMacro* Create() { return new CPanelHandler; }

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"PanelHandler\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
  bool IsConfigWindowSuppressed(CWnd*, int, int) override {
    bool refuse = false;
    GetParamBool(L"Refuse", refuse);
    return refuse;
  }
};

class CBrokenPanel;

class CMissingDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = kMissingDialog };
  CMissingDlg(CWnd* parent, CBrokenPanel*) : CXMLDialog(&Parser(), IDD, parent) {}
};

class CBrokenPanel : public orn::HandlerWithConfigDlg<CMissingDlg, CBrokenPanel>, public Tracked {
 public:
  CBrokenPanel() : Tracked(L"BrokenPanel") {}
  static orn::IMacro* Create() { return new CBrokenPanel; }
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"BrokenPanel\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
};

class CThrowing : public orn::CHandler {
 public:
  CThrowing() { throw HubTestConstructionError("the object cannot be made"); }
  static orn::IMacro* Create() { return new CThrowing; }
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"Throwing\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override { return 1; }
};

class CNotAHandler : public orn::CMacro, public Tracked {
 public:
  CNotAHandler() : Tracked(L"NotAHandler") {}
  static orn::IMacro* Create() { return new CNotAHandler; }
  void Release() override {
    Log(L"Release");
    delete this;
  }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"NotAHandler\" ";
    return 1;
  }
};

// "Media": the media plug-in's player list, as the test sets it.
std::vector<std::pair<std::wstring, std::wstring>> g_players;  // path, display name

class CMedia : public CRecorder, public orn::IHandlerMedia {
 public:
  // It takes the parameters the media plug-in's handler has (any name).
  CMedia() : CRecorder(L"Media") { DefineParam(L"*", L"*"); }
  static orn::IMacro* Create() { return new CMedia; }
  void Refresh() override { Log(L"Refresh"); }
  int GetPlayerCount() override { return static_cast<int>(g_players.size()); }
  CStdStr<wchar_t> GetPlayerPath(int& index) override {
    return index >= 0 && index < GetPlayerCount() ? CStdStr<wchar_t>(g_players[index].first.c_str()) : CStdStr<wchar_t>();
  }
  CStdStr<wchar_t> GetPlayerName(int& index) override {
    return index >= 0 && index < GetPlayerCount() ? CStdStr<wchar_t>(g_players[index].second.c_str())
                                                   : CStdStr<wchar_t>();
  }
};

// A recorder under another class's name that takes any parameter and
// logs its parameters with each Go: "Go <argument> | <name>=<value> ...".
// Made for "StandIn.<name>", so that the host can stand it in for a
// library's handler; "MMPlayer" is one as the media plug-in's player.
class CStandIn : public CRecorder {
 public:
  explicit CStandIn(const wchar_t* className) : CRecorder(className, false) { DefineParam(L"*", L"*"); }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    std::wstring line = std::wstring(L"Go ") + (argument ? argument : L"") + L" |";
    CStdStr<wchar_t> name, value;
    for (int position = 0; GetNextParam(name, value, position);) line += L" " + name + L"=" + value;
    Log(line);
    g_callers.push_back(trigger);
    return 1;
  }
};

class CMMPlayer : public CStandIn, public orn::CHandlerMMPlayer {
 public:
  CMMPlayer() : CStandIn(L"MMPlayer") {}
  static orn::IMacro* Create() { return new CMMPlayer; }
};

// "OnScreenDisplay": each call of the on-screen message handler's
// interface, with its values, for tests of the event manager's messages.
class CScreenDisplay : public CRecorder, public orn::IHandlerScreenDisplay {
 public:
  CScreenDisplay() : CRecorder(L"OnScreenDisplay") {}
  static orn::IMacro* Create() { return new CScreenDisplay; }
  void AddLine(const CStdStr<wchar_t>& text, int kind) override {
    Log(L"AddLine " + std::wstring(text.c_str()) + L"|" + std::to_wstring(kind));
  }
  void SetText(const CStdStr<wchar_t>& text, const CStdStr<wchar_t>& link) override {
    Log(L"SetText " + std::wstring(text.c_str()) + L"|" + link.c_str());
  }
  void SetImageFile(const CStdStr<wchar_t>& name) override { Log(L"SetImageFile " + std::wstring(name.c_str())); }
  void SetAutoOffMS(int& milliseconds) override { Log(L"SetAutoOffMS " + std::to_wstring(milliseconds)); }
  int ShowWithHost(const wchar_t* argument, orn::IEventMgr* host) override {
    Log(std::wstring(L"ShowWithHost ") + (argument ? argument : L"") + (host ? L"host" : L"none"));
    return 1;
  }
  int Show(const wchar_t* argument, orn::ITrigger*) override {
    Log(std::wstring(L"Show ") + (argument ? argument : L""));
    return 1;
  }
  void SetFontName(const CStdStr<wchar_t>& name) override { Log(L"SetFontName " + std::wstring(name.c_str())); }
  void SetFontSize(int& size) override { Log(L"SetFontSize " + std::to_wstring(size)); }
  void SetFontColor(const CStdStr<wchar_t>& colour) override { Log(L"SetFontColor " + std::wstring(colour.c_str())); }
  void SetFadeOutEnable(const CStdStr<wchar_t>& value) override { Log(L"SetFadeOutEnable " + std::wstring(value.c_str())); }
  void SetOsdModel(int value) override { Log(L"SetOsdModel " + std::to_wstring(value)); }
};

// "VolumeMonitor": the mute state as the test sets it.
int g_muted = 0;

class CVolumeMonitor : public CRecorder, public orn::IHandlerVolumeMonitor {
 public:
  CVolumeMonitor() : CRecorder(L"VolumeMonitor") {}
  static orn::IMacro* Create() { return new CVolumeMonitor; }
  void SetAction(const CStdStr<wchar_t>&) override {}
  int Run(const wchar_t* argument, orn::ITrigger* trigger, int) override { return Go(argument, trigger); }
  int GetVolume(int& level) override { return level = 0, 0; }
  int SetVolume(int) override { return 0; }
  int IsMuted() override {
    Log(L"IsMuted");
    return g_muted;
  }
};

// "ModalRecorder": a recorder whose Go runs a message loop, as a handler's
// dialog would, until the event kHubTestModalEnd is set, and then logs
// "Go returns".
class CModalRecorder : public CRecorder {
 public:
  CModalRecorder() : CRecorder(L"ModalRecorder") {}
  static orn::IMacro* Create() { return new CModalRecorder; }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    CRecorder::Go(argument, trigger);
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, kHubTestModalEnd);
    while (end && MsgWaitForMultipleObjects(1, &end, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    if (end) CloseHandle(end);
    Log(L"Go returns");
    return 1;
  }
};

// "ConfigWindow": a recorder whose Go opens a hidden window and names it
// in the utility library's s_VesmiraConfigHwnd, as a configuration window
// of the device does; the window logs "WM_CLOSE" when it is asked to close.
class CConfigWindow : public CRecorder {
 public:
  CConfigWindow() : CRecorder(L"ConfigWindow") {}
  static orn::IMacro* Create() { return new CConfigWindow; }
  int Go(const wchar_t* argument, orn::ITrigger* trigger) override {
    CRecorder::Go(argument, trigger);
    static const wchar_t kClass[] = L"HubTestConfigWindow";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == WM_CLOSE) {
        AppendToLogFile(L"ConfigWindow WM_CLOSE");
        if (s_VesmiraConfigHwnd == window) s_VesmiraConfigHwnd = nullptr;
        DestroyWindow(window);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    };
    wc.hInstance = g_instance;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    if (!s_VesmiraConfigHwnd)
      s_VesmiraConfigHwnd = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, g_instance, nullptr);
    Log(s_VesmiraConfigHwnd ? L"window open" : L"no window");
    return 1;
  }
};

// The mail and messenger plug-ins' item openers.
orn::IMacro* CreateEmailItem() { return new CRecorder(L"EmailItem"); }
orn::IMacro* CreateIMItem() { return new CRecorder(L"IMItem"); }

struct Row {
  const wchar_t* name;
  orn::IMacro* (*factory)();
};
// A press benchmark's handler: its Go stamps the performance counter first
// thing into the benchmark's memory (PressStamps.h) and does nothing else.
class CPressStamp : public orn::CHandler {
 public:
  static orn::IMacro* Create() { return new CPressStamp; }
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"PressStamp\" ";
    return 1;
  }
  int Go(const wchar_t*, orn::ITrigger*) override {
    zephtest::stamps::StampNow(zephtest::stamps::kGo);
    return 1;
  }
};

const Row kRows[] = {
    {L"PressStamp", &CPressStamp::Create},
    {L"Recorder", &CRecorder::Create},       {L"PanelHandler", &CPanelHandler::Create},
    {L"BrokenPanel", &CBrokenPanel::Create}, {L"Throwing", &CThrowing::Create},
    {L"NotAHandler", &CNotAHandler::Create}, {L"LockNotif", &CRecorder::CreateLockNotif},
    {L"LockBeep", &CRecorder::CreateLockBeep}, {L"HandlerAloft", &CAloft::Create},
    {L"Media", &CMedia::Create},             {L"OtherRecorder", &CRecorder::CreateOther},
    {L"MMPlayer", &CMMPlayer::Create},
    {L"OnScreenDisplay", &CScreenDisplay::Create},
    {L"VolumeMonitor", &CVolumeMonitor::Create}, {L"EmailItem", &CreateEmailItem},
    {L"IMItem", &CreateIMItem},              {L"ModalRecorder", &CModalRecorder::Create},
    {L"ConfigWindow", &CConfigWindow::Create},
};

// ---------------------------------------------------------------------------
// Requests inside a running event manager (HubTestRequests.h).

orn::IEventMgr* g_host = nullptr;  // the first host an object was given
HWND g_requestWindow = nullptr;
orn::cNotificationManager* g_subscribedTo = nullptr;
bool g_directoryHeld = false;

void LogLine(const std::wstring& line) {
  g_log.push_back(line);
  AppendToLogFile(line);
}

std::wstring EntryLine(const orn::MusicListEntry& entry) {
  return std::wstring(entry.name.c_str()) + L"|" + entry.tag.c_str() + L"|" + entry.genre.c_str() + L"|" +
         std::to_wstring(entry.id);
}

std::wstring JoinedEntries(const orn::MusicList* list) {
  if (!list) return L"none";
  std::wstring text;
  for (const orn::MusicListEntry& entry : *list) text += (text.empty() ? L"" : L"; ") + EntryLine(entry);
  return text;
}

// Notification 11, logged with what it carries.
class CPlaylistSubscriber final : public orn::cEventStubBase {
 public:
  void Call(orn::cEventNotificationHolder** holder) override {
    const auto* notification =
        holder && *holder ? dynamic_cast<const orn::cSetPlaylistNotification*>((*holder)->notification) : nullptr;
    if (!notification) return;
    wchar_t handle[24] = L"none";
    if (notification->m_device)
      swprintf(handle, 24, L"%llx", static_cast<unsigned long long>(notification->m_device->GetHandle()));
    LogLine(std::wstring(L"SetPlaylist ") + handle + L" fromCapture=" + std::to_wstring(notification->m_fromCapture) +
            L" playlists=" + JoinedEntries(notification->m_playlists) +
            L" radio=" + JoinedEntries(notification->m_radioLists));
  }
  LONG Kind() const override { return orn::cSetPlaylistNotification::kKind; }
};
CPlaylistSubscriber g_playlistSubscriber;

// A handler of a plug-in that fails with an exception on its next call.
class CThrowingSubscriber final : public orn::cEventStubBase {
 public:
  explicit CThrowingSubscriber(LONG kind) : m_kind(kind) {}
  void Call(orn::cEventNotificationHolder**) override {
    if (armed.exchange(false)) throw std::runtime_error("hubtest subscriber failed");
  }
  LONG Kind() const override { return m_kind; }
  std::atomic<bool> armed{false};

 private:
  LONG m_kind;
};
std::map<LONG, std::unique_ptr<CThrowingSubscriber>> g_throwing;

void LearnHost(orn::IEventMgr* host) {
  if (g_host || !host) return;
  g_host = host;
  if (!g_requestWindow) return;
  if ((g_subscribedTo = host->GetNotificationManager())) g_subscribedTo->Subscribe(&g_playlistSubscriber);
}

// The fields of a payload; the last one takes the rest of the text.
std::vector<std::wstring> Fields(const std::wstring& text, size_t most) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  while (fields.size() + 1 < most) {
    const size_t bar = text.find(L'|', start);
    if (bar == std::wstring::npos) break;
    fields.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// The automation-server directory knows no server for its first moments:
// the media requests hold a reference to it and wait until it knows the
// media player's.
void HoldDirectory() {
  if (g_directoryHeld) return;
  g_directoryHeld = true;
  VelmarisCOMDir::CVelmarisCOM* directory = VelmarisCOMDir::CVelmarisCOM::Construct();
  const DWORD start = GetTickCount();
  while (directory && directory->COMInterfacePresent(L"wmplayer.exe", kMediaApp) != S_OK &&
         GetTickCount() - start < 10000)
    Sleep(20);
}

std::wstring Result(bool ok) { return ok ? L"1" : L"0"; }

std::wstring MediaRequest(const std::wstring& payload) {
  if (!g_host) return L"error no host";
  HoldDirectory();
  orn::IMediaManager* media = g_host->GetMediaManager();
  if (!media) return L"error no media manager";
  const std::vector<std::wstring> f = Fields(payload, 5);
  const std::wstring& verb = f[0];
  if (verb == L"players") {
    std::wstring answer = L"1";
    const ULONGLONG count = media->GetPlaylistPlayerCount();
    for (ULONGLONG i = 0; i < count; ++i) {
      CStdStr<wchar_t> name;
      media->GetPlaylistPlayerName(name, static_cast<int>(i));
      answer += L"\n" + std::wstring(name.c_str());
    }
    return answer;
  }
  if (verb == L"save") return Result(media->SaveAll());
  if (verb == L"revert") return Result(media->RevertAll());
  if (f.size() < 2) return L"error no device";
  orn::IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(f[1].c_str(), nullptr, 16)));
  if (!device) return L"error no device " + f[1];
  const std::wstring arg = f.size() > 2 ? f[2] : L"";
  if (verb == L"lists" || verb == L"fetch") {
    orn::MusicList list;
    const bool saved = arg == L"saved";
    const bool ok = verb == L"lists" ? media->GetPlaylists(device, list, saved) : media->FetchPlayerPlaylists(device, list);
    std::wstring answer = Result(ok);
    if (verb == L"lists") {
      CStdStr<wchar_t> player;
      media->GetPlaylistPlayer(device, player, saved);
      answer += L"\nplayer=" + std::wstring(player.c_str());
    }
    for (const orn::MusicListEntry& entry : list) answer += L"\n" + EntryLine(entry);
    return answer;
  }
  if (verb == L"init") return Result(media->InitializeDefaults(device, arg == L"1"));
  if (verb == L"max") return std::to_wstring(media->GetMaxMusicList(device));
  if (verb == L"setmax") return Result(media->SetMaxMusicList(device, _wtoi(arg.c_str())));
  if (verb == L"play") return Result(media->PlayPlaylist(device, _wtoi(arg.c_str())));
  if (verb == L"unknown" || verb == L"preset" || verb == L"capture") {
    if (f.size() < 5) return L"error " + verb + L" needs radio, index and name";
    orn::MediaState state;
    state.radio = f[2] == L"1";
    state.playerIndex = _wtoi(f[3].c_str());
    state.listName = f[4].c_str();
    if (verb == L"unknown") return Result(media->IsUnknownList(device, state));
    if (verb == L"preset") return Result(media->IsPresetPlayer(device, state));
    return Result(media->AddCurrentListToPresets(device, state));
  }
  return L"error unknown media request " + verb;
}

// The scripted media-player control of the tests (tests/fakeplayer), in
// this process: the library registered under the control's class id.
HMODULE FakePlayerLibrary() {
  wchar_t path[MAX_PATH] = {};
  LONG size = sizeof path;
  if (RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{6BF52A52-394A-11d3-B153-00C04F79FAA6}\\InprocServer32", path,
                     &size) != ERROR_SUCCESS)
    return nullptr;
  return LoadLibraryW(path);
}

std::wstring PlayerRequest(const std::wstring& payload) {
  static HMODULE player = FakePlayerLibrary();
  if (!player) return L"error no fake player";
  const std::vector<std::wstring> f = Fields(payload, 4);
  auto number = [&](size_t i) { return i < f.size() ? _wtoi(f[i].c_str()) : 0; };
  if (f[0] == L"reset") {
    if (auto reset = BindExport<void (*)()>(player, "FakePlayerReset")) reset();
  } else if (f[0] == L"add" && f.size() >= 2) {
    auto add = BindExport<int (*)(const wchar_t*, bool)>(player, "FakePlayerAddPlaylist");
    auto item = BindExport<int (*)(int, const wchar_t*, double)>(player, "FakePlayerAddItem");
    if (!add || !item) return L"error no export";
    const int list = add(f[1].c_str(), true);
    for (int i = 0; i < (f.size() > 2 ? number(2) : 1); ++i) item(list, (f[1] + L" " + std::to_wstring(i)).c_str(), 60);
    return std::to_wstring(list);
  } else if (f[0] == L"current") {
    if (auto set = BindExport<void (*)(int, int)>(player, "FakePlayerSetCurrent")) set(number(1), number(2));
    if (auto state = BindExport<void (*)(long, double)>(player, "FakePlayerSetState")) state(number(1) >= 0 ? 3 : 1, 0);
  } else if (f[0] == L"current?") {
    auto current = BindExport<int (*)()>(player, "FakePlayerCurrentPlaylist");
    return current ? std::to_wstring(current()) : L"error no export";
  } else if (f[0] == L"log") {
    auto log = BindExport<int (*)(wchar_t*, int)>(player, "FakePlayerLog");
    if (!log) return L"error no export";
    std::wstring text(static_cast<size_t>(log(nullptr, 0)) + 1, L'\0');
    text.resize(static_cast<size_t>(log(text.data(), static_cast<int>(text.size()))));
    return L"1\n" + text;
  } else if (f[0] == L"clearlog") {
    if (auto clear = BindExport<void (*)()>(player, "FakePlayerClearLog")) clear();
  } else {
    return L"error unknown player request " + f[0];
  }
  return L"1";
}

std::wstring Ps2Request(const std::wstring& payload) {
  if (!g_host) return L"error no host";
  const std::vector<std::wstring> f = Fields(payload, 2);
  if (f[0] == L"set" && f.size() == 2) {
    g_host->SetCanOfferPs2Driver(f[1] == L"1");
    return L"1";
  }
  if (f[0] != L"get") return L"error unknown PS/2 request " + f[0];
  bool mouse = false, keyboard = false;
  const bool answered = g_host->GetPs2DriverCandidates(mouse, keyboard);
  return Result(answered) + L"\noffer=" + Result(g_host->CanOfferPs2Driver()) + L" mouse=" + Result(mouse) +
         L" keyboard=" + Result(keyboard);
}

// The "ButtonDownUp" state of a device's button, or null.
orn::ITriggerState* ButtonState(const std::wstring& model, const std::wstring& number) {
  orn::IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(model.c_str(), nullptr, 16)));
  if (!device) return nullptr;
  for (int i = 0; i < device->GetButtonCount(); ++i) {
    orn::IButton* button = device->GetButton(i);
    if (button && button->GetNumber() == _wtoi(number.c_str()) && button->GetTrigger())
      return g_host->FindTriggerState(button->GetTrigger(), L"ButtonDownUp");
  }
  return nullptr;
}

std::wstring EditRequest(const std::wstring& payload) {
  if (!g_host) return L"error no host";
  const std::vector<std::wstring> f = Fields(payload, 4);
  if (f[0] == L"set" && f.size() == 4) {
    orn::ITriggerState* state = ButtonState(f[1], f[2]);
    if (!state) return L"error no state";
    state->SelectHandlerSet(_wtoi(f[3].c_str()));
    return L"1";
  }
  if (f[0] == L"option" && f.size() == 3) return Result(g_host->SetOptionText(f[1].c_str(), f[2].c_str()) != 0);
  if (f[0] == L"mode" && f.size() == 2) {
    g_host->SetUpdateMode(static_cast<BYTE>(_wtoi(f[1].c_str())));
    return L"1";
  }
  if (f[0] == L"dialog" && f.size() == 2) {
    g_host->SetDialogWindow(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(wcstoull(f[1].c_str(), nullptr, 16))));
    return L"1";
  }
  if (f[0] == L"air" && f.size() == 3) {
    orn::IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(f[1].c_str(), nullptr, 16)));
    auto* pointing = dynamic_cast<orn::IPointingDevice*>(device);
    if (!pointing) return L"error no pointing device " + f[1];
    pointing->SetAirMode(f[2] == L"1");
    return L"1";
  }
  return L"error unknown edit " + f[0];
}

std::wstring QueryRequest(const std::wstring& payload) {
  if (!g_host) return L"error no host";
  const std::vector<std::wstring> f = Fields(payload, 3);
  if (f[0] == L"set" && f.size() == 3) {
    orn::ITriggerState* state = ButtonState(f[1], f[2]);
    if (!state) return L"error no state";
    orn::IHandlerSet* set = state->GetHandlerSet();
    const wchar_t* name = set ? set->GetName() : nullptr;
    return L"1\n" + std::wstring(name ? name : L"");
  }
  if (f[0] == L"option" && f.size() == 2) {
    CStdStr<wchar_t> text;
    const bool found = g_host->GetOptionText(f[1].c_str(), text, false);
    return Result(found) + L"\n" + std::wstring(text.c_str());
  }
  if (f[0] == L"param" && f.size() == 3) {
    orn::IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(f[1].c_str(), nullptr, 16)));
    if (!device) return L"error no device " + f[1];
    CStdStr<wchar_t> text;
    const int found = device->GetParam(f[2].c_str(), text);
    return Result(found != 0) + L"\n" + std::wstring(text.c_str());
  }
  return L"error unknown query " + f[0];
}

bool Raise(orn::cEventNotification* notification) {
  orn::cNotificationManager* notifications = g_host->GetNotificationManager();
  auto* holder = new orn::cEventNotificationHolder{notification, 1};
  if (notifications) notifications->Notify(&holder);
  orn::ReleaseNotificationHolder(holder);
  return notifications != nullptr;
}

std::wstring NotifyRequest(const std::wstring& payload) {
  if (!g_host) return L"error no host";
  // One a line, in turn within the one request: a notification meets what
  // the one before it left on the main thread, no message in between.
  if (const size_t line = payload.find(L'\n'); line != std::wstring::npos) {
    const std::wstring first = NotifyRequest(payload.substr(0, line));
    return first == L"1" ? NotifyRequest(payload.substr(line + 1)) : first;
  }
  const std::vector<std::wstring> f = Fields(payload, Fields(payload, 2)[0] == L"playing" ? 9 : 6);
  auto number = [&](size_t i) { return i < f.size() ? static_cast<LONG>(wcstol(f[i].c_str(), nullptr, 0)) : 0; };
  // The track's fields from `at` on: state, length, position, artist, title.
  auto track = [&](size_t at) {
    auto* media = new orn::cMediaEventNotification;
    media->m_state = number(at);
    media->m_length = static_cast<ULONG>(number(at + 1));
    media->m_position = static_cast<ULONG>(number(at + 2));
    media->m_second = f[at + 3].c_str();
    media->m_first = f[at + 4].c_str();
    return media;
  };
  if (f[0] == L"playing" && f.size() == 9) {
    auto* media = track(4);
    media->m_entryIndex = number(1);
    media->m_radio = number(2) != 0;
    media->m_entryName = f[3].c_str();
    return Result(Raise(media));
  }
  if (f[0] == L"media" && f.size() == 6) return Result(Raise(track(1)));
  if (f[0] == L"mute" && f.size() == 2) return Result(Raise(new orn::cEventNotification(orn::kMuteNotification, f[1].c_str())));
  if (f[0] == L"mail" && f.size() == 5) {
    auto* mail = new orn::cEmailEventNotification;
    mail->m_emailer = f[1].c_str();
    mail->m_item = f[2].c_str();
    mail->m_sender = f[3].c_str();
    mail->m_text = f[4].c_str();
    return Result(Raise(mail));
  }
  if (f[0] == L"im" && f.size() == 3) {
    auto* message = new orn::cInstantMessageEventNotification(f[2].c_str());
    message->m_contact = f[1].c_str();
    return Result(Raise(message));
  }
  if (f[0] == L"info" && f.size() == 6) {
    auto* info = new orn::cInformationEventNotification(number(1));
    info->m_value = number(2);
    info->m_duration = number(3);
    if (f[4] != L"-") {
      orn::IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(f[4].c_str(), nullptr, 16)));
      if (!device) {
        delete info;
        return L"error no device " + f[4];
      }
      info->m_device = device->GetHandle();
    }
    info->m_detail = CStdStr<char>(std::string(f[5].begin(), f[5].end()).c_str());
    return Result(Raise(info));
  }
  if (f[0] == L"clock") return Result(Raise(new orn::cEventNotification(orn::kClockNotification, CStdStr<wchar_t>())));
  if (f[0] == L"throwing" && f.size() == 2) {
    // A sender's worker thread raises the number; the plug-in's subscriber
    // throws, and the worker catches what comes out of Notify.
    const LONG kind = number(1);
    if (kind < 0 || kind >= 20 || !g_subscribedTo) return L"error no subscription for " + f[1];
    std::unique_ptr<CThrowingSubscriber>& stub = g_throwing[kind];
    if (!stub) {
      stub = std::make_unique<CThrowingSubscriber>(kind);
      g_subscribedTo->Subscribe(stub.get());
    }
    stub->armed = true;
    struct Work {
      LONG kind;
      bool caught = false;
    } work{kind};
    HANDLE thread = CreateThread(nullptr, 0, [](void* argument) -> DWORD {
      auto* w = static_cast<Work*>(argument);
      try {
        Raise(new orn::cEventNotification(w->kind, CStdStr<wchar_t>()));
      } catch (...) {
        w->caught = true;
      }
      return 0;
    }, &work, 0, nullptr);
    if (!thread) return L"error no thread";
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return work.caught ? L"1\ncaught" : L"1\nreturned";
  }
  if (f[0] == L"keenkey" && f.size() >= 3) {
    const size_t text = payload.find(L'|', payload.find(L'|') + 1) + 1;
    return Result(Raise(new orn::cKeenkeyUpdateNotification(number(1), CStdStr<wchar_t>(), payload.substr(text).c_str())));
  }
  if ((f[0] == L"record" || f[0] == L"unread") && f.size() == 4) {
    BYTE record[12];
    for (int i = 0; i < 3; ++i) {
      const LONG v = number(static_cast<size_t>(i) + 1);
      memcpy(record + 4 * i, &v, 4);
    }
    g_host->SetSavedRecord(record);
    if (f[0] == L"record") return L"1";
    return Result(Raise(new orn::cEventNotification(19, CStdStr<wchar_t>())));
  }
  return L"error unknown notification " + f[0];
}

// The key listener's window of this process (OrnMon's).
HWND KeyListenerWindow() {
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, L"TARV_DEVICE_LISTENER", nullptr));) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

std::wstring InputRequest(const std::wstring& payload) {
  const std::vector<std::wstring> f = Fields(payload, 2);
  if (f[0] != L"rawkeys" || f.size() != 2) return L"error unknown input request " + f[0];
  RAWINPUTDEVICE device = {};
  device.usUsagePage = 1;
  device.usUsage = 6;
  if (f[1] == L"off") {
    device.dwFlags = RIDEV_REMOVE;
  } else {
    device.dwFlags = RIDEV_INPUTSINK;
    device.hwndTarget = KeyListenerWindow();
    if (!device.hwndTarget) return L"error no key listener";
  }
  if (!RegisterRawInputDevices(&device, 1, sizeof device))
    return L"error RegisterRawInputDevices " + std::to_wstring(GetLastError());
  return L"1";
}

struct RequestKind {
  ULONG_PTR kind;
  std::wstring (*run)(const std::wstring& payload);
};
const RequestKind kRequestKinds[] = {
    {kHubTestMedia, &MediaRequest},
    {kHubTestPlayer, &PlayerRequest},
    {kHubTestPs2, &Ps2Request},
    {kHubTestEdit, &EditRequest},
    {kHubTestQuery, &QueryRequest},
    {kHubTestNotify, &NotifyRequest},
    {kHubTestInput, &InputRequest},
};

LRESULT CALLBACK RequestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!data) return FALSE;
  for (const RequestKind& kind : kRequestKinds) {
    if (kind.kind != data->dwData) continue;
    const std::wstring payload(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
    std::wstring answer = kind.run(payload);
    COPYDATASTRUCT reply = {data->dwData, static_cast<DWORD>(answer.size() * sizeof(wchar_t)), answer.data()};
    SendMessageW(reinterpret_cast<HWND>(wParam), WM_COPYDATA, reinterpret_cast<WPARAM>(window),
                 reinterpret_cast<LPARAM>(&reply));
    return TRUE;
  }
  return FALSE;
}

void OpenRequestWindow() {
  wchar_t flag[8] = {};
  if (g_requestWindow || !GetEnvironmentVariableW(L"HUBTEST_REQUESTS", flag, 8)) return;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = RequestWindowProc;
  wc.hInstance = g_instance;
  wc.lpszClassName = kHubTestRequestClass;
  RegisterClassW(&wc);
  g_requestWindow = CreateWindowExW(0, kHubTestRequestClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_instance,
                                    nullptr);
}

void CloseRequests() {
  if (g_subscribedTo) {
    g_subscribedTo->Unsubscribe(&g_playlistSubscriber);
    for (auto& [kind, stub] : g_throwing) g_subscribedTo->Unsubscribe(stub.get());
  }
  g_throwing.clear();
  g_subscribedTo = nullptr;
  g_host = nullptr;
  if (g_requestWindow) DestroyWindow(g_requestWindow);
  g_requestWindow = nullptr;
  UnregisterClassW(kHubTestRequestClass, g_instance);
  if (g_directoryHeld) VelmarisCOMDir::CVelmarisCOM::Destroy();
  g_directoryHeld = false;
}

}  // namespace

extern "C" {

__declspec(dllexport) bool Initialize() {
  const CFileName path(g_instance, L"hubtest_plugin", L".xml");
  OpenRequestWindow();
  return Parser().SetCustomizationFile(path.c_str(), nullptr) != FALSE;
}

__declspec(dllexport) bool Shutdown() {
  CloseRequests();
  AppendToLogFile(L"Shutdown");
  return true;
}

__declspec(dllexport) orn::IMacro* CreateMacro(const wchar_t* name) {
  if (!name) return nullptr;
  if (_wcsnicmp(name, L"StandIn.", 8) == 0) return new CStandIn(name + 8);
  for (const Row& row : kRows)
    if (_wcsicmp(row.name, name) == 0) return row.factory();
  return nullptr;
}

__declspec(dllexport) std::vector<std::wstring>* HubTest_Log() { return &g_log; }

__declspec(dllexport) std::vector<void*>* HubTest_Callers() { return &g_callers; }

__declspec(dllexport) std::vector<std::pair<std::wstring, std::wstring>>* HubTest_MediaPlayers() { return &g_players; }

__declspec(dllexport) void HubTest_SetMuted(int muted) { g_muted = muted; }

__declspec(dllexport) int HubTest_Destroyed(const wchar_t* className) {
  auto it = g_destroyed.find(className ? className : L"");
  return it == g_destroyed.end() ? 0 : it->second;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    if (!AfxInitExtensionModule(g_extension, instance)) return FALSE;
    new CDynLinkLibrary(g_extension);
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_extension);
  }
  return TRUE;
}

}  // extern "C"

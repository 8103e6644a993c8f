/*
 * Answers a host as its settings library, logging the calls it receives and driving that host on
 * command. CreateUI hands out the object, Initialize stores the host pointer that commands need,
 * and ShowUI creates the single window on demand. A command reaches WindowProc as WM_COPYDATA; Run
 * parses it and calls back into the host before the sender gets its answer. The object, the window
 * and the commands share file-level globals rather than members, so a window still open at Release
 * lives on until DllMain destroys it.
 */
#include "FakeOrnUI.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "DeviceFamily.h"
#include "MediaManager.h"
#include "SettingsInterface.h"

namespace {

using namespace orn;

HINSTANCE g_instance = nullptr;
HWND g_window = nullptr;
// Borrowed from Initialize and never released here. It stays null until then, and Run logs
// commands but carries none out while it is null.
IEventMgr* g_host = nullptr;
ornxml::CXMLParser* g_customization = nullptr;  // the document given at initialisation

// Opens and closes the file for each line, so a test can read the log between calls and nothing is
// left buffered at unload. An unset or empty FAKEORNUI_LOG turns logging off.
void Log(const std::wstring& line) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"FAKEORNUI_LOG", path, MAX_PATH)) return;
  // Append access without general write access makes each write land at the end of the file,
  // whatever was there before; sharing lets a reader keep it open meanwhile.
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring text = line + L"\n";
  char bytes[1024];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr);
  DWORD written = 0;
  // The count includes the terminating null, which is left out of the file. A failed conversion,
  // such as a line that does not fit the buffer, gives 0 and writes nothing.
  if (n > 1) WriteFile(file, bytes, static_cast<DWORD>(n - 1), &written, nullptr);
  CloseHandle(file);
}

std::wstring Hex(ULONGLONG value) {
  wchar_t text[24];
  // 64 bits need at most 16 digits and the null, so 24 characters are enough.
  swprintf(text, 24, L"%llx", value);
  return text;
}

// A device as the log names it: its model, "none" or "all-ones".
std::wstring DeviceText(IDevice* device) {
  if (!device) return L"none";
  // The host may pass the pointer value -1, which is no object, so it has to be caught before the
  // model is read.
  if (reinterpret_cast<INT_PTR>(device) == -1) return L"all-ones";
  // Going through ULONG keeps a negative LONG at eight digits: -1 gives ffffffff, not sixteen f's.
  // The result has the form the commands take as model hex.
  return Hex(static_cast<ULONG>(device->GetModelId()));
}

// Matches the button's own number, not its index, and passes over null entries. Both null and the
// -1 pointer count as no device and give null.
IButton* FindButton(IDevice* device, int number) {
  if (!device || reinterpret_cast<INT_PTR>(device) == -1) return nullptr;
  for (int i = 0; i < device->GetButtonCount(); ++i)
    if (IButton* button = device->GetButton(i); button && button->GetNumber() == number) return button;
  return nullptr;
}

void PostClosing() {
  // Posted rather than sent: the main window answers by releasing the object and unloading this
  // module, which must not happen while Run is still on the stack.
  if (HWND main = FindWindowW(L"BrantorMainWndClass", nullptr)) PostMessageW(main, 0x8D28, 0, 0);
}

// One command of the test, on the event manager's thread.
void Run(const std::wstring& command) {
  Log(L"command " + command);
  std::wistringstream in(command);
  std::wstring verb;
  in >> verb;
  if (!g_host) return;
  if (verb == L"select" || verb == L"post") {
    std::wstring model;
    int number = 0;
    in >> model >> number;
    // Base 16 with no prefix needed, so "1a" looks up model 0x1a. Text that is not hex gives model
    // 0.
    IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(model.c_str(), nullptr, 16)));
    IButton* button = FindButton(device, number);
    if (!button) {
      Log(L"no button " + std::to_wstring(number));
      return;
    }
    if (verb == L"post") {
      int flag = 0;
      in >> flag;
      // This verb ends here; the event and index that follow are read for "select" alone.
      g_host->PostToMainWindow(reinterpret_cast<LPARAM>(button), static_cast<BYTE>(flag));
      return;
    }
    std::wstring event;
    int index = 0;
    in >> event >> index;
    // A button without a trigger is treated like an unknown event: both log "no state" and change
    // nothing.
    ITriggerState* state = button->GetTrigger() ? g_host->FindTriggerState(button->GetTrigger(), event.c_str()) : nullptr;
    if (!state) {
      Log(L"no state " + event);
      return;
    }
    state->SelectHandlerSet(index);
  } else if (verb == L"topic" || verb == L"button") {
    int number = 0;
    std::wstring model;
    in >> number >> model;
    // These two verbs take the number before the model. A model the host does not find is passed
    // on as null, so the host's handling of it shows in the logged answer.
    IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(model.c_str(), nullptr, 16)));
    const bool shown = verb == L"topic" ? g_host->ShowDeviceTopic(number, device) : g_host->ShowButtonSettings(number, device);
    Log(verb + L" answered " + std::to_wstring(shown));
  } else if (verb == L"speed" || verb == L"preset") {
    std::wstring model;
    int first = 0, second = 0;
    in >> model >> first >> second;
    IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(model.c_str(), nullptr, 16)));
    // The cast is what tells a mouse from other devices; an unknown model and a device without
    // this interface both end in "no mouse".
    auto* pointing = device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
    if (!pointing) {
      Log(L"no mouse " + model);
      return;
    }
    if (verb == L"speed") {
      pointing->SetSpeed(first, second);
    } else {
      pointing->SetGameModePresetX(first, second);
      pointing->SetGameModePresetY(first, second);
      pointing->SendResolutionListFromPresets();
    }
  } else if (verb == L"check") {
    Log(L"check answered " + std::to_wstring(g_host->LaunchDeviceCheck()));
  } else if (verb == L"update") {
    std::wstring model;
    in >> model;
    IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(model.c_str(), nullptr, 16)));
    Log(L"update answered " + std::to_wstring(g_host->LaunchReceiverUpdate(device)));
  } else if (verb == L"presets") {
    // presets <model hex> <name>|<tag>|<genre>|<id>;...  (nothing after the
    // model: no presets)
    std::wstring model, rest;
    in >> model;
    // Takes the remainder of the line with its inner spaces, so names may contain them. With
    // nothing after the model, rest stays empty and an empty list goes to SetPlaylists.
    std::getline(in >> std::ws, rest);
    IDevice* device = g_host->FindDeviceByModelId(static_cast<LONG>(wcstoul(model.c_str(), nullptr, 16)));
    IMediaManager* media = g_host->GetMediaManager();
    if (!device || !media) {
      Log(L"no presets for " + model);
      return;
    }
    MusicList list;
    std::wistringstream entries(rest);
    // For example "Rock|t1|g|7;Jazz" makes two entries: Rock with id 7, then Jazz with empty tag
    // and genre and id -1, since missing fields stay empty.
    for (std::wstring item; std::getline(entries, item, L';');) {
      std::wistringstream fields(item);
      std::wstring name, tag, genre, id;
      std::getline(fields, name, L'|');
      std::getline(fields, tag, L'|');
      std::getline(fields, genre, L'|');
      std::getline(fields, id, L'|');
      MusicListEntry entry;
      entry.name = name.c_str();
      entry.tag = tag.c_str();
      entry.genre = genre.c_str();
      entry.id = id.empty() ? -1 : _wtoi(id.c_str());
      list.push_back(entry);
    }
    Log(std::wstring(L"presets answered ") + (media->SetPlaylists(device, list) ? L"1" : L"0"));
  } else if (verb == L"parser?") {
    Log(std::wstring(L"parser ") + (g_host->GetSettingsXMLParser() == g_customization ? L"given" : L"other"));
  } else if (verb == L"option") {
    std::wstring name, value;
    in >> name >> value;
    g_host->SetOptionText(name.c_str(), value.c_str());
  } else if (verb == L"option?") {
    std::wstring name;
    in >> name;
    CStdStr<wchar_t> text;
    g_host->GetOptionText(name.c_str(), text, false);
    Log(L"option " + name + L"=" + std::wstring(text.c_str()));
  } else if (verb == L"ok" || verb == L"apply" || verb == L"cancel") {
    // ok gives commit and closing, apply commit alone, cancel closing alone. The edit is ended
    // before the settings are saved, and the window is hidden, not destroyed, so IsOpen stays true
    // until Close.
    const bool commit = verb != L"cancel", closing = verb != L"apply";
    g_host->EndSettingsEdit(commit, closing);
    if (commit) g_host->SaveUserSettings();
    if (closing) {
      ShowWindow(g_window, SW_HIDE);
      PostClosing();
    }
  }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (!data || data->dwData != kFakeOrnUICommand) return FALSE;
      // The length comes from cbData, as the sender's text carries no terminating null in that
      // count.
      Run(std::wstring(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t)));
      return TRUE;
    }
    case 0x8D1C:
    case 0x8D1D:
    case 0x8D26:
    case 0x8D2C:
      Log(L"message " + Hex(message) + L" " + Hex(wParam) + L" " + Hex(static_cast<ULONG>(lParam)));
      // 0x8D1D is answered with 1, the other three with 0.
      return message == 0x8D1D;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

bool MakeWindow() {
  // An existing window is kept as it is. After a Close the class is still registered, so
  // registering again fails without effect and the creation finds the old class.
  if (g_window) return true;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = g_instance;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"ORNUIMainWndClass";
  RegisterClassW(&wc);
  g_window = CreateWindowExW(0, L"ORNUIMainWndClass", L"Settings", WS_OVERLAPPEDWINDOW, 40, 40, 320, 200, nullptr,
                             nullptr, g_instance, nullptr);
  if (!g_window) return false;
  ShowWindow(g_window, SW_SHOWNORMAL);
  return true;
}

class CFakeUI final : public IORNUI {
 public:
  virtual ~CFakeUI() = default;
  void Release() override {
    Log(L"Release");
    delete this;
  }
  bool ShowUI(int pageKey, IDevice* device, IButton* button, int flags) override {
    Log(L"ShowUI " + std::to_wstring(pageKey) + L" " + DeviceText(device) + L" " +
        (button ? std::to_wstring(button->GetNumber()) : L"none") + L" " + std::to_wstring(flags));
    // Read before MakeWindow sets g_window, so the snapshot is taken once per window and a later
    // page change does not restart the edit.
    const bool first = !g_window;
    if (!MakeWindow()) return false;
    // The edit opens with the window, as the pages take their snapshots.
    if (first && g_host) g_host->SnapshotTriggerStates();
    return true;
  }
  void Initialize(IEventMgr* host, IDeviceBatteryMgr* batteries, ornxml::CXMLParser* customization) override {
    Log(std::wstring(L"Initialize ") + (host ? L"host" : L"none") + L" " + (batteries ? L"batteries" : L"none") +
        L" " + (customization ? L"texts" : L"none"));
    g_host = host;
    g_customization = customization;
  }
  bool Show() override {
    Log(L"Show");
    return ShowUI(0, nullptr, nullptr, 0);
  }
  bool IsOpen() override { return g_window != nullptr; }
  void Close() override {
    Log(L"Close");
    if (g_window) {
      DestroyWindow(g_window);
      // Cleared before the host is told, so IsOpen already answers false if asked during that
      // call. The edit ends uncommitted.
      g_window = nullptr;
      if (g_host) g_host->EndSettingsEdit(false, true);
    }
  }
  bool GetXMLParser(ornxml::CXMLParser** out) override {
    if (out) *out = g_customization;
    return true;
  }
  bool OnDeviceArrival(DeviceHandle handle, LONG deviceClass) override {
    Log(L"OnDeviceArrival " + Hex(handle) + L" " + std::to_wstring(deviceClass));
    return false;
  }
  bool OnDeviceRemoval(DeviceHandle handle, LONG modelAndClass) override {
    Log(L"OnDeviceRemoval " + Hex(handle) + L" " + Hex(static_cast<ULONG>(modelAndClass)));
    // The window drops its tabs, as it does for a device it showed.
    return false;
  }
  bool ShowMusicListPage(int first, int second) override {
    Log(L"ShowMusicListPage " + std::to_wstring(first) + L" " + std::to_wstring(second));
    return g_window != nullptr;
  }
  bool OnDeviceStatusChanged(DeviceHandle handle, LONG deviceClass) override {
    Log(L"OnDeviceStatusChanged " + Hex(handle) + L" " + std::to_wstring(deviceClass));
    return g_window != nullptr;
  }
  bool RebuildTats() override {
    Log(L"RebuildTats");
    return g_window != nullptr;
  }
  bool ShowDeviceTopic(int topic, IDevice* device) override {
    Log(L"ShowDeviceTopic " + std::to_wstring(topic) + L" " + DeviceText(device));
    return ShowUI(topic, device, nullptr, 0);
  }
  bool ShowButtonSettings(int number, IDevice* device) override {
    Log(L"ShowButtonSettings " + std::to_wstring(number) + L" " + DeviceText(device));
    IButton* button = FindButton(device, number);
    // A missing button answers false and opens nothing. For button 3 of model 1a the log gets
    // "ShowButtonSettings 3 1a", "ShowButtonPage 3 0" and "ShowUI 12 none 3 0".
    return button && ShowButtonPage(button, 0);
  }
  bool ShowButtonPage(IButton* button, BYTE flag) override {
    Log(L"ShowButtonPage " + (button ? std::to_wstring(button->GetNumber()) : L"none") + L" " +
        std::to_wstring(flag));
    return ShowUI(12, nullptr, button, flag);
  }
};

}  // namespace

extern "C" __declspec(dllexport) void* CreateUI() {
  Log(L"CreateUI");
  // Converted to the interface before it becomes void*, because the caller can only cast the
  // pointer back to the exact type it was made from.
  return static_cast<IORNUI*>(new CFakeUI);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  if (reason == DLL_PROCESS_DETACH) {
    // The window goes first, as a class with a live window cannot be unregistered. Windows does
    // not drop a DLL's classes at unload, and a leftover one would point at an unmapped
    // WindowProc.
    if (g_window) DestroyWindow(g_window);
    UnregisterClassW(L"ORNUIMainWndClass", instance);
    Log(L"detach");
  }
  return TRUE;
}

#include "PluginHost.h"

#include "BindByName.h"

#include "BrowserCommands.h"
#include "BuiltinHandlers.h"
#include "MediaHandlers.h"
#include "ProfileSwitch.h"
#include "EventMgr.h"
#include "Trigger.h"

namespace velmarisii {

CMacroDLL::CMacroDLL(const std::wstring& path) : m_path(path), m_module(LoadLibraryW(path.c_str())) {
  BindByName(m_createMacro, m_module, "CreateMacro");
  BindByName(m_initialize, m_module, "Initialize");
  BindByName(m_isMacroSupported, m_module, "IsMacroSupported");
  BindByName(m_getCapability, m_module, "GetCapability");
}

CMacroDLL::~CMacroDLL() {
  if (m_module) FreeLibrary(m_module);
}

namespace {

template <typename T>
IMacro* Make() {
  return new (std::nothrow) T;
}

struct BuiltinRow {
  const wchar_t* name;
  IMacro* (*create)();
};

// Searched in this order.
constexpr BuiltinRow kBuiltins[] = {
    {L"MouseButton", &Make<CMouseButtonHandler>},
    {L"Keystroke", &Make<CKeystrokeHandler>},
    {L"SysMenu", &Make<CSysMenuHandler>},
    {L"VolumeMonitor", &Make<CVolumeMonitorHandler>},
    {L"MMPlayer", &Make<CMediaHandler>},
    {L"BrowserCommands", &Make<CBrowserCommandsHandler>},
    {L"ProfileSwitch", &Make<cProfileSwitchHandler>},
    {L"ManualProfileSwitch", &Make<cManualProfileSwitchHandler>},
    {L"HandlerSensitivity", &Make<cBlankHandler>},
    {L"SensitivityCycle", &Make<cBlankHandler>},
    {L"DisplayBattery", &Make<cBlankHandler>},
    {L"HandlerBlank", &Make<cBlankHandler>},
    {L"HighRes", &Make<cHighresHandler>},
    {L"ButtonPress", &Make<cButtonTrigger>},
    {L"ForegroundWindowChange", &Make<cForegroundChangeTrigger>},
};

}  // namespace

IMacro* CBuiltinFactory::Create(const std::wstring& className) const {
  for (const BuiltinRow& row : kBuiltins)
    if (_wcsicmp(row.name, className.c_str()) == 0) return row.create();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Handler creation by class name: built-in, shared plug-ins, then the
// listed libraries probed in turn.

IMacro* CEventMgr::CreateSharedMacro(const text& className) {
  for (auto& [path, holder] : m_sharedPlugins)
    if (IMacro* object = holder->CreateMacro(className)) return object;
  return nullptr;
}

IMacro* CEventMgr::CreateSharedHandler(const text& className) { return CreateSharedMacro(className); }

bool CEventMgr::CreateHandler(const text& className, IMacro** object, CMacroDLL** holder) {
  *object = nullptr;
  if (holder) *holder = nullptr;
  if ((*object = m_builtins.Create(className))) return true;
  if ((*object = CreateSharedMacro(className))) return true;
  CMacroDLL* kept = nullptr;
  for (const text& path : m_pluginFiles) {
    auto* probe = new CMacroDLL(path);
    if (probe->IsMacroSupported(className)) {
      kept = probe;
      break;
    }
    delete probe;
  }
  if (!kept) return false;
  IMacro* made = kept->CreateMacro(className);
  if (!made) {
    delete kept;
    return false;
  }
  *object = made;
  if (kept->GetCapability(className) == 0 && holder) {
    *holder = kept;
    return true;
  }
  // A path shared already keeps its first holder, which holds the library
  // loaded for the object too.
  if (!m_sharedPlugins.emplace(kept->Path(), kept).second) delete kept;
  return true;
}

}  // namespace velmarisii

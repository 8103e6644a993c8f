/*
 * Stands in for the event manager so that action libraries can be run and watched by tests.
 * Plug-ins loaded from disk supply the objects that CreateMacro hands out, and a trigger event
 * then travels from the trigger to the state of the same name, on to that state's handler set and
 * so to the handlers. Notifications take a separate path through the notification manager to its
 * subscribers. Both paths record what arrived before passing it on, so a test can still examine an
 * event or notification that nothing handled. The last functions write an object's class text and
 * parameters into a configuration element.
 */
#include "ActionHost.h"

#include <algorithm>
#include <cwchar>

#include "DesktopKit.h"
#include "ProcAddress.h"

namespace zephhost {

// Works in double throughout, so fractions of a millisecond survive: a counter of 25,000 at a
// frequency of 10,000,000 gives 2.5.
double NowMs() {
  LARGE_INTEGER frequency{}, counter{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

FakeEventMgr::FakeEventMgr(std::wstring programFolder) : folder_(std::move(programFolder)) {}

FakeEventMgr::~FakeEventMgr() {
  // A kept notification may be of a library's own kind: let it go while the
  // library's code is still there.
  notifications.ReleaseKept();
  // Later libraries go first. Shutdown has to run before FreeLibrary, because its code lies in the
  // module being unloaded; the pointer may be null, since loading does not insist on that export.
  for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) {
    if (it->shutdown) it->shutdown();
    FreeLibrary(it->module);
  }
}

bool FakeEventMgr::LoadMacroDll(const wchar_t* name) {
  const std::wstring path = folder_ + L"Macros\\" + name + L".dll";
  // Compares the full module path without case, so asking for a loaded library again succeeds
  // without a second Initialize or a second entry, which would mean a second Shutdown at the end.
  for (const MacroLibrary& loaded : libraries_) {
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(loaded.module, file, MAX_PATH);
    if (_wcsicmp(file, path.c_str()) == 0) return true;  // once
  }
  MacroLibrary library;
  library.module = LoadLibraryW(path.c_str());
  if (!library.module) return false;
  library.createMacro = BindExport<IMacro* (*)(const wchar_t*)>(library.module, "CreateMacro");
  library.initialize = BindExport<bool (*)()>(library.module, "Initialize");
  library.shutdown = BindExport<bool (*)()>(library.module, "Shutdown");
  // The || chain tests both pointers before Initialize is called through one of them. A library
  // refused here never enters the list, so its Shutdown is not called.
  if (!library.createMacro || !library.initialize || !library.initialize()) {
    FreeLibrary(library.module);
    return false;
  }
  libraries_.push_back(library);
  return true;
}

bool FakeEventMgr::SetConfiguration(const std::wstring& path) {
  return parser_.SetCustomizationFile(path.c_str(), nullptr) != FALSE;
}

void FakeEventMgr::ForgetDevice(IDevice* device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

IMacro* FakeEventMgr::CreateMacro(const wchar_t* className) {
  const std::wstring asked = className ? className : L"";
  std::wstring name = asked;
  for (const auto& [from, to] : standIns)
    if (_wcsicmp(from.c_str(), asked.c_str()) == 0) name = to;
  for (const MacroLibrary& library : libraries_)
    if (IMacro* object = library.createMacro(name.c_str())) {
      made.push_back({asked, object});
      return object;
    }
  return nullptr;
}

std::vector<IMacro*> FakeEventMgr::MadeFor(const std::wstring& name) const {
  std::vector<IMacro*> objects;
  for (const MadeObject& m : made)
    if (_wcsicmp(m.name.c_str(), name.c_str()) == 0) objects.push_back(m.object);
  return objects;
}

bool FakeEventMgr::GetOptionText(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out, bool) {
  auto it = options.find(name);
  if (it == options.end()) return false;
  out = it->second;
  return true;
}

bool FakeEventMgr::GetOptionBool(const CStdStr<wchar_t>& name, bool& out, bool) {
  // Option names are matched with case here, unlike macro and event names.
  auto it = options.find(name);
  if (it == options.end()) return false;
  // The answer tells only that the option exists: a value of "true" sets out to false and still
  // returns true.
  out = it->second == L"1";
  return true;
}

bool FakeEventMgr::GetOptionInt(const CStdStr<wchar_t>& name, int& out, bool) {
  auto it = options.find(name);
  if (it == options.end()) return false;
  // Text that does not start with a number gives 0, and the call still answers true.
  out = _wtoi(it->second.c_str());
  return true;
}

bool FakeEventMgr::PostToMainWindow(LPARAM value, BYTE flag) {
  journal.push_back(L"PostToMainWindow " + std::to_wstring(value) + L" " + std::to_wstring(flag));
  return true;
}

bool FakeEventMgr::LaunchUpdater(const CStdStr<wchar_t>& commandLine, bool flag) {
  journal.push_back(L"LaunchUpdater \"" + commandLine + L"\" " + (flag ? L"1" : L"0"));
  return true;
}

std::vector<std::wstring> FakeEventMgr::JournalOf(const std::wstring& prefix) const {
  std::vector<std::wstring> lines;
  for (const std::wstring& line : journal)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

bool FakeEventMgr::ContainsDevice(IDevice* device) {
  return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
}

IDevice* FakeEventMgr::FindDeviceByHandle(DeviceHandle handle) {
  for (IDevice* device : devices_)
    if (device->GetHandle() == handle) return device;
  return nullptr;
}

IDevice* FakeEventMgr::GetDeviceOfClass(LONG deviceClass, int index) {
  // The index counts down only on devices of the wanted class, because && skips the decrement for
  // others. With classes 1, 2, 1 and index 1 for class 1, the third device is returned.
  for (IDevice* device : devices_)
    if (device->GetDeviceClass() == deviceClass && index-- == 0) return device;
  return nullptr;
}

ITriggerState* FakeEventMgr::FindTriggerState(ITrigger* trigger, const wchar_t* eventName) {
  if (!trigger || !eventName) return nullptr;
  // A null state marks the end of the list, so a trigger must number its states without gaps.
  // States without a name are passed over.
  for (int i = 0;; ++i) {
    ITriggerState* state = trigger->GetState(i);
    if (!state) return nullptr;
    if (state->GetName() && _wcsicmp(state->GetName(), eventName) == 0) return state;
  }
}

IHandler* FakeEventMgr::FindTriggerHandler(ITrigger* trigger, const wchar_t* eventName, bool wheel) {
  handlerQueries.push_back({trigger, eventName ? eventName : L"", wheel});
  // An assigned handler wins whatever the event is called; the name matters only for the fallback
  // through the trigger's states.
  for (const AssignedHandler& assigned : assignedHandlers)
    if (assigned.trigger == trigger && assigned.wheel == wheel) return assigned.handler;
  ITriggerState* state = FindTriggerState(trigger, eventName);
  CHandlerSet* set = state ? state->GetHandlerSet() : nullptr;
  return set ? set->GetHandler(0) : nullptr;
}

void FakeEventMgr::OnTriggerEvent(ITrigger* trigger, const wchar_t* eventName, const wchar_t* argument,
                                  bool pressed) {
  const std::wstring event = eventName ? eventName : L"";
  const std::wstring text = argument ? argument : L"";
  events.push_back({trigger, event, text, pressed, NowMs()});
  journal.push_back(event + L" " + text + (pressed ? L" down" : L" up"));
  // Nothing may touch the trigger after this call, since the replacement may have released it.
  if (instead) {
    instead(trigger);
    return;
  }
  ITriggerState* state = FindTriggerState(trigger, eventName);
  // Also covers a null trigger, for which the search finds no state, so the GetDevice call below
  // has a valid object.
  if (!state) return;
  IDevice* device = trigger->GetDevice();
  // Only presses are dropped. A release still goes through, so a handler started earlier gets its
  // Stop.
  if (pressed && device && !device->HasSettled()) return;
  CHandlerSet* set = state->GetHandlerSet();
  if (!set) return;
  for (int i = 0; i < set->GetCount(); ++i) {
    IHandler* handler = set->GetHandler(i);
    if (!handler) continue;
    // The try is inside the loop, so a handler that throws does not keep the following ones from
    // running.
    try {
      handler->SetState(pressed ? 2 : 3);
      if (pressed)
        handler->Go(argument, trigger);
      else
        handler->Stop(argument, trigger, 0);
    } catch (...) {
    }
  }
}

bool FakeEventMgr::WaitForEvents(size_t count, DWORD timeoutMs) {
  // Counts all events since the host was made, so to wait for one more, pass the current size plus
  // one.
  return zephtest::PumpUntil([&] { return events.size() >= count; }, timeoutMs);
}

void FakeNotificationManager::Notify(cEventNotificationHolder** holder) {
  if (!holder || !*holder) return;
  cEventNotificationHolder* h = *holder;
  const cEventNotification* notification = h->notification;
  // The count is read before the manager adds its own reference below, so the record shows what
  // the sender handed over.
  Received record{h, notification ? notification->m_kind : -1,
                  notification ? std::wstring(notification->m_text) : std::wstring(), h->count};
  if (const auto* information = dynamic_cast<const cInformationEventNotification*>(notification)) {
    record.information = true;
    record.type = information->m_type;
    record.value = information->m_value;
    record.duration = information->m_duration;
    record.device = information->m_device;
  }
  received.push_back(record);
  if (keep) {
    ++h->count;
    kept_.push_back(h);
  }
  const LONG kind = notification ? notification->m_kind : -1;
  // Iterates over a copy because a called stub may subscribe or unsubscribe, which would
  // invalidate iterators of the live list. Such changes count from the next notification on.
  const std::vector<cEventStubBase*> now = subscribers;
  for (cEventStubBase* stub : now)
    if (stub->Kind() == kind) stub->Call(holder);
}

void FakeNotificationManager::Unsubscribe(cEventStubBase* stub) {
  auto it = std::find(subscribers.begin(), subscribers.end(), stub);
  if (it != subscribers.end()) subscribers.erase(it);
}

void FakeNotificationManager::ReleaseKept() {
  for (cEventNotificationHolder* holder : kept_) ReleaseNotificationHolder(holder);
  // Clearing makes a repeated call harmless: the host's destructor releases the kept holders
  // first, and the manager's own destructor calls this again.
  kept_.clear();
}

FakeTriggerState::~FakeTriggerState() {
  if (set_) set_->Release();
}

CHandlerSet* FakeTriggerState::GetHandlerSet() {
  if (!set_) set_ = new CHandlerSet(host_, setName_.c_str(), owner_, nullptr);
  return set_;
}

int FakeTrigger::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"FakeTrigger\" ";
  return 1;
}

void FakeTrigger::SetContext(IEventMgr* host, IDevice* device) {
  host_ = host;
  device_ = device;
}

int FakeButton::GetClassString(CStdStr<wchar_t>& out) {
  out.Format(L"Number=\"%ld\" Name=\"\" ", number_);
  return 1;
}

// For example, Number="5" Name="" gives the pairs (Number, 5) and (Name, empty). Blank text gives
// no pairs.
std::vector<std::pair<std::wstring, std::wstring>> SplitClassText(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t\r\n");
  const auto last = text.find_last_not_of(L" \t\r\n");
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  if (first == std::wstring::npos) return pairs;
  const std::wstring trimmed = text.substr(first, last - first + 1);
  // Pieces end at every double quote that a blank follows.
  std::vector<std::wstring> pieces;
  std::wstring piece;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    // A blank inside a value does not split it, as in Name="My key", because no quote stands
    // before that blank. The separating blank is skipped along with the quote.
    if (trimmed[i] == L'"' && i + 1 < trimmed.size() && trimmed[i + 1] == L' ') {
      pieces.push_back(piece);
      piece.clear();
      ++i;
      continue;
    }
    piece += trimmed[i];
  }
  // The last piece has no blank after its quote once the text is trimmed, so it is added here.
  pieces.push_back(piece);
  for (std::wstring& p : pieces) {
    p.erase(std::remove(p.begin(), p.end(), L'"'), p.end());
    const auto start = p.find_first_not_of(L' ');
    if (start == std::wstring::npos) continue;
    p.erase(0, start);
    // Splits at the first equals sign, so a value may contain more of them: A="b=c" gives (A,
    // b=c).
    const auto equals = p.find(L'=');
    if (equals == std::wstring::npos) continue;
    pairs.emplace_back(p.substr(0, equals), p.substr(equals + 1));
  }
  return pairs;
}

COXParserElement* SaveObject(orn::IXMLSaved* object, COXParserElement* parent, const wchar_t* elementName) {
  COXParserElement* element = parent->AddElement(elementName);
  CStdStr<wchar_t> classText;
  object->GetClassString(classText);
  for (const auto& [name, value] : SplitClassText(classText)) element->AddAttribute(name.c_str(), value.c_str());
  // Must come before the parameters are read, so that the object can bring them up to date; the
  // class text has already been taken by then.
  object->OnParamsSaving();
  COXParserElement* params = element->AddElement(L"Param");
  CStdStr<wchar_t> name, value;
  int position = 0;
  while (object->GetNextParam(name, value, position)) params->AddAttribute(name.c_str(), value.c_str());
  return element;
}

}  // namespace zephhost

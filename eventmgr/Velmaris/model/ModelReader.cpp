// The configuration model reader: options, programs, and the device,
// button, trigger and trigger-state elements of descriptions and of the
// user's settings. A rejected element names its cause in a trace text and
// is skipped; nothing is shown to the user.
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "DeviceButton.h"
#include "EventMgr.h"
#include "MediaMgr.h"
#include "FileName.h"
#include "TarvLog.h"
#include "TextRuns.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

using ornxml::ChildElementNoCase;
using ornxml::FindAttributeNoCase;

// The trace hook of the reader: rejections reach the program's log only.
void Reject(const wchar_t* text) { TARVLOG(logDEBUG, L"CEventMgr") << text; }

// A null element and a missing attribute both give null, so callers can pass the result of a
// failed look-up and test once.
const wchar_t* Attribute(const COXParserElement* element, const wchar_t* name) {
  const COXAttribute* attribute = element ? FindAttributeNoCase(element, name) : nullptr;
  return attribute ? attribute->GetStringValue() : nullptr;
}

// The element's non-empty text children, with doubled backslashes collapsed.
std::vector<Text> Texts(const COXParserElement* element) {
  std::vector<Text> texts;
  for (int i = 0; element && i < element->NumObjects(); ++i) {
    const COXParserObject* object = element->Object(i);
    if (object->GetType() != COXParserObject::PLAIN_TEXT) continue;
    Text text = object->GetText();
    text.Trim();
    if (!text.empty()) texts.push_back(CollapseDoubleBackslashes(text));
  }
  return texts;
}

// The type is tested before the cast, because the children of an element also include plain texts.
// Names are compared without regard to case.
bool IsElement(const COXParserObject* object, const wchar_t* name) {
  return object->GetType() == COXParserObject::ELEMENT &&
         _wcsicmp(static_cast<const COXParserElement*>(object)->GetName(), name) == 0;
}

// Every attribute of a "Param" element as a parameter (values through the
// configuration's texts), then the store's after-load operation.
void ReadParams(ornxml::CXMLParser& parser, IXMLSaved& store, const COXParserElement* param) {
  for (int a = 0; a < param->NumAttributes(); ++a) {
    const COXAttribute* attribute = param->Attribute(a);
    // A later Param read into the same store overwrites values of the same name; that is how the
    // user's values come to win over the description's.
    store.SetParamText(attribute->GetName(), parser.LoadStringW(attribute->GetStringValue()));
  }
  store.OnParamsLoaded();
}

}  // namespace

const Text& CEventMgr::UserFilePath() {
  if (m_userPathKnown) return m_userPath;
  // Set before the folder is asked for, so a failure is remembered too: the path then stays empty
  // for the rest of the run.
  m_userPathKnown = true;
  const Text folder = MakeUserDataFolder();
  if (!folder.IsEmpty()) m_userPath = folder + L"user.xml";
  return m_userPath;
}

namespace {

// The whole of a file; false when it cannot be read.
bool ReadWholeFile(const wchar_t* path, std::string& bytes) {
  // Sharing for writing lets the file be opened while another program holds it open for writing.
  HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char buffer[16384];
  DWORD read = 0;
  // Tells the two ways out of the loop apart: a successful read of 0 bytes is the end of the file
  // and leaves true, a failed read leaves false. The handle is closed in both cases.
  bool ok = true;
  while ((ok = ::ReadFile(file, buffer, sizeof buffer, &read, nullptr) != FALSE) && read > 0) bytes.append(buffer, read);
  ::CloseHandle(file);
  return ok;
}

// A file that cannot be read counts as different, so KeepUnreadableUserFile does not take it for
// an existing copy.
bool SameContent(const Text& a, const Text& b) {
  std::string first, second;
  return ReadWholeFile(a.c_str(), first) && ReadWholeFile(b.c_str(), second) && first == second;
}

}  // namespace

// The unreadable file goes under the first free name beside it, so that an
// earlier unreadable copy stays as well; a copy of the same content already
// there serves again, so that starts with the same file make one copy.
bool CEventMgr::KeepUnreadableUserFile() {
  const Text& path = UserFilePath();
  Text copy, free;
  // The names tried are user.xml.unreadable for 1, user.xml.unreadable.2 for 2 and so on up to 99;
  // the search ends early at a copy with the same content.
  for (int n = 1; n < 100 && copy.empty(); ++n) {
    Text candidate = path + L".unreadable";
    if (n > 1) candidate += L"." + Text(std::to_wstring(n).c_str());
    if (!CFileName::FileExists(candidate.c_str())) {
      // The first gap is noted but the search goes on, because an equal copy may lie behind it. If
      // .unreadable differs, .2 is free and .3 is equal, then .3 serves and nothing is copied.
      if (free.empty()) free = candidate;
    } else if (SameContent(path, candidate)) {
      copy = candidate;
    }
  }
  // TRUE makes CopyFileW fail if the target has come into being since the check, so no file is
  // overwritten. If all 99 names are taken by other contents, free is empty, the copy stays empty
  // and the file counts as unkept.
  if (copy.empty() && !free.empty() && ::CopyFileW(path.c_str(), free.c_str(), TRUE)) copy = free;
  m_unreadableCopy = copy;
  m_userFileUnkept = copy.empty();
  return !m_userFileUnkept;
}

void CEventMgr::NoteUnreadableUserFile() {
  // The copy is tried first because both the log text and the later notice use m_unreadableCopy,
  // which this call sets.
  const bool kept = KeepUnreadableUserFile();
  m_unreadableNoticeDue = true;
  TARVLOG(logERROR, L"CEventMgr::ReadUserOptions")
      << L"the user settings file " << UserFilePath() << L" could not be read: the defaults are in use"
      << (kept ? Text(L"; it is kept as ") + m_unreadableCopy
               : Text(L"; no copy of it could be made, so it is not written over"));
}

// Nothing the user had is written over without a copy: one that could not
// be made at the start is tried again at each save.
bool CEventMgr::UserFileMayBeWritten() {
  // The flag is set when a copy failed, so in the ordinary case a save passes here without
  // touching the disk.
  if (!m_userFileUnkept) return true;
  // With the file gone there is nothing left to lose, so saving is allowed again.
  if (!CFileName::FileExists(UserFilePath().c_str())) {
    m_userFileUnkept = false;
    return true;
  }
  // A successful retry clears m_userFileUnkept inside the call, so later saves take the short way
  // out above.
  if (!KeepUnreadableUserFile()) {
    TARVLOG(logWARNING, L"CUserXMLWriter::Write")
        << L"the settings are not saved: no copy of the unreadable " << UserFilePath() << L" could be made";
    return false;
  }
  TARVLOG(logINFO, L"CUserXMLWriter::Write") << L"the unreadable user settings file is kept as " << m_unreadableCopy;
  return true;
}

// Hands the notice out once: the flag is cleared on the first call and later calls return false
// with both outputs untouched. An empty copy means that none could be made.
bool CEventMgr::TakeUnreadableUserFileNotice(Text& path, Text& copy) {
  if (!m_unreadableNoticeDue) return false;
  m_unreadableNoticeDue = false;
  path = UserFilePath();
  copy = m_unreadableCopy;
  return true;
}

bool CEventMgr::ReadUserOptions() {
  // The order of the tests matters. A document already loaded is not loaded again, and a load that
  // fails counts as unreadable just when the file exists; on a first start without user.xml there
  // is nothing to report.
  if (!*m_user.GetCustomizationFile() && !UserFilePath().empty() &&
      !m_user.SetCustomizationFile(UserFilePath().c_str(), nullptr) && CFileName::FileExists(UserFilePath().c_str()))
    NoteUnreadableUserFile();
  COXParserElement* options = m_user.FindElement(L"UserOptions", nullptr, nullptr, nullptr);
  // Without a UserOptions element the program list further down is not read either.
  if (!options) return false;
  for (int i = 0; COXParserElement* option = ChildElementNoCase(options, L"UserOption", i); ++i) {
    const wchar_t* name = Attribute(option, L"Name");
    // An option without a name ends the whole reading; options set before it stay. ReadOemOptions
    // skips such an entry instead.
    if (!name) return false;
    for (const Text& text : Texts(option)) SetOptionText(name, text);
  }
  COXParserElement* apps = m_user.FindElement(L"Apps", nullptr, nullptr, nullptr);
  for (int i = 0; COXParserElement* app = ChildElementNoCase(apps, L"App", i); ++i)
    for (const Text& text : Texts(app)) {
      // The key is not needed here. The call is made for its effect on m_programs, which gains the
      // program if its file is found.
      Text key;
      ResolveProgramPath(text, key);
    }
  return true;
}

bool CEventMgr::ReadOemOptions() {
  COXParserElement* options = m_config.FindElement(L"OEMOptions", nullptr, nullptr, nullptr);
  if (!options) return false;
  for (int i = 0; COXParserElement* option = ChildElementNoCase(options, L"OEMOption", i); ++i) {
    const wchar_t* name = Attribute(option, L"Name");
    if (!name) continue;
    // With several texts in one element each replaces the one before, so the last stays.
    for (const Text& text : Texts(option)) SetOemOption(name, text);
  }
  return true;
}

bool CEventMgr::ReadDeviceElement(COXParserElement* user, IDevice* device, COXParserElement* description) {
  if (!description || !Attribute(description, L"Model") || !Attribute(description, L"Class")) return false;
  // From here on, user being equal to description is the sign that the user has no settings of
  // their own for this device.
  if (!user) user = description;
  if (const wchar_t* name = Attribute(description, L"DisplayName")) {
    // An empty DisplayName means that the driver is to be asked. A missing one leaves the device's
    // name as it is.
    if (*name) {
      device->SetDisplayName(m_config.LoadStringW(name));
    } else {
      // One character more than the 256 passed to the driver, and zeroed, so the text is
      // terminated even at full length.
      char driverName[257] = {};
      if (PQD_GetDeviceName(device->GetHandle(), driverName, 256) == QD_SUCCESS) {
        wchar_t wide[257] = {};
        MultiByteToWideChar(CP_ACP, 0, driverName, -1, wide, 257);
        device->SetDisplayName(wide);
      } else {
        device->SetDisplayName(L"Unknown Device");
      }
    }
  }
  if (const wchar_t* base = Attribute(description, L"BaseDeviceName")) device->SetBaseDeviceName(m_config.LoadStringW(base));
  // Must come before the children are read: ReadTriggerElement adds each button through AddButton,
  // which refuses those beyond this count.
  if (const wchar_t* count = Attribute(description, L"NumberOfButtons")) device->SetNumberOfButtons(_wtoi(count));
  if (const wchar_t* tier = Attribute(description, L"AppTier")) device->SetAppTier(_wtoi(tier));
  const wchar_t* osd = Attribute(description, L"OSD");
  // Bit 0 alone decides. OSD="3" gives 3 & 1 = 1 and allows the display; OSD="2" gives 0 and
  // forbids it, as does a missing attribute.
  device->SetNoOSD(!(osd && (_wtoi(osd) & 1)));
  if (const wchar_t* update = Attribute(description, L"WebUpdate"); update && _wtoi(update) != 0) {
    LaunchUpdater(L"/install /device:" + UpdaterDeviceText(device), false);
  }
  if (const wchar_t* none = Attribute(description, L"NoSWSupport"); none && _wtoi(none) == 1)
    device->SetSoftwareSupported(false);

  for (int i = 0; i < description->NumObjects(); ++i) {
    COXParserObject* object = description->Object(i);
    if (IsElement(object, L"Param")) {
      auto* param = static_cast<COXParserElement*>(object);
      // The description's values go in first and the user's first Param on top, so the user's win
      // and parameters the user lacks keep their defaults.
      ReadParams(m_config, *device, param);
      if (user != description)
        if (COXParserElement* own = ChildElementNoCase(user, L"Param", 0)) ReadParams(m_config, *device, own);
      // Set again from the description after the user's values, so a GamingType in the user's
      // settings has no effect. The after-load operation has to run once more to take it in.
      if (const wchar_t* gaming = Attribute(param, L"GamingType")) {
        device->SetParamText(L"GamingType", m_config.LoadStringW(gaming));
        device->OnParamsLoaded();
      }
    } else if (IsElement(object, L"Buttons")) {
      auto* buttons = static_cast<COXParserElement*>(object);
      COXParserElement* own = user != description ? ChildElementNoCase(user, L"Buttons", 0) : nullptr;
      ReadButtons(own ? own : buttons, device, buttons);
    }
  }
  return true;
}

// The description decides which buttons exist. Each is paired with the user's button of the same
// Number, or with itself if there is none; a button found in the user's settings alone is not
// read.
bool CEventMgr::ReadButtons(COXParserElement* user, IDevice* device, COXParserElement* description) {
  for (int i = 0; COXParserElement* button = ChildElementNoCase(description, L"Button", i); ++i) {
    COXParserElement* own = button;
    if (user != description) {
      const wchar_t* number = Attribute(button, L"Number");
      if (!number) {
        Reject(L"<BUTTON> has no Number or Name");
        continue;
      }
      // The look-up goes through m_user because the user element belongs to that document; passing
      // it as the last argument keeps the search to this device's buttons.
      own = m_user.FindElement(L"Button", L"Number", number, user);
      if (!own) own = button;
    }
    ReadButtonElement(own, device, button);
  }
  return true;
}

bool CEventMgr::ReadButtonElement(COXParserElement* user, IDevice* device, COXParserElement* description) {
  const wchar_t* number = Attribute(description, L"Number");
  const wchar_t* name = Attribute(description, L"Name");
  if (!number || !name) {
    Reject(L"<BUTTON> has no Number or Name");
    return false;
  }
  // The button is owned here until ReadTriggerElement has handed it to the device through
  // AddButton. It must be released here if its trigger is refused or if it has none.
  auto* button = new CDeviceButton;
  button->SetNumber(_wtoi(number));
  button->SetName(name);
  bool triggered = false;
  for (int i = 0; i < description->NumObjects(); ++i) {
    COXParserObject* object = description->Object(i);
    if (IsElement(object, L"Param")) {
      ReadParams(m_config, *button, static_cast<COXParserElement*>(object));
    } else if (IsElement(object, L"Trigger")) {
      auto* trigger = static_cast<COXParserElement*>(object);
      COXParserElement* own = user != description ? ChildElementNoCase(user, L"Trigger", 0) : nullptr;
      if (!ReadTriggerElement(own ? own : trigger, button, device, trigger)) {
        // DiscardTrigger has by then cut the button's link to the refused trigger, so the button
        // is released without a pointer to a dead object.
        button->Release();
        return false;
      }
      triggered = true;
    }
  }
  // Without a Trigger element AddButton was not called, so nobody else holds this button.
  if (!triggered) button->Release();
  return true;
}

void CEventMgr::DiscardTrigger(ITrigger* trigger, IButton* button) {
  // The states are gathered first because RemoveState changes the list that GetState walks by
  // index; removing during that walk would skip some.
  std::vector<ITriggerState*> held;
  for (int s = 0; ITriggerState* state = trigger->GetState(s); ++s) held.push_back(state);
  for (ITriggerState* state : held) {
    auto* own = static_cast<CTriggerState*>(state);
    // A state may stand under several keys, so the whole map is searched. The iterator returned by
    // erase is used because the erased one is no longer valid.
    for (auto it = m_stateMap.begin(); it != m_stateMap.end();) it = it->second == own ? m_stateMap.erase(it) : std::next(it);
    m_states.erase(std::remove(m_states.begin(), m_states.end(), own), m_states.end());
    // The state leaves the map, the list and the trigger before it is deleted, so none of them is
    // left with a dangling pointer.
    trigger->RemoveState(state);
    delete state;
  }
  // The link is cleared before the trigger is released, since the button may live on a little
  // longer in ReadButtonElement.
  if (button) button->SetTrigger(nullptr);
  m_triggerIds.erase(trigger);
  trigger->Release();
}

// Builds a trigger in steps: create, give context, read parameters and states, hand over to the
// device, then start. A failure in the middle goes through DiscardTrigger and returns false, which
// makes ReadButtonElement drop the button too.
bool CEventMgr::ReadTriggerElement(COXParserElement* inForce, IButton* button, IDevice* device,
                                   COXParserElement* description) {
  const wchar_t* className = Attribute(description, L"Class");
  if (!className) {
    Reject(L"<TRIGGER> has no Class");
    return false;
  }
  IMacro* macro = CreateMacro(className);
  // CreateMacro can make macros that are not triggers; such an object is released again and the
  // element refused.
  auto* trigger = macro ? dynamic_cast<ITrigger*>(macro) : nullptr;
  if (!trigger) {
    if (macro) macro->Release();
    return false;
  }
  trigger->SetContext(this, device);
  // Linked early, so every later failure has to go through DiscardTrigger, which takes the link
  // away again.
  if (button) button->SetTrigger(trigger);
  for (int i = 0; i < description->NumObjects(); ++i) {
    COXParserObject* object = description->Object(i);
    if (IsElement(object, L"Param")) {
      ReadParams(m_config, *trigger, static_cast<COXParserElement*>(object));
      if (inForce != description)
        if (COXParserElement* own = ChildElementNoCase(inForce, L"Param", 0)) ReadParams(m_config, *trigger, own);
    } else if (IsElement(object, L"TriggerState")) {
      auto* state = static_cast<COXParserElement*>(object);
      const wchar_t* name = Attribute(state, L"Name");
      COXParserElement* stateInForce = state;
      if (!name) {
        Reject(L"<Triggerstate> has no Name");
      } else if (inForce != description) {
        // The user's state is sought by Name inside the user's trigger. Without a match the
        // description's own state stays in force.
        if (COXParserElement* own = m_user.FindElement(L"TriggerState", L"Name", name, inForce)) stateInForce = own;
      }
      // One refused state costs the whole trigger and, with it, the button. A state without a name
      // ends here as well, because ReadTriggerStateElement refuses it.
      if (!ReadTriggerStateElement(stateInForce, trigger, state, button, device)) {
        DiscardTrigger(trigger, button);
        return false;
      }
    }
  }
  // A button beyond the device's count is refused: it goes with its
  // trigger and states before the trigger registers anything.
  if (button && !device->AddButton(button)) {
    Reject(L"<BUTTON> beyond the device's NumberOfButtons");
    DiscardTrigger(trigger, button);
    return false;
  }
  // Listed after the last point of refusal, so DiscardTrigger has no need to look in m_triggers.
  m_triggers.push_back(trigger);
  if (button)
    button->SetTrigger(trigger);
  else
    device->AddTrigger(trigger);
  // Must stay last: by now parameters, states and owner are all in place, and a trigger that
  // starts registering can no longer be refused.
  trigger->OnInitComplete();
  return true;
}

bool CEventMgr::ReadTriggerStateElement(COXParserElement* inForce, ITrigger* trigger, COXParserElement* description,
                                        IButton* button, IDevice* device) {
  const wchar_t* name = Attribute(description, L"Name");
  // The trigger itself decides which state names it knows, so a name valid for one class may be
  // refused by another.
  if (!name || !trigger->SupportsEvents(name)) {
    Reject(L"<TRIGGERSTATE> has no Name or is not a valid state");
    return false;
  }
  const wchar_t* group = Attribute(description, L"HandlerSetGroup");
  const wchar_t* addOn = Attribute(description, L"HandlerSetGroupAddOn");
  // The set in force comes from the user's element when there is one, the default set from the
  // description. With "A" in the description and "B" from the user, the state gets B with A as its
  // default; a missing default falls back to B.
  const wchar_t* set = Attribute(inForce, L"HandlerSet");
  if (!set) {
    Reject(L"<TRIGGERSTATE> has no HandlerSet");
    return false;
  }
  const wchar_t* defaultSet = Attribute(description, L"HandlerSet");
  auto* state = new CTriggerState(this, name, addOn ? addOn : L"", group ? group : L"", set,
                                  defaultSet ? defaultSet : set, inForce, button, description);
  state->SetOwner(device);
  // Adds the overrides of one element. Those of the description are added under both values of the
  // last flag, the user's under false alone, after the description's.
  auto addOverrides = [&](COXParserElement* element, bool twice) {
    for (int i = 0; COXParserElement* app = ChildElementNoCase(element, L"AppOverride", i); ++i) {
      const wchar_t* program = Attribute(app, L"App");
      const wchar_t* appSet = Attribute(app, L"HandlerSet");
      if (!program || !appSet) {
        Reject(L"<AppOverride> has no App Name ");
        return false;
      }
      Text expanded = program;
      state->AddAppOverride(expanded.c_str(), appSet, app, false);
      if (twice) state->AddAppOverride(expanded.c_str(), appSet, app, true);
    }
    return true;
  };
  // The state is not yet known to the trigger or the maps, so a plain delete is enough. After
  // AddState and RegisterState, undoing it is the work of DiscardTrigger.
  if (!addOverrides(description, true) || (inForce != description && !addOverrides(inForce, false))) {
    delete state;
    return false;
  }
  trigger->AddState(state);
  RegisterState(state, trigger);
  state->CreateHandlers();
  return true;
}

// Soft triggers have no button, so ReadTriggerElement hands them to the device with AddTrigger.
// The same element is passed twice because no user settings apply; a refused trigger is skipped
// without stopping the others.
bool CEventMgr::ReadSoftTriggers(COXParserElement* device, IDevice* object) {
  COXParserElement* soft = ChildElementNoCase(device, L"SoftTriggers", 0);
  for (int i = 0; COXParserElement* trigger = ChildElementNoCase(soft, L"Trigger", i); ++i)
    ReadTriggerElement(trigger, nullptr, object, trigger);
  return true;
}

bool CEventMgr::ReadDeviceImages(COXParserElement* device, IDevice* object) {
  COXParserElement* bitmap = ChildElementNoCase(device, L"Bitmap", 0);
  for (int p = 0; bitmap && p < bitmap->NumObjects(); ++p) {
    if (!IsElement(bitmap->Object(p), L"Page")) continue;
    auto* page = static_cast<COXParserElement*>(bitmap->Object(p));
    for (int i = 0; COXParserElement* button = ChildElementNoCase(page, L"Button", i); ++i) {
      const wchar_t* file = Attribute(button, L"Bmp");
      if (!file) {
        Reject(L"<Bitmap> has a missing file attribute");
        continue;
      }
      Text text = file;
      ornxml::CXMLParser::ExpandDelimiters(text);
      object->AddBitmap(text, p);
    }
  }
  return true;
}

// Appends to m_helpLinks without clearing it, so a second call on a filled list would double the
// links; FindHelpLink calls it just while the list is empty.
bool CEventMgr::LoadHelpLinks() {
  if (!*m_helpDocument.GetCustomizationFile())
    m_helpDocument.SetCustomizationFile((ProgramFolder() + L"HelpLinks.xml").c_str(), nullptr);
  COXParserElement* links = m_helpDocument.FindElement(L"HelpLinks", nullptr, nullptr, nullptr);
  for (int i = 0; COXParserElement* link = ChildElementNoCase(links, L"HelpLink", i); ++i) {
    const wchar_t* name = Attribute(link, L"Name");
    const wchar_t* chm = Attribute(link, L"CHMFile");
    const wchar_t* html = Attribute(link, L"HTMLLink");
    if (!name || !chm || !html) {
      if (!chm || !html) Reject(L"<HELPLINK> has no CHMFile or HTMLLink");
      // An incomplete link ends the reading; the links before it stay usable.
      return false;
    }
    m_helpLinks.push_back(std::make_unique<CHelpLink>(name, chm, html));
  }
  return true;
}

// Finds the program's file, adds it to m_programs if it exists, and drops a listed entry whose
// file is gone. The key is made from the resolved path, and the result is true in either case.
bool CEventMgr::ResolveProgramPath(const Text& program, Text& key) {
  key = program;
  const Text title = ProgramKey(program);
  Text full = program;
  bool found = CFileName::FileExists(program.c_str());
  if (!found) {
    if (title == L"nlnotes.exe") {
      // This program is looked for in the folder registered for notes.exe: C:\Apps\notes.exe
      // becomes C:\Apps\nlnotes.exe. If no backslash is found, npos + 1 wraps to 0 and the bare
      // file name remains.
      const Text notes = GetAppPath(L"notes.exe");
      full = notes.substr(0, notes.find_last_of(L'\\') + 1) + L"nlnotes.exe";
    } else {
      full = GetAppPath(title);
    }
    // The search runs on a lowered copy, so any spelling of the variable is found while full keeps
    // its own case. The 14 replaced below is the length of %programfiles% with both percent signs.
    const size_t at = Text(full).ToLower().find(L"%programfiles%");
    if (at != Text::npos) {
      wchar_t folder[MAX_PATH] = {};
      SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE);
      full.replace(at, 14, folder);
    }
    found = CFileName::FileExists(full.c_str());
  }
  full.ToLower();
  key = ProgramKey(full);
  if (found) {
    // An entry matching either the title or the full path counts as listed, so a program is not
    // added twice.
    const bool listed = std::any_of(m_programs.begin(), m_programs.end(), [&](const Text& entry) {
      return IsSameProgram(entry.c_str(), title.c_str()) || IsSameProgram(entry.c_str(), full.c_str());
    });
    if (!listed) m_programs.push_back(full);
  } else {
    for (const Text& entry : m_programs)
      if (IsSameProgram(entry.c_str(), key.c_str()) && !CFileName::FileExists(entry.c_str())) {
        // RemoveProgram erases from the very vector this loop walks, so the loop must be left at
        // once.
        RemoveProgram(full);
        break;
      }
  }
  return true;
}

bool CEventMgr::RemoveProgram(const Text& program) {
  const Text key = ProgramKey(program);
  // Removes the first matching entry; false means that nothing matched, and then no override is
  // touched.
  auto it = std::find_if(m_programs.begin(), m_programs.end(),
                         [&](const Text& entry) { return IsSameProgram(entry.c_str(), key.c_str()); });
  if (it == m_programs.end()) return false;
  m_programs.erase(it);
  for (IDevice* device : m_devices)
    for (int b = 0; IButton* button = device->GetButton(b); ++b) {
      // Overrides are cleared on buttons that are shown and have a trigger; hidden buttons keep
      // theirs.
      if (button->IsHidden() || !button->GetTrigger()) continue;
      for (int s = 0; ITriggerState* state = button->GetTrigger()->GetState(s); ++s) state->RemoveAppOverride(key.c_str());
    }
  return true;
}

// An index out of range gives null, so a caller can count up until it meets one. The pointer
// belongs to the entry in m_programs and must not be kept across changes to that list.
const wchar_t* CEventMgr::GetProgramName(int index) {
  return index >= 0 && index < static_cast<int>(m_programs.size()) ? m_programs[index].c_str() : nullptr;
}

}  // namespace velmaris

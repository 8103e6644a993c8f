// Binding a device, reading its profiles by mode, saving them back, the
// profile-independent settings, and a module that works on the caller's
// data services.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ServicesFixture.h"

using namespace datalib;
using namespace datatest;

namespace {

// The tests below count on a default file and a map entry for each of these names.
const wchar_t* const kShipped[] = {L"General", L"Gaming", L"Productivity"};

// The handler's name is passed apart from the handler, so a binding can name a handler that has no
// content.
TriggerBinding Binding(const std::wstring& state, const std::wstring& name, const CHandlerXml& handler) {
  TriggerBinding b;
  b.SetState(state);
  b.SetHandlerName(name);
  b.SetHandler(handler);
  return b;
}

// Changes every kind of member that a save writes.
void Change(CProfileXml& p) {
  // Each settings map is copied, changed and set back, so the entries not named here stay as they
  // were read.
  StringMap device = p.DeviceSettings();
  device[L"Resolution"] = L"3200";
  p.SetDeviceAttributes(device);
  StringIntMap ints = p.IntSettings();
  // A negative number shows that the sign survives writing and parsing.
  ints[L"SpeedX"] = -4;
  ints[L"VertScrollSpeed"] = 9;
  p.SetIntSettings(ints);
  // The ampersand and the quotes must be escaped in an XML attribute; left raw, they would make
  // the saved file unreadable.
  p.SetDeviceParam(L"Theme", L"green & \"gold\"");
  p.SetDescription(L"Changed description");
  // These names are lower case on purpose: updating an existing map entry lowers them, and mixed
  // case would make the profile read back differ from this one.
  p.SetApplications({L"winword.exe", L"o'neil.exe"});
  // Written also into a map entry that lacked them.
  p.SetBurn(true);
  p.SetSlotIndex(4);

  CHandlerXml zoom(L"Zoom", L"Zoom help", L"zoom", L"Zoom task");
  zoom.SetParams({{L"Step", L"7"}, {L"Mode", L"slow"}});
  std::vector<ButtonSlot> slots = p.Slots();
  for (ButtonSlot& s : slots) {
    // Gives every slot that has a record a fresh copy, so that the class change made through a
    // pointer further down touches only records made here. Slots without a trigger hold null and
    // are skipped.
    if (TriggerRecord* r = s.GetTriggerRecord()) s.SetTriggerRecord(new TriggerRecord(*r));
  }
  auto* record = new TriggerRecord;
  record->SetClass(L"ChordTrigger");
  record->SetParams({{L"Silent", L"1"}, {L"Delay", L"250"}});
  // The second binding names a handler that has no content. It has to come back with an empty
  // handler, as an unknown name does in the Productivity profile.
  record->SetBindings({Binding(L"ButtonDown", L"Zoom", zoom), Binding(L"ButtonUp", L"Nothing", CHandlerXml())});
  ButtonSlot added;
  added.SetNumber(9);
  // The slot is handed a record from new and nothing here deletes it, so the pointer must not be
  // used for another slot.
  added.SetTriggerRecord(record);
  slots.push_back(added);
  if (!slots.empty() && slots[0].GetTriggerRecord()) slots[0].GetTriggerRecord()->SetClass(L"ChangedTrigger");
  p.SetButtonSlots(slots);

  std::vector<SoftTriggerRecord> soft;
  // The existing soft triggers are fetched first and the new one goes after them, so the saved
  // list holds both kinds.
  p.GetSoftTriggers(soft);
  SoftTriggerRecord st;
  st.SetClass(L"ForegroundTrigger");
  st.SetParams({{L"App", L"notepad.exe"}});
  // The Handler attribute repeats the name of the handler set on the next line. The two must
  // agree, since a handler is found again by its name.
  st.SetStateAttributes({{L"Handler", L"Zoom"}, {L"Name", L"Foreground"}});
  st.SetHandler(zoom);
  soft.push_back(st);
  p.SetSoftTriggers(soft);
}

}  // namespace

TEST(DataServices, BindingCopiesTheShippedProfilesOnceAndMakesTheFolders) {
  BoundDevice d;
  ASSERT_EQ(d.bound, 1);
  for (const wchar_t* name : kShipped)
    EXPECT_EQ(ReadBytes(d.device.Profile(name)), ReadBytes(d.install.DefaultProfile(name))) << zephtest::Narrow(name);
  // The marker is no usable profile. It only shows whether binding the device a second time writes
  // over the file.
  WriteBytes(d.device.Profile(L"Gaming"), "<changed/>");
  EXPECT_EQ(d.services.Initialize(kModel, d.device.Name(), 0, &d.strings), 1);
  EXPECT_EQ(ReadBytes(d.device.Profile(L"Gaming")), "<changed/>") << "a user copy is never overwritten";

  CDataServices unbound;
  CProfileXml p;
  EXPECT_EQ(unbound.GetProfile(L"General", &p, 1), 0);
  // Each of these three calls differs from the accepted one above in a single argument: no strings
  // table, an empty model, or 5 as the third argument.
  EXPECT_EQ(unbound.Initialize(kModel, d.device.Name(), 0, nullptr), 0);
  EXPECT_EQ(unbound.Initialize(L"", d.device.Name(), 0, &d.strings), 0);
  EXPECT_EQ(unbound.Initialize(kModel, d.device.Name(), 5, &d.strings), 0);
}

TEST(DataServices, ProfilesFolderOfTheDevice) {
  BoundDevice d;
  // Folder() already ends in a backslash, so names are appended to it directly.
  for (const std::wstring& folder : {d.device.Folder(), d.device.Folder() + L"profiles"})
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << zephtest::Narrow(folder);
}

TEST(DataServices, ReadingTheShippedProfiles) {
  BoundDevice d;
  CProfileXml general, gaming, productivity;
  ASSERT_EQ(d.services.GetProfile(L"General", &general, 1), 1);
  ASSERT_EQ(d.services.GetProfile(L"Gaming", &gaming, 1), 1);
  ASSERT_EQ(d.services.GetProfile(L"Productivity", &productivity, 1), 1);

  EXPECT_EQ(general.DeviceSettings(), (StringMap{{L"Model", L"100009d"}, {L"Name", L"Test mouse"}, {L"Resolution", L"800"}}));
  EXPECT_EQ(general.IntSettings(), (StringIntMap{{L"ACCELERATION", 1}, {L"SpeedX", 10}, {L"SpeedY", 10}, {L"UseOSDrivers", 0},
                                                 {L"VertScrollSpeed", 3}}));
  // An attribute with empty text stays in the map as a key with an empty value; it is not dropped,
  // so a later save still knows it.
  EXPECT_EQ(general.TextSettings(), (StringMap{{L"Theme", L"blue"}, {L"guid", L""}}));
  // Descriptions and help texts go through the strings table given at binding. An alias without an
  // entry there comes back unchanged, as Productivity shows below.
  EXPECT_EQ(general.GetDescription(), L"General settings");
  // Despite the method's name, 1 goes with a profile that the map lists. The round trip test
  // relies on this when it sets the value by hand before comparing.
  EXPECT_EQ(general.IsDeleted(), 1) << "listed in the map";
  EXPECT_TRUE(general.GetBurn());
  EXPECT_EQ(general.GetSlotIndex(), 1);
  ASSERT_EQ(general.Slots().size(), 3u);
  // The pointer leads into the profile's own slots, so it is good only while that profile lives
  // and its slots are not replaced.
  const TriggerRecord* first = general.Slots()[0].GetTriggerRecord();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetClass(), L"ButtonTrigger");
  EXPECT_EQ(first->GetParams(), (StringMap{{L"Silent", L"0"}}));
  ASSERT_EQ(first->GetBindings().size(), 1u);
  const CHandlerXml& left = first->GetBindings()[0].Handler();
  EXPECT_EQ(left.HelpString(), L"Clicks the left button");
  EXPECT_EQ(left.TaskDesc(), L"Left click");
  EXPECT_EQ(left.Params(), (StringMap{{L"Button", L"1"}}));
  // Bound by name only: the first list entry of that name.
  const TriggerBinding& byName = general.Slots()[1].GetTriggerRecord()->GetBindings().at(0);
  EXPECT_EQ(byName.Handler().Class(), L"zoom");
  EXPECT_EQ(byName.Handler().Params(), (StringMap{{L"Mode", L"fast"}, {L"Step", L"2"}}));
  // A button without a trigger still has its slot, with a null record. Callers must test the
  // pointer before they use it.
  EXPECT_EQ(general.Slots()[2].GetTriggerRecord(), nullptr);
  ASSERT_EQ(general.SoftTriggers().size(), 1u);
  EXPECT_EQ(general.SoftTriggers()[0].GetParams(), (StringMap{{L"App", L"notepad.exe"}}));
  EXPECT_EQ(general.SoftTriggers()[0].GetHandler().Class(), L"FileLauncher");

  // The indented profile reads the same way.
  EXPECT_EQ(gaming.GetDescription(), L"Gaming settings");
  EXPECT_EQ(gaming.Applications(), (StringList{L"game.exe", L"Other.EXE"}));
  EXPECT_EQ(gaming.GetSlotIndex(), 2) << "the first map entry of a name counts";
  ASSERT_EQ(gaming.Slots().size(), 2u);
  const auto& bindings = gaming.Slots()[0].GetTriggerRecord()->GetBindings();
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].Handler().HelpString(), L"Zooms in");
  EXPECT_EQ(bindings[0].Handler().TaskDesc(), L"Zoom task");
  // This profile has two different zoom handlers. The button's has Step 4 and the help "Zooms in";
  // the soft trigger's below has Step 3 and "Zoom help". Taking one for the other would show in
  // these values.
  EXPECT_EQ(bindings[0].Handler().Params(), (StringMap{{L"Step", L"4"}}));
  EXPECT_EQ(bindings[1].Handler().Class(), L"MouseButton");
  ASSERT_EQ(gaming.SoftTriggers().size(), 1u);
  const SoftTriggerRecord& soft = gaming.SoftTriggers()[0];
  EXPECT_EQ(soft.GetParams(), (StringMap{{L"App", L"game.exe"}}));
  // Attributes the library gives no meaning of its own here, such as Extra, are kept with the
  // others, so that a save can write them back.
  EXPECT_EQ(soft.GetStateAttributes(), (StringMap{{L"Extra", L"1"}, {L"Handler", L"Zoom"}, {L"Name", L"Foreground"}}));
  EXPECT_EQ(soft.GetHandler().HelpString(), L"Zoom help");
  EXPECT_EQ(soft.GetHandler().Params(), (StringMap{{L"Step", L"3"}}));

  EXPECT_EQ(productivity.GetDescription(), L"Just a text") << "an alias the table lacks stays itself";
  EXPECT_FALSE(productivity.GetBurn());
  EXPECT_EQ(productivity.GetSlotIndex(), -1);
  ASSERT_EQ(productivity.Slots().size(), 3u);
  const TriggerRecord* last = productivity.Slots()[0].GetTriggerRecord();
  EXPECT_EQ(last->GetClass(), L"ButtonTrigger") << "the last Trigger of a button counts";
  ASSERT_EQ(last->GetBindings().size(), 2u);
  EXPECT_EQ(last->GetBindings()[0].Handler().Class(), L"FileLauncher");
  // A binding whose handler cannot be found does not fail the load. It stays in the list with an
  // empty handler, so the positions of the other bindings do not shift.
  EXPECT_EQ(last->GetBindings()[1].Handler().Name(), L"") << "no list entry of that name";
  EXPECT_EQ(productivity.Slots()[2].GetNumber(), 0);
  EXPECT_TRUE(productivity.SoftTriggers().empty());
}

TEST(DataServices, ModesChooseTheFile) {
  BoundDevice d;
  // Only the user copy is edited, so the resolution tells which file was read: 800 is the default
  // in mode 0, 999 the user copy in mode 1. Mode 7 reads the user copy too.
  EditFile(d.device.Profile(L"General"), "Resolution=\"800\"", "Resolution=\"999\"");
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"General", &p, 0), 1);
  EXPECT_EQ(p.DeviceSettings().at(L"Resolution"), L"800");
  ASSERT_EQ(d.services.GetProfile(L"General", &p, 1), 1);
  EXPECT_EQ(p.DeviceSettings().at(L"Resolution"), L"999");
  ASSERT_EQ(d.services.GetProfile(L"General", &p, 7), 1);
  EXPECT_EQ(p.DeviceSettings().at(L"Resolution"), L"999");
  EXPECT_EQ(d.services.GetProfile(L"Missing", &p, 1), 0);

  // The file is found whatever the letter case; the map entry is not.
  CProfileXml lower;
  ASSERT_EQ(d.services.GetProfile(L"gaming", &lower, 1), 1);
  // The profile takes the name it was asked for, not the spelling of the file. As the map is
  // searched with exact case, it then gets no slot and no applications.
  EXPECT_EQ(lower.GetName(), L"gaming");
  EXPECT_EQ(lower.GetSlotIndex(), -1);
  EXPECT_TRUE(lower.Applications().empty());

  // The two copies are deleted one after the other: first the default steps in for the user copy,
  // then nothing is left to read and the answer is 0.
  DeleteFileW(d.device.Profile(L"Productivity").c_str());
  ASSERT_EQ(d.services.GetProfile(L"Productivity", &p, 1), 1) << "the default copy stands in";
  DeleteFileW(d.install.DefaultProfile(L"Productivity").c_str());
  EXPECT_EQ(d.services.GetProfile(L"Productivity", &p, 1), 0);
}

TEST(DataServices, AnotherModelsProfileIsRefused) {
  BoundDevice d;
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"General", &p, 1), 1);
  EditFile(d.device.Profile(L"Gaming"), "Model=\"100009d\"", "Model=\"100009E\"");
  // The refused load must leave the caller's object alone: it still holds General with resolution
  // 800 from the load before, so the model is checked before anything is handed over.
  EXPECT_EQ(d.services.GetProfile(L"Gaming", &p, 1), 0);
  EXPECT_EQ(p.GetName(), L"General");
  EXPECT_EQ(p.DeviceSettings().at(L"Resolution"), L"800");
  EditFile(d.device.Profile(L"Gaming"), "Model=\"100009E\"", "Model=\"100009D\"");
  EXPECT_EQ(d.services.GetProfile(L"Gaming", &p, 1), 1) << "letter case of the model does not matter";
}

TEST(DataServices, RoundTripOfEveryShippedProfile) {
  BoundDevice d;
  for (const wchar_t* name : kShipped) {
    SCOPED_TRACE(zephtest::Narrow(name));
    CProfileXml changed;
    ASSERT_EQ(d.services.GetProfile(name, &changed, 1), 1);
    // Every profile is given slot 4 here, so by the last pass three map entries share it. That
    // does no harm, since the reading back finds an entry by name.
    Change(changed);
    ASSERT_EQ(d.services.SaveProfile(&changed, 1), 1);
    const std::string firstBytes = ReadBytes(d.device.Profile(name));
    // The root's end tag on a line of its own, as the profile tool's line
    // rules need it, whatever the template's lines.
    const size_t end = firstBytes.rfind("</");
    ASSERT_NE(end, std::string::npos);
    // Takes the character before the last end tag and the tag's first one. Only line breaks may
    // follow the tag's closing bracket, which the next check makes sure of.
    EXPECT_EQ(firstBytes.substr(end - 1, 2), "\n<") << firstBytes;
    EXPECT_EQ(firstBytes.find('>', end), firstBytes.find_last_not_of("\r\n")) << "nothing after it on its line";
    CProfileXml back;
    ASSERT_EQ(d.services.GetProfile(name, &back, 1), 1);
    changed.SetDeleted(1);  // the map lists it now
    ExpectSameProfile(back, changed);
    // Saves what was just read. Equal bytes mean that a save adds no blanks, attributes or
    // handlers of its own that would pile up from save to save.
    ASSERT_EQ(d.services.SaveProfile(&back, 1), 1);
    EXPECT_EQ(ReadBytes(d.device.Profile(name)), firstBytes) << "a second save gives the same bytes";
  }
}

TEST(DataServices, SoftTriggersGetAContainerUnderDevice) {
  BoundDevice d;
  // The cut is made in the default of General although Gaming is saved: the test counts on a save
  // taking that file as its template. Binding came first, so the user copy of Gaming still has its
  // soft triggers.
  CutElement(d.install.DefaultProfile(L"General"), "SoftTriggers");
  CProfileXml gaming;
  ASSERT_EQ(d.services.GetProfile(L"Gaming", &gaming, 1), 1);
  ASSERT_EQ(d.services.SaveProfile(&gaming, 1), 1);
  EXPECT_NE(ReadBytes(d.device.Profile(L"Gaming")).find("<SoftTriggers><Trigger Class=\"ForegroundTrigger\">"),
            std::string::npos);
  CProfileXml back;
  ASSERT_EQ(d.services.GetProfile(L"Gaming", &back, 1), 1);
  // The save lowered the names in the map entry, while the object in memory still says Other.EXE.
  // It is brought into line before the comparison.
  gaming.SetApplications({L"game.exe", L"other.exe"});
  ExpectSameProfile(back, gaming);
}

TEST(DataServices, SavingOverAReadOnlyProfileAndInModeThree) {
  BoundDevice d;
  CProfileXml p;
  ASSERT_EQ(d.services.GetProfile(L"Productivity", &p, 1), 1);
  // Windows refuses to open a read-only file for writing, so the save must deal with the attribute
  // itself.
  SetFileAttributesW(d.device.Profile(L"Productivity").c_str(), FILE_ATTRIBUTE_READONLY);
  p.SetDeviceParam(L"Theme", L"black");
  EXPECT_EQ(d.services.SaveProfile(&p, 1), 1);
  EXPECT_NE(ReadBytes(d.device.Profile(L"Productivity")).find("Theme=\"black\""), std::string::npos);

  const std::wstring pending = d.install.Root() + L"exported.xml";
  // Mode 3 writes to the path set here, not into the device's folder, and the path must be set
  // before each such save.
  d.services.SetPendingSavePath(pending);
  EXPECT_EQ(d.services.SaveProfile(&p, 3), 1);
  EXPECT_NE(ReadBytes(pending).find("Theme=\"black\""), std::string::npos);
  // The first export is removed so that the check after the second save can tell that no new file
  // was written.
  DeleteFileW(pending.c_str());
  EXPECT_EQ(d.services.SaveProfile(&p, 3), 0) << "the pending path is used once";
  EXPECT_EQ(GetFileAttributesW(pending.c_str()), INVALID_FILE_ATTRIBUTES);
  CProfileXml unnamed;
  EXPECT_EQ(d.services.SaveProfile(&unnamed, 1), 0);
  // Saves have both succeeded and failed by now, so a lock kept on either way out would show here.
  EXPECT_TRUE(WriterLockIsFree());
}

TEST(DataServices, SlotNamesFromTheMap) {
  BoundDevice d;
  StringList names;
  EXPECT_EQ(d.services.GetSlotProfileNames(names), 1);
  // The list has six places, indexed by slot. A slot no entry uses is an empty string, and
  // Productivity with slot -1 appears nowhere.
  EXPECT_EQ(names, (StringList{L"", L"General", L"Gaming", L"", L"", L""}));
}

// What a thread's COM is after an object was made and dropped on it: each
// case on a thread of its own. Initialising COM afterwards answers S_OK when
// the thread has none left, S_FALSE when it is still initialised.
TEST(DataServices, DroppingAnObjectUndoesOnlyTheCOMItJoined) {
  const struct {
    const char* what;
    bool callerJoined;  // the caller initialised COM first
    bool operated;      // the object ran an operation that needs COM
    bool elsewhere;     // the object is dropped on another thread
    HRESULT after;
  } cases[] = {
      {"an object that never reached COM leaves the caller's", true, false, false, S_FALSE},
      {"the object's own initialisation is undone", false, true, false, S_OK},
      {"joined with the caller's: the caller's stays", true, true, false, S_FALSE},
      {"dropped on another thread: that thread's COM stays", true, true, true, S_FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Stays like this if a thread gives up early, which matches none of the expected values, so a
    // failed preparation cannot pass.
    HRESULT after = E_UNEXPECTED;
    std::thread([&] {
      // COM counts its initialisations per thread, and the first answers S_OK. Any other answer
      // would mean the thread did not start without COM.
      if (c.callerJoined && CoInitialize(nullptr) != S_OK) return;
      auto services = std::make_unique<CDataServices>();
      CProfileXml profile;
      if (c.operated) services->GetProfile(L"General", &profile, 1);  // unbound: fails after joining COM
      auto drop = [&] {
        services.reset();
        // The object must be gone before this probe. With a joining caller and object the count
        // falls from 2 to 1 and the answer is S_FALSE; with the object alone it falls from 1 to 0
        // and the answer is S_OK.
        after = CoInitialize(nullptr);
        // S_FALSE counts as success too and also raises the count, so either answer must be
        // undone.
        if (SUCCEEDED(after)) CoUninitialize();
      };
      if (c.elsewhere) {
        std::thread([&] {
          // This thread joins COM once for itself. If dropping the object undid that, the probe
          // would answer S_OK instead of S_FALSE.
          if (CoInitialize(nullptr) != S_OK) return;
          drop();
          CoUninitialize();
        }).join();
        // Dropped elsewhere, the object could not undo its initialisation on this thread, so the
        // count is still 2 and one is taken off here, the caller's below.
        if (c.operated) CoUninitialize();  // the object's own, left on this thread
      } else {
        drop();
      }
      if (c.callerJoined) CoUninitialize();
    }).join();
    EXPECT_EQ(after, c.after);
  }
}

TEST(ProfileIndependent, CopiedOnFirstUseWritableAndSavedInPlace) {
  Installation install;
  const std::wstring shipped = install.ModelFolder() + L"ProfileIndependent.xml";
  // A plain file copy on Windows carries the read-only attribute along, and the user's copy would
  // then refuse every save.
  SetFileAttributesW(shipped.c_str(), FILE_ATTRIBUTE_READONLY);
  UserDevice device;
  // Declared before the services, so that it is destroyed after the object that was given its
  // address.
  cStringsXML strings;
  CDataServices services;
  ASSERT_EQ(services.Initialize(kModel, device.Name(), 0, &strings), 1);
  const std::wstring user = device.Folder() + L"ProfileIndependent.xml";
  // A missing file fails this check too, since INVALID_FILE_ATTRIBUTES has every bit set.
  EXPECT_EQ(GetFileAttributesW(user.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

  // This is the test's own copy. A change to it reaches the file only through SaveProfile in mode
  // 2, and each later GetProfileIndependent call is used to see it.
  CProfileIndependent settings = services.GetProfileIndependent();
  EXPECT_EQ(settings.GetName(), L"ProfileIndependent");
  int triggered = 0;
  EXPECT_TRUE(settings.GetIntParam(L"SoftwareTriggeredProfiles", triggered));
  EXPECT_EQ(triggered, 1);
  settings.SetDeviceParam(L"guid", L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  ASSERT_EQ(services.SaveProfile(&settings, 2), 1);
  std::wstring guid;
  EXPECT_TRUE(services.GetProfileIndependent().GetDeviceParam(L"guid", guid));
  EXPECT_EQ(guid, L"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  EXPECT_TRUE(services.GetProfileIndependent().GetDeviceParam(L"Owner", guid));

  // DeleteFileW refuses a read-only file, so the attribute has to go first.
  SetFileAttributesW(shipped.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(shipped.c_str());
  EXPECT_EQ(services.LoadProfileIndependent(), 0) << "no default copy: the user's is not read";
}

// A setting the file's element lacks (a device's new name, the switching
// mode) is added after the element's own; those it has keep their places.
TEST(ProfileIndependent, ASettingTheFileLacksIsAddedAfterItsOwn) {
  BoundDevice d;
  CProfileIndependent settings = d.services.GetProfileIndependent();
  settings.SetDeviceParam(L"DisplayName", L"Mine");
  settings.SetDeviceParam(L"Owner", L"me");
  StringIntMap ints = settings.IntSettings();
  ints[L"SoftwareTriggeredProfiles"] = 0;
  ints[L"AddedInt"] = 7;
  settings.SetIntSettings(ints);
  ASSERT_EQ(d.services.SaveProfile(&settings, 2), 1);
  const std::string bytes = ReadBytes(d.device.Folder() + L"ProfileIndependent.xml");
  // AddedInt precedes both other names in letter order and is still written last, so the order
  // comes from the file's element and not from the settings map. DisplayName after guid shows the
  // same for texts.
  EXPECT_NE(bytes.find("<INT SpeedX=\"0\" SoftwareTriggeredProfiles=\"0\" AddedInt=\"7\"/>"
                       "<STRING guid=\"{00000000-0000-0000-0000-000000000000}\" Owner=\"me\" DisplayName=\"Mine\"/>"),
            std::string::npos)
      << bytes;
  std::wstring name;
  EXPECT_TRUE(d.services.GetProfileIndependent().GetDeviceParam(L"DisplayName", name));
  EXPECT_EQ(name, L"Mine");
}

TEST(ProfileIndependent, AUserCopyOfAnotherModelIsRefused) {
  BoundDevice d;
  EditFile(d.device.Folder() + L"ProfileIndependent.xml", "Model=\"100009D\"", "Model=\"200\"");
  // The default copy is still installed, yet the load answers 0 and does not turn to it.
  EXPECT_EQ(d.services.LoadProfileIndependent(), 0);
}

TEST(DataServicesModule, ALibraryModuleLoadsAProfileThroughTheCallersServices) {
  BoundDevice d;
  HMODULE probe = LoadLibraryW((zephtest::TestDir() + L"datalib_probe.dll").c_str());
  ASSERT_NE(probe, nullptr);
  // GetProcAddress gives an untyped function pointer, so nothing checks these signatures against
  // the module's exports. Both sides must be changed together.
  auto load = reinterpret_cast<int (*)(CDataServices*, const wchar_t*, CProfileXml*)>(
      reinterpret_cast<void*>(GetProcAddress(probe, "ProbeLoadProfile")));
  auto count = reinterpret_cast<int (*)(CDataServices*)>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeHandlerCount")));
  ASSERT_NE(load, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(&d.services), 5);
  {
    // The inner block destroys both profiles while the probe is still loaded. After FreeLibrary,
    // anything in them that leads into the module would point to unmapped memory.
    CProfileXml there, here;
    ASSERT_EQ(load(&d.services, L"Gaming", &there), 1);
    ASSERT_EQ(d.services.GetProfile(L"Gaming", &here, 1), 1);
    ExpectSameProfile(there, here);
  }  // the records the module made are freed here, by this module
  FreeLibrary(probe);
}

// The settings program's readers and writers over the data library, checked
// at the files they leave: restoring defaults, the default map's programs,
// the two edits of a device's map and the model's description.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "DataLibTestUtil.h"
#include "DataServices.h"
#include "DeviceDescription.h"
#include "PathUtil.h"
#include "ProfileEntryXml.h"
#include "Settings.h"

namespace {

using datalib::CDataServices;
using datalib::CProfileXml;
using datalib::StringList;
using datalib::StringMap;
using datatest::ReadBytes;
using datatest::WriteBytes;
using gearconsole::CProfileEntryXml;
using gearconsole::DeviceDescription;

// A device of one model bound to a fresh copy of the installation. Members
// are made in this order and go in reverse.
struct Device {
  // The model is settled here before the default member initializers below run, so that binding
  // the services finds the right one.
  explicit Device(const std::wstring& m = datatest::kModel) : model(m) {}
  // The body runs before the members are destroyed, so model and device.Name() can still build the
  // paths. RemoveDirectoryW takes an empty folder and nothing else: the model's folder stays if
  // another device has something in it.
  ~Device() {
    zephtest::RemoveTree(UserFolder());
    RemoveDirectoryW((datalib::GetUserDevicesFolder() + L"PointingDevice\\" + model).c_str());
  }
  std::wstring model;
  datatest::Installation install;
  datatest::UserDevice device;
  datalib::cStringsXML strings;
  CDataServices services;
  // This has to stay the last member: Initialize is handed model, device, strings and services
  // itself, and members are made in the order of their declaration. Tests check it first, as a
  // device that was not bound would make their later failures misleading.
  int bound = services.Initialize(model, device.Name(), 0, &strings);

  // The folders returned here and by UserFolder end in a backslash, so that callers append a file
  // name directly.
  std::wstring ModelFolder() const { return install.Root() + L"Devices\\PointingDevice\\" + model + L"\\"; }
  std::wstring DefaultProfile(const std::wstring& name) const { return ModelFolder() + L"profiles\\" + name + L".xml"; }
  std::wstring UserFolder() const {
    return datalib::GetUserDevicesFolder() + L"PointingDevice\\" + model + L"\\" + device.Name() + L"\\";
  }
  std::wstring UserProfile(const std::wstring& name) const { return UserFolder() + L"profiles\\" + name + L".xml"; }
  std::wstring UserMap() const { return UserFolder() + L"profilemap.xml"; }
  // The user's map made from the default one, as the first read makes it.
  void MakeUserMap() {
    // What is read is thrown away; the call is made for the file it leaves. A test that edits or
    // compares UserMap() needs this first, or there is no file to work on.
    datalib::ProfileMap map;
    services.LoadProfileMap(map);
  }
  // Reads through the services again at each call, so it shows the map after an edit. A reset
  // profile is missing from the result, and of two entries with one name the first listed is held.
  datalib::ProfileMap Listed() {
    datalib::ProfileMap map;
    services.LoadProfileMap(map);
    return map;
  }
};

// The result of GetDeviceParam is ignored and value starts empty, so a name for which nothing is
// filled in compares as an empty string and fails the expectation with a readable difference.
std::wstring Setting(const CProfileXml& profile, const std::wstring& name) {
  std::wstring value;
  profile.GetDeviceParam(name, value);
  return value;
}

// For a missing file GetFileAttributesW returns INVALID_FILE_ATTRIBUTES, which has every bit set,
// so this is true then too. An EXPECT_FALSE on it therefore also shows that the file exists.
bool ReadOnly(const std::wstring& path) { return (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0; }
// Replaces the whole attribute set by this one flag; other attributes the file had, such as the
// archive one, are dropped.
void MakeReadOnly(const std::wstring& path) { SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY); }

// ---------------------------------------------------------------------------
// Templates, restores and the default map's programs.

// A profile saved over each gaming model's "General" as the installation
// ships it, with a macro on a button, is exported by the real profile tool
// with that macro carried: the tool finds the device below the root it
// knows.
TEST(Templates, AMacroProfileOfEachGamingModelExportsWithItsMacro) {
  // The profile is given this guid alone. The name "Type ab" is in nothing the test sets, so
  // finding it in the export shows that the tool looked the macro up by its guid.
  constexpr wchar_t kTypeAb[] = L"{6B1E0A10-0003-4C2D-9E11-000000000003}";
  for (const wchar_t* model : {L"1000086", L"1000093", L"100009d", L"10000aa"}) {
    SCOPED_TRACE(zephtest::Narrow(model));
    Device d(model);
    ASSERT_TRUE(d.bound);
    CProfileXml profile;
    ASSERT_TRUE(d.services.GetProfile(L"General", &profile, 1));
    // The name decides the file: saved under "Macro", the profile is picked up below from
    // UserProfile(L"Macro").
    profile.SetName(L"Macro");
    datalib::CHandlerXml macro(L"Macro", L"", L"Macro", L"");
    macro.SetParams({{L"guid", kTypeAb}});
    datalib::TriggerBinding binding;
    binding.SetState(L"ButtonDownUp");
    binding.SetHandlerName(L"Macro");
    binding.SetHandler(macro);
    auto* trigger = new datalib::TriggerRecord;  // the profile owns it
    trigger->SetClass(L"ButtonTrigger");
    trigger->SetBindings({binding});
    datalib::ButtonSlot slot;
    slot.SetNumber(4);
    slot.SetTriggerRecord(trigger);
    profile.SetButtonSlots({slot});
    ASSERT_TRUE(d.services.SaveProfile(&profile, 1));
    const std::wstring saved = d.UserProfile(L"Macro"), exported = d.install.Root() + L"Exported.xml";
    const std::wstring tool = zephtest::ProductDir() + L"ProfileDump.exe";
    zephtest::ChildProcess run;
    // The command line repeats the program as its first argument, and the paths are quoted because
    // they may contain spaces. The model comes last.
    ASSERT_TRUE(run.Start(tool, L"\"" + tool + L"\" \"" + saved + L"\" \"" + exported + L"\" 0 " + model));
    // The tool reports success with exit code 1, not the usual 0. Comparing with a filled optional
    // makes a wait that gave no exit code fail as well.
    EXPECT_EQ(run.Wait(zephtest::kLongWaitMs), std::optional<DWORD>(1)) << ReadBytes(saved);
    const std::string text = ReadBytes(exported);
    EXPECT_NE(text.find("<macro name=\"Type ab\" guid=\"" + zephtest::Narrow(kTypeAb) + "\""), std::string::npos)
        << text;
  }
}

// The user's copy is changed to "mine" while the installation's file still says "blue", so the
// value read back tells which of the two was opened.
TEST(Restore, GeneralTemplateIsTheModelsEvenWhenTheUserChangedHis) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  datatest::EditFile(d.UserProfile(L"General"), "Theme=\"blue\"", "Theme=\"mine\"");
  CProfileXml general;
  ASSERT_TRUE(d.services.GetGeneralProfile(general));
  EXPECT_EQ(Setting(general, L"Theme"), L"blue");
  EXPECT_EQ(general.GetName(), L"General");
}

TEST(Restore, EdgeCases) {
  // One call of GetDefaultProfile: what is prepared before it, and the result, theme and programs
  // expected after it.
  struct Case {
    const char* what;
    const wchar_t* name;
    bool userReadOnly;    // the user's copy is changed and read-only first
    int result;
    const wchar_t* theme;  // read back; null: nothing read
    StringList applications;
  };
  // A fresh device is made for each row, so no row sees another's edits. "Custom" has a user file
  // but no default, so nothing can be restored; "Extra" has a default file but no entry in the
  // default map, so it is restored with an empty list of programs.
  const Case cases[] = {
      {"default file missing", L"Custom", false, 0, nullptr, {}},
      {"read-only user copy", L"Gaming", true, 1, L"red", {L"game.exe", L"Other.EXE"}},
      {"listed in the indented default map", L"Gaming", false, 1, L"red", {L"game.exe", L"Other.EXE"}},
      {"listed without children", L"General", false, 1, L"blue", {}},
      {"not in the default map", L"Extra", false, 1, L"blue", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Device d;
    ASSERT_EQ(d.bound, 1);
    d.MakeUserMap();
    // "Extra" is a copy of the "General" template, which is why its expected theme is "blue". The
    // default map is left as it was.
    CopyFileW(d.DefaultProfile(L"General").c_str(), d.DefaultProfile(L"Extra").c_str(), FALSE);
    WriteBytes(d.UserProfile(L"Custom"), "<Profile><profile><Device><STRING Theme=\"own\"/></Device></profile></Profile>");
    const std::wstring user = d.UserProfile(c.name);
    if (c.userReadOnly) {
      datatest::EditFile(user, "Theme=\"red\"", "Theme=\"changed\"");
      // CopyFileW refuses to overwrite a read-only file, so this row passes only if the attribute
      // is cleared before the default is copied.
      MakeReadOnly(user);
    }
    const std::string before = ReadBytes(user);
    CProfileXml profile;
    // A program planted in the record beforehand: a failed restore must leave it there, while a
    // successful one must replace it, even where the new list is empty.
    profile.SetApplications({L"stale.exe"});
    EXPECT_EQ(d.services.GetDefaultProfile(c.name, profile), c.result);
    if (!c.theme) {
      EXPECT_EQ(ReadBytes(user), before) << "the user's file stays";
      EXPECT_EQ(profile.Applications(), StringList{L"stale.exe"});
      continue;
    }
    EXPECT_EQ(ReadBytes(user), ReadBytes(d.DefaultProfile(c.name))) << "the default copied over the user's";
    EXPECT_FALSE(ReadOnly(user));
    EXPECT_EQ(Setting(profile, L"Theme"), c.theme);
    EXPECT_EQ(profile.Applications(), c.applications);
    // The deleted mark is 1 after each successful restore, whether or not the default map lists
    // the profile.
    EXPECT_EQ(profile.IsDeleted(), 1);
  }
}

// A restored profile is put together from two maps: its programs come from the default map, its
// burn mark and slot from the user's.
TEST(Restore, TheUserMapKeepsBurnAndSlotAndTheOneLineDefaultMapGivesItsPrograms) {
  Device d(L"10000aa");
  ASSERT_EQ(d.bound, 1);
  d.MakeUserMap();
  // The two maps are made to differ: the default entry keeps Burn 0 and Index -1, the user's gets
  // 1 and 3. Reading back true and 3 below shows that the user's entry was used for these two.
  datatest::EditFile(d.UserMap(), "Name=\"Gaming\" Description=\"Gaming settings\" Flag=\"TRUE\" Burn=\"0\" Index=\"-1\"",
                     "Name=\"Gaming\" Description=\"Gaming settings\" Flag=\"TRUE\" Burn=\"1\" Index=\"3\"");
  CProfileXml profile;
  ASSERT_EQ(d.services.GetDefaultProfile(L"Gaming", profile), 1);
  EXPECT_EQ(profile.Applications(), (StringList{L"shooter.exe", L"racer.exe"}));
  EXPECT_TRUE(profile.GetBurn());
  EXPECT_EQ(profile.GetSlotIndex(), 3);
}

TEST(DefaultMap, ProgramsByNameAsAValue) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  // The default map is replaced by one with an entry without children, a name holding an
  // apostrophe, and an entry where a comment and white space stand before the programs.
  WriteBytes(d.ModelFolder() + L"profilemap.xml",
             "<?xml version=\"1.0\"?>\n<root>\n  <profiles>\n"
             "    <profile Name=\"Bare\" Flag=\"TRUE\"/>\n"
             "    <profile Name=\"O'Brien\" Flag=\"TRUE\">\n      <applications>\n"
             "        <application>a.exe</application>\n      </applications>\n    </profile>\n"
             "    <profile Name=\"Indented\" Flag=\"TRUE\">\n      <!-- tied -->\n      <applications>\n"
             "        <application>b.exe</application>\n        <application>c.exe</application>\n"
             "      </applications>\n    </profile>\n  </profiles>\n</root>\n");
  // The names with apostrophes show that a name is compared as a value. Pasted into a quoted
  // query, "O'Brien" would end the literal early, and the last name would turn the condition into
  // one that is true for any profile. "Bare" shows that the result means listed, not that there
  // are programs.
  const struct {
    const wchar_t* name;
    bool listed;
    StringList applications;
  } cases[] = {
      {L"Bare", true, {}},
      {L"O'Brien", true, {L"a.exe"}},
      {L"Indented", true, {L"b.exe", L"c.exe"}},
      {L"Missing", false, {}},
      {L"' or '1'='1", false, {}},
  };
  for (const auto& c : cases) {
    StringList applications;
    EXPECT_EQ(d.services.GetDefaultProfileApplications(c.name, applications), c.listed) << zephtest::Narrow(c.name);
    EXPECT_EQ(applications, c.applications) << zephtest::Narrow(c.name);
  }
  // Without a default map, and below without any binding to a device, the answer is a plain false.
  DeleteFileW((d.ModelFolder() + L"profilemap.xml").c_str());
  StringList none;
  EXPECT_FALSE(d.services.GetDefaultProfileApplications(L"Bare", none));
  CDataServices unbound;
  EXPECT_FALSE(unbound.GetDefaultProfileApplications(L"Bare", none));
}

TEST(Records, CopyOfTheIndependentSettingsIsNotReadAgain) {
  Device d(L"10000aa");
  ASSERT_EQ(d.bound, 1);
  datatest::EditFile(d.UserFolder() + L"ProfileIndependent.xml", "DisplayName=\"Gaming Mouse\"", "DisplayName=\"Later\"");
  // The order of these three reads is the test. The file already says "Later", yet the copy still
  // gives the value held since the binding; GetProfileIndependent reads the file and renews what
  // is held, so the second copy gives "Later".
  EXPECT_EQ(Setting(d.services.CopyProfileIndependent(), L"DisplayName"), L"Gaming Mouse");
  EXPECT_EQ(Setting(d.services.GetProfileIndependent(), L"DisplayName"), L"Later");
  EXPECT_EQ(Setting(d.services.CopyProfileIndependent(), L"DisplayName"), L"Later");
}

TEST(Records, ButtonSlotByNumberTheLastOfDuplicatesWins) {
  CProfileXml profile;
  datalib::ButtonSlot out;
  // Filled beforehand to show that a lookup that finds nothing leaves the caller's slot as it was.
  out.SetParams({{L"kept", L"1"}});
  EXPECT_FALSE(profile.GetButtonSlot(1, out)) << "no slots";
  EXPECT_EQ(out.GetParams(), (StringMap{{L"kept", L"1"}}));
  // Numbers 2, 5 and 2 in that order: asking for 2 must give the third slot, whose "which" is
  // "last", and not stop at the first match.
  std::vector<datalib::ButtonSlot> slots(3);
  slots[0].SetNumber(2);
  slots[0].SetParams({{L"which", L"first"}});
  slots[1].SetNumber(5);
  slots[2].SetNumber(2);
  slots[2].SetParams({{L"which", L"last"}});
  profile.SetButtonSlots(slots);
  EXPECT_TRUE(profile.GetButtonSlot(2, out));
  EXPECT_EQ(out.GetParams(), (StringMap{{L"which", L"last"}}));
  EXPECT_TRUE(profile.GetButtonSlot(5, out));
  EXPECT_EQ(out.GetNumber(), 5);
  EXPECT_FALSE(profile.GetButtonSlot(3, out));
}

TEST(Records, ProfileEntryCopiesItsOwnMembers) {
  CProfileEntryXml fresh;
  EXPECT_FALSE(fresh.modified);
  // A new entry starts unmodified, without a stored name, and with a colour text that is the
  // single character U+00FF rather than empty.
  EXPECT_EQ(fresh.colourText, L"\u00FF");
  EXPECT_TRUE(fresh.storedName.empty());

  CProfileEntryXml entry;
  entry.SetName(L"Gaming");
  entry.SetApplications({L"game.exe"});
  entry.SetDeleted(1);
  entry.modified = true;
  entry.colourText = L"RGB(1, 2, 3)";
  entry.storedName = L"Old";
  CProfileEntryXml copy(entry);
  EXPECT_EQ(copy.GetName(), L"Gaming");
  EXPECT_EQ(copy.IsDeleted(), 1) << "the copy constructor copies every member";
  EXPECT_TRUE(copy.modified);
  EXPECT_EQ(copy.colourText, L"RGB(1, 2, 3)");
  EXPECT_EQ(copy.storedName, L"Old");

  // Assignment goes through its own operator, so it is checked apart from the copy constructor.
  CProfileEntryXml assigned;
  assigned = entry;
  EXPECT_EQ(assigned.GetName(), L"Gaming");
  EXPECT_EQ(assigned.Applications(), StringList{L"game.exe"});
  EXPECT_EQ(assigned.storedName, L"Old");

  // An assignment that cleared its members before copying would lose everything when source and
  // target are the same object; the values after it must be those set above.
  CProfileEntryXml& self = entry;
  entry = self;
  EXPECT_EQ(entry.GetName(), L"Gaming");
  EXPECT_EQ(entry.Applications(), StringList{L"game.exe"});
  EXPECT_EQ(entry.colourText, L"RGB(1, 2, 3)");
}

// ---------------------------------------------------------------------------
// The device's own map.

TEST(MapEdits, RemovingAnOldName) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  d.MakeUserMap();
  // A file that cannot go (in use): the entry stays too.
  const std::string before = ReadBytes(d.UserMap());
  // Opened without FILE_SHARE_DELETE, the file cannot be deleted until the handle is closed.
  // Reading stays shared.
  HANDLE held = CreateFileW(d.UserProfile(L"Productivity").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.services.RemoveProfileFromMap(L"Productivity"), 0);
  CloseHandle(held);
  // The map is compared byte for byte: a removal that fails at the file must not have rewritten
  // the map, or the profile would be left on disk without an entry.
  EXPECT_EQ(ReadBytes(d.UserMap()), before);
  EXPECT_TRUE(datalib::FileExists(d.UserProfile(L"Productivity")));
  // A profile that was never written has no file of its own: its entry
  // goes all the same.
  ASSERT_FALSE(datalib::FileExists(d.UserProfile(L"Off")));
  EXPECT_EQ(d.services.RemoveProfileFromMap(L"Off"), 1);
  EXPECT_EQ(ReadBytes(d.UserMap()).find("Name=\"Off\""), std::string::npos);
  // A read-only map: cleared first; the file and the element go.
  MakeReadOnly(d.UserMap());
  // Checked first, so that the file's absence after the call is the work of the call.
  ASSERT_TRUE(datalib::FileExists(d.UserProfile(L"Gaming")));
  EXPECT_EQ(d.services.RemoveProfileFromMap(L"Gaming"), 1);
  EXPECT_FALSE(datalib::FileExists(d.UserProfile(L"Gaming")));
  // The programs stand inside the profile's element, so "game.exe" being gone shows that the
  // children went with it, while the neighbouring "Productivity" entry is still there.
  const std::string after = ReadBytes(d.UserMap());
  EXPECT_EQ(after.find("game.exe"), std::string::npos) << after;
  EXPECT_NE(after.find("Name=\"Productivity\""), std::string::npos) << after;
  // No file with this suffix may stay beside the map once the edit is done.
  EXPECT_FALSE(datalib::FileExists(d.UserMap() + L".saving"));
  // The map's second "Gaming" is now the first of that name.
  EXPECT_EQ(d.Listed().at(L"Gaming").description, L"a second entry of the same name");
}

TEST(MapEdits, ResetUnlistsAndUnties) {
  // The two models' maps are laid out differently, and the reset must give the same element in
  // both.
  for (const wchar_t* model : {L"100009d", L"10000aa"}) {
    SCOPED_TRACE(zephtest::Narrow(model));
    Device d(model);
    ASSERT_EQ(d.bound, 1);
    d.MakeUserMap();
    ASSERT_TRUE(d.Listed().count(L"Gaming"));
    EXPECT_EQ(d.services.ResetProfileInMap(L"Gaming"), 1);
    const std::string map = ReadBytes(d.UserMap());
    const size_t at = map.find("Name=\"Gaming\"");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the whole element: from the last '<' before the name to the end of the closing tag,
    // whose ten characters are the 10 added.
    const std::string element = map.substr(map.rfind('<', at), map.find("</profile>", at) + 10 - map.rfind('<', at));
    EXPECT_NE(element.find("Flag=\"FALSE\""), std::string::npos) << element;
    EXPECT_NE(element.find("Burn=\"-1\""), std::string::npos) << element;
    // With its closing bracket this text matches the opening and the closing tag of a single
    // program, but not those of the list around them, which may stay.
    EXPECT_EQ(element.find("application>"), std::string::npos) << element;
    size_t lists = 0;
    // Counts the opening tags of the list. Exactly one must be left: the emptied list is neither
    // removed nor added a second time.
    for (size_t p = element.find("<applications"); p != std::string::npos; p = element.find("<applications", p + 1)) ++lists;
    EXPECT_EQ(lists, 1u) << element;
    // The fixture map of 100009d lists a second "Gaming" further down.
    const auto listed = d.Listed();
    // The reset entry has Flag FALSE and is no longer listed. In a map with a second "Gaming" that
    // one now shows under the name, so its description tells the two apart.
    EXPECT_TRUE(!listed.count(L"Gaming") || listed.at(L"Gaming").description == L"a second entry of the same name");
    EXPECT_TRUE(datalib::FileExists(d.UserProfile(L"Gaming"))) << "its file stays";
  }
}

TEST(MapEdits, ResetEdgeCases) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  d.MakeUserMap();
  // No Flag, no Burn, no children: nothing is added.
  EXPECT_EQ(d.services.ResetProfileInMap(L"NoFlag"), 1);
  const std::string map = ReadBytes(d.UserMap());
  const size_t at = map.find("Name=\"NoFlag\"");
  ASSERT_NE(at, std::string::npos);
  // This element has no children and no closing tag of its own, so the cut ends at the first '>'
  // after the name.
  const std::string element = map.substr(map.rfind('<', at), map.find('>', at) + 1 - map.rfind('<', at));
  // Compared as a whole: the reset succeeded, yet it changes Flag and Burn where they exist and
  // does not create them, nor a list of programs.
  EXPECT_EQ(element, "<profile Name=\"NoFlag\" Index=\"4\"/>");
  // An unknown name leaves the file's bytes.
  EXPECT_EQ(d.services.ResetProfileInMap(L"Unknown"), 0);
  EXPECT_EQ(ReadBytes(d.UserMap()), map);
  // A read-only map is cleared first.
  MakeReadOnly(d.UserMap());
  EXPECT_EQ(d.services.ResetProfileInMap(L"Productivity"), 1);
  EXPECT_FALSE(d.Listed().count(L"Productivity"));
  // Without a map nothing is made.
  DeleteFileW(d.UserMap().c_str());
  // A missing map makes the reset fail with 0. Unlike LoadProfileMap, it must not make the user's
  // map from the default one.
  EXPECT_EQ(d.services.ResetProfileInMap(L"General"), 0);
  EXPECT_FALSE(datalib::FileExists(d.UserMap()));
}

// ---------------------------------------------------------------------------
// The model's description.

TEST(Description, TheFixtureModel) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  DeviceDescription description;
  StringMap attributes;
  std::vector<gearconsole::DeviceButtonDescription> buttons;
  // Before anything has been read, both getters answer false instead of giving empty results as a
  // success.
  EXPECT_FALSE(description.GetAttributes(attributes));
  EXPECT_FALSE(description.GetButtons(buttons));
  ASSERT_EQ(d.services.GetDeviceDescription(description), 1);
  ASSERT_TRUE(description.GetAttributes(attributes));
  EXPECT_EQ(attributes.at(L"DisplayName"), L"Test Mouse 9D");
  EXPECT_EQ(attributes.at(L"NumberOfButtons"), L"3");
  ASSERT_TRUE(description.GetButtons(buttons));
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].attributes.at(L"Name"), L"Left button");
  EXPECT_EQ(buttons[0].childAttributes, (StringMap{{L"image", L"left.png"}, {L"x", L"10"}, {L"y", L"20"}}))
      << "white space before the first child is passed over";
  EXPECT_EQ(buttons[1].childAttributes.at(L"image"), L"right.png");
  EXPECT_TRUE(buttons[2].childAttributes.empty());
  // Read again, the buttons are appended.
  ASSERT_EQ(d.services.GetDeviceDescription(description), 1);
  // Three buttons from each read make six, and index 3 is button 1 again. A caller that wants the
  // current buttons alone has to start with a new record.
  EXPECT_EQ(description.buttons.size(), 6u);
  EXPECT_EQ(description.buttons[3].attributes.at(L"Number"), L"1");
}

TEST(Description, EdgeCases) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  // Each button tries one thing that can stand before the child: nothing at all but also no
  // attributes on the button, a comment, text, and a line break with indentation.
  datatest::WriteBytes(d.ModelFolder() + L"DeviceDescription.xml",
                       "<?xml version=\"1.0\"?>\n<Root>\n"
                       "  <Device DisplayName=\"First\"/>\n  <Device DisplayName=\"Second\" Extra=\"1\"/>\n"
                       "  <Button><Picture image=\"unread.png\"/></Button>\n"
                       "  <Button Number=\"2\"><!-- note --><Picture image=\"after-comment.png\"/></Button>\n"
                       "  <Button Number=\"3\">text<Picture image=\"after-text.png\"/></Button>\n"
                       "  <Button Number=\"4\">\n    <Picture image=\"four.png\"/>\n  </Button>\n"
                       "</Root>\n");
  DeviceDescription description;
  ASSERT_EQ(d.services.GetDeviceDescription(description), 1);
  // Of several Device elements the first one counts: neither the second's name nor its "Extra"
  // attribute is merged in.
  EXPECT_EQ(description.attributes, (StringMap{{L"DisplayName", L"First"}}));
  // A button without attributes still takes its place in the list, so positions follow the file.
  ASSERT_EQ(description.buttons.size(), 4u);
  EXPECT_TRUE(description.buttons[0].attributes.empty());
  EXPECT_TRUE(description.buttons[0].childAttributes.empty()) << "no attributes: the child is not looked at";
  EXPECT_TRUE(description.buttons[1].childAttributes.empty()) << "a comment first";
  EXPECT_TRUE(description.buttons[2].childAttributes.empty()) << "text first";
  // Line break and indentation are not taken for text, unlike the word before the third button's
  // child.
  EXPECT_EQ(description.buttons[3].childAttributes.at(L"image"), L"four.png");
}

TEST(Description, MissingAndBrokenFilesShowTheParseErrorAndKeepTheRecord) {
  Device d;
  ASSERT_EQ(d.bound, 1);
  DeviceDescription description;
  // Planted so that both failed reads can be shown to leave the record alone.
  description.attributes = {{L"kept", L"yes"}};
  // Made before the reads, so that it is already watching when they show their boxes.
  datatest::BoxWatcher boxes;
  // The Button element is never closed, so the parser fails at the closing Device tag; the next
  // read fails because there is no file.
  datatest::WriteBytes(d.ModelFolder() + L"DeviceDescription.xml", "<Device DisplayName=\"x\">\n<Button>\n</Device>\n");
  EXPECT_EQ(d.services.GetDeviceDescription(description), 0);
  DeleteFileW((d.ModelFolder() + L"DeviceDescription.xml").c_str());
  EXPECT_EQ(d.services.GetDeviceDescription(description), 0);
  EXPECT_EQ(description.attributes, (StringMap{{L"kept", L"yes"}}));
  EXPECT_TRUE(description.buttons.empty());
  // One box is expected for each of the two failed reads.
  ASSERT_TRUE(zephtest::WaitFor([&] { return boxes.Texts().size() == 2; }));
  // Wine's parser reports no line or position; the text's form is the box's.
  for (const std::wstring& text : boxes.Texts())
    EXPECT_TRUE(std::regex_match(zephtest::Narrow(text),
                                 std::regex("Error 0x[0-9A-F]{8} on line -?[0-9]+, position -?[0-9]+\r\nReason: .*")))
        << zephtest::Narrow(text);
}

}  // namespace

// ProfileDump.exe run over an installation in a temporary folder: exit
// codes, the profile, macro and profile-map files it writes, byte for byte;
// the conversion and preset rules in-process.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CutAtWrite.h"
#include "FileHolder.h"
#include "ProfileTransfer.h"
#include "Settings.h"
#include "TestSupport.h"

using zephtest::ReadFileBytes;
using zephtest::WriteFileBytes;

namespace {

// These are full-length GUID texts of 38 characters with braces. Macro collection passes over a
// malformed one such as "{short}", so identifiers that should be found must keep this form.
constexpr char kGuidA[] = "{AAAAAAAA-0000-0000-0000-000000000001}";
constexpr char kGuidB[] = "{BBBBBBBB-0000-0000-0000-000000000002}";
constexpr char kGuidC[] = "{CCCCCCCC-0000-0000-0000-000000000003}";

// Builds one button line. An empty guid leaves TriggerState without a child, which still counts as
// an action but not as a macro. The closing line break is two characters long, and the long-line
// test cuts exactly those two off.
std::string Button(int number, const std::string& handler, const std::string& guid = "") {
  std::string param = guid.empty() ? "" : "<Handler Class=\"macro\"><Param guid=\"" + guid + "\"/></Handler>";
  return "<Button Number=\"" + std::to_string(number) + "\"><Trigger Class=\"ButtonTrigger\"><TriggerState Handler=\"" +
         handler + "\" Name=\"ButtonDown\">" + param + "</TriggerState></Trigger></Button>\r\n";
}

// A profile as the data library writes one: root "Source", "Device" below
// it, the end tag on a line of its own.
std::string Profile(const std::string& model, const std::string& buttons,
                    const std::string& string = "GameModeResolutionPresetsX=\"800,1600,3200,5700\" "
                                                "GameModeResolutionPresetsY=\"800,1600,3200,5700\" "
                                                "SetSeparateXY=\"0\" DPILevels=\"4\" DPIInterval=\"100\"") {
  // INT and STRING deliberately share a line with Deviceparam. A conversion writes every element
  // on its own line, so a converted profile can never equal its source byte for byte, and a plain
  // byte comparison is enough to prove that no conversion took place.
  return "<Source>\r\n<Device Model=\"" + model + "\" Name=\"Test mouse\">\r\n"
         "<Deviceparam><INT SupportAngleSnapping=\"1\" AngleSnapping=\"1\"/><STRING " + string +
         "/></Deviceparam>\r\n<Buttons>\r\n" + buttons + "</Buttons>\r\n</Device>\r\n</Source>\r\n";
}

// A null `single` leaves the singlekeystroke attribute out, which is how macros look inside an
// exported block; "0" or "1" gives the form used for entries of the local macro file. Without
// events the element closes itself, as the default macro does.
std::string MacroElement(const char* name, const char* guid, const char* single, const std::string& events) {
  std::string head = std::string("<macro name=\"") + name + "\" guid=\"" + guid + "\"" +
                     (single ? std::string(" singlekeystroke=\"") + single + "\"" : "");
  return events.empty() ? head + "/>\r\n" : head + ">\r\n" + events + "</macro>\r\n";
}

// Each event stands on its own line with CRLF, because the tool's output is compared byte for
// byte. The two event sets differ so that a merge shows whose events survived.
const std::string kEventsA =
    "<event type=\"keydown\" makecode=\"30\" vkey=\"65\" flags=\"0\"/>\r\n<event type=\"delay\" delay=\"60\"/>\r\n"
    "<event type=\"keyup\" makecode=\"30\" vkey=\"65\" flags=\"1\"/>\r\n";
const std::string kEventsC = "<event type=\"mousedown\" mousebutton=\"1\"/>\r\n<event type=\"mousewheel\" delta=\"-120\"/>\r\n";

// One temporary installation serves the whole suite, while SetUp and TearDown renew the files in
// it for each test. The tool finds it by a chain: the registry value names settings.ini, and
// settings.ini names the Xml and Macros folders.
class ProfileDumpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new zephtest::TempDir;
    // The setting has to live in the registry because Run starts a separate process that shares no
    // memory with the test. The key is machine-wide: writing it normally needs elevated rights,
    // and two runs of this suite at the same time would redirect each other.
    ini_ = new zephtest::RegValueGuard(HKEY_LOCAL_MACHINE, datalib::kInstallKey, datalib::kIniLocationValue);
    ASSERT_TRUE(ini_->SetString(root_->Path() + L"settings.ini"));
  }
  static void TearDownTestSuite() {
    // Reverse order of creation: the guard on the registry value goes before the folder that the
    // value points into.
    delete ini_;
    delete root_;
  }

  void SetUp() override {
    // CreateDirectoryW makes one level at a time, so Dev must come before Dev\profiles. The result
    // is ignored because some of the folders still exist from the test before.
    for (const wchar_t* dir : {L"Macros", L"Xml", L"Dev", L"Dev\\profiles", L"Out"}) {
      CreateDirectoryW((Root() + dir).c_str(), nullptr);
    }
    // Needed for every test, since one of them rewrites settings.ini without the macro folder and
    // TearDown does not delete that file.
    WriteSettings(true);
    // This string becomes the name of the macro in a newly made default macro file; the first test
    // expects "New Macro" there.
    ASSERT_TRUE(WriteFileBytes(Root() + L"Xml\\editor_strings.xml",
                               "<root><strings><string STR_NEW_MACRO=\"New Macro\"/></strings></root>"));
    ASSERT_TRUE(WriteFileBytes(MapFile(), kMap));
  }
  void TearDown() override {
    // With Macros.xml gone, each test starts without a macro file and has to write its own or let
    // the tool create the default one.
    for (const wchar_t* file : {L"Macros\\Macros.xml", L"Dev\\profilemap.xml"}) DeleteFileW((Root() + file).c_str());
    zephtest::RemoveTree(Root() + L"Dev\\profiles\\");
    zephtest::RemoveTree(Root() + L"Out\\");
  }

  static std::wstring Root() { return root_->Path(); }
  static std::wstring MacroFile() { return Root() + L"Macros\\Macros.xml"; }
  static std::wstring MapFile() { return Root() + L"Dev\\profilemap.xml"; }
  static std::wstring InProfiles(const wchar_t* name) { return Root() + L"Dev\\profiles\\" + name; }
  static std::wstring Outside(const wchar_t* name) { return Root() + L"Out\\" + name; }
  // GetTempPathW returns the folder with its trailing backslash, so the name can be appended
  // directly. The child process inherits this environment and therefore resolves the same folder,
  // which lets the tests look for its leftover files.
  static std::wstring Temp(const wchar_t* name) {
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder) + name;
  }
  static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

  // Passing false omits MacrosFilePath entirely, which makes a run end with 0 before it copies
  // anything.
  void WriteSettings(bool withMacros) {
    std::wstring text = L"[Paths]\r\nXmlFilePath=" + Root() + L"Xml\\\r\n";
    if (withMacros) text += L"MacrosFilePath=" + Root() + L"Macros\\\r\n";
    ASSERT_TRUE(WriteFileBytes(Root() + L"settings.ini", zephtest::Narrow(text)));
  }

  // Runs the real executable and returns its exit code. Arguments are only wrapped in quotes, not
  // escaped, so they must not contain a quote or end in a backslash, which would swallow the
  // closing quote.
  static DWORD Run(const std::vector<std::wstring>& args) {
    const std::wstring exe = zephtest::ProductDir() + L"ProfileDump.exe";
    std::wstring line = L"\"" + exe + L"\"";
    for (const std::wstring& a : args) line += L" \"" + a + L"\"";
    zephtest::ChildProcess p;
    EXPECT_TRUE(p.Start(exe, line));
    auto code = p.Wait(zephtest::kLongWaitMs);
    EXPECT_TRUE(code.has_value());
    // 99 is a code no test expects, so a child that did not finish in time cannot be mistaken for
    // a result.
    return code.value_or(99);
  }

  // The same run in this process, for the tables.
  static DWORD Dump(const std::vector<std::wstring>& args) {
    // The program name takes slot 0, so four arguments make argc 5. The vector holds pointers into
    // `args`, which outlives the call; the strings must not be changed in between.
    std::vector<const wchar_t*> argv{L"ProfileDump.exe"};
    for (const std::wstring& a : args) argv.push_back(a.c_str());
    return static_cast<DWORD>(profiledump::RunProfileDump(static_cast<int>(argv.size()), argv.data()));
  }

  // Flag, Burn and Index all differ from the TRUE, 0 and -1 that registration writes, so an entry
  // that was touched can be told from one that was left alone.
  static constexpr char kMap[] =
      "<root>\r\n<profiles>\r\n<profile Name=\"Gaming\" Description=\"Mine\" Flag=\"FALSE\" Burn=\"1\" Index=\"2\"/>\r\n"
      "</profiles>\r\n</root>\r\n";

  static zephtest::TempDir* root_;
  static zephtest::RegValueGuard* ini_;
};

zephtest::TempDir* ProfileDumpTest::root_ = nullptr;
zephtest::RegValueGuard* ProfileDumpTest::ini_ = nullptr;

TEST_F(ProfileDumpTest, ExitCodesOfRunsThatDoNotTransfer) {
  const std::wstring noActions = Outside(L"NoActions.xml");
  const std::wstring actions = Outside(L"Actions.xml");
  ASSERT_TRUE(WriteFileBytes(noActions, Profile("1000086", "<Button Number=\"1\"/>\r\n")));
  ASSERT_TRUE(WriteFileBytes(actions, Profile("1000086", Button(1, "LeftClick"))));
  const std::wstring dest = InProfiles(L"New.xml");

  // With too few arguments the run ends before the destination is touched.
  EXPECT_EQ(Run({actions, dest, L"0"}), 0u) << "three arguments";
  EXPECT_FALSE(Exists(dest));
  // No action: the default macro file is made first, nothing is copied.
  EXPECT_EQ(Run({noActions, dest, L"0", L"1000086"}), 0u);
  EXPECT_FALSE(Exists(dest));
  std::string made = ReadFileBytes(MacroFile());
  // The GUID is generated anew for each file, so only its shape can be checked: upper-case
  // hexadecimal in braces. regex_match has to cover the whole text, so extra bytes before or after
  // would fail too.
  EXPECT_TRUE(std::regex_match(made, std::regex("<macros>\r\n<macro name=\"New Macro\" guid=\"\\{[0-9A-F]{8}-[0-9A-F]{4}-"
                                                "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\" singlekeystroke=\"0\"/>\r\n"
                                                "</macros>\r\n")))
      << made;
  // A fifth argument is ignored; an export of actions without macros copies.
  EXPECT_EQ(Run({actions, Outside(L"copy.xml"), L"0", L"1000086", L"extra"}), 1u);
  EXPECT_EQ(ReadFileBytes(Outside(L"copy.xml")), ReadFileBytes(actions));
  // Source and destination being one file is a failure for an export but a success for an import,
  // which then still registers the profile.
  EXPECT_EQ(Run({actions, actions, L"0", L"1000086"}), 0u) << "an export onto its own source";
  // The default file is created only when none exists; the runs since then must not have given it
  // a new GUID.
  EXPECT_EQ(ReadFileBytes(MacroFile()), made);

  WriteSettings(false);
  EXPECT_EQ(Run({actions, Outside(L"copy2.xml"), L"0", L"1000086"}), 0u) << "no macro folder";
  EXPECT_FALSE(Exists(Outside(L"copy2.xml")));
}

// Models are compared as hexadecimal numbers, so letter case and a "0x" prefix do not matter here.
// Being equal is not enough, though: 10000c5 for 10000c5 is refused with 4. The 3 in the first row
// comes from the preset 5700 in the default profile, which the conversion to 1000086 drops.
TEST_F(ProfileDumpTest, ModelsByTheCompatibilityTable) {
  struct Case {
    const char* model;
    const wchar_t* target;
    DWORD code;
  } cases[] = {
      {"1000093", L"1000086", 3}, {"1000086", L"1000093", 1}, {"1000086", L"0x1000086", 1},
      {"1000093", L"0x1000086", 1}, {"100009D", L"100009d", 1}, {"10000aa", L"10000AA", 1},
      {"100009d", L"10000aa", 4},  {"1000086", L"100009d", 4},  {"10000c5", L"10000c5", 4},
      {"", L"1000086", 0},  // without Device there are no actions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " for " + zephtest::Narrow(c.target));
    const std::wstring source = Outside(L"model.xml");
    // An empty model stands for a profile whose Buttons sit below Other instead of Device. The
    // button has an action, but the walk does not find it there, so the run ends with 0.
    std::string text = *c.model ? Profile(c.model, Button(1, "LeftClick"))
                                : "<Source>\r\n<Other><Buttons>" + Button(1, "LeftClick") + "</Buttons></Other>\r\n</Source>\r\n";
    ASSERT_TRUE(WriteFileBytes(source, text));
    EXPECT_EQ(Dump({source, InProfiles(L"model.xml"), L"1", c.target}), c.code);
  }
  // A target with "0x" passes the check but selects no conversion.
  ASSERT_TRUE(WriteFileBytes(Outside(L"m.xml"), Profile("1000093", Button(1, "LeftClick"))));
  EXPECT_EQ(Dump({Outside(L"m.xml"), InProfiles(L"m.xml"), L"1", L"0x1000086"}), 1u);
  // Equal bytes show that the profile was copied without conversion, even though the same pair
  // without "0x" is converted.
  EXPECT_EQ(ReadFileBytes(InProfiles(L"m.xml")), ReadFileBytes(Outside(L"m.xml")));
}

TEST_F(ProfileDumpTest, ImportRegistersInTheProfileMap) {
  const std::wstring source = Outside(L"Gaming.xml");
  ASSERT_TRUE(WriteFileBytes(source, Profile("1000086", Button(1, "LeftClick"))));
  // The destination is spelled "gaming" while the map has "Gaming". The lookup ignores case, so
  // the existing entry is updated in place and keeps its Name and Description; only Flag, Burn and
  // Index change.
  EXPECT_EQ(Run({source, InProfiles(L"gaming.xml"), L"1", L"1000086"}), 1u);
  EXPECT_EQ(ReadFileBytes(InProfiles(L"gaming.xml")), ReadFileBytes(source));
  EXPECT_EQ(ReadFileBytes(MapFile()),
            "<root>\r\n<profiles>\r\n<profile Name=\"Gaming\" Description=\"Mine\" Flag=\"TRUE\" Burn=\"0\" Index=\"-1\"/>\r\n"
            "</profiles>\r\n</root>\r\n");
  // Only the last extension is removed for the entry's name: Fresh.v1.xml becomes "Fresh.v1". A
  // name the map lacks is appended with an empty Description.
  EXPECT_EQ(Run({source, InProfiles(L"Fresh.v1.xml"), L"1", L"1000086"}), 1u);
  const std::string twoEntries =
      "<root>\r\n<profiles>\r\n<profile Name=\"Gaming\" Description=\"Mine\" Flag=\"TRUE\" Burn=\"0\" Index=\"-1\"/>\r\n"
      "<profile Name=\"Fresh.v1\" Description=\"\" Flag=\"TRUE\" Burn=\"0\" Index=\"-1\"/>\r\n</profiles>\r\n</root>\r\n";
  EXPECT_EQ(ReadFileBytes(MapFile()), twoEntries);
  // Onto itself: only registered.
  ASSERT_TRUE(WriteFileBytes(MapFile(), kMap));
  // The two paths differ in case alone and count as the same file. The new entry takes its
  // spelling from the destination argument, hence "FRESH.V1", and the Gaming entry keeps its old
  // values.
  EXPECT_EQ(Run({InProfiles(L"Fresh.v1.xml"), InProfiles(L"FRESH.V1.XML"), L"1", L"1000086"}), 1u);
  EXPECT_EQ(ReadFileBytes(MapFile()),
            "<root>\r\n<profiles>\r\n<profile Name=\"Gaming\" Description=\"Mine\" Flag=\"FALSE\" Burn=\"1\" "
            "Index=\"2\"/>\r\n<profile Name=\"FRESH.V1\" Description=\"\" Flag=\"TRUE\" Burn=\"0\" Index=\"-1\"/>\r\n"
            "</profiles>\r\n</root>\r\n");
  // Outside a "profiles" folder the copy stays but the run fails.
  EXPECT_EQ(Run({source, Outside(L"elsewhere.xml"), L"1", L"1000086"}), 0u);
  EXPECT_EQ(ReadFileBytes(Outside(L"elsewhere.xml")), ReadFileBytes(source));
  // A map without "profiles" fails the same way.
  ASSERT_TRUE(WriteFileBytes(MapFile(), "<root/>"));
  EXPECT_EQ(Run({source, InProfiles(L"Other.xml"), L"1", L"1000086"}), 0u);
  // The profile is written before it is registered, so a failed registration leaves the copy
  // behind.
  EXPECT_TRUE(Exists(InProfiles(L"Other.xml")));
}

TEST_F(ProfileDumpTest, ExportCarriesEachUsedMacroOnceAndImportMergesThem) {
  ASSERT_TRUE(WriteFileBytes(MacroFile(), "<macros>\r\n" + MacroElement("Fire", kGuidA, "1", kEventsA) +
                                              MacroElement("Spare", kGuidC, "0", kEventsC) + "</macros>\r\n"));
  // Covers the cases of a used macro: A is used by two buttons and must appear once, B is used but
  // absent from the macro file and is skipped without failing the export, and button 4 has no
  // macro. C is in the macro file but unused, so it must stay out of the block.
  const std::string buttons = Button(1, "Macro", kGuidA) + Button(2, "Macro", kGuidA) + Button(3, "Macro", kGuidB) +
                              Button(4, "LeftClick");
  const std::string profile = Profile("1000086", buttons);
  const std::wstring source = InProfiles(L"Gaming.xml");
  ASSERT_TRUE(WriteFileBytes(source, profile));
  const std::wstring exported = Outside(L"exported.xml");
  ASSERT_EQ(Run({source, exported, L"0", L"1000086"}), 1u);
  // The profile without its last line, the 9 characters of the end tag plus the line break. The
  // macro block is spliced in at this point, so both directions can be described as body, optional
  // block and end tag.
  const std::string body = profile.substr(0, profile.size() - std::string("</Source>\r\n").size());
  // The local entry has singlekeystroke="1", but the attribute is not carried into the block.
  const std::string block = "<macros>\r\n" + MacroElement("Fire", kGuidA, nullptr, kEventsA) + "</macros>\r\n";
  // The written file ends directly after the end tag; the line break that followed it in the
  // source is not reproduced.
  EXPECT_EQ(ReadFileBytes(exported), body + block + "</Source>");
  EXPECT_FALSE(Exists(Temp(L"TmpMacro.Data")));

  // The importer has its own "Fire" (single keystroke) before another macro,
  // and the block brings one it lacks.
  const std::string localFire = MacroElement("Mine", kGuidA, "1", "<event type=\"keydown\" makecode=\"1\" vkey=\"27\" flags=\"0\"/>\r\n");
  // An unrelated local macro placed after the one to be replaced. It shows that the merge neither
  // drops other entries nor changes their order.
  const std::string other = MacroElement("Other", "{DDDDDDDD-0000-0000-0000-000000000004}", "0", "");
  ASSERT_TRUE(WriteFileBytes(MacroFile(), "<macros>\r\n" + localFire + other + "</macros>\r\n"));
  const std::string carried = MacroElement("Brought", kGuidB, nullptr, kEventsC);
  ASSERT_TRUE(WriteFileBytes(exported, body + "<macros>\r\n" + MacroElement("Fire", kGuidA, nullptr, kEventsA) +
                                           carried + "</macros>\r\n</Source>"));
  const std::wstring dest = InProfiles(L"Imported.xml");
  ASSERT_EQ(Run({exported, dest, L"1", L"1000086"}), 1u);
  EXPECT_EQ(ReadFileBytes(dest), body + "</Source>");
  // A macro whose GUID already exists locally is replaced where it stands, with the name, events
  // and missing singlekeystroke of the incoming one. A GUID the file lacks is appended at the end.
  EXPECT_EQ(ReadFileBytes(MacroFile()),
            "<macros>\r\n" + MacroElement("Fire", kGuidA, nullptr, kEventsA) + other + carried + "</macros>\r\n");
  EXPECT_FALSE(Exists(Temp(L"tmp.data")));
}

// An import cut off (the process ended) at the moment it writes the
// destination profile, the macro file or the profile map: that file keeps
// its old content whole, and the next import, run to its end, lands and
// sweeps the cut run's temporary files.
TEST_F(ProfileDumpTest, AnImportCutWhileWritingLeavesEachFileWhole) {
  const std::string localMacros = "<macros>\r\n" + MacroElement("Mine", kGuidA, "1", kEventsC) + "</macros>\r\n";
  const std::string body = "<Source>\r\n<Device Model=\"1000086\" Name=\"Test mouse\">\r\n<Buttons>\r\n" +
                           Button(1, "Macro", kGuidA) + "</Buttons>\r\n</Device>\r\n";
  const std::string exported =
      body + "<macros>\r\n" + MacroElement("Fire", kGuidA, nullptr, kEventsA) + "</macros>\r\n</Source>";
  const std::string oldProfile = "<Source>\r\n<Device Model=\"1000086\"/>\r\n</Source>\r\n";
  // `folder` and `nth` choose the write at which the process is ended; `whole` is the file that
  // must then still hold `old`. The rows follow the order of an import: profile, macro file,
  // profile map.
  const struct {
    const char* what;
    std::wstring folder;
    int nth;
    std::wstring whole;
    std::string old;
  } cuts[] = {{"the destination profile", Root() + L"Dev\\profiles\\", 1, InProfiles(L"Imported.xml"), oldProfile},
              {"the macro file", Root() + L"Macros\\", 1, MacroFile(), localMacros},
              {"the profile map", Root() + L"Dev\\", 2, MapFile(), kMap}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.what);
    // All three files are put back each round, because the completed import at the end of the
    // previous round has changed them.
    ASSERT_TRUE(WriteFileBytes(MacroFile(), localMacros));
    ASSERT_TRUE(WriteFileBytes(MapFile(), kMap));
    ASSERT_TRUE(WriteFileBytes(InProfiles(L"Imported.xml"), oldProfile));
    const std::wstring source = Outside(L"exported.xml");
    ASSERT_TRUE(WriteFileBytes(source, exported));
    const std::wstring exe = zephtest::ProductDir() + L"ProfileDump.exe";
    const auto run = zephtest::RunCutAtWrite(
        exe, L"\"" + exe + L"\" \"" + source + L"\" \"" + InProfiles(L"Imported.xml") + L"\" 1 1000086", cut.folder,
        cut.nth, zephtest::kLongWaitMs);
    // Without this check a run that was never interrupted would go unnoticed, and the comparison
    // below would test something else.
    ASSERT_TRUE(run.cut) << "ended on its own with " << run.exitCode.value_or(99);
    EXPECT_EQ(ReadFileBytes(cut.whole), cut.old) << "cut while writing " << zephtest::Narrow(run.file);

    // The same import is repeated over whatever the cut run left, possibly with the profile or the
    // macros already replaced. It has to reach the same end state from each of the three points.
    EXPECT_EQ(Run({source, InProfiles(L"Imported.xml"), L"1", L"1000086"}), 1u);
    EXPECT_EQ(ReadFileBytes(InProfiles(L"Imported.xml")), body + "</Source>");
    EXPECT_EQ(ReadFileBytes(MacroFile()), "<macros>\r\n" + MacroElement("Fire", kGuidA, nullptr, kEventsA) +
                                              "</macros>\r\n");
    EXPECT_NE(ReadFileBytes(MapFile()).find("<profile Name=\"Imported\""), std::string::npos);
    // One file per folder is the expected state: Macros.xml, Imported.xml and profilemap.xml. The
    // profiles folder inside Dev is not counted.
    EXPECT_EQ(zephtest::FilesIn(Root() + L"Macros\\"), 1u) << "a temporary file is left";
    EXPECT_EQ(zephtest::FilesIn(Root() + L"Dev\\profiles\\"), 1u) << "a temporary file is left";
    EXPECT_EQ(zephtest::FilesIn(Root() + L"Dev\\"), 1u) << "a temporary file is left";
  }
}

// The macro file held by another program that does not let it be replaced:
// the merge cannot be written, the macro file stays as it was, and the
// import does not report success (the profile is in place, unregistered).
TEST_F(ProfileDumpTest, AnImportWhoseMacrosCannotBeWrittenIsNoSuccess) {
  const std::string localMacros = "<macros>\r\n" + MacroElement("Mine", kGuidA, "1", kEventsC) + "</macros>\r\n";
  ASSERT_TRUE(WriteFileBytes(MacroFile(), localMacros));
  const std::string body = "<Source>\r\n<Device Model=\"1000086\" Name=\"Test mouse\">\r\n<Buttons>\r\n" +
                           Button(1, "Macro", kGuidB) + "</Buttons>\r\n</Device>\r\n";
  const std::wstring source = Outside(L"exported.xml");
  ASSERT_TRUE(WriteFileBytes(source, body + "<macros>\r\n" + MacroElement("Brought", kGuidB, nullptr, kEventsA) +
                                         "</macros>\r\n</Source>"));
  zephtest::FileHolder reader;
  // The hold must be in place before the import starts and last until it has ended, otherwise the
  // macro file could be replaced after all.
  ASSERT_TRUE(reader.Hold(MacroFile(), zephtest::kReaderSharing));
  EXPECT_EQ(Run({source, InProfiles(L"Imported.xml"), L"1", L"1000086"}), 0u);
  reader.Release();
  EXPECT_EQ(ReadFileBytes(MacroFile()), localMacros);
  EXPECT_EQ(ReadFileBytes(InProfiles(L"Imported.xml")), body + "</Source>");
  // Registration comes after the merge, so a merge that cannot be written leaves the map untouched
  // although the profile has already been stored.
  EXPECT_EQ(ReadFileBytes(MapFile()), kMap);
  EXPECT_EQ(zephtest::FilesIn(Root() + L"Macros\\"), 1u) << "a temporary file is left";
}

TEST_F(ProfileDumpTest, LongLinesTravelWholeAndSharedEndTagsAreRefused) {
  ASSERT_TRUE(WriteFileBytes(MacroFile(), "<macros>\r\n" + MacroElement("Fire", kGuidA, "0", kEventsA) + "</macros>\r\n"));
  std::string longButtons;
  // Cutting the line break off each button joins all sixty into one line. At about 220 characters
  // per button that is some 13,000 characters.
  for (int i = 1; i <= 60; ++i) longButtons += Button(i, "Macro", kGuidA).substr(0, Button(i, "Macro", kGuidA).size() - 2);
  longButtons += "\r\n";  // one line of several thousand characters
  const std::string profile = Profile("1000086", longButtons);
  // Keeps the input large enough to be a test of long lines, even if the Button helper is
  // shortened later.
  ASSERT_GT(profile.size(), 4000u);
  const std::wstring source = InProfiles(L"Long.xml");
  ASSERT_TRUE(WriteFileBytes(source, profile));
  ASSERT_EQ(Run({source, Outside(L"long.xml"), L"0", L"1000086"}), 1u);
  const std::string body = profile.substr(0, profile.size() - std::string("</Source>\r\n").size());
  const std::string block = "<macros>\r\n" + MacroElement("Fire", kGuidA, nullptr, kEventsA) + "</macros>\r\n";
  EXPECT_EQ(ReadFileBytes(Outside(L"long.xml")), body + block + "</Source>");
  ASSERT_EQ(Run({Outside(L"long.xml"), InProfiles(L"Back.xml"), L"1", L"1000086"}), 1u);
  // Export followed by import returns the original profile except for the line break after the end
  // tag.
  EXPECT_EQ(ReadFileBytes(InProfiles(L"Back.xml")), body + "</Source>");

  // A profile on one line: the end tag shares it, so nothing is written.
  std::string oneLine = "<Source><Device Model=\"1000086\"><Buttons>" + Button(1, "Macro", kGuidA) + "</Buttons></Device></Source>";
  ASSERT_TRUE(WriteFileBytes(Outside(L"one.xml"), oneLine));
  EXPECT_EQ(Run({Outside(L"one.xml"), Outside(L"one-out.xml"), L"0", L"1000086"}), 0u);
  EXPECT_FALSE(Exists(Outside(L"one-out.xml")));
  // A profile without its end tag (cut short) is refused: nothing written.
  ASSERT_TRUE(WriteFileBytes(Outside(L"cut.xml"), body));
  EXPECT_EQ(Run({Outside(L"cut.xml"), Outside(L"cut-out.xml"), L"0", L"1000086"}), 0u);
  EXPECT_FALSE(Exists(Outside(L"cut-out.xml")));
  // A block that starts inside a line of the profile is refused on import.
  ASSERT_TRUE(WriteFileBytes(Outside(L"shared.xml"), body.substr(0, body.size() - 2) + "<macros>\r\n</macros>\r\n</Source>"));
  // Dropping the last two characters of the body removes the line break after the Device end tag,
  // so the macros tag begins on that same line. The run stops before a destination file appears.
  EXPECT_EQ(Run({Outside(L"shared.xml"), InProfiles(L"Shared.xml"), L"1", L"1000086"}), 0u);
  EXPECT_FALSE(Exists(InProfiles(L"Shared.xml")));
}

// Going from 1000093 to 1000086 limits the presets to 3200, sets both angle snapping values to 0
// and DPIInterval to 0. The other direction leaves presets alone, so 9000 stays, and sets
// SupportAngleSnapping to 1, AngleSnapping to 0 and DPIInterval to 100.
TEST_F(ProfileDumpTest, ImportConvertsBetweenTheTwoGamingMice) {
  // Code 3 means presets were cut off, 2 that the default list 400,800,1600,3200 was used, 1 that
  // none had to change. Without SetSeparateXY="1" the Y list becomes a copy of the X list, so
  // "800" turns into 800,1600,3200. With it, both lists are kept if they fit, but 6400 in Y alone
  // resets both to the default.
  struct Case {
    const char* model;
    const wchar_t* target;
    std::string string;
    DWORD code;
    std::string expected;  // the Deviceparam line after the import
  } cases[] = {
      {"1000093", L"1000086",
       "GameModeResolutionPresetsX=\"800,1600,3200,5700\" GameModeResolutionPresetsY=\"800\" DPILevels=\"4\" DPIInterval=\"100\"", 3,
       "<Deviceparam>\r\n<INT SupportAngleSnapping=\"0\" AngleSnapping=\"0\"/>\r\n<STRING GameModeResolutionPresetsX=\"800,1600,3200\" "
       "GameModeResolutionPresetsY=\"800,1600,3200\" DPILevels=\"3\" DPIInterval=\"0\"/>\r\n</Deviceparam>"},
      {"1000093", L"1000086", "GameModeResolutionPresetsX=\"4000,800\" GameModeResolutionPresetsY=\"400\" DPILevels=\"2\"", 2,
       "<Deviceparam>\r\n<INT SupportAngleSnapping=\"0\" AngleSnapping=\"0\"/>\r\n<STRING GameModeResolutionPresetsX=\"400,800,1600,3200\" "
       "GameModeResolutionPresetsY=\"400,800,1600,3200\" DPILevels=\"4\" DPIInterval=\"0\"/>\r\n</Deviceparam>"},
      {"1000093", L"1000086",
       "GameModeResolutionPresetsX=\"400,800\" GameModeResolutionPresetsY=\"400,6400\" SetSeparateXY=\"1\" DPILevels=\"2\"", 2,
       "<Deviceparam>\r\n<INT SupportAngleSnapping=\"0\" AngleSnapping=\"0\"/>\r\n<STRING GameModeResolutionPresetsX=\"400,800,1600,3200\" "
       "GameModeResolutionPresetsY=\"400,800,1600,3200\" SetSeparateXY=\"1\" DPILevels=\"4\" DPIInterval=\"0\"/>\r\n</Deviceparam>"},
      {"1000093", L"1000086",
       "GameModeResolutionPresetsX=\"400,800\" GameModeResolutionPresetsY=\"400,3200\" SetSeparateXY=\"1\" DPILevels=\"2\"", 1,
       "<Deviceparam>\r\n<INT SupportAngleSnapping=\"0\" AngleSnapping=\"0\"/>\r\n<STRING GameModeResolutionPresetsX=\"400,800\" "
       "GameModeResolutionPresetsY=\"400,3200\" SetSeparateXY=\"1\" DPILevels=\"2\" DPIInterval=\"0\"/>\r\n</Deviceparam>"},
      {"1000086", L"1000093", "GameModeResolutionPresetsX=\"9000\" DPIInterval=\"0\"", 1,
       "<Deviceparam>\r\n<INT SupportAngleSnapping=\"1\" AngleSnapping=\"0\"/>\r\n<STRING GameModeResolutionPresetsX=\"9000\" "
       "DPIInterval=\"100\"/>\r\n</Deviceparam>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.string);
    ASSERT_TRUE(WriteFileBytes(Outside(L"conv.xml"), Profile(c.model, Button(1, "LeftClick"), c.string)));
    EXPECT_EQ(Dump({Outside(L"conv.xml"), InProfiles(L"Conv.xml"), L"1", c.target}), c.code);
    std::string written = ReadFileBytes(InProfiles(L"Conv.xml"));
    EXPECT_NE(written.find(c.expected), std::string::npos) << written;
    // The stored model must be switched to the target as well. Comparing with a std::string
    // compares the text; two char pointers would compare addresses.
    EXPECT_NE(written.find(std::string("Model=\"") + (c.model == std::string("1000093") ? "1000086" : "1000093")),
              std::string::npos);
  }
  // A list missing: not converted at all.
  ASSERT_TRUE(WriteFileBytes(Outside(L"conv.xml"),
                             Profile("1000093", Button(1, "LeftClick"), "GameModeResolutionPresetsX=\"400\"")));
  // Converting to 1000086 needs both the X and the Y list. With Y missing the import still
  // succeeds with 1, but the file keeps its old model and bytes.
  EXPECT_EQ(Dump({Outside(L"conv.xml"), InProfiles(L"Conv.xml"), L"1", L"1000086"}), 1u);
  EXPECT_EQ(ReadFileBytes(InProfiles(L"Conv.xml")), ReadFileBytes(Outside(L"conv.xml")));
}

// Values above 3200 at the end are cut off, so 800,1600,3200,5700 keeps three. A list that begins
// with one is replaced as a whole: 4000,800 gives the four defaults, not 800. Empty items are
// skipped and not counted, while an item that is no number, such as x, is kept. A leading space or
// plus sign does not hide a value that is too high.
TEST(ModelConversion, PresetLimitAndInterval) {
  struct Case {
    const wchar_t* list;
    const wchar_t* expected;
    int count;
    bool usedDefault;
  } cases[] = {
      {L"800,1600,3200,5700", L"800,1600,3200", 3, false}, {L"4000,800", L"400,800,1600,3200", 4, true},
      {L"400,800", L"400,800", 2, false},                  {L",400,,x,", L"400,x", 2, false},
      {L"", L"", 0, false},                                {L" +3201", L"400,800,1600,3200", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.list));
    profiledump::DpiPresets p = profiledump::LimitDpiPresets(c.list);
    EXPECT_EQ(p.list, c.expected);
    EXPECT_EQ(p.count, c.count);
    EXPECT_EQ(p.usedDefault, c.usedDefault);
  }
  // The limit itself is allowed: 3200 passes and 3201 does not.
  EXPECT_TRUE(profiledump::HasPresetAbove3200(L"400,3201"));
  EXPECT_FALSE(profiledump::HasPresetAbove3200(L"400,3200,,"));
  // A null adapter means there is nothing to convert. The models are matched as text here, so
  // "0x1000093" finds no adapter although the import check accepts that spelling.
  EXPECT_EQ(profiledump::CreateProfileImportAdapter(L"1000086", L"1000086"), nullptr);
  EXPECT_EQ(profiledump::CreateProfileImportAdapter(L"1000086", L"0x1000093"), nullptr);
  EXPECT_EQ(profiledump::CreateProfileImportAdapter(L"", L"1000093"), nullptr);
  // Only a STRING after INT takes the interval.
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"p.xml";
  ASSERT_TRUE(WriteFileBytes(path, "<Source><Device Model=\"1000086\"><Deviceparam><STRING DPIInterval=\"5\"/><INT/>"
                                   "</Deviceparam></Device></Source>"));
  // Starts as true so that the check below proves the call sets it to false rather than leaving it
  // alone.
  bool changed = true;
  int code = 0;
  // The target model comes first and the profile path second; both are wide strings, so swapping
  // them would still compile. The profile is rewritten in place.
  EXPECT_TRUE(profiledump::ConvertProfileForModel(L"1000093", path, changed, code));
  EXPECT_FALSE(changed);
  // The STRING before INT keeps its interval of 5, whereas the INT element gains both attributes
  // although it had none.
  EXPECT_EQ(ReadFileBytes(path),
            "<Source>\r\n<Device Model=\"1000093\">\r\n<Deviceparam>\r\n<STRING DPIInterval=\"5\"/>\r\n"
            "<INT SupportAngleSnapping=\"1\" AngleSnapping=\"0\"/>\r\n</Deviceparam>\r\n</Device>\r\n</Source>\r\n");
}

// The buttons are read in file order: 2 with A is taken, the second 2 with B does not replace it,
// 1 has a malformed GUID and is skipped, and 0 stops the walk before 5 is seen. One assignment is
// left, and the result is 2.
TEST(MacroAssignments, ButtonNumberZeroEndsTheWalk) {
  zephtest::TempDir dir;
  const std::wstring path = dir.Path() + L"p.xml";
  ASSERT_TRUE(WriteFileBytes(path, Profile("1000086", Button(2, "Macro", kGuidA) + Button(2, "Macro", kGuidB) +
                                                          Button(1, "Macro", "{short}") + Button(0, "Macro", kGuidC) +
                                                          Button(5, "Macro", kGuidC))));
  profiledump::MacroAssignments found;
  EXPECT_EQ(profiledump::CollectMacroAssignments(path, found), 2);
  EXPECT_EQ(found, (profiledump::MacroAssignments{{2, zephtest::Widen(kGuidA)}}));
  // With number 0 in front, the walk ends before button 3, so the result is 0 although that button
  // has an action.
  ASSERT_TRUE(WriteFileBytes(path, Profile("1000086", Button(0, "LeftClick") + Button(3, "LeftClick"))));
  found.clear();
  EXPECT_EQ(profiledump::CollectMacroAssignments(path, found), 0);
  // A malformed GUID still leaves the button with an action, which gives 1 instead of 0 or 2.
  ASSERT_TRUE(WriteFileBytes(path, Profile("1000086", Button(3, "Macro", "{short}"))));
  EXPECT_EQ(profiledump::CollectMacroAssignments(path, found), 1);
}

}  // namespace

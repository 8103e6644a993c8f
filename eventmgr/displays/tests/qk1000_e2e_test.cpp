// The first display keyboard as a user meets it: Velmaris.exe over the
// staged driver layer and ZEPHSIM's xppqk1000, with the keyboard's
// description folder generated into the program's "DeviceXML". Velmaris
// loads the product's Qk1000.dll by the display's name; the keyboard's
// memory journal shows what reached its flash.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CommandBuilder.h"
#include "DisplayTestKit.h"
#include "MemoryJournal.h"
#include "DialogCloser.h"
#include "VelmarisStage.h"

namespace qktest {
namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using qk::Localization;

constexpr char kKeyboard[] = "xppqk1000";

// One stage for the program: the world with the keyboard plugged, the
// description folder, an empty profile.
class Qk1000Stage : public ::testing::Environment {
 public:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    stage = std::make_unique<Stage>();
    ASSERT_TRUE(stage->ok());
    ASSERT_TRUE(stage->World().Load("xppqk1000.sim"));
    folder = stage->ProgramDir() + L"DeviceXML\\Devices\\Display\\4000b17";
    for (const wchar_t* part : {L"DeviceXML", L"DeviceXML\\Devices", L"DeviceXML\\Devices\\Display"})
      CreateDirectoryW((stage->ProgramDir() + part).c_str(), nullptr);
    fixture = WriteDescriptionFolder(Keyboard::First, folder);
    ASSERT_TRUE(stage->PutDescription(L"Keyboard", 0x2000B16,
                                      "<Devices><Device Model=\"" + std::to_string(0x2000B16) +
                                          "\" Class=\"2\" DisplayName=\"QK1000 Keyboard\"/></Devices>"));
    ASSERT_TRUE(stage->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions>"
                                   "<UserOption Name=\"OSSwitchHasBeenSuggested\">1</UserOption></UserOptions>"
                                   "<Devices/></Source>\n"));
    stage->World().Do(std::string("plug ") + kKeyboard);
  }
  void TearDown() override {
    DeleteFileW(CachePath().c_str());
    DeleteFileW(AppDataFile(L"last_qk1000-flash.bin").c_str());
    stage.reset();
  }
  static std::wstring CachePath() { return AppDataFile(L"qk1000-flash.bin"); }
  // The flash image Velmaris keeps in the description folder, or empty.
  std::wstring DeviceImage() const {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\qk1000-flash*.bin").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    FindClose(search);
    return folder + L"\\" + found.cFileName;
  }

  std::unique_ptr<Stage> stage;
  std::wstring folder;
  DisplayFixture fixture;
};
Qk1000Stage* const g_stage = static_cast<Qk1000Stage*>(::testing::AddGlobalTestEnvironment(new Qk1000Stage));
const sim::World& World() { return g_stage->stage->World(); }

// The journal's flash operations (erases and copies) and checksum passes,
// without the screens' uploads into sector 0.
std::vector<std::string> FlashJournal(const std::vector<std::string>& journal) {
  std::vector<std::string> out;
  for (const std::string& op : journal)
    if (op.rfind("upload 0", 0) != 0 && op.rfind("run ", 0) != 0 && op.rfind("short 0", 0) != 0) out.push_back(op);
  return out;
}

// What a failed wait shows: the journal so far and the program's log.
std::string Diagnosis(const std::vector<std::string>& journal) {
  std::string out = "journal:";
  for (const std::string& op : journal) out += " [" + op + "]";
  return out + "\nlog:\n" + ReadFileBytes(VelmarisLog());
}

// The screens the keyboard ran, gathered as they come.
struct ScreenLog {
  // The index of the first screen from `from` on that satisfies `match`,
  // waiting for it; -1 when none came.
  template <class F>
  int Find(F&& match, size_t from = 0) {
    int found = -1;
    WaitFor([&] {
      const std::vector<Screen> more = Screens(World(), kKeyboard);
      all.insert(all.end(), more.begin(), more.end());
      for (size_t i = from; i < all.size(); ++i)
        if (match(all[i])) return found = static_cast<int>(i), true;
      return false;
    });
    return found;
  }
  std::vector<Screen> all;
};
bool IsIdle(const Screen& s) {
  return s.draws.size() == 1 && e2e::Text(s.draws[0], "op") == "head" && e2e::Text(s.draws[0], "value") == "0";
}
std::string Place(const e2e::Fields& d) {
  return e2e::Text(d, "x") + "," + e2e::Text(d, "y") + " mode " + e2e::Text(d, "mode") + " count " + e2e::Text(d, "count");
}

std::string Described(const std::vector<Screen>& screens) {
  std::string out;
  for (const Screen& s : screens) {
    out += "screen:";
    for (const auto& d : s.draws) out += " " + e2e::Text(d, "op") + "(" + e2e::Text(d, "chars") + ")";
    out += "\n";
  }
  return out;
}

// The user's name as the greeting takes it when the device has none.
std::string UserName() {
  wchar_t buffer[260] = {};
  DWORD size = 260;
  return GetUserNameW(buffer, &size) ? Narrow(buffer) : std::string();
}
std::string DayTime(int hour) { return hour >= 18 ? "IDS_GOODEVENING" : hour >= 12 ? "IDS_GOODAFTERNOON" : "IDS_GOODMORNING"; }
int Hour() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return now.wHour;
}

// Velmaris up until its main window and the driver's main process.
struct Session {
  explicit Session(Stage& stage) : run(stage) {}
  bool Start() { return run.Start() && run.WaitForWindow(); }
  bool Stop(Stage& stage) {
    velmaris::Run shutdown(stage);
    return shutdown.Start(L"/shutdown") && run.WaitExit() == std::optional<DWORD>(0);
  }
  velmaris::Run run;
};

TEST(Qk1000FirstStart, WritesEveryFlashSectorOnceInOrderThenARestartOrReplugWritesNone) {
  Stage& stage = *g_stage->stage;
  Journal(World(), kKeyboard);
  Screens(World(), kKeyboard);
  Session first(stage);
  const int hourBefore = Hour();
  ASSERT_TRUE(first.Start());
  // The update's end saves both files, the device folder's image last.
  std::vector<uint8_t> cache;
  ASSERT_TRUE(WaitFor([&] {
    const std::wstring image = g_stage->DeviceImage();
    cache = ReadBytes(Qk1000Stage::CachePath());
    return !image.empty() && !cache.empty() && ReadBytes(image) == cache;
  }, kWholeFlashWaitMs)) << Diagnosis(Journal(World(), kKeyboard));
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), UpdateOfAll());

  // While the flash is written the keyboard shows the hourglass and the
  // two lines of the please-wait text; at the end it greets the user.
  const DisplayFixture& f = g_stage->fixture;
  std::string name = UserName();
  if (name.size() > 11) name = name.substr(0, 10) + ".";
  // Lines of 17 take 18 bytes; 17 are drawn.
  const std::string hi = Chars(CentredLine(f.Text("IDS_HI") + " " + name + ",", 17).substr(0, 17));
  ScreenLog log;
  const int at = log.Find([&](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == hi; });
  const int hourAfter = Hour();
  const std::vector<Screen>& shown = log.all;
  ASSERT_GE(at, 1) << Described(shown);
  int waitAt = at - 1;
  while (waitAt > 0 && (shown[waitAt].Of("head").empty() || e2e::Text(shown[waitAt].Of("head")[0], "value") != "255"))
    --waitAt;
  const Screen& wait = shown[waitAt];
  const Screen& greeting = shown[at];
  ASSERT_EQ(wait.Of("head").size(), 1u) << Described(shown);
  EXPECT_EQ(e2e::Text(wait.Of("head")[0], "value"), "255");
  ASSERT_EQ(wait.Of("bitmap").size(), 1u) << Described(shown);
  EXPECT_EQ(e2e::Text(wait.Of("bitmap")[0], "x") + "," + e2e::Text(wait.Of("bitmap")[0], "y"), "0,1");
  const std::vector<uint8_t> hourglass = f.BitmapOf("HOURGLASS_BMP");
  EXPECT_EQ(e2e::Value(wait.Of("bitmap")[0], "width"), hourglass[1]);
  EXPECT_EQ(e2e::Value(wait.Of("bitmap")[0], "height"), hourglass[2]);
  const auto waitTexts = wait.Of("text");
  ASSERT_EQ(waitTexts.size(), 2u) << Described(shown);
  EXPECT_EQ(Place(waitTexts[0]), "30,14 mode 0 count 12");
  EXPECT_EQ(Place(waitTexts[1]), "30,32 mode 0 count 12");
  EXPECT_EQ(e2e::Text(waitTexts[0], "chars"), Chars(CentredLine("Please", 12)));
  EXPECT_EQ(e2e::Text(waitTexts[1], "chars"), Chars(CentredLine("wait", 12)));
  const auto lines = greeting.Of("text");
  ASSERT_EQ(lines.size(), 2u) << Described(shown);
  EXPECT_EQ(Place(lines[0]), "0,10 mode 0 count 17");
  EXPECT_EQ(Place(lines[1]), "0,30 mode 1 count 17");
  const std::string daytime = e2e::Text(lines[1], "chars");
  EXPECT_TRUE(daytime == Chars(CentredLine(f.Text(DayTime(hourBefore)), 17).substr(0, 17)) ||
              daytime == Chars(CentredLine(f.Text(DayTime(hourAfter)), 17).substr(0, 17)))
      << daytime;
  // The greeting's time ends in the blank idle screen.
  EXPECT_GT(log.Find(IsIdle, at + 1), at) << Described(log.all);

  // The flash holds the default set as a model built here computes it,
  // with the Keenkey menu ensured after the build.
  Localization().SetCustomizationFile(g_stage->fixture.customization.c_str(), nullptr);
  zephhost::FakeDisplayDevice device{0x40, 0x4000B17};
  device.descriptionFolder = g_stage->folder;
  FreshIdentifiers();
  qk1000::cResourceMgr model;
  model.SetDevice(&device);
  ASSERT_TRUE(model.BuildResources());
  ASSERT_TRUE(qk1000::cCommandBuilder().InitMenus(&model));
  for (int s = 2; s < 32; ++s) {
    uint8_t image[512];
    ASSERT_TRUE(model.GetSectorImage(s, image));
    EXPECT_EQ(Dump(World(), kKeyboard, s), std::vector<uint8_t>(image, image + 512)) << "sector " << s;
  }
  for (int s : {3, 7, 26}) EXPECT_EQ(Dump(World(), kKeyboard, s), FirstSectorImage(g_stage->fixture, s)) << "sector " << s;
  for (int s = 5; s < 32; ++s) {
    const std::vector<uint8_t> d = Dump(World(), kKeyboard, s);
    ASSERT_EQ(d.size(), 512u);
    EXPECT_EQ(d[510] << 8 | d[511], Crc(d.data(), 510)) << "sector " << s << " ends with its CRC";
  }
  ASSERT_TRUE(first.Stop(stage));

  // A restart loads the cache: the checksums are read, nothing is written.
  Journal(World(), kKeyboard);
  Session second(stage);
  ASSERT_TRUE(second.Start());
  // The update's end keeps the old cache as the backup and saves the same
  // image again.
  const std::wstring backup = AppDataFile(L"last_qk1000-flash.bin");
  auto saved = [&] {
    return GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && ReadBytes(Qk1000Stage::CachePath()) == cache;
  };
  ASSERT_TRUE(WaitFor(saved)) << Diagnosis(Journal(World(), kKeyboard));
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));

  // Unplugged and plugged while Velmaris runs: the new manager writes
  // nothing either, and saves the cache again at the update's end.
  World().Do(std::string("unplug ") + kKeyboard);
  ASSERT_TRUE(DeleteFileW(backup.c_str()));
  World().Do(std::string("plug ") + kKeyboard);
  ASSERT_TRUE(WaitFor(saved)) << Diagnosis(Journal(World(), kKeyboard));
  ASSERT_TRUE(second.Stop(stage));
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));
}

}  // namespace
}  // namespace qktest

namespace qktest {
namespace {

// Runs after the first start's case: the files it saved are the good ones.
TEST(Qk1000DamagedCaches, APerUserCacheIsRecoveredFromTheDeviceImageAndBothDamagedAreRebuilt) {
  Stage& stage = *g_stage->stage;
  const std::wstring cachePath = Qk1000Stage::CachePath(), backup = AppDataFile(L"last_qk1000-flash.bin");
  const std::wstring image = g_stage->DeviceImage();
  const std::vector<uint8_t> good = ReadBytes(cachePath);
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(image.empty());

  // The per-user cache cut short, the device folder's image good: the image
  // is taken, nothing is written, no box.
  WriteBytes(cachePath, std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  DeleteFileW(backup.c_str());
  Journal(World(), kKeyboard);
  {
    Session run(stage);
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitFor([&] {
      return GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && ReadBytes(cachePath) == good;
    })) << Diagnosis(Journal(World(), kKeyboard));
    ASSERT_TRUE(run.Stop(stage));
  }
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));
  EXPECT_EQ(ReadBytes(backup).size(), good.size() / 2) << "the damaged cache is kept as the backup";

  // Both damaged: the box, then the rebuild written whole; the damaged
  // cache is kept as the backup, both files are the new image.
  const std::vector<uint8_t> noise = {6, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  WriteBytes(cachePath, noise);
  WriteBytes(image, std::vector<uint8_t>(good.begin(), good.begin() + 40));
  DeleteFileW(backup.c_str());
  {
    Session run(stage);
    ASSERT_TRUE(run.Start());
    const DWORD thread = GetWindowThreadProcessId(run.run.WaitForWindow(), nullptr);
    DialogCloser box(thread, IDOK);
    ASSERT_TRUE(box.Join()) << Diagnosis(Journal(World(), kKeyboard));
    EXPECT_EQ(Narrow(box.Text()), g_stage->fixture.Text("QK1000_ERR_LOADRESOURCES"));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<uint8_t> saved = ReadBytes(cachePath);
      return GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && saved.size() == good.size() &&
             ReadBytes(image) == saved;
    }, kWholeFlashWaitMs)) << Diagnosis(Journal(World(), kKeyboard));
    ASSERT_TRUE(run.Stop(stage));
  }
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), UpdateOfAll());
  EXPECT_EQ(ReadBytes(backup), noise);
}

}  // namespace
}  // namespace qktest

// The first display keyboard as a user meets it: Velmaris.exe over the
// staged driver layer and ZEPHSIM's xppqk1000, with the keyboard's
// description folder generated into the program's "DeviceXML". Velmaris
// loads the product's Qk1000.dll by the display's name; the keyboard's
// memory journal shows what reached its flash.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <wtsapi32.h>

#include <set>
#include <string>
#include <vector>

#include "CommandBuilder.h"
#include "CutAtWrite.h"
#include "DisplayTestKit.h"
#include "FileHolder.h"
#include "MemoryJournal.h"
#include "DialogCloser.h"
#include "FakeServer.h"
#include "HubTestRequests.h"
#include "FakePlayer.h"
#include "GuiApp.h"
#include "Marker.h"
#include "ProcAddress.h"
#include "VelmarisStage.h"

namespace qktest {
namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using qk::Localization;

constexpr char kKeyboard[] = "xppqk1000";
const char kSets[] =
    "<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"VolumeA\"><Handler Class=\"VolumeMonitor\"/></HandlerSet>"
    "<HandlerSet Name=\"KeenkeyA\"><Handler Class=\"Keenkey\"/></HandlerSet>"
    "<HandlerSet Name=\"ZoomA\"><Handler Class=\"ZoomBtns\"/></HandlerSet>"
    "<HandlerSet Name=\"SyncA\"><Handler Class=\"SimpleSync\"/></HandlerSet>";
constexpr ULONG kKeenkeyA = 0x90038;
const char kEmptyProfile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions>"
    "<UserOption Name=\"OSSwitchHasBeenSuggested\">1</UserOption></UserOptions><Devices/></Source>\n";
// Consumer usages of the keyboard's zoom-in and synchronisation keys.
constexpr unsigned kZoomInUsage = 0x22D, kSyncUsage = 0x221;

// The keyboard: the plug-in's recorder on a key it never sends, and
// "VolumeMonitor" on its volume-up key (consumer usage 0xE9); with `keys`
// also a Keenkey with an action, the zoom-in key and the synchronisation
// key.
std::string KeyboardDescription(bool keys) {
  std::string buttons = Button(589887, "Unused", "HandlerSet=\"RecordA\">") +
                        Button(0xC00E9, "Volume Up", "HandlerSet=\"VolumeA\"><Handler Class=\"VolumeMonitor\"><Param Action=\"VolumeUp\"/></Handler>");
  int count = 2;
  if (keys) {
    buttons += Button(kKeenkeyA, "Keenkey A",
                      "HandlerSet=\"KeenkeyA\"><Handler Class=\"Keenkey\"><Param ActionDetails=\"2 | C:\\Notes | Notes |  | \"/></Handler>") +
               Button(0xC0000 + kZoomInUsage, "Zoom In", "HandlerSet=\"ZoomA\"><Handler Class=\"ZoomBtns\"><Param ActionName=\"1\"/></Handler>") +
               Button(0xC0000 + kSyncUsage, "Sync", "HandlerSet=\"SyncA\">");
    count += 3;
  }
  return "<Devices><Macros><Macro>hubtest_plugin</Macro></Macros><Device Model=\"" + std::to_string(0x2000B16) +
         "\" Class=\"2\" DisplayName=\"QK1000 Keyboard\" NumberOfButtons=\"" + std::to_string(count) + "\"><Buttons>" + buttons +
         "</Buttons></Device></Devices>";
}

// One stage for the program: the world with the keyboard plugged, the
// description folder, an empty profile; the test plug-in's recorder on the
// keyboard, so that the plug-in meets its host and takes the notifications
// that senders outside the system raise.
class Qk1000Stage : public ::testing::Environment {
 public:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    // The system's audio endpoint, as "VolumeMonitor" finds it.
    endpoints = std::make_unique<zephtest::FakeServer>(zephtest::AudioEndpointsSpec(L"Fake Speakers"), endpointLog);
    stage = std::make_unique<Stage>(std::vector<std::wstring>{L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    ASSERT_TRUE(stage->ok());
    ASSERT_TRUE(stage->AddHandlerSets(kSets));
    ASSERT_TRUE(stage->World().Load("xppqk1000.sim"));
    folder = stage->ProgramDir() + L"DeviceXML\\Devices\\Display\\4000b17";
    for (const wchar_t* part : {L"DeviceXML", L"DeviceXML\\Devices", L"DeviceXML\\Devices\\Display"})
      CreateDirectoryW((stage->ProgramDir() + part).c_str(), nullptr);
    fixture = WriteDescriptionFolder(Keyboard::First, folder);
    ASSERT_TRUE(stage->PutDescription(L"Keyboard", 0x2000B16, KeyboardDescription(false)));
    ASSERT_TRUE(stage->PutUserFile(kEmptyProfile));
    stage->World().Do(std::string("plug ") + kKeyboard);
  }
  void TearDown() override {
    run.reset();
    DeleteFileW(CachePath().c_str());
    DeleteFileW(AppDataFile(L"last_qk1000-flash.bin").c_str());
    stage.reset();
    endpoints.reset();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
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

  zephtest::FakeServerLog endpointLog;
  std::unique_ptr<zephtest::FakeServer> endpoints;
  std::unique_ptr<Stage> stage;
  std::unique_ptr<Run> run;  // the program shared by the cases of the screens' group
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

// The flash operations from now on, once they are as many as those of an
// update that writes every sector (or the wait for them is over).
std::vector<std::string> WaitForAWholeUpdate() {
  std::vector<std::string> ops;
  WaitFor([&] {
    const std::vector<std::string> more = FlashJournal(Journal(World(), kKeyboard));
    ops.insert(ops.end(), more.begin(), more.end());
    return ops.size() >= UpdateOfAll().size();
  }, kWholeFlashWaitMs);
  return ops;
}

// The screens the keyboard ran, gathered as they come.
struct ScreenLog {
  void Gather() {
    const std::vector<Screen> more = Screens(World(), kKeyboard);
    all.insert(all.end(), more.begin(), more.end());
  }
  // The index of the first screen from `from` on that satisfies `match`,
  // waiting for it; -1 when none came.
  template <class F>
  int Find(F&& match, size_t from = 0, DWORD timeoutMs = kLongWaitMs) {
    int found = -1;
    WaitFor([&] {
      Gather();
      for (size_t i = from; i < all.size(); ++i)
        if (match(all[i])) return found = static_cast<int>(i), true;
      return false;
    }, timeoutMs);
    return found;
  }
  std::vector<Screen> all;
};
// The greeting: two lines of 17 at (0, 10) and, in mode 1, (0, 30). It is
// shown once an update's end has saved both files, so that the files are
// read after it: a read while the program renames or writes one would
// make that step fail.
bool IsGreeting(const Screen& s) {
  const auto texts = s.Of("text");
  return texts.size() == 2 && s.Of("bitmap").empty() && e2e::Text(texts[0], "y") == "10" &&
         e2e::Text(texts[1], "mode") == "1";
}
bool IsIdle(const Screen& s) {
  return s.draws.size() == 1 && e2e::Text(s.draws[0], "op") == "head" && e2e::Text(s.draws[0], "value") == "0";
}
bool IsPleaseWait(const Screen& s) {
  const auto head = s.Of("head");
  return !head.empty() && e2e::Text(head[0], "value") == "255";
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

// No per-user cache, backup or device folder image: a start builds the
// resources and writes every sector.
void StartFromNoFlashFiles() {
  DeleteFileW(Qk1000Stage::CachePath().c_str());
  DeleteFileW(AppDataFile(L"last_qk1000-flash.bin").c_str());
  if (const std::wstring image = g_stage->DeviceImage(); !image.empty()) DeleteFileW(image.c_str());
}

// The flash holds the default set as a model built here computes it,
// with the Keenkey menu ensured after the build.
void ExpectTheDefaultSetInFlash() {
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
}

// The driver reports a display keyboard's keyboard first or its display
// first (ZEPHSIM's `arrival`); either way the first start writes the flash
// once and a restart or replug writes nothing. Each order starts from no
// flash files.
TEST(Qk1000FirstStart, WritesEveryFlashSectorOnceInOrderThenARestartOrReplugWritesNone) {
  for (const std::string order : {"keyboard-first", "display-first"}) {
    SCOPED_TRACE(order);
    StartFromNoFlashFiles();
    World().Do("arrival " + std::string(kKeyboard) + " " + order);
    const size_t heldBefore = g_stage->stage->Driver().TraceCount(kDisplayFirstTrace);
    Stage& stage = *g_stage->stage;
    Journal(World(), kKeyboard);
    Screens(World(), kKeyboard);
    Session first(stage);
    const int hourBefore = Hour();
    SYSTEMTIME startedAt;
    GetLocalTime(&startedAt);
    ASSERT_TRUE(first.Start());
    // The update's end saves both files, the device folder's image last,
    // then greets the user.
    ScreenLog log;
    const int at = log.Find(IsGreeting, 0, kWholeFlashWaitMs);
    ASSERT_GE(at, 1) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
    const std::vector<uint8_t> cache = ReadBytes(Qk1000Stage::CachePath());
    ASSERT_FALSE(cache.empty());
    ASSERT_EQ(ReadBytes(g_stage->DeviceImage()), cache);
    EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), UpdateOfAll());

    // While the flash is written the keyboard shows the hourglass and the
    // two lines of the please-wait text; at the end it greets the user.
    const DisplayFixture& f = g_stage->fixture;
    std::string name = UserName();
    if (name.size() > 11) name = name.substr(0, 10) + ".";
    // Lines of 17 take 18 bytes; 17 are drawn.
    const std::string hi = Chars(CentredLine(f.Text("IDS_HI") + " " + name + ",", 17).substr(0, 17));
    const int hourAfter = Hour();
    const std::vector<Screen>& shown = log.all;
    EXPECT_EQ(shown[at].Texts()[0], hi);
    int waitAt = at - 1;
    while (waitAt > 0 && !IsPleaseWait(shown[waitAt])) --waitAt;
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

    // The display's registers: the time format from the localised flags
    // (12 hours, month length 3 for a text that is no number, start 2, the
    // blinking dots; the temperature byte kept), the calculator's decimal
    // and thousands separators, and the local time with Monday as day 0.
    EXPECT_EQ(LastRegisterWrite(World(), kKeyboard, 0x30), "9a0100");
    auto separator = [](LCTYPE type) {
      wchar_t text[4] = {};
      GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 4);
      return static_cast<unsigned>(text[0]);
    };
    char calc[8];
    snprintf(calc, sizeof calc, "%02x%02x00", separator(LOCALE_SDECIMAL), separator(LOCALE_STHOUSAND));
    EXPECT_EQ(LastRegisterWrite(World(), kKeyboard, 0x35), calc);
    SYSTEMTIME now;
    GetLocalTime(&now);
    auto hex = [](unsigned a, unsigned b, unsigned c) {
      char text[8];
      snprintf(text, sizeof text, "%02x%02x%02x", a & 0xFF, b & 0xFF, c & 0xFF);
      return std::string(text);
    };
    const std::string date = LastRegisterWrite(World(), kKeyboard, 0x32), time = LastRegisterWrite(World(), kKeyboard, 0x31);
    if (date == hex((now.wDayOfWeek + 6) % 7, now.wDay, now.wMonth - 1)) {
      EXPECT_EQ(LastRegisterWrite(World(), kKeyboard, 0x33), hex(now.wYear % 100, 0, 0));
      // Sent during the start: between the case's first look at the clock
      // and now.
      ASSERT_EQ(time.size(), 6u);
      const unsigned sent = std::stoul(time.substr(4, 2), nullptr, 16) * 3600 + std::stoul(time.substr(2, 2), nullptr, 16) * 60 +
                            std::stoul(time.substr(0, 2), nullptr, 16);
      EXPECT_LE(sent, now.wHour * 3600u + now.wMinute * 60u + now.wSecond) << time;
      EXPECT_GE(sent, startedAt.wHour * 3600u + startedAt.wMinute * 60u + startedAt.wSecond) << time;
    } else {
      EXPECT_EQ(now.wHour, 0) << "the date changes only at midnight: " << date;
    }

    ExpectTheDefaultSetInFlash();
    ASSERT_TRUE(first.Stop(stage));

    // A restart loads the cache: the checksums are read, nothing is written.
    Journal(World(), kKeyboard);
    Screens(World(), kKeyboard);
    Session second(stage);
    ASSERT_TRUE(second.Start());
    // The update's end keeps the old cache as the backup and saves the same
    // image again.
    const std::wstring backup = AppDataFile(L"last_qk1000-flash.bin");
    auto saved = [&] {
      ScreenLog greeted;
      return greeted.Find(IsGreeting) >= 0 && GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES &&
             ReadBytes(Qk1000Stage::CachePath()) == cache;
    };
    ASSERT_TRUE(saved()) << Diagnosis(Journal(World(), kKeyboard));
    EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));

    // Unplugged and plugged while Velmaris runs: the new manager writes
    // nothing either, and saves the cache again at the update's end.
    World().Do(std::string("unplug ") + kKeyboard);
    ASSERT_TRUE(DeleteFileW(backup.c_str()));
    Screens(World(), kKeyboard);
    World().Do(std::string("plug ") + kKeyboard);
    ASSERT_TRUE(saved()) << Diagnosis(Journal(World(), kKeyboard));
    ASSERT_TRUE(second.Stop(stage));
    EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));

    // No image in the device folder, as for a user who may not write it: the
    // per-user cache is taken all the same, nothing is written.
    ASSERT_TRUE(DeleteFileW(g_stage->DeviceImage().c_str()));
    ASSERT_TRUE(DeleteFileW(backup.c_str()));
    Screens(World(), kKeyboard);
    Session third(stage);
    ASSERT_TRUE(third.Start());
    ASSERT_TRUE(saved()) << Diagnosis(Journal(World(), kKeyboard));
    ASSERT_TRUE(third.Stop(stage));
    EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));
    EXPECT_EQ(g_stage->stage->Driver().TraceCount(kDisplayFirstTrace) > heldBefore, order == "display-first");
  }
  // The cases after this one meet the order the driver itself has.
  World().Do(std::string("arrival ") + kKeyboard + " keyboard-first");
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
  Screens(World(), kKeyboard);
  {
    Session run(stage);
    ASSERT_TRUE(run.Start());
    ScreenLog log;
    ASSERT_GE(log.Find(IsGreeting), 0) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
    EXPECT_TRUE(GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadBytes(cachePath), good);
    ASSERT_TRUE(run.Stop(stage));
  }
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));
  EXPECT_EQ(ReadBytes(backup).size(), good.size() / 2) << "the damaged cache is kept as the backup";

  // No file to take and a bitmap of the set missing: the first-time build
  // fails (box 17), then the start (box 6); nothing is written and
  // Velmaris serves on.
  const std::wstring bitmap = g_stage->folder + L"\\hbmps\\" + Widen(g_stage->fixture.Text("HOURGLASS_BMP"));
  ASSERT_TRUE(MoveFileW(bitmap.c_str(), (bitmap + L".away").c_str()));
  DeleteFileW(cachePath.c_str());
  DeleteFileW(image.c_str());
  Journal(World(), kKeyboard);
  {
    Session run(stage);
    ASSERT_TRUE(run.Start());
    const DWORD thread = GetWindowThreadProcessId(run.run.WaitForWindow(), nullptr);
    std::vector<std::string> boxes;
    for (int k = 0; k < 2; ++k) {
      DialogCloser box(thread, IDOK);
      ASSERT_TRUE(box.Join()) << k << Diagnosis(Journal(World(), kKeyboard));
      boxes.push_back(Narrow(box.Text()));
      // The next box is another window.
      ASSERT_TRUE(WaitFor([&] { return !IsWindow(box.Dialog()); }));
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{g_stage->fixture.Text("QK1000_ERR_FIRSTTIMEINIT"),
                                               "The display could not start (6)."}));
    ASSERT_TRUE(run.Stop(stage));
  }
  ASSERT_TRUE(MoveFileW((bitmap + L".away").c_str(), bitmap.c_str()));
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), std::vector<std::string>{});
  EXPECT_FALSE(GetFileAttributesW(cachePath.c_str()) != INVALID_FILE_ATTRIBUTES);

  // Both damaged: the box, shown once the rebuild is complete and its
  // update started, which writes it whole while the box waits; the damaged
  // cache is kept as the backup, both files are the new image.
  const std::vector<uint8_t> noise = {6, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  WriteBytes(cachePath, noise);
  WriteBytes(image, std::vector<uint8_t>(good.begin(), good.begin() + 40));
  DeleteFileW(backup.c_str());
  Screens(World(), kKeyboard);
  std::vector<std::string> whileBoxed;
  {
    Session run(stage);
    ASSERT_TRUE(run.Start());
    const DWORD thread = GetWindowThreadProcessId(run.run.WaitForWindow(), nullptr);
    DialogCloser box(thread, IDOK, DialogCloser::kMessageBoxText, [&] { whileBoxed = WaitForAWholeUpdate(); });
    ASSERT_TRUE(box.Join()) << Diagnosis(Journal(World(), kKeyboard));
    EXPECT_EQ(whileBoxed, UpdateOfAll()) << "written while the box waits";
    EXPECT_EQ(Narrow(box.Text()), g_stage->fixture.Text("QK1000_ERR_LOADRESOURCES"));
    ScreenLog log;
    ASSERT_GE(log.Find(IsGreeting, 0, kWholeFlashWaitMs), 0) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
    const std::vector<uint8_t> saved = ReadBytes(cachePath);
    EXPECT_TRUE(GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(saved.size(), good.size());
    EXPECT_EQ(ReadBytes(image), saved);
    ASSERT_TRUE(run.Stop(stage));
  }
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(backup), noise);
}

// One run of Velmaris, with its log, while another program reads `held`
// letting others read and write but not replace it: until the log tells
// the failed save (`told`, then the file's name); then shut down.
void RunWhileHeld(const std::wstring& held, const char* told, const char* name) {
  const size_t logged = ReadFileBytes(VelmarisLog()).size();
  FileHolder reader;
  ASSERT_TRUE(reader.Hold(held, kReaderSharing));
  velmaris::Run run(*g_stage->stage);
  ASSERT_TRUE(run.Start(L"/log"));
  ASSERT_NE(run.WaitForWindow(), nullptr);
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = ReadFileBytes(VelmarisLog());
    return log.size() > logged && log.find(told, logged) != std::string::npos;
  })) << Diagnosis(Journal(World(), kKeyboard));
  EXPECT_NE(ReadFileBytes(VelmarisLog()).find(name, logged), std::string::npos);
  velmaris::Run shutdown(*g_stage->stage);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(run.WaitExit(), std::optional<DWORD>(0));
}

// Another program reads the per-user cache all through a run: the update's
// end cannot replace it, which Velmaris's log tells, and the file keeps
// what it held whole (a damaged cache here: the device folder's image is
// taken instead); the next run saves it.
TEST(Qk1000HeldCache, ACacheHeldOpenStaysWholeTheFailedSaveIsLoggedAndTheNextRunSavesIt) {
  Stage& stage = *g_stage->stage;
  const std::wstring cachePath = Qk1000Stage::CachePath(), image = g_stage->DeviceImage();
  const std::vector<uint8_t> good = ReadBytes(cachePath);
  ASSERT_FALSE(good.empty());
  ASSERT_EQ(ReadBytes(image), good);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  WriteBytes(cachePath, cut);
  ASSERT_NO_FATAL_FAILURE(RunWhileHeld(cachePath, "flash cache not saved: ", "qk1000-flash.bin"));
  EXPECT_EQ(ReadBytes(cachePath), cut);
  EXPECT_EQ(ReadBytes(image), good);
  {
    Session run(stage);
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(cachePath) == good; })) << Diagnosis(Journal(World(), kKeyboard));
    ASSERT_TRUE(run.Stop(stage));
  }
}

// The backup of the per-user cache is a whole copy too. Held by another
// program that does not let it be replaced, it stays as it was, which the
// log tells, and the cache is still saved.
TEST(Qk1000CacheBackup, ABackupHeldOpenStaysWholeTheFailedCopyIsLoggedAndTheCacheIsSaved) {
  const std::wstring cachePath = Qk1000Stage::CachePath(), backup = AppDataFile(L"last_qk1000-flash.bin");
  const std::vector<uint8_t> good = ReadBytes(cachePath);
  ASSERT_FALSE(good.empty());
  const std::vector<uint8_t> oldBackup = {'o', 'l', 'd', 0, 1, 2, 3};
  WriteBytes(backup, oldBackup);
  const size_t files = FilesIn(AppDataFile(L""));
  ASSERT_NO_FATAL_FAILURE(RunWhileHeld(backup, "flash cache backup not saved: ", "last_qk1000-flash.bin"));
  EXPECT_EQ(ReadBytes(backup), oldBackup);
  EXPECT_EQ(ReadBytes(cachePath), good);
  EXPECT_EQ(FilesIn(AppDataFile(L"")), files) << "a temporary file is left";
}

// Velmaris ended at each of its writes in the user's folder in turn up to
// the cache's own save, as by a crash or a power cut: the backup is the old
// one or the cache's copy, never a part, the cache stays whole, and the next
// run saves both and takes what the cut left.
TEST(Qk1000CacheBackup, TheBackupAndTheCacheAreWholeWhereverTheUpdatesEndIsCut) {
  Stage& stage = *g_stage->stage;
  const std::wstring folder = AppDataFile(L"");
  const std::wstring cachePath = Qk1000Stage::CachePath(), backup = AppDataFile(L"last_qk1000-flash.bin");
  const std::vector<uint8_t> good = ReadBytes(cachePath);
  ASSERT_FALSE(good.empty());
  const std::vector<uint8_t> oldBackup = {'o', 'l', 'd', 0, 1, 2, 3};
  int flashWrites = 0;
  for (int nth = 1; flashWrites < 2; ++nth) {
    ASSERT_LE(nth, 32) << "no save of the flash files was met";
    WriteBytes(backup, oldBackup);
    const size_t files = FilesIn(folder);
    const std::wstring program = stage.Program();
    const CutAtWriteResult cut = RunCutAtWrite(program, L"\"" + program + L"\"", folder, nth, kWholeFlashWaitMs);
    ASSERT_TRUE(cut.cut) << nth << " ended with " << cut.exitCode.value_or(98) << Diagnosis(Journal(World(), kKeyboard));
    const std::wstring name = cut.file.substr(cut.file.find_last_of(L'\\') + 1);
    SCOPED_TRACE("cut while writing " + Narrow(cut.file));
    if (_wcsnicmp(name.c_str(), L"qkc", 3) == 0 || name.find(L"flash") != std::wstring::npos) ++flashWrites;
    EXPECT_EQ(ReadBytes(cachePath), good);
    const std::vector<uint8_t> left = ReadBytes(backup);
    EXPECT_TRUE(left == oldBackup || left == good) << left.size() << " bytes";

    // The backup as it was before, so that its copy tells the update's end.
    WriteBytes(backup, oldBackup);
    Session next(stage);
    ASSERT_TRUE(next.Start());
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(backup) == good; })) << Diagnosis(Journal(World(), kKeyboard));
    ASSERT_TRUE(next.Stop(stage));
    EXPECT_EQ(ReadBytes(cachePath), good);
    EXPECT_EQ(FilesIn(folder), files) << "left by the cut";
  }
}

}  // namespace
}  // namespace qktest

namespace qktest {
namespace {

// --- the screens of one user's session: one program for the group ---

// A notification through the plug-in inside Velmaris.
bool Notify(const std::wstring& payload) {
  std::wstring answer;
  return g_stage->run && hubtest::Request(g_stage->run->Pid(), kHubTestNotify, payload, answer) && answer == L"1";
}
// The keyboard's own keys: usage reports of its consumer keys, pressed
// and let go (open 0x100D, dismiss 0x100C).
void Press(const std::string& usage) {
  World().Do(std::string("send ") + kKeyboard + " 100003" + usage + "0000");
  World().Do(std::string("send ") + kKeyboard + " 10000300000000");
}
void OpenKey() { Press("0d10"); }
void DismissKey() { Press("0c10"); }
// A session change as the system tells the driver's main process.
bool PostSession(WPARAM change) {
  const HWND main = FindWindowA("ZEPHMainProcessWindow", "ZEPHMainProcessWindow");
  return main && PostMessageW(main, WM_WTSSESSION_CHANGE, change, static_cast<LPARAM>(WTSGetActiveConsoleSessionId()));
}

std::vector<std::string> Drawn(const Screen& s) {
  std::vector<std::string> out;
  for (const auto& d : s.draws) {
    const std::string op = e2e::Text(d, "op");
    if (op == "text") out.push_back("text " + Place(d) + " " + e2e::Text(d, "chars"));
    else if (op == "scroll")
      out.push_back("scroll " + e2e::Text(d, "x") + "," + e2e::Text(d, "y") + " value " + e2e::Text(d, "value") + " count " +
                    e2e::Text(d, "count") + " " + e2e::Text(d, "chars"));
    else if (op == "span") out.push_back("span " + e2e::Text(d, "x") + " " + e2e::Text(d, "y") + " " + e2e::Text(d, "right"));
    else if (op == "bitmap") out.push_back("bitmap " + e2e::Text(d, "x") + "," + e2e::Text(d, "y"));
    else if (op == "rows") out.push_back("rows " + e2e::Text(d, "lines") + " " + e2e::Text(d, "first") + " " + e2e::Text(d, "rows"));
    else if (op == "row") out.push_back("row " + e2e::Text(d, "x") + "," + e2e::Text(d, "y"));
  }
  return out;
}
// A wrapped line as drawn: the first `count` of the padded line.
std::string Drawn17(const std::string& text, bool centred = false) {
  const std::string line = centred ? CentredLine(text, 17) : (text + std::string(text.size() < 17 ? 17 - text.size() : 0, ' '));
  return Chars(line.substr(0, 17));
}

// The keyboard's menus as ZEPHSIM reads them at an address: the header
// line, then one line per entry.
std::vector<std::string> Menu(unsigned sector, unsigned word) {
  return World().Do("memory " + std::string(kKeyboard) + " menu " + std::to_string(sector) + " " + std::to_string(word)).lines;
}
// The entries of the menu the root's item (from 0) at (5, 0) opens; none
// while it opens none.
std::vector<e2e::Fields> SubmenuEntries(size_t item) {
  const std::vector<std::string> root = Menu(5, 0);
  if (root.size() < item + 2) return {};
  const e2e::Fields link = e2e::Parse(root[item + 1]);
  if (e2e::Text(link, "sector") == "255") return {};
  std::vector<e2e::Fields> out;
  const std::vector<std::string> lines = Menu(e2e::Value(link, "sector"), e2e::Value(link, "word"));
  for (size_t i = 1; i < lines.size(); ++i) out.push_back(e2e::Parse(lines[i]));
  return out;
}
std::vector<std::string> EntryTexts(const std::vector<e2e::Fields>& entries) {
  std::vector<std::string> out;
  for (const e2e::Fields& entry : entries) out.push_back(e2e::Text(entry, "chars"));
  return out;
}
// The Keenkey menu's entries.
std::vector<std::string> KeenkeyEntries() { return EntryTexts(SubmenuEntries(0)); }
// A Keenkey entry: the key's glyph pair, then its text, in 16.
std::string KeenkeyLine(int key, const std::string& text) {
  std::string l = std::string{static_cast<char>(16 + 2 * key), static_cast<char>(17 + 2 * key)} + text;
  l.resize(16, ' ');
  return Chars(l);
}
// A consumer usage as the keyboard's report carries it (low byte first).
std::string UsageBytes(unsigned usage) {
  char text[8];
  snprintf(text, sizeof text, "%02x%02x", usage & 0xFF, usage >> 8);
  return text;
}

// An update that wrote the flash has ended once a screen ran after its
// last copy and the keyboard shows the idle screen (its end closes the
// please-wait screen after both caches are saved). The journal and the
// screens gather what came.
bool WaitForWrittenUpdate(std::vector<std::string>& journal, ScreenLog& log) {
  return WaitFor([&] {
    for (const std::string& op : Journal(World(), kKeyboard)) journal.push_back(op);
    log.Gather();
    bool copied = false, ran = false;
    for (const std::string& op : journal) {
      if (op.rfind("copy ", 0) == 0) copied = true, ran = false;
      else if (op.rfind("run ", 0) == 0) ran = copied;
    }
    return ran && !log.all.empty() && IsIdle(log.all.back());
  });
}

// How many writes a short register of the display took so far.
size_t RegisterWrites(unsigned reg) {
  char prefix[16];
  snprintf(prefix, sizeof prefix, "1002%02x%02x", 0x80, reg);
  size_t n = 0;
  for (const sim::Write& w : World().Writes(kKeyboard, false)) n += w.hex.rfind(prefix, 0) == 0;
  return n;
}

// The icons as the writes of register 0x52 set them: mail, message and
// mute in the low halves of its three bytes, each write carrying only the
// icons it changes (states 1 to 3).
std::string Icons() {
  std::string icons = "000";
  for (const sim::Write& w : World().Writes(kKeyboard, false))
    if (w.hex.rfind("10028052", 0) == 0 && w.hex.size() >= 14)
      for (int i = 0; i < 3; ++i)
        if (w.hex[9 + 2 * i] != '0') icons[i] = w.hex[9 + 2 * i];
  return icons;
}

// Velmaris for a group of cases, ready once its greeting's time is over.
void StartGreeted(ScreenLog& log) {
  g_stage->run = std::make_unique<velmaris::Run>(*g_stage->stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  const int greeting = log.Find(IsGreeting);
  ASSERT_GE(greeting, 0) << Described(log.all);
  ASSERT_GT(log.Find(IsIdle, greeting + 1), greeting) << Described(log.all);
}

// The user of this group keeps senders to a buddy list.
constexpr char kBuddies[] = "UseBuddyList=\"1\" BuddyList=\"Ann|Bob|Carol|Dave|Erin\"";

class Qk1000Screens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Stage& stage = *g_stage->stage;
    // This user's keyboard has a Keenkey with an action, the zoom-in and
    // the synchronisation keys; the display a buddy list. The
    // synchronisation command is the marker, which records its start.
    ASSERT_TRUE(stage.PutDescription(L"Keyboard", 0x2000B16, KeyboardDescription(true)));
    ASSERT_TRUE(stage.PutDescription(L"Display", 0x4000B17, DisplayDescription(Keyboard::First, kBuddies)));
    logs = std::make_unique<FakeLogs>();
    syncMarker = std::make_unique<MarkerRun>();
    syncCommand = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Simple Syncing", L"Sync Command");
    ASSERT_TRUE(syncCommand->SetString(L"\"" + MarkerRun::Program() + L"\" sync"));
    // The caches of the earlier cases: the start writes only what the
    // Keenkey's action changed.
    Screens(World(), kKeyboard);
    Journal(World(), kKeyboard);
    ScreenLog log;
    StartGreeted(log);
    if (HasFatalFailure()) return;
    // The driver may report the keyboard before its display or after it:
    // the Keenkey's action goes to the flash in the start's update or in
    // one of its own. Ready once that has ended: a screen ran after its last
    // copy and the keyboard shows the idle screen (the end closes the
    // please-wait screen after both caches are saved).
    std::vector<std::string> journal;
    const bool named = WaitFor([] {
      const std::vector<std::string> entries = KeenkeyEntries();
      return !entries.empty() && entries[0] == KeenkeyLine(0, "Notes");
    });
    EXPECT_TRUE(named) << "the Keenkey's action in its menu";
    EXPECT_TRUE(!named || WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
    startJournal = FlashJournal(journal);
    ASSERT_TRUE(WaitFor([] { return Notify(L"clock"); })) << "the plug-in's requests";
  }
  static void TearDownTestSuite() {
    g_stage->run.reset();
    // The marker's record names the process its end stops.
    if (syncMarker) syncMarker->Wait(0);
    syncMarker.reset();
    syncCommand.reset();
    logs.reset();
    Stage& stage = *g_stage->stage;
    EXPECT_TRUE(stage.PutDescription(L"Keyboard", 0x2000B16, KeyboardDescription(false)));
    EXPECT_TRUE(stage.PutDescription(L"Display", 0x4000B17, DisplayDescription(Keyboard::First)));
  }
  void SetUp() override {
    ASSERT_TRUE(g_stage->run);
    Screens(World(), kKeyboard);
  }
  // What the plug-in's handlers did ("EmailItem" and "IMItem" among them).
  static bool Recorded(const std::string& line) {
    return WaitFor([&] { return logs->Recorded().find(line) != std::string::npos; });
  }
  static std::unique_ptr<FakeLogs> logs;
  static std::unique_ptr<MarkerRun> syncMarker;
  static std::unique_ptr<RegValueGuard> syncCommand;
  static std::vector<std::string> startJournal;
  ScreenLog log;
};
std::unique_ptr<FakeLogs> Qk1000Screens::logs;
std::unique_ptr<MarkerRun> Qk1000Screens::syncMarker;
std::unique_ptr<RegValueGuard> Qk1000Screens::syncCommand;
std::vector<std::string> Qk1000Screens::startJournal;

TEST_F(Qk1000Screens, AMailShowsItsSenderAndBodyASecondAtOnceOneDismissalEndsBothAndTheOpenKeyEndsOne) {
  const DisplayFixture& f = g_stage->fixture;
  ASSERT_TRUE(Notify(L"mail|Mailer|item-1|ann.lee|Lunch at noon?"));
  const int mail = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("ANN.LEE"); });
  ASSERT_GE(mail, 1) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
  EXPECT_TRUE(IsIdle(log.all[mail - 1])) << "the blank screen first\n" << Described(log.all);
  EXPECT_EQ(Drawn(log.all[mail]),
            (std::vector<std::string>{"text 0,7 mode 0 count 17 " + Drawn17("ANN.LEE"),
                                      "text 0,17 mode 0 count 17 " + Drawn17("\x03Lunch at noon?\x04"),
                                      "text 0,41 mode 0 count 17 " + Chars(f.Text("BTN_EXIT") + "         " + f.Text("BTN_OPEN")),
                                      "span 0 30 101"}));
  // A second mail is shown at once; one dismissal ends both.
  ASSERT_TRUE(Notify(L"mail|Mailer|item-2|bob|Second"));
  const int second = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("BOB"); }, mail + 1);
  ASSERT_GT(second, mail) << Described(log.all);
  DismissKey();
  const int idle = log.Find(IsIdle, second + 1);
  ASSERT_GT(idle, second) << Described(log.all);
  // The open key hands the mail to its program and ends the screen.
  ASSERT_TRUE(Notify(L"mail|Mailer|item-3|carol|Third"));
  const int third = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("CAROL"); }, idle + 1);
  ASSERT_GT(third, idle) << Described(log.all);
  OpenKey();
  EXPECT_TRUE(Recorded(" Go Emailer=Mailer;Item=item-3")) << logs->Recorded();
  const int after = log.Find(IsIdle, third + 1);
  EXPECT_GT(after, third) << Described(log.all);
  for (size_t i = idle; i < log.all.size(); ++i)
    EXPECT_NE(log.all[i].Texts().empty() ? "" : log.all[i].Texts()[0], Drawn17("BOB")) << "the dismissed mails stay away";
}

TEST_F(Qk1000Screens, LevelsAndTheZoomKeysLevelShowForTheirTimeThenTheIdleScreen) {
  const DisplayFixture& f = g_stage->fixture;
  const std::string display = "4000b17";
  ASSERT_TRUE(Notify(L"info|0|55|0|4000b17|"));
  int at = log.Find([](const Screen& s) { return s.Texts().size() == 2 && s.Texts()[1] == Chars("55%"); });
  ASSERT_GE(at, 0) << Described(log.all);
  const std::string volume = f.Text("IDS_VOLUME");
  EXPECT_EQ(Drawn(log.all[at]), (std::vector<std::string>{
                                    "text " + std::to_string(51 - 6 * static_cast<int>(volume.size() / 2)) +
                                        ",13 mode 0 count " + std::to_string(volume.size()) + " " + Chars(volume),
                                    "text 45,36 mode 1 count 3 55%25"}));
  at = log.Find(IsIdle, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);

  // The zoom-in key: 500 ms after its release "ZoomBtns" gives the
  // keyboard's displays the zoom of the program in front, 0 for one whose
  // zoom it cannot read: the zoom title over the completion text.
  Press(UsageBytes(kZoomInUsage));
  // The completion text, longer than its 12 places, cut as the text line is.
  const std::string zoom = f.Text("IDS_ZOOM"), complete = f.Text("IDS_ZOOMCOMPLETE").substr(0, 11) + ".";
  at = log.Find([&](const Screen& s) { return s.Texts().size() == 2 && s.Texts()[1] == Chars(complete); }, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);
  EXPECT_EQ(Drawn(log.all[at]),
            (std::vector<std::string>{"text " + std::to_string(zoom.size() == 5 ? 30 : 51 - 6 * static_cast<int>(zoom.size() / 2)) +
                                          ",13 mode 0 count " + std::to_string(zoom.size()) + " " + Chars(zoom),
                                      "text " + std::to_string(75 - 6 * static_cast<int>(complete.size())) + ",36 mode 0 count " +
                                          std::to_string(complete.size()) + " " + Chars(complete)}));
  at = log.Find(IsIdle, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);
  // A zoom the program in front reports: its percentage in mode 1.
  ASSERT_TRUE(Notify(L"info|1|150|0|4000b17|"));
  at = log.Find([](const Screen& s) { return s.Texts().size() == 2 && s.Texts()[1] == Chars("150%"); }, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);
  EXPECT_EQ(Drawn(log.all[at])[1], "text 39,36 mode 1 count 4 150%25");
  EXPECT_EQ(log.all[at].Texts()[0], Chars(zoom));
  at = log.Find(IsIdle, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);
  // A level for no device: nothing but the idle screen.
  ASSERT_TRUE(Notify(L"info|0|70|0|-|"));
  const int none = log.Find(IsIdle, at + 1);
  ASSERT_GT(none, at) << Described(log.all);
  for (size_t i = at + 1; i < log.all.size(); ++i) EXPECT_TRUE(IsIdle(log.all[i])) << Described(log.all);
}

TEST_F(Qk1000Screens, TheSynchronisationKeyStartsTheCommandUnderItsScreenAndTheClockNoticeResendsTheTime) {
  const DisplayFixture& f = g_stage->fixture;
  // "SimpleSync" reads the command from the registry, tells the displays
  // and starts it: the bitmap, the line and the marker text, then the
  // idle screen.
  Press(UsageBytes(kSyncUsage));
  const std::string sync = f.Text("KFB_SIMPLESYNC");
  const int at = log.Find([](const Screen& s) { return s.Of("span").size() == 1 && s.Of("bitmap").size() == 1; });
  ASSERT_GE(at, 0) << Described(log.all);
  EXPECT_EQ(Drawn(log.all[at]),
            (std::vector<std::string>{"bitmap 0,1", "span 30 31 101",
                                      "text " + std::to_string(102 - 6 * static_cast<int>(sync.size())) +
                                          ",27 mode 0 count " + std::to_string(sync.size()) + " " + Chars(sync)}));
  ASSERT_TRUE(syncMarker->Wait()) << "the synchronisation command started";
  EXPECT_NE(syncMarker->Get("cmdline").find(" sync"), std::string::npos) << syncMarker->Get("cmdline");
  EXPECT_GT(log.Find(IsIdle, at + 1), at) << Described(log.all);

  // Kind 7: the date and time go to the display's registers again.
  const size_t times = RegisterWrites(0x31), formats = RegisterWrites(0x30);
  ASSERT_TRUE(Notify(L"clock"));
  SYSTEMTIME now;
  GetLocalTime(&now);
  ASSERT_TRUE(WaitFor([&] { return RegisterWrites(0x31) > times; }));
  char date[8];
  snprintf(date, sizeof date, "%02x%02x%02x", (now.wDayOfWeek + 6) % 7, now.wDay, now.wMonth - 1);
  EXPECT_TRUE(LastRegisterWrite(World(), kKeyboard, 0x32) == date || now.wHour == 0) << LastRegisterWrite(World(), kKeyboard, 0x32);
  EXPECT_EQ(RegisterWrites(0x30), formats) << "only the clock";
}

TEST_F(Qk1000Screens, AMailFromASenderOffTheBuddyListNeitherShowsNorSetsItsIconNorSoundsTheAlert) {
  // "Annette" holds the entry Ann only inside a word.
  const size_t icons = RegisterWrites(0x52), alerts = RegisterWrites(0x50);
  ASSERT_TRUE(Notify(L"mail|Mailer|item-5|annette|Not a buddy"));
  EXPECT_EQ(RegisterWrites(0x52), icons);
  EXPECT_EQ(RegisterWrites(0x50), alerts);
  // A buddy's mail comes next on the screen.
  ASSERT_TRUE(Notify(L"mail|Mailer|item-6|Bob at home|From a buddy"));
  const int mail = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("BOB AT HOME"); });
  ASSERT_GE(mail, 0) << Described(log.all);
  for (const Screen& s : log.all) EXPECT_TRUE(s.Texts().empty() || s.Texts()[0] != Drawn17("ANNETTE")) << Described(log.all);
  DismissKey();
  EXPECT_GT(log.Find(IsIdle, mail + 1), mail) << Described(log.all);
}

TEST_F(Qk1000Screens, AMessageShowsItsTextWithItsIconAndTheOpenKeyHandsItsItemOn) {
  const DisplayFixture& f = g_stage->fixture;
  // The text names its sender, a buddy; no title, the soft keys at y 40.
  ASSERT_TRUE(Notify(L"im|chat-7|Carol: lunch?"));
  const int at = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("\x03" "Carol: lunch?\x04"); });
  ASSERT_GE(at, 1) << Described(log.all);
  EXPECT_TRUE(IsIdle(log.all[at - 1])) << "the blank screen first\n" << Described(log.all);
  EXPECT_EQ(Drawn(log.all[at]),
            (std::vector<std::string>{"text 0,7 mode 0 count 17 " + Drawn17("\x03" "Carol: lunch?\x04"),
                                      "text 0,40 mode 0 count 17 " + Chars(f.Text("BTN_EXIT") + "         " + f.Text("BTN_OPEN")),
                                      "span 0 30 101"}));
  EXPECT_EQ(Icons().substr(0, 2), "13");
  OpenKey();
  EXPECT_TRUE(Recorded("IMItem#")) << logs->Recorded();
  EXPECT_TRUE(Recorded(" Go chat-7")) << logs->Recorded();
  EXPECT_GT(log.Find(IsIdle, at + 1), at) << Described(log.all);
  EXPECT_EQ(Icons().substr(0, 2), "11");
}

TEST_F(Qk1000Screens, TheRootMenusSecondAndThirdItemsShowTheirHelpUntilDismissed) {
  const DisplayFixture& f = g_stage->fixture;
  const std::string keys = Chars(f.Text("BTN_BACK") + "         " + f.Text("BTN_HELP"));
  // The third root item (identifier 2): the radio help in three lines.
  World().Do(std::string("display ") + kKeyboard + " menu 2");
  int at = log.Find([&](const Screen& s) { return !s.Texts().empty() && s.Texts().back() == keys; });
  ASSERT_GE(at, 0) << Described(log.all);
  const std::vector<std::string> radio = Drawn(log.all[at]);
  ASSERT_EQ(radio.size(), 5u) << Described(log.all);
  EXPECT_EQ(radio[0], "text 0,7 mode 0 count 17 " + Drawn17("Choose a radio"));
  EXPECT_EQ(radio[1], "text 0,17 mode 0 count 17 " + Drawn17("station with the"));
  EXPECT_EQ(radio[2], "text 0,27 mode 0 count 17 " + Drawn17("arrow keys"));
  EXPECT_EQ(radio[4], "span 0 30 101");
  DismissKey();
  at = log.Find(IsIdle, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);
  // The second (identifier 1): the play-list help scrolls in rows.
  World().Do(std::string("display ") + kKeyboard + " menu 1");
  at = log.Find([](const Screen& s) { return !s.Of("rows").empty(); }, at + 1);
  ASSERT_GE(at, 0) << Described(log.all);
  EXPECT_EQ(Drawn(log.all[at])[0], "rows 5 3 3");
  DismissKey();
  EXPECT_GT(log.Find(IsIdle, at + 1), at) << Described(log.all);
}

TEST_F(Qk1000Screens, MediaShowsStateTitleArtistAndProgressThenOnlyTheProgressLineIsRewritten) {
  const DisplayFixture& f = g_stage->fixture;
  // 200 s at 96 s: 4 s on, p = 100 * 100 / 1600 = 6.
  ASSERT_TRUE(Notify(L"media|1|200|96|An artist of 18 ch|A title of twenty chars"));
  const int at = log.Find([](const Screen& s) { return !s.Of("scroll").empty(); });
  ASSERT_GE(at, 0) << Described(log.all);
  const std::string bar = std::string("\x18") + std::string(5, '\x1a') + std::string(5, '\x1b') + "\x1d";
  const std::string back = f.Text("BTN_BACK");
  EXPECT_EQ(Drawn(log.all[at]),
            (std::vector<std::string>{"text 0,7 mode 0 count 1 %03", "text 6,7 mode 3 count 1 %20",
                                      "text 12,7 mode 0 count 15 " + Chars("A title of twen"),
                                      "scroll 0,17 value 1 count 21 " + Chars("An artist of 18 ch - "),
                                      "text 0,27 mode 0 count 17 " + Chars(bar + "03:20"),
                                      "text 0,41 mode 0 count 17 " + Chars(back + std::string(17 - back.size(), ' '))}));
  // The same title later: one short write of the progress line, nothing run.
  Journal(World(), kKeyboard);
  ASSERT_TRUE(Notify(L"media|1|200|120|An artist of 18 ch|A title of twenty chars"));
  EXPECT_EQ(Journal(World(), kKeyboard), (std::vector<std::string>{"short 0"}));
  // Stopped: the screen closes.
  ASSERT_TRUE(Notify(L"media|0|200|124|An artist of 18 ch|A title of twenty chars"));
  EXPECT_GT(log.Find(IsIdle, at + 1), at) << Described(log.all);
}

// An artist whose media screen (labelled back only, titled "Full") leaves
// the screens' sector less room than the blank screen takes, as a model
// built here composes it; empty when none does.
std::string ArtistFillingTheScreenSector() {
  Localization().SetCustomizationFile(g_stage->fixture.customization.c_str(), nullptr);
  zephhost::FakeDisplayDevice device{0x40, 0x4000B17};
  device.descriptionFolder = g_stage->folder;
  qk1000::cResourceMgr model;
  model.SetDevice(&device);
  qk1000::cCommandBuilder builder;
  builder.Attach(&model);
  const qk::cCommandSequence* blank = builder.ComposeBlankScreen();
  if (!blank) return {};
  const uint64_t needed = (blank->content.length + 1) & ~1ull;
  for (size_t n = 18; n < 480; ++n) {
    const std::string artist(n, 'a');
    qk1000::MediaTrack track;
    track.title = L"Full";
    track.artist = Widen(artist).c_str();
    track.length = 200;
    track.position = 10;
    track.state = 1;
    track.labels[0] = 4;
    qk::cCommandSequence* full = nullptr;
    builder.ComposeMedia(track, true, true, &full);
    if (!full) return {};
    uint64_t room = 0;
    for (const qk::cMemoryBloc* b : model.FindSector(0)->blocks)
      if (b->state == qk::kBlockFree) room = std::max(room, b->size);
    if (room < needed) return artist;
  }
  return {};
}

// A screen that leaves its sector too little room for the blank screen:
// the idle screen after it runs from that sector all the same (the
// keyboard is given only that sector before it runs a screen).
TEST_F(Qk1000Screens, TheIdleScreenAfterAScreenThatFillsItsSectorIsTheBlankScreen) {
  const std::string artist = ArtistFillingTheScreenSector();
  ASSERT_FALSE(artist.empty());
  ASSERT_TRUE(Notify(L"media|1|200|10|" + Widen(artist) + L"|Full"));
  const int at = log.Find([](const Screen& s) { return s.Texts().size() >= 3 && s.Texts()[2] == Chars("Full"); });
  ASSERT_GE(at, 0) << Described(log.all);
  ASSERT_TRUE(Notify(L"media|0|200|14|" + Widen(artist) + L"|Full"));
  const int next = log.Find([](const Screen&) { return true; }, at + 1);
  ASSERT_GT(next, at) << Described(log.all);
  EXPECT_TRUE(IsIdle(log.all[next])) << Described(log.all);
}

TEST_F(Qk1000Screens, ADismissedTitleStaysAwayForTheHoldOff) {
  auto titled = [](const std::string& title) {
    return [title](const Screen& s) { return s.Texts().size() >= 3 && s.Texts()[2] == Chars(title); };
  };
  ASSERT_TRUE(Notify(L"media|1|300|10|Someone|First song"));
  const int first = log.Find(titled("First song"));
  ASSERT_GE(first, 0) << Described(log.all);
  const ULONGLONG pressed = GetTickCount64();
  DismissKey();
  const int idle = log.Find(IsIdle, first + 1);
  ASSERT_GT(idle, first) << Described(log.all);
  // Titles are ignored until the hold-off (15 s at the stage's tenth of
  // the program's waits) has passed since the key; then one shows again.
  int again = -1;
  ASSERT_TRUE(WaitFor([&] {
    if (!Notify(L"media|1|300|20|Someone|Next song")) return false;
    again = log.Find(titled("Next song"), idle + 1, 0);
    return again > idle;
  })) << Described(log.all);
  EXPECT_GE(GetTickCount64() - pressed, 1500u);
  ASSERT_TRUE(Notify(L"media|0|300|24|Someone|Next song"));
  EXPECT_GT(log.Find(IsIdle, again + 1), again) << Described(log.all);
}

TEST_F(Qk1000Screens, TheVolumeUpKeyShowsTheLevelTheEndpointTookForItsTimeThenTheIdleScreen) {
  const DisplayFixture& f = g_stage->fixture;
  g_stage->endpointLog.Clear();
  Press("e900");
  // 500 ms after the release "VolumeMonitor" tells the keyboard's display.
  const int at = log.Find([](const Screen& s) {
    const auto texts = s.Texts();
    return texts.size() == 2 && texts[1].size() > 3 && texts[1].substr(texts[1].size() - 3) == "%25";
  });
  ASSERT_GE(at, 0) << Described(log.all);
  // One step up as the endpoint took it (from its half volume at first):
  // the level is that of the volume before the step plus 200, in 32 steps.
  std::vector<unsigned> volumes = {32767};
  for (const std::string& line : g_stage->endpointLog.Lines())
    if (const size_t k = line.find("SetMasterVolumeLevelScalar "); k != std::string::npos)
      volumes.push_back(static_cast<unsigned>(std::stoul(line.substr(k + 27))));
  ASSERT_GE(volumes.size(), 2u) << "the endpoint took no volume";
  const unsigned percent = std::min(((volumes[volumes.size() - 2] + 2247) * 32 / 65535) * 100 / 32, 100u);
  const std::string level = std::to_string(percent) + "%";
  const std::string volume = f.Text("IDS_VOLUME");
  EXPECT_EQ(Drawn(log.all[at]), (std::vector<std::string>{
                                    "text " + std::to_string(51 - 6 * static_cast<int>(volume.size() / 2)) +
                                        ",13 mode 0 count " + std::to_string(volume.size()) + " " + Chars(volume),
                                    "text " + std::to_string(63 - 6 * static_cast<int>(level.size())) + ",36 mode 1 count " +
                                        std::to_string(level.size()) + " " + Chars(level)}));
  EXPECT_GT(log.Find(IsIdle, at + 1), at) << Described(log.all);
}

TEST_F(Qk1000Screens, AMailSetsItsIconAndSoundsTheAlertWhileOnlyMediaThatStopsMayFollowIt) {
  // The start set the three icons to 1, mute as the endpoint says.
  EXPECT_EQ(Icons(), "111");
  ASSERT_TRUE(Notify(L"mail|Mailer|item-9|erin|Icons"));
  const int mail = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("ERIN"); });
  ASSERT_GE(mail, 0) << Described(log.all);
  EXPECT_EQ(Icons(), "311");
  // "AlertPlaySound": the display's mode command, the buzzer's byte 0.
  EXPECT_EQ(LastRegisterWrite(World(), kKeyboard, 0x50).substr(0, 2), "02");
  // A level goes before it; when the mail returns, its icon is 2.
  ASSERT_TRUE(Notify(L"info|0|40|0|4000b17|"));
  const int level = log.Find([](const Screen& s) { return s.Texts().size() == 2 && s.Texts()[1] == Chars("40%"); }, mail + 1);
  ASSERT_GT(level, mail) << Described(log.all);
  const int again = log.Find([](const Screen& s) { return !s.Texts().empty() && s.Texts()[0] == Drawn17("ERIN"); }, level + 1);
  ASSERT_GT(again, level) << Described(log.all);
  EXPECT_EQ(Icons(), "211");
  // "InterruptMedia": a playing title waits behind the mail.
  ASSERT_TRUE(Notify(L"media|1|200|10|Someone|Held back"));
  DismissKey();
  const int idle = log.Find(IsIdle, again + 1);
  ASSERT_GT(idle, again) << Described(log.all);
  EXPECT_EQ(Icons(), "111");
  for (const Screen& s : log.all) EXPECT_TRUE(s.Of("scroll").empty() && s.Texts().size() < 5) << Described(log.all);
}

TEST_F(Qk1000Screens, TheKeenkeyMenuNamesTheKeysActionsAndAKeenkeyUpdateRewritesOnlyItsSector) {
  const DisplayFixture& f = g_stage->fixture;
  // The root at (5, 0): the soft keys, three linked entries.
  const std::vector<std::string> root = Menu(5, 0);
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(e2e::Text(e2e::Parse(root[0]), "header"),
            Chars(f.Text("BTN_BACK") + std::string(16 - f.Text("BTN_BACK").size() - f.Text("BTN_ENTER").size(), ' ') +
                  f.Text("BTN_ENTER")));
  const char* names[3] = {"MENU_KEENKEY", "MENU_PLAYLIST", "MENU_RADIOLIST"};
  for (int k = 0; k < 3; ++k) {
    const e2e::Fields entry = e2e::Parse(root[k + 1]);
    std::string text = f.Text(names[k]);
    text.resize(16, ' ');
    text[15] = '\x03';
    EXPECT_EQ(e2e::Text(entry, "chars"), Chars(text)) << k;
    if (k == 0) {
      EXPECT_NE(e2e::Text(entry, "sector"), "255");
    }
  }
  const unsigned sector = e2e::Value(e2e::Parse(root[1]), "sector");
  // Each key's glyph pair and its action, asked of the keyboard at the
  // load or when it arrived after its display; a key without one keeps its
  // name. The start wrote only the menu's sector (with the group of sector
  // 2, which carries the group's CRC, when it lies there).
  EXPECT_EQ(KeenkeyEntries(), (std::vector<std::string>{KeenkeyLine(0, "Notes"), KeenkeyLine(1, f.Text("IDS_KEENKEYB")),
                                                        KeenkeyLine(2, f.Text("IDS_KEENKEYC")),
                                                        KeenkeyLine(3, f.Text("IDS_KEENKEYD"))}));
  auto writes = [](const std::vector<std::string>& ops) {
    std::vector<std::string> out;
    for (const std::string& op : ops)
      if (op.rfind("checksums", 0) != 0 && op.rfind("read", 0) != 0) out.push_back(op);
    return out;
  };
  EXPECT_EQ(writes(startJournal), writes(sector >= 2 && sector <= 4 ? Update({2, 3, 4}) : Update({static_cast<int>(sector)})));
  // A Keenkey update: only the menu's sector is written, with the group of
  // sector 2, which carries the group's CRC, when it lies there.
  Journal(World(), kKeyboard);
  ASSERT_TRUE(Notify(L"keenkey|" + std::to_wstring(kKeenkeyA + 1) + L"|Mail"));
  std::vector<std::string> journal;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& op : FlashJournal(Journal(World(), kKeyboard))) journal.push_back(op);
    return !journal.empty() && journal.back() == "copy " + std::to_string(sector >= 2 && sector <= 4 ? 4 : sector);
  })) << Diagnosis(journal);
  EXPECT_EQ(journal, sector >= 2 && sector <= 4 ? Update({2, 3, 4}) : Update({static_cast<int>(sector)}));
  EXPECT_EQ(KeenkeyEntries()[1], KeenkeyLine(1, "Mail"));
}

TEST_F(Qk1000Screens, AnIntlChangeResendsTheCalculatorFormat) {
  World().Writes(kKeyboard, true);
  const HWND main = FindWindowW(kMainClass, nullptr);
  ASSERT_NE(main, nullptr);
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"), SMTO_NORMAL, 30000, &result));
  EXPECT_TRUE(WaitFor([] { return !LastRegisterWrite(World(), kKeyboard, 0x35).empty(); }));
  EXPECT_EQ(LastRegisterWrite(World(), kKeyboard, 0x30), "") << "only the calculator's";
}

// How many characters the display's name text (register 0x34) holds.
std::string NameCount() {
  const auto lines = World().Do("memory " + std::string(kKeyboard) + " name").lines;
  return lines.empty() ? std::string() : e2e::Text(e2e::Parse(lines[0]), "count");
}

TEST_F(Qk1000Screens, AConsoleThatComesBackReloadsTheDisplayWritingNothing) {
  ASSERT_NE(NameCount(), "0") << "the idle screen's name text";
  Journal(World(), kKeyboard);
  // While the console is away the driver hands the display back to its
  // clock (display mode 2); the manager's own blank screen races with that
  // and is not looked for. When the console is back the resources are
  // loaded from the cache, the flash checked and nothing written, and the
  // user is greeted.
  ASSERT_TRUE(PostSession(WTS_CONSOLE_DISCONNECT));
  EXPECT_TRUE(WaitFor([] { return LastRegisterWrite(World(), kKeyboard, 0x10) == "000100"; }))
      << LastRegisterWrite(World(), kKeyboard, 0x10);
  ASSERT_TRUE(PostSession(WTS_CONSOLE_CONNECT));
  const int greeting = log.Find(IsGreeting);
  ASSERT_GE(greeting, 0) << Described(log.all);
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));
  EXPECT_GT(log.Find(IsIdle, greeting + 1), greeting) << Described(log.all);
}

TEST_F(Qk1000Screens, ALockedSessionSendsNothingToTheDisplayUntilItIsUnlocked) {
  ASSERT_NE(NameCount(), "0") << "the idle screen's name text";
  // The lock goes its own way through the driver's main process: its
  // handling clears the name text and then holds the display's writes back
  // in the same step, so once the text is gone a volume change shows
  // nothing.
  ASSERT_TRUE(PostSession(WTS_SESSION_LOCK));
  ASSERT_TRUE(WaitFor([] { return NameCount() == "0"; })) << NameCount();
  Screens(World(), kKeyboard);
  Journal(World(), kKeyboard);
  ASSERT_TRUE(Notify(L"info|0|33|0|4000b17|"));
  for (const Screen& s : Screens(World(), kKeyboard)) EXPECT_FALSE(s.Texts().size() == 2 && s.Texts()[1] == Chars("33%"));
  ASSERT_TRUE(Notify(L"info|0|34|0|4000b17|"));
  ASSERT_TRUE(Notify(L"mail|Mailer|item-4|dave|While locked"));
  EXPECT_TRUE(Journal(World(), kKeyboard).empty());
  ASSERT_TRUE(PostSession(WTS_SESSION_UNLOCK));
  // Unlocked: the resources were ready, nothing is loaded again.
  ASSERT_TRUE(WaitFor([&] {
    Notify(L"info|0|35|0|4000b17|");
    for (const Screen& s : Screens(World(), kKeyboard))
      if (s.Texts().size() == 2 && s.Texts()[1] == Chars("35%")) return true;
    return false;
  }));
  DismissKey();
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)).size(), 0u);
}

// A plug-in's handler threw on a sender's worker thread, out of its
// notification: the display's manager still goes at an unplug (it removes
// its subscriptions), and the keyboard plugged again is greeted by a new
// one that loads the cache and writes nothing.
TEST_F(Qk1000Screens, AnUnplugAfterAPlugInsHandlerThrewOnAWorkerThreadEndsTheManagerAndTheNextPlugIsGreeted) {
  std::wstring answer;
  ASSERT_TRUE(hubtest::Request(g_stage->run->Pid(), kHubTestNotify, L"throwing|16", answer));
  ASSERT_EQ(answer, L"1\ncaught");
  World().Do(std::string("unplug ") + kKeyboard);
  Journal(World(), kKeyboard);
  Screens(World(), kKeyboard);
  World().Do(std::string("plug ") + kKeyboard);
  const int greeting = log.Find(IsGreeting);
  ASSERT_GE(greeting, 0) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), Update({}));
  EXPECT_GT(log.Find(IsIdle, greeting + 1), greeting) << Described(log.all);
  EXPECT_TRUE(Notify(L"clock")) << "Velmaris's main thread serves on";
}

}  // namespace
}  // namespace qktest

namespace qktest {
namespace {

// Runs right after the damaged caches' first case (one group). Both files
// damaged while the keyboard is away: at its plug box 9 waits while the
// rebuilt set is written and greeted. A Keenkey change raised in the box's
// loop then waits for its own update (not for the signal of the set's),
// and a media notification right behind it in the same request meets the
// keyboard busy and is dropped; that update writes the new text, and once
// it has ended media shows again.
TEST(Qk1000DamagedCaches, AKeenkeyChangeWhileTheLoadsBoxWaitsHoldsMediaBackWhileItsUpdateRuns) {
  Stage& stage = *g_stage->stage;
  const DisplayFixture& f = g_stage->fixture;
  const std::wstring cachePath = Qk1000Stage::CachePath(), image = g_stage->DeviceImage();
  const std::vector<uint8_t> good = ReadBytes(cachePath);
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(image.empty());
  auto titled = [](const Screen& s) { return s.Texts().size() >= 4 && s.Texts()[2] == Chars("Boxed song"); };
  const std::wstring key = std::to_wstring(kKeenkeyA + 2);
  std::wstring answer;
  Screens(World(), kKeyboard);
  Session run(stage);
  ASSERT_TRUE(run.Start());
  const DWORD thread = GetWindowThreadProcessId(run.run.WaitForWindow(), nullptr);
  ScreenLog log;
  ASSERT_GE(log.Find(IsGreeting), 0) << Described(log.all);
  ASSERT_TRUE(WaitFor([&] { return hubtest::Request(run.run.Pid(), kHubTestNotify, L"clock", answer) && answer == L"1"; }))
      << "the plug-in's requests";
  World().Do(std::string("unplug ") + kKeyboard);
  WriteBytes(cachePath, std::vector<uint8_t>(good.begin(), good.begin() + 40));
  WriteBytes(image, std::vector<uint8_t>(good.begin(), good.begin() + 40));
  Journal(World(), kKeyboard);
  log.Gather();
  World().Do(std::string("plug ") + kKeyboard);
  std::vector<std::string> whileBoxed;
  bool asked = false;
  DialogCloser box(thread, IDOK, DialogCloser::kMessageBoxText, [&] {
    whileBoxed = WaitForAWholeUpdate();
    // The set's update has ended (its greeting is over): nothing is on the
    // screen that would keep a title back.
    const int greeted = log.Find(IsGreeting, log.all.size());
    if (greeted < 0 || log.Find(IsIdle, greeted + 1) < 0) return;
    asked = hubtest::Request(run.run.Pid(), kHubTestNotify, L"keenkey|" + key + L"|Boxed\nmedia|1|200|10|Someone|Boxed song",
                             answer);
  });
  ASSERT_TRUE(box.Join()) << Diagnosis(Journal(World(), kKeyboard));
  EXPECT_EQ(Narrow(box.Text()), f.Text("QK1000_ERR_LOADRESOURCES"));
  ASSERT_EQ(whileBoxed, UpdateOfAll());
  ASSERT_TRUE(asked);
  ASSERT_EQ(answer, L"1");
  const size_t from = log.all.size();
  // The Keenkey's update, written and ended: the idle screen is back, the
  // title was never queued.
  std::vector<std::string> journal;
  ASSERT_TRUE(WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
  EXPECT_EQ(KeenkeyEntries()[2], KeenkeyLine(2, "Boxed"));
  for (size_t i = from; i < log.all.size(); ++i) EXPECT_FALSE(titled(log.all[i])) << Described(log.all);
  ASSERT_TRUE(hubtest::Request(run.run.Pid(), kHubTestNotify, L"media|1|200|10|Someone|Boxed song", answer));
  EXPECT_GE(log.Find(titled, from), 0) << Described(log.all);
  ASSERT_TRUE(hubtest::Request(run.run.Pid(), kHubTestNotify, L"media|0|0|0|Someone|Boxed song", answer));
  // The key's own name again, for the cases after this one.
  journal.clear();
  ASSERT_TRUE(hubtest::Request(run.run.Pid(), kHubTestNotify, L"keenkey|" + key + L"|" + Widen(f.Text("IDS_KEENKEYC")), answer));
  ASSERT_TRUE(WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
  EXPECT_EQ(KeenkeyEntries()[2], KeenkeyLine(2, f.Text("IDS_KEENKEYC")));
  ASSERT_TRUE(run.Stop(stage));
  EXPECT_EQ(ReadBytes(image), ReadBytes(cachePath));
}

// --- a player's lists as presets: one program for the group ---

const wchar_t kDisplayHex[] = L"4000b17";

// The entries of the root's second item, the play-list menu.
std::vector<std::string> PlayListEntries() { return EntryTexts(SubmenuEntries(1)); }
bool StartsWith(const std::string& text, const std::string& part) { return text.rfind(part, 0) == 0; }
// The sectors an update copied into the flash, in order.
std::set<int> CopiedSectors(const std::vector<std::string>& journal) {
  std::set<int> out;
  for (const std::string& op : journal)
    if (StartsWith(op, "copy ")) out.insert(std::stoi(op.substr(5)));
  return out;
}
// What a change of the play-list menu may write: its sector and the
// root's, which links it; the group of sector 2, which carries the
// group's CRC, whole when either lies there.
std::set<int> MenuSectors() {
  std::set<int> out = {5};
  const std::vector<std::string> root = Menu(5, 0);
  if (root.size() >= 3) out.insert(static_cast<int>(e2e::Value(e2e::Parse(root[2]), "sector")));
  for (int s : {2, 3, 4})
    if (out.count(s)) out.insert({2, 3, 4});
  return out;
}

using ServerEntry = HRESULT(STDAPICALLTYPE*)();

// The media-player automation server registered over the scripted player
// control, a window as the running player with four play lists, the
// display allowing three presets.
class Qk1000Presets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Stage& stage = *g_stage->stage;
    CoInitialize(nullptr);
    ASSERT_TRUE(stage.PutDescription(L"Display", 0x4000B17, DisplayDescription(Keyboard::First, "MaxMusicList=\"3\"")));
    appPaths = std::make_unique<RegValueGuard>(HKEY_LOCAL_MACHINE,
                                               L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe", L"");
    ASSERT_TRUE(appPaths->SetString(TestDir() + L"zephmarker_v9.exe"));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\Applications\\ehshell.exe");
    control = std::make_unique<fakeplayer::FakePlayerRegistration>();
    ASSERT_TRUE(control->Ok());
    server = LoadLibraryW((stage.ProgramDir() + L"VelmarisCOMWMP9.dll").c_str());
    ASSERT_NE(server, nullptr);
    auto registerServer = BindExport<ServerEntry>(server, "DllRegisterServer");
    ASSERT_TRUE(registerServer && SUCCEEDED(registerServer()));
    player = std::make_unique<GuiApp>();
    ASSERT_TRUE(player->Start(L"zephguiapp.exe", {L"--window", L"WMPlayerApp"}));
    Screens(World(), kKeyboard);
    ScreenLog log;
    StartGreeted(log);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([] { return hubtest::FindRequestWindow(g_stage->run->Pid()) != nullptr; }));
    for (const wchar_t* list : {L"Morning", L"Evening", L"Night", L"Late"})
      ASSERT_NE(Ask(kHubTestPlayer, std::wstring(L"add|") + list).rfind(L"error", 0), 0u);
    // The plug-in knows the display once its recorder met the host.
    ASSERT_TRUE(WaitFor([] {
      std::wstring answer;
      return hubtest::Request(g_stage->run->Pid(), kHubTestMedia, std::wstring(L"max|") + kDisplayHex, answer) && answer == L"3";
    }));
  }
  static void TearDownTestSuite() {
    g_stage->run.reset();
    player.reset();
    if (server)
      if (auto unregisterServer = BindExport<ServerEntry>(server, "DllUnregisterServer")) unregisterServer();
    control.reset();
    appPaths.reset();
    CoUninitialize();
    // The lists' files and the user's presets go: the last case starts
    // from an empty profile again.
    WIN32_FIND_DATAW found;
    const std::wstring pattern = AppDataFile(L"*.asx");
    if (HANDLE search = FindFirstFileW(pattern.c_str(), &found); search != INVALID_HANDLE_VALUE) {
      do DeleteFileW(AppDataFile(found.cFileName).c_str());
      while (FindNextFileW(search, &found));
      FindClose(search);
    }
    Stage& stage = *g_stage->stage;
    EXPECT_TRUE(stage.PutDescription(L"Display", 0x4000B17, DisplayDescription(Keyboard::First)));
    EXPECT_TRUE(stage.PutUserFile(kEmptyProfile));
  }
  static std::wstring Ask(ULONG_PTR kind, const std::wstring& payload) {
    std::wstring answer;
    EXPECT_TRUE(hubtest::Request(g_stage->run->Pid(), kind, payload, answer)) << Narrow(payload);
    return answer;
  }
  static std::unique_ptr<RegValueGuard> appPaths;
  static std::unique_ptr<fakeplayer::FakePlayerRegistration> control;
  static HMODULE server;
  static std::unique_ptr<GuiApp> player;
  ScreenLog log;
};
std::unique_ptr<RegValueGuard> Qk1000Presets::appPaths;
std::unique_ptr<fakeplayer::FakePlayerRegistration> Qk1000Presets::control;
HMODULE Qk1000Presets::server = nullptr;
std::unique_ptr<GuiApp> Qk1000Presets::player;

TEST_F(Qk1000Presets, ThePlayersListsFillThePlayListMenuAndTheOpenKeyCapturesAListThatIsNoPreset) {
  const DisplayFixture& f = g_stage->fixture;
  // The device's first request makes the player's first three lists the
  // presets: the play-list menu is written, and only its sectors.
  Journal(World(), kKeyboard);
  ASSERT_NE(Ask(kHubTestMedia, std::wstring(L"lists|") + kDisplayHex + L"|saved").find(L"Night"), std::wstring::npos);
  std::vector<std::string> journal;
  ASSERT_TRUE(WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
  std::vector<std::string> entries = PlayListEntries();
  ASSERT_EQ(entries.size(), 3u) << Diagnosis(journal);
  EXPECT_TRUE(StartsWith(entries[0], "Morning") && StartsWith(entries[1], "Evening") && StartsWith(entries[2], "Night"))
      << entries[0] << " " << entries[1] << " " << entries[2];
  EXPECT_EQ(CopiedSectors(journal), MenuSectors()) << Diagnosis(journal);

  // The player plays its fourth list, which is no preset: the media screen
  // offers to save it.
  Ask(kHubTestPlayer, L"current|3|0");
  const size_t from = log.all.size();
  ASSERT_EQ(Ask(kHubTestNotify, L"playing|0|0|Late|1|200|10|Someone|Late song"), L"1");
  const std::string back = f.Text("BTN_BACK"), save = f.Text("BTN_SAVE");
  const int media = log.Find([](const Screen& s) { return s.Texts().size() >= 4 && s.Texts()[2] == Chars("Late song"); }, from);
  ASSERT_GE(media, 0) << Described(log.all);
  EXPECT_EQ(log.all[media].Texts().back(), Chars(back + std::string(17 - back.size() - save.size(), ' ') + save));

  // The open key: the list goes first among the presets, the menu is
  // written again, and the keyboard shows that it was saved.
  Journal(World(), kKeyboard);
  OpenKey();
  const int saved = log.Find([](const Screen& s) { return s.Of("bitmap").size() == 1 && !s.Of("text").empty() && e2e::Text(s.Of("text")[0], "mode") == "1"; },
                             media + 1);
  ASSERT_GE(saved, 0) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
  const auto bitmap = log.all[saved].Of("bitmap")[0];
  EXPECT_EQ(e2e::Text(bitmap, "x") + "," + e2e::Text(bitmap, "y"), "0,1");
  EXPECT_EQ(e2e::Text(log.all[saved].Of("text")[0], "x") + "," + e2e::Text(log.all[saved].Of("text")[0], "y"), "28,18");
  entries = PlayListEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(StartsWith(entries[0], "Late") && StartsWith(entries[1], "Morning") && StartsWith(entries[2], "Evening"))
      << entries[0] << " " << entries[1] << " " << entries[2];
  EXPECT_EQ(CopiedSectors(FlashJournal(Journal(World(), kKeyboard))), MenuSectors());
  // Its time over, the title comes back.
  EXPECT_GT(log.Find([](const Screen& s) { return s.Texts().size() >= 4 && s.Texts()[2] == Chars("Late song"); }, saved + 1), saved)
      << Described(log.all);
}

// Runs after the capture: a list chosen in the keyboard's menu plays at the
// player, a fetched one and the captured one alike.
TEST_F(Qk1000Presets, AListChosenInTheKeyboardsMenuPlaysAtThePlayer) {
  const std::vector<e2e::Fields> menu = SubmenuEntries(1);
  ASSERT_EQ(menu.size(), 3u);
  ASSERT_TRUE(StartsWith(e2e::Text(menu[0], "chars"), "Late") && StartsWith(e2e::Text(menu[1], "chars"), "Morning") &&
              StartsWith(e2e::Text(menu[2], "chars"), "Evening"));
  auto choose = [](const e2e::Fields& entry) {
    return World().Do(std::string("display ") + kKeyboard + " menu " + std::to_string(e2e::Value(entry, "id"))).ok;
  };
  // The player's lists by their place: Morning 0, Evening 1.
  for (const auto& [entry, index] : {std::pair{menu[2], L"1"}, std::pair{menu[1], L"0"}}) {
    SCOPED_TRACE(e2e::Text(entry, "chars"));
    Ask(kHubTestPlayer, L"current|-1|-1");
    ASSERT_TRUE(choose(entry));
    EXPECT_TRUE(WaitFor([&] { return Ask(kHubTestPlayer, L"current?") == index; })) << Narrow(Ask(kHubTestPlayer, L"current?"));
  }
  // The captured list plays from the file it was saved to.
  Ask(kHubTestPlayer, L"clearlog");
  ASSERT_TRUE(choose(menu[0]));
  EXPECT_TRUE(WaitFor([&] { return Ask(kHubTestPlayer, L"log").find(L".asx)") != std::wstring::npos; }))
      << Narrow(Ask(kHubTestPlayer, L"log"));
}

// Runs after the lists are presets. A capture's update is waited for until
// it has begun, so that it leaves no start behind for a later wait: a
// Keenkey update raised next waits for its own update, and a media
// notification right behind it in the same request meets the keyboard busy
// and is dropped; once that update has ended, media shows again.
TEST_F(Qk1000Presets, AKeenkeyUpdateAfterACaptureHoldsMediaBackWhileItsUpdateRuns) {
  ASSERT_EQ(Ask(kHubTestNotify, L"media|0|0|0|Someone|Stop"), L"1");
  ASSERT_GE(log.Find(IsIdle), 0) << Described(log.all);
  Journal(World(), kKeyboard);
  std::vector<std::string> journal;
  // The player's third list, captured as the media screen's save does.
  Ask(kHubTestPlayer, L"current|2|0");
  ASSERT_EQ(Ask(kHubTestMedia, std::wstring(L"capture|") + kDisplayHex + L"|0|0|Night"), L"1");
  ASSERT_TRUE(WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
  ASSERT_TRUE(StartsWith(PlayListEntries().at(0), "Night"));

  const size_t from = log.all.size();
  journal.clear();
  ASSERT_EQ(Ask(kHubTestNotify, L"keenkey|" + std::to_wstring(kKeenkeyA + 2) + L"|Held\nmedia|1|200|10|Someone|Held song"), L"1");
  // Its update written and ended, the idle screen is back: the title was
  // never queued.
  ASSERT_TRUE(WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
  EXPECT_EQ(KeenkeyEntries()[2], KeenkeyLine(2, "Held"));
  auto titled = [](const std::string& title) {
    return [title](const Screen& s) { return s.Texts().size() >= 4 && s.Texts()[2] == Chars(title); };
  };
  for (size_t i = from; i < log.all.size(); ++i) EXPECT_FALSE(titled("Held song")(log.all[i])) << Described(log.all);
  ASSERT_EQ(Ask(kHubTestNotify, L"media|1|200|10|Someone|Shown song"), L"1");
  EXPECT_GE(log.Find(titled("Shown song"), from), 0) << Described(log.all);
  ASSERT_EQ(Ask(kHubTestNotify, L"media|0|0|0|Someone|Shown song"), L"1");
  ASSERT_GE(log.Find(IsIdle, log.all.size()), 0) << Described(log.all);
}

// The identifiers of every menu item on the keyboard: the root's and
// those of the menus it opens.
std::multiset<unsigned> LiveMenuIds() {
  std::multiset<unsigned> out;
  const std::vector<std::string> root = Menu(5, 0);
  for (size_t i = 1; i < root.size(); ++i) out.insert(static_cast<unsigned>(e2e::Value(e2e::Parse(root[i]), "id")));
  for (size_t item = 0; item + 1 < root.size(); ++item)
    for (const e2e::Fields& entry : SubmenuEntries(item)) out.insert(static_cast<unsigned>(e2e::Value(entry, "id")));
  return out;
}
// How many identifiers the per-user cache's identifier block holds taken
// (its highest, its limit, then a flag for each).
size_t TakenIds() {
  const std::vector<uint8_t> cache = ReadBytes(Qk1000Stage::CachePath());
  size_t n = 0;
  for (size_t i = 8; i < cache.size() && i < 8 + 256; ++i) n += cache[i] != 0;
  return n;
}
// The ids of the saved play-list presets ("<name>|<tag>|<genre>|<id>"
// lines behind the result and the player).
std::vector<std::string> SavedPresetIds() {
  std::wstring answer;
  EXPECT_TRUE(hubtest::Request(g_stage->run->Pid(), kHubTestMedia, std::wstring(L"lists|") + kDisplayHex + L"|saved", answer));
  std::vector<std::string> out;
  const std::vector<std::string> lines = Lines(Narrow(answer));
  for (size_t i = 2; i < lines.size(); ++i) out.push_back(lines[i].substr(lines[i].rfind('|') + 1));
  return out;
}

// Runs after the Keenkey case. Captures grow the presets past what a menu
// holds (nine): the menu that cannot be built leaves the presets without
// identifiers and gives back those it took, and the keyboard loses the old
// menu, whose items would play nothing. Back to three, the menu is built
// again with the presets' identifiers.
TEST_F(Qk1000Presets, PresetsMoreThanAMenuHoldsTakeNoIdentifiersAndThreeAgainAreAMenuOnceMore) {
  ASSERT_EQ(Ask(kHubTestMedia, std::wstring(L"setmax|") + kDisplayHex + L"|10"), L"1");
  Ask(kHubTestPlayer, L"current|2|0");
  std::vector<std::string> journal;
  auto capture = [&] {
    journal.clear();
    Journal(World(), kKeyboard);
    return Ask(kHubTestMedia, std::wstring(L"capture|") + kDisplayHex + L"|0|0|Night") == L"1" && WaitForWrittenUpdate(journal, log);
  };
  while (PlayListEntries().size() < 9) ASSERT_TRUE(capture()) << PlayListEntries().size() << Diagnosis(journal) << Described(log.all);
  const std::vector<std::string> nine = SavedPresetIds();
  ASSERT_EQ(nine.size(), 9u);
  for (const std::string& id : nine) EXPECT_NE(id, "-1");
  // The tenth: no menu, no identifiers; the update takes the old menu off
  // the keyboard.
  ASSERT_TRUE(capture()) << Diagnosis(journal) << Described(log.all);
  EXPECT_EQ(SavedPresetIds(), std::vector<std::string>(10, "-1"));
  EXPECT_TRUE(SubmenuEntries(1).empty()) << PlayListEntries().size();
  EXPECT_EQ(TakenIds(), LiveMenuIds().size()) << "the identifiers in no menu are free";

  // Three again: the menu holds the presets by their identifiers.
  ASSERT_EQ(Ask(kHubTestMedia, std::wstring(L"setmax|") + kDisplayHex + L"|3"), L"1");
  ASSERT_TRUE(capture()) << Diagnosis(journal) << Described(log.all);
  const std::vector<e2e::Fields> menu = SubmenuEntries(1);
  const std::vector<std::string> ids = SavedPresetIds();
  ASSERT_EQ(menu.size(), 3u);
  ASSERT_EQ(ids.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::to_string(e2e::Value(menu[i], "id")), ids[i]) << i;
  EXPECT_EQ(TakenIds(), LiveMenuIds().size());
}

// Runs after the presets are a menu again. The keyboard plugged with a
// character table too large for its sector and no flash files: the load
// fails (boxes 17 and 6) and the display stays without menus; a capture
// made then reaches it before any load. The table mended, the console's
// return loads the display again: its menu holds the presets, the captured
// one first, by the identifiers the presets keep, and the captured list
// chosen on the keyboard plays at the player.
TEST_F(Qk1000Presets, APlayListNoticeBeforeTheDisplayHasLoadedReachesItsMenuAtTheNextLoad) {
  const DisplayFixture& f = g_stage->fixture;
  const std::wstring table = g_stage->folder + L"\\CHARS_1252_A.TBL";
  const std::vector<uint8_t> good = ReadBytes(table);
  ASSERT_FALSE(good.empty());
  std::vector<uint8_t> large(4 + 600, 0x41);
  large[0] = 600 & 0xFF, large[1] = 600 >> 8, large[2] = large[3] = 0;
  const DWORD thread = GetWindowThreadProcessId(g_stage->run->WaitForWindow(), nullptr);
  World().Do(std::string("unplug ") + kKeyboard);
  StartFromNoFlashFiles();
  WriteBytes(table, large);
  Journal(World(), kKeyboard);
  log.Gather();
  Ask(kHubTestPlayer, L"current|1|0");
  World().Do(std::string("plug ") + kKeyboard);
  DialogCloser firstBox(thread, IDOK);
  ASSERT_TRUE(firstBox.Join());
  EXPECT_EQ(Narrow(firstBox.Text()), f.Text("QK1000_ERR_FIRSTTIMEINIT"));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(firstBox.Dialog()); }));
  DialogCloser failedBox(thread, IDOK);
  ASSERT_TRUE(failedBox.Join());
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(failedBox.Dialog()); }));
  EXPECT_TRUE(FlashJournal(Journal(World(), kKeyboard)).empty()) << "a failed load writes nothing";
  WriteBytes(table, good);
  // The display is among the devices once its attach has returned.
  ASSERT_TRUE(WaitFor([] {
    std::wstring answer;
    return hubtest::Request(g_stage->run->Pid(), kHubTestMedia, std::wstring(L"max|") + kDisplayHex, answer) && answer == L"3";
  }));
  ASSERT_EQ(Ask(kHubTestMedia, std::wstring(L"capture|") + kDisplayHex + L"|0|0|Evening"), L"1");

  ASSERT_TRUE(PostSession(WTS_CONSOLE_DISCONNECT));
  EXPECT_TRUE(WaitFor([] { return LastRegisterWrite(World(), kKeyboard, 0x10) == "000100"; }))
      << LastRegisterWrite(World(), kKeyboard, 0x10);
  ASSERT_TRUE(PostSession(WTS_CONSOLE_CONNECT));
  std::vector<std::string> journal;
  ASSERT_GE(log.Find(IsGreeting, 0, kWholeFlashWaitMs), 0) << Described(log.all) << Diagnosis(Journal(World(), kKeyboard));
  ASSERT_TRUE(WaitForWrittenUpdate(journal, log)) << Diagnosis(journal) << Described(log.all);
  const std::vector<e2e::Fields> menu = SubmenuEntries(1);
  ASSERT_EQ(menu.size(), 3u) << "the play-list menu";
  EXPECT_TRUE(StartsWith(e2e::Text(menu[0], "chars"), "Evening")) << e2e::Text(menu[0], "chars");
  const std::vector<std::string> ids = SavedPresetIds();
  ASSERT_EQ(ids.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(std::to_string(e2e::Value(menu[i], "id")), ids[i]) << i;
  Ask(kHubTestPlayer, L"current|-1|-1");
  Ask(kHubTestPlayer, L"clearlog");
  ASSERT_TRUE(World().Do(std::string("display ") + kKeyboard + " menu " + std::to_string(e2e::Value(menu[0], "id"))).ok);
  EXPECT_TRUE(WaitFor([&] { return Ask(kHubTestPlayer, L"log").find(L".asx)") != std::wstring::npos; }))
      << Narrow(Ask(kHubTestPlayer, L"log"));
}

// Runs last: the files it leaves are those of a whole update again.
TEST(Qk1000Interrupted, AnUpdateCutByAnUnplugGoesOnFromTheCutAtTheNextPlugAndEndsAsAnUncutOne) {
  Stage& stage = *g_stage->stage;
  const std::wstring cache = Qk1000Stage::CachePath(), backup = AppDataFile(L"last_qk1000-flash.bin");
  // A blank keyboard and no files: the start builds and writes the whole set.
  for (int s = 2; s < 32; ++s) ASSERT_TRUE(World().Do("memory " + std::string(kKeyboard) + " set " + std::to_string(s) + " ff").ok);
  for (const std::wstring& file : {cache, backup, g_stage->DeviceImage()}) DeleteFileW(file.c_str());
  Journal(World(), kKeyboard);
  Screens(World(), kKeyboard);
  std::vector<std::string> journal;
  // The flash operations until the keyboard went at `cut`.
  auto cutAt = [&](const std::string& cut) {
    journal.clear();
    WaitFor([&] {
      const std::vector<std::string> more = FlashJournal(Journal(World(), kKeyboard));
      journal.insert(journal.end(), more.begin(), more.end());
      return !journal.empty() && journal.back() == cut;
    }, kWholeFlashWaitMs);
    return journal;
  };
  auto exists = [](const std::wstring& path) { return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
  auto writes = [](int from, int to) {
    std::vector<int> out;
    for (int s = from; s <= to; ++s) out.push_back(s);
    return out;
  };
  auto update = [&](const std::vector<int>& sectors, const char* cut) {
    std::vector<std::string> out = Update({});
    for (int s : sectors)
      for (const char* op : {"upload 1", "erase ", "copy "}) out.push_back(op[0] == 'u' ? std::string(op) : op + std::to_string(s));
    if (cut) out.push_back(cut);
    return out;
  };

  // Pulled out inside sector 3's upload (the second into the transfer area).
  ASSERT_TRUE(World().Do("memory " + std::string(kKeyboard) + " unplug upload 2 10").ok);
  g_stage->run = std::make_unique<velmaris::Run>(stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  EXPECT_EQ(cutAt("unplug 1"), update({2}, "unplug 1")) << Diagnosis(journal);
  // The update ends as the display goes and saves what it knows.
  ASSERT_TRUE(WaitFor([&] { return exists(cache) && exists(g_stage->DeviceImage()); })) << Diagnosis(journal);
  ASSERT_TRUE(Notify(L"clock")) << "Velmaris's main thread serves on";

  // Plugged again: the checksums differ from sector 2 on, the group of 2 to
  // 4 is written whole; pulled out right after sector 9's erase.
  ASSERT_TRUE(World().Do("memory " + std::string(kKeyboard) + " unplug erase 9").ok);
  World().Do(std::string("plug ") + kKeyboard);
  std::vector<std::string> expected = update(writes(2, 8), nullptr);
  for (const char* op : {"upload 1", "erase 9", "unplug 9"}) expected.push_back(op);
  EXPECT_EQ(cutAt("unplug 9"), expected) << Diagnosis(journal);
  ASSERT_TRUE(WaitFor([&] { return exists(backup); })) << "the update's end kept the cache as the backup";
  ASSERT_TRUE(Notify(L"clock")) << "Velmaris's main thread serves on";

  // The last plug writes exactly the sectors from the cut on; then the
  // flash is that of an update that ran whole.
  Screens(World(), kKeyboard);
  World().Do(std::string("plug ") + kKeyboard);
  ScreenLog log;
  ASSERT_GE(log.Find(IsGreeting, 0, kWholeFlashWaitMs), 0) << Described(log.all) << Diagnosis(journal);
  EXPECT_EQ(FlashJournal(Journal(World(), kKeyboard)), update(writes(9, 31), nullptr));
  ExpectTheDefaultSetInFlash();
  velmaris::Run shutdown(stage);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(g_stage->run->WaitExit(), std::optional<DWORD>(0));
  g_stage->run.reset();
}

}  // namespace
}  // namespace qktest

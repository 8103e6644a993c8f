// The second display keyboard as a user meets it: Velmaris.exe over the
// staged driver layer and ZEPHSIM's xppqk1500, the keyboard's description
// folder generated into the program's "DeviceXML". Velmaris loads the
// product's Qk1500.dll by the display's name; what reaches the keyboard is
// read back from its memory journal, its sectors, its decoded screen slots
// and the registers the driver writes. The notifications that outside
// senders raise (media, unread mail, favourite keys) come through the test
// plug-in's request channel inside Velmaris.
#include <gtest/gtest.h>

#include <windows.h>
#include <wtsapi32.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "DialogCloser.h"
#include "DisplayTestKit.h"
#include "FileHolder.h"
#include "HubTestRequests.h"
#include "MemoryJournal.h"
#include "PellamLCDDisplayMgr.h"
#include "Qk1500ResourceMgr.h"
#include "VelmarisStage.h"

namespace qktest {
namespace {

using namespace zephtest;
using namespace zephtest::velmaris;
using qk::Localization;

constexpr char kKeyboard[] = "xppqk1500";
constexpr ULONG kKeyboardModel = 0x2000B18;
const char kSets[] =
    "<HandlerSet Name=\"RecordA\"><Handler Class=\"Recorder\"/></HandlerSet>"
    "<HandlerSet Name=\"KeenkeyA\"><Handler Class=\"Keenkey\"/></HandlerSet>";
constexpr ULONG kFourthFavorite = 0x9003B;

// The keyboard with the plug-in's recorder on `recorded` (by default a key
// it never sends), so that the plug-in meets its host and opens its request
// window; with `action` its fourth favourite key has one ("Notes"). No
// protocol 2.0 device stands beside it: the driver's first probe of one
// reloads its models and reports every device again, so that a first start
// would attach the display twice.
std::string KeyboardDescription(bool action, const std::string& recorded = Button(589887, "Unused", "HandlerSet=\"RecordA\">")) {
  std::string buttons = recorded;
  if (action)
    buttons += Button(kFourthFavorite, "Favorite 4",
                      "HandlerSet=\"KeenkeyA\"><Handler Class=\"Keenkey\"><Param ActionDetails=\"2 | C:\\Notes | Notes |  | \"/></Handler>");
  return "<Devices><Macros><Macro>hubtest_plugin</Macro></Macros><Device Model=\"" + std::to_string(kKeyboardModel) +
         "\" Class=\"2\" DisplayName=\"Pellam Keyboard\" NumberOfButtons=\"" + std::to_string(action ? 2 : 1) + "\"><Buttons>" +
         buttons + "</Buttons></Device></Devices>";
}

class Qk1500Stage : public ::testing::Environment {
 public:
  void SetUp() override {
    KeepStandardStreamsToThisProcess();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", L"1");
    stage = std::make_unique<Stage>(std::vector<std::wstring>{L"hubtest_plugin.dll", L"hubtest_plugin.xml"});
    ASSERT_TRUE(stage->ok());
    ASSERT_TRUE(stage->AddHandlerSets(kSets));
    ASSERT_TRUE(stage->World().Load("xppqk1500.sim"));
    folder = stage->ProgramDir() + L"DeviceXML\\Devices\\Display\\4000b19";
    for (const wchar_t* part : {L"DeviceXML", L"DeviceXML\\Devices", L"DeviceXML\\Devices\\Display"})
      CreateDirectoryW((stage->ProgramDir() + part).c_str(), nullptr);
    fixture = WriteDescriptionFolder(Keyboard::Second, folder);
    ASSERT_TRUE(stage->PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(false)));
    ASSERT_TRUE(stage->PutUserFile("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Source><UserOptions>"
                                   "<UserOption Name=\"OSSwitchHasBeenSuggested\">1</UserOption></UserOptions>"
                                   "<Devices/></Source>\n"));
    stage->World().Do(std::string("plug ") + kKeyboard);
  }
  void TearDown() override {
    run.reset();
    DeleteFileW(CachePath().c_str());
    DeleteFileW(AppDataFile(L"last_QK1500-flash.bin").c_str());
    stage.reset();
    SetEnvironmentVariableW(L"HUBTEST_REQUESTS", nullptr);
  }
  static std::wstring CachePath() { return AppDataFile(L"QK1500-flash.bin"); }
  std::wstring DeviceImage() const {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\QK1500-flash*.bin").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    FindClose(search);
    return folder + L"\\" + found.cFileName;
  }

  std::unique_ptr<Stage> stage;
  std::unique_ptr<Run> run;  // the program shared by the cases of one group
  std::wstring folder;
  DisplayFixture fixture;
};
Qk1500Stage* const g_stage = static_cast<Qk1500Stage*>(::testing::AddGlobalTestEnvironment(new Qk1500Stage));
const sim::World& World() { return g_stage->stage->World(); }

// --- what the keyboard took ---

struct Op {
  std::string op;
  unsigned sector = 0, word = 0, length = 0, slot = 0;
  std::string Line() const {
    if (op == "show" || op == "hide" || op == "begin" || op == "end") return op + " " + std::to_string(slot);
    if (op == "short") return "short " + std::to_string(sector) + " " + std::to_string(length);
    return op + " " + std::to_string(sector);
  }
};

// The memory operations since the last call.
std::vector<Op> Ops() {
  std::vector<Op> out;
  // Taken and forgotten in one request: an update running meanwhile loses
  // nothing.
  for (const std::string& line : World().Do(std::string("memory ") + kKeyboard + " journal take").lines) {
    const e2e::Fields f = e2e::Parse(line);
    Op op;
    op.op = e2e::Text(f, "op");
    op.sector = static_cast<unsigned>(atoi(e2e::Text(f, "sector").c_str()));
    op.word = static_cast<unsigned>(atoi(e2e::Text(f, "word").c_str()));
    op.length = static_cast<unsigned>(atoi(e2e::Text(f, "length").c_str()));
    op.slot = static_cast<unsigned>(atoi(e2e::Text(f, "slot").c_str()));
    out.push_back(op);
  }
  return out;
}
std::vector<std::string> Lines(const std::vector<Op>& ops) {
  std::vector<std::string> out;
  for (const Op& op : ops) out.push_back(op.Line());
  return out;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "[" + l + "] ";
  return out;
}

// The `n` lines that follow the first `line`, as far as there are.
std::vector<std::string> RightAfter(const std::vector<std::string>& lines, const std::string& line, size_t n) {
  auto from = std::find(lines.begin(), lines.end(), line);
  if (from == lines.end()) return {};
  ++from;
  return std::vector<std::string>(from, from + std::min<size_t>(n, lines.end() - from));
}

// Gathers operations until one of them is `last`.
std::vector<Op> OpsUntil(const std::string& last) {
  std::vector<Op> all;
  WaitFor([&] {
    const std::vector<Op> more = Ops();
    all.insert(all.end(), more.begin(), more.end());
    return std::any_of(all.begin(), all.end(), [&](const Op& op) { return op.Line() == last; });
  });
  return all;
}

// A screen slot decoded: its first line, then one line per command.
std::vector<e2e::Fields> Slot(int n) {
  std::vector<e2e::Fields> out;
  for (const std::string& line : World().Do(std::string("memory ") + kKeyboard + " slot " + std::to_string(n)).lines)
    out.push_back(e2e::Parse(line));
  return out;
}
std::string State(const std::vector<e2e::Fields>& slot) { return slot.empty() ? "" : e2e::Text(slot[0], "state"); }
// The commands of that op in the slot's sequence.
std::vector<e2e::Fields> Draws(const std::vector<e2e::Fields>& slot, const std::string& op) {
  std::vector<e2e::Fields> out;
  for (size_t i = 1; i < slot.size(); ++i)
    if (e2e::Text(slot[i], "op") == op) out.push_back(slot[i]);
  return out;
}
std::string HexOf(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
  return out;
}
std::string Padded(const std::string& text, size_t width) {
  std::string s = text.substr(0, std::min(text.size(), width));
  s.resize(width, ' ');
  return s;
}
std::string Centred(const std::string& text, size_t width) {
  const size_t front = text.size() < width ? (width - text.size()) / 2 : 0;
  return Padded(std::string(front, ' ') + text, width);
}

// The value bytes the driver last wrote to a register of the display
// (device index 2), as hex; empty when none since the last look.
std::string LastRegisterWrite(unsigned reg) { return qktest::LastRegisterWrite(World(), kKeyboard, reg); }
void ForgetWrites() { World().Writes(kKeyboard, true); }
// Whether any report was written to the keyboard since the last look.
bool AnyWrite() { return !World().Writes(kKeyboard, true).empty(); }

// A session change as the system tells the driver's main process.
bool PostSession(WPARAM change) {
  const HWND main = FindWindowA("ZEPHMainProcessWindow", "ZEPHMainProcessWindow");
  return main && PostMessageW(main, WM_WTSSESSION_CHANGE, change, static_cast<LPARAM>(WTSGetActiveConsoleSessionId()));
}
// The display mode byte the driver last wrote to register 0x10, or "none".
std::string ModeWritten() {
  const std::string value = LastRegisterWrite(0x10);
  return value.size() >= 4 ? value.substr(2, 2) : "none";
}

std::string Diagnosis() { return "log:\n" + ReadFileBytes(VelmarisLog()); }

// A notification through the plug-in inside Velmaris.
bool Notify(const std::wstring& payload) {
  std::wstring answer;
  return hubtest::Request(g_stage->run->Pid(), kHubTestNotify, payload, answer) && answer == L"1";
}

// A favourite key's update has ended once its end has saved both caches:
// the old one kept as the backup (deleted before the update), the new one
// equal to the keyboard's image. Until then the keyboard is busy and the
// manager skips media notifications.
bool WaitForSavedCaches(const std::wstring& backup) {
  const auto saved = [&] {
    const std::vector<uint8_t> cache = ReadBytes(Qk1500Stage::CachePath());
    return GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && !cache.empty() &&
           cache == ReadBytes(g_stage->DeviceImage());
  };
  // The end keeps the backup first, then saves the cache and the image, on
  // the window thread: in between, the old files alike look saved. A
  // request that thread answers comes after the saves it was making.
  std::wstring answer;
  return WaitFor(saved) && hubtest::Request(g_stage->run->Pid(), kHubTestQuery, L"option|Unused", answer) && saved();
}

// Ends the group's program through a second start with "/shutdown".
bool ShutDown() {
  velmaris::Run shutdown(*g_stage->stage);
  return shutdown.Start(L"/shutdown") && g_stage->run->WaitExit() == std::optional<DWORD>(0);
}

// Starts the group's program again and waits until its start's update has
// ended with both caches saved.
void StartAndWaitForSavedCaches() {
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  DeleteFileW(backup.c_str());
  g_stage->run = std::make_unique<velmaris::Run>(*g_stage->stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
}

// Starts the group's program without flash files on a slow keyboard,
// reported in that order; returns once the whole flash is being written
// and the keyboard is known (the plug-in its description loads answers),
// `ops` the keyboard's operations so far.
void StartWithASlowFirstUpdate(const std::string& order, std::vector<Op>& ops) {
  for (const std::wstring& file : {Qk1500Stage::CachePath(), AppDataFile(L"last_QK1500-flash.bin"), g_stage->DeviceImage()})
    if (!file.empty()) DeleteFileW(file.c_str());
  World().Do("arrival " + std::string(kKeyboard) + " " + order);
  World().Do(std::string("delay ") + kKeyboard + " 100");
  const size_t heldBefore = g_stage->stage->Driver().TraceCount(kDisplayFirstTrace);
  Ops();
  g_stage->run = std::make_unique<velmaris::Run>(*g_stage->stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  ops = OpsUntil("erase 2");
  ASSERT_TRUE(WaitFor([] { return Notify(L"clock"); }));
  EXPECT_EQ(g_stage->stage->Driver().TraceCount(kDisplayFirstTrace) > heldBefore, order == "display-first");
}

// The keyboard's flash sectors as a model built here over the same folder
// lays them out, the favourites from their defaults.
void ExpectTheFlashOfAFirstBuild(qk1500::cPellamResourceMgr& model) {
  Localization().SetCustomizationFile(g_stage->fixture.customization.c_str(), nullptr);
  ASSERT_TRUE(model.BuildResources());
  qk1500::cFavoriteKeys favorites;
  favorites.AttachFavorites(&model);
  for (int i = 0; i < 4; ++i)
    favorites.SetFavoriteKeyText(0x90038 + i, qk::cNarrow(g_stage->fixture.Text("FAVORITES_KEY" + std::to_string(i + 1)).c_str()));
  for (int s = 2; s < 32; ++s) {
    if (s == 5 || s == 6 || s == 26 || s == 29) continue;
    uint8_t image[512];
    ASSERT_TRUE(model.GetSectorImage(s, image));
    EXPECT_EQ(Dump(World(), kKeyboard, s), std::vector<uint8_t>(image, image + 512)) << "sector " << s;
  }
}

// The sectors the flash update writes in order, after its checksum pass.
std::vector<std::string> FlashOf(const std::vector<Op>& ops) {
  std::vector<std::string> out;
  for (const Op& op : ops)
    if (op.op == "erase" || op.op == "copy" || op.op == "checksums" || (op.op == "upload" && op.sector == 1) ||
        (op.op == "read" && op.sector == 1))
      out.push_back(op.Line());
  return out;
}
std::vector<std::string> ExpectedFirstUpdate() {
  std::vector<std::string> out = {"checksums 1", "read 1", "read 1", "read 1", "read 1"};
  for (int s = 2; s < 32; ++s) {
    if (s == 5 || s == 6 || s == 26 || s == 29) continue;
    for (const std::string& op : {std::string("upload 1"), "erase " + std::to_string(s), "copy " + std::to_string(s)}) out.push_back(op);
  }
  return out;
}

// --- the cases, in the order of one user's day ---

// The driver reports the keyboard first or its display first (ZEPHSIM's
// `arrival`); either way the first start writes the flash once, the
// favourites from their defaults, and nothing after it. Each order starts
// from no flash files; the group's program runs on with the keyboard first.
TEST(Qk1500FirstStart, WritesTheFlashOnceTheScreensIntoRamAndHidesBothSlots) {
  Stage& stage = *g_stage->stage;
  for (const std::string order : {"keyboard-first", "display-first"}) {
    SCOPED_TRACE(order);
    if (g_stage->run) {
      ASSERT_TRUE(ShutDown());
    }
    for (const std::wstring& file : {Qk1500Stage::CachePath(), AppDataFile(L"last_QK1500-flash.bin"), g_stage->DeviceImage()})
      if (!file.empty()) DeleteFileW(file.c_str());
    World().Do("arrival " + std::string(kKeyboard) + " " + order);
    const size_t heldBefore = stage.Driver().TraceCount(kDisplayFirstTrace);
    Ops();
    g_stage->run = std::make_unique<velmaris::Run>(stage);
    ASSERT_TRUE(g_stage->run->Start());
    ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
    std::vector<uint8_t> cache;
    std::vector<Op> ops;
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<Op> more = Ops();
      ops.insert(ops.end(), more.begin(), more.end());
      const std::wstring image = g_stage->DeviceImage();
      cache = ReadBytes(Qk1500Stage::CachePath());
      return !image.empty() && !cache.empty() && ReadBytes(image) == cache;
    }, kWholeFlashWaitMs)) << Joined(Lines(ops)) << Diagnosis();
    // The cache starts with the sector count.
    ASSERT_GE(cache.size(), 8u);
    EXPECT_EQ(cache[0], 32);
    EXPECT_TRUE(std::all_of(cache.begin() + 1, cache.begin() + 8, [](uint8_t b) { return b == 0; }));

    // Before the update: the display answered, both slots hidden (inbox
    // first), the screens' RAM sector uploaded; each of it once: the display
    // was attached once.
    const std::vector<std::string> lines = Lines(ops);
    const auto at = [&](const std::string& op) { return std::find(lines.begin(), lines.end(), op) - lines.begin(); };
    for (const char* op : {"read 0", "hide 6", "hide 2", "upload 0"})
      EXPECT_EQ(std::count(lines.begin(), lines.end(), op), 1) << op << ": " << Joined(lines);
    EXPECT_LT(at("read 0"), at("hide 6"));
    EXPECT_LT(at("hide 6"), at("hide 2"));
    EXPECT_LT(at("hide 2"), at("upload 0"));
    EXPECT_LT(at("upload 0"), at("checksums 1"));
    // The please-wait screen, run from RAM once the update has begun.
    EXPECT_LT(at("upload 0"), at("run 0"));
    EXPECT_LT(at("run 0"), static_cast<std::ptrdiff_t>(lines.size()));
    EXPECT_EQ(FlashOf(ops), ExpectedFirstUpdate()) << Joined(lines);

    // The flash as a model built here over the same folder lays it out, the
    // favourites from their defaults (the keyboard's keys have no actions).
    zephhost::FakeDisplayDevice device{0x40, 0x4000B19};
    device.descriptionFolder = g_stage->folder;
    qk1500::cPellamResourceMgr model;
    model.SetDevice(&device);
    ASSERT_NO_FATAL_FAILURE(ExpectTheFlashOfAFirstBuild(model));
    // Sector 10 spelled out: the title, then per key its glyph pair and label.
    const std::vector<uint8_t> ten = Dump(World(), kKeyboard, 10);
    ASSERT_EQ(ten.size(), 512u);
    EXPECT_EQ(std::string(ten.begin(), ten.begin() + 16), Padded(g_stage->fixture.Text("IDS_FAVORITE"), 16));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ten[16 + 32 * i], 0x10 + 2 * i);
      EXPECT_EQ(ten[17 + 32 * i], 0x11 + 2 * i);
      EXPECT_EQ(std::string(ten.begin() + 32 + 32 * i, ten.begin() + 47 + 32 * i), Padded("Favorite " + std::to_string(i + 1), 15));
    }

    // Sector 0 holds the screens as a builder over the model places them.
    qk1500::cCommandBuilder screens;
    screens.Attach(&model);
    model.ClearScratchSectors(0);
    ASSERT_TRUE(screens.BuildPleaseWaitScreen() && screens.BuildInboxScreen() && screens.BuildMediaScreen());
    uint8_t ram[512];
    ASSERT_TRUE(model.GetSectorImage(0, ram));
    EXPECT_EQ(Dump(World(), kKeyboard, 0), std::vector<uint8_t>(ram, ram + 512));
    EXPECT_EQ(State(Slot(2)), "hidden");
    EXPECT_EQ(State(Slot(6)), "hidden");
    EXPECT_EQ(stage.Driver().TraceCount(kDisplayFirstTrace) > heldBefore, order == "display-first");
    // Nothing more reaches the flash before the program ends (its end waits
    // for an update that runs).
    ASSERT_TRUE(ShutDown());
    EXPECT_EQ(FlashOf(Ops()), std::vector<std::string>{});
    g_stage->run.reset();
  }
  World().Do(std::string("arrival ") + kKeyboard + " keyboard-first");
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  g_stage->run = std::make_unique<velmaris::Run>(stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
}

TEST(Qk1500Media, ShowsTheTitleRewritingOnlyWhatChangedAndRestoresTheModeAtTheStop) {
  ASSERT_TRUE(g_stage->run);
  Ops();
  ForgetWrites();
  ASSERT_TRUE(Notify(L"media|1|200|92|Artist One|Short title"));
  std::vector<Op> ops = OpsUntil("end 2");
  // The sample's playing symbol stays; the artist, title, time and the
  // sequence are written, the slot gets its sequence the first time.
  EXPECT_EQ(Lines(ops), (std::vector<std::string>{"begin 2", "short 0 17", "short 0 34", "short 0 17", "short 0 50",
                                                  "show 2", "end 2"}))
      << Diagnosis();
  ASSERT_TRUE(WaitFor([] { return !LastRegisterWrite(0x10).empty(); }));
  EXPECT_EQ(ModeWritten(), "02") << "display mode 2 (code 4)";

  std::vector<e2e::Fields> slot = Slot(2);
  ASSERT_EQ(State(slot), "shown");
  const std::vector<e2e::Fields> texts = Draws(slot, "text");
  ASSERT_EQ(texts.size(), 5u);
  auto xy = [](const e2e::Fields& f) { return e2e::Text(f, "x") + "," + e2e::Text(f, "y"); };
  EXPECT_EQ(xy(texts[0]), "0,7");
  EXPECT_EQ(e2e::Text(texts[0], "hex"), "0320");
  EXPECT_EQ(xy(texts[1]), "10,7");
  EXPECT_EQ(e2e::Text(texts[1], "hex"), HexOf(Centred("MEDIA", 15)));
  EXPECT_EQ(xy(texts[2]), "0,18");
  EXPECT_EQ(e2e::Text(texts[2], "hex"), HexOf(Padded("Artist One", 17)));
  EXPECT_EQ(xy(texts[3]), "0,27");
  EXPECT_EQ(e2e::Text(texts[3], "hex"), HexOf("Short title")) << "drawn with its own length";
  EXPECT_EQ(xy(texts[4]), "0,36");
  // 96 of 200 s: level 6; the length as 03:20.
  const std::string bar = "\x18\x1a\x1a\x1a\x1a\x1a\x1b\x1b\x1b\x1b\x1b\x1d";
  EXPECT_EQ(e2e::Text(texts[4], "hex"), HexOf(bar + "03:20"));
  ASSERT_EQ(Draws(slot, "span").size(), 1u);
  EXPECT_EQ(e2e::Text(Draws(slot, "span")[0], "y"), "9");

  // The time alone: one short write, no begin or end.
  ASSERT_TRUE(Notify(L"media|1|200|196|Artist One|Short title"));
  ops = OpsUntil("short 0 17");
  EXPECT_EQ(Lines(ops), std::vector<std::string>{"short 0 17"});

  // An 18-character title scrolls with " - " and the count 21; paused
  // draws the flagged symbol and marks the header.
  ASSERT_TRUE(Notify(L"media|2|0|0|Artist One|Eighteen chars ok!"));
  OpsUntil("end 2");
  slot = Slot(2);
  ASSERT_EQ(Draws(slot, "scroll").size(), 1u);
  EXPECT_EQ(e2e::Text(Draws(slot, "scroll")[0], "count"), "21");
  EXPECT_EQ(e2e::Text(Draws(slot, "scroll")[0], "hex"), HexOf("Eighteen chars ok! - "));
  ASSERT_FALSE(Draws(slot, "head").empty());
  EXPECT_EQ(e2e::Text(Draws(slot, "head")[0], "second"), "3");
  const std::vector<e2e::Fields> flagged = Draws(slot, "text");
  ASSERT_FALSE(flagged.empty());
  EXPECT_EQ(e2e::Text(flagged[0], "mode"), "3");
  EXPECT_EQ(e2e::Text(flagged[0], "hex"), "090a");
  // Length 0: 00:00 and an empty bar.
  EXPECT_EQ(e2e::Text(flagged.back(), "hex"), HexOf("\x19\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1d" "00:00"));

  // The stop hides the slot and restores the mode the user had (1: code 2).
  ForgetWrites();
  ASSERT_TRUE(Notify(L"media|0|0|0|Artist One|Eighteen chars ok!"));
  OpsUntil("hide 2");
  EXPECT_EQ(State(Slot(2)), "hidden");
  ASSERT_TRUE(WaitFor([] { return !LastRegisterWrite(0x10).empty(); }));
  EXPECT_EQ(ModeWritten(), "01");
}

TEST(Qk1500Media, ATitleOutsideTheCharacterTableArrivesAsAPicture) {
  ASSERT_TRUE(g_stage->run);
  Ops();
  const std::wstring greek = L"\x039a\x03b1\x03bb\x03b7\x03bc\x03ad\x03c1\x03b1";  // not in code page 1252
  ASSERT_TRUE(Notify(L"media|1|100|0||" + greek));
  std::vector<Op> ops = OpsUntil("end 2");
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const Op& op) { return op.op == "upload" && op.sector == 1 && op.length == 512; }))
      << Joined(Lines(ops));
  std::vector<e2e::Fields> slot = Slot(2);
  const std::vector<e2e::Fields> bitmaps = Draws(slot, "bitmap");
  ASSERT_EQ(bitmaps.size(), 1u) << Diagnosis();
  EXPECT_EQ(e2e::Text(bitmaps[0], "x") + "," + e2e::Text(bitmaps[0], "y"), "0,12");
  EXPECT_EQ(e2e::Text(bitmaps[0], "sector"), "1");
  // Instead of the artist and title lines: only the symbol, label and time.
  EXPECT_EQ(Draws(slot, "text").size(), 3u);
  EXPECT_TRUE(Draws(slot, "scroll").empty());
  EXPECT_EQ(e2e::Text(bitmaps[0], "width"), "120");
  EXPECT_EQ(e2e::Text(bitmaps[0], "height"), "30");

  // The picture: dark pixels only where the text runs, from the top left.
  const auto picture = World().Do(std::string("memory ") + kKeyboard + " picture 1 " + e2e::Text(bitmaps[0], "word")).lines;
  ASSERT_EQ(picture.size(), 25u);
  int dark = 0, lastDarkColumn = -1, lastDarkRow = -1;
  std::string look;
  for (size_t r = 1; r < picture.size(); ++r) {
    const std::string row = e2e::Text(e2e::Parse(picture[r]), "pixels");
    look += row + "\n";
    for (size_t c = 0; c < row.size(); ++c)
      if (row[c] == '#') {
        ++dark;
        lastDarkColumn = std::max(lastDarkColumn, static_cast<int>(c));
        lastDarkRow = static_cast<int>(r) - 1;
      }
  }
  EXPECT_GT(dark, 40) << look;
  EXPECT_LT(dark, 101 * 24 / 2) << look;
  EXPECT_GT(lastDarkColumn, 30) << look;
  EXPECT_LT(lastDarkRow, 22) << look;
  // Nothing is saved beside the picture.
  EXPECT_EQ(GetFileAttributesW((g_stage->folder + L"\\Background.bmpTest.jpeg").c_str()), INVALID_FILE_ATTRIBUTES);

  // The next update scrolls the picture by two characters: it is written
  // again, and it differs.
  ASSERT_TRUE(Notify(L"media|1|100|10||" + greek));
  ops = OpsUntil("end 2");
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const Op& op) { return op.op == "upload" && op.sector == 1; }));
  const auto scrolled = World().Do(std::string("memory ") + kKeyboard + " picture 1 " + e2e::Text(bitmaps[0], "word")).lines;
  EXPECT_NE(scrolled, picture);

  // A flash update (a favourite key given its own text again) passes its
  // sectors through sector 1: right after its last sector the picture goes
  // back there (then the media screen, shown again, scrolls it on).
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  DeleteFileW(backup.c_str());
  Ops();
  ASSERT_TRUE(Notify(L"keenkey|589880|" + Widen(g_stage->fixture.Text("FAVORITES_KEY1"))));
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
  EXPECT_EQ(RightAfter(Lines(Ops()), "copy 10", 3), (std::vector<std::string>{"begin 2", "upload 1", "end 2"}));

  // A title that holds "?" itself passes as text.
  ASSERT_TRUE(Notify(L"media|1|100|20||Why?"));
  OpsUntil("end 2");
  slot = Slot(2);
  EXPECT_TRUE(Draws(slot, "bitmap").empty());
  ASSERT_EQ(Draws(slot, "text").size(), 5u);
  EXPECT_EQ(e2e::Text(Draws(slot, "text")[3], "hex"), HexOf("Why "));
  ASSERT_TRUE(Notify(L"media|0|0|0||Why?"));
  OpsUntil("hide 2");
}

// A second update starts before the first one's end is handled: a
// favourite key's text comes while the first key's update runs on a slow
// keyboard, and its update takes the lock the moment the first lets it
// go, before the first's end reaches the window. The picture the first's
// end writes back into sector 1 waits until the second has written its
// sectors through there; the keyboard keeps the labels and the picture.
TEST(Qk1500Media, ThePictureWrittenBackAtAnUpdatesEndWaitsForTheUpdateThatStartedMeanwhile) {
  ASSERT_TRUE(g_stage->run);
  const std::wstring greek = L"\x039a\x03b1\x03bb\x03b7\x03bc\x03ad\x03c1\x03b1";
  Ops();
  ASSERT_TRUE(Notify(L"media|1|100|0||" + greek));
  OpsUntil("end 2");
  const std::vector<e2e::Fields> bitmaps = Draws(Slot(2), "bitmap");
  ASSERT_EQ(bitmaps.size(), 1u) << Diagnosis();

  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  DeleteFileW(backup.c_str());
  const std::string second = g_stage->fixture.Text("FAVORITES_KEY2");
  World().Do(std::string("delay ") + kKeyboard + " 150");
  // The first returns once its update holds the lock; the second is
  // taken while that update runs and waits for the lock.
  ASSERT_TRUE(Notify(L"keenkey|589881|Overlapping"));
  bool secondTaken = false;
  std::thread next([&] { secondTaken = Notify(L"keenkey|589881|" + Widen(second)); });
  std::vector<Op> ops;
  const bool both = WaitFor([&] {
    const std::vector<Op> more = Ops();
    ops.insert(ops.end(), more.begin(), more.end());
    return std::count_if(ops.begin(), ops.end(), [](const Op& op) { return op.Line() == "copy 10"; }) == 2;
  });
  next.join();
  World().Do(std::string("delay ") + kKeyboard + " 1");
  ASSERT_TRUE(both) << Joined(Lines(ops)) << Diagnosis();
  ASSERT_TRUE(secondTaken);
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
  // Nothing of the media screen's slot between the two updates' sectors.
  const std::vector<std::string> lines = Lines(ops);
  const auto firstCopy = std::find(lines.begin(), lines.end(), "copy 10");
  const auto secondCopy = std::find(firstCopy + 1, lines.end(), "copy 10");
  EXPECT_EQ(std::count_if(firstCopy, secondCopy, [](const std::string& l) { return l == "begin 2" || l == "end 2"; }), 0)
      << Joined(lines);
  const std::vector<uint8_t> ten = Dump(World(), kKeyboard, 10);
  ASSERT_EQ(ten.size(), 512u);
  EXPECT_EQ(std::string(ten.begin() + 64, ten.begin() + 79), Padded(second, 15));
  // The first's end writes the picture back after the second's sectors.
  std::vector<std::string> all = lines;
  for (const std::string& l : Lines(Ops())) all.push_back(l);
  const auto second2 = std::find(std::find(all.begin(), all.end(), "copy 10") + 1, all.end(), "copy 10");
  ASSERT_NE(second2, all.end());
  EXPECT_EQ(RightAfter(std::vector<std::string>(second2, all.end()), "copy 10", 3),
            (std::vector<std::string>{"begin 2", "upload 1", "end 2"}))
      << Joined(all);
  ASSERT_TRUE(Notify(L"media|0|0|0||" + greek));
  OpsUntil("hide 2");
}

TEST(Qk1500Inbox, TheUnreadCountPlacesItsDigitsAndTheIndicatorFollows) {
  ASSERT_TRUE(g_stage->run);
  struct Case {
    int unread;
    std::vector<std::string> bitmaps;  // "x,y sector:word"
    std::string label;
    std::string labelAt;
  };
  const Case cases[] = {
      {9, {"10,16 23:180"}, "new mails", "30,33"},
      {10, {"3,16 23:20", "19,16 23:0"}, "new mails", "38,33"},
      {100, {"3,16 23:180", "19,16 23:180"}, "new mails", "38,33"},
      {1, {"10,16 23:20"}, "new mail", "30,33"},
      {2, {"10,16 23:40"}, "new mails", "30,33"},
  };
  for (const Case& c : cases) {
    Ops();
    ASSERT_TRUE(Notify(L"unread|5|9|" + std::to_wstring(c.unread)));
    OpsUntil("end 6");
    const std::vector<e2e::Fields> slot = Slot(6);
    ASSERT_EQ(State(slot), "shown") << c.unread;
    std::vector<std::string> placed;
    for (const e2e::Fields& b : Draws(slot, "bitmap"))
      placed.push_back(e2e::Text(b, "x") + "," + e2e::Text(b, "y") + " " + e2e::Text(b, "sector") + ":" + e2e::Text(b, "word"));
    EXPECT_EQ(placed, c.bitmaps) << c.unread;
    const std::vector<e2e::Fields> texts = Draws(slot, "text");
    ASSERT_EQ(texts.size(), 2u) << c.unread;
    EXPECT_EQ(e2e::Text(texts[0], "hex"), HexOf(Centred("Inbox", 17)));
    EXPECT_EQ(e2e::Text(texts[1], "hex"), HexOf(Centred(c.label, 10))) << c.unread;
    EXPECT_EQ(e2e::Text(texts[1], "x") + "," + e2e::Text(texts[1], "y"), c.labelAt) << c.unread;
    EXPECT_EQ(e2e::Text(texts[1], "mode"), "1");
  }
  // The unread-mail indicator (register 0x52, low half of byte 0): none for
  // 0 and -2, unread, new mail with the alert sound (0x50) when A >= B.
  struct Indicator {
    const wchar_t* record;
    int level;
    bool alert;
  };
  for (const Indicator& i : {Indicator{L"5|9|0", 1, false}, Indicator{L"5|9|-2", 1, false},
                             Indicator{L"5|9|4", 2, false}, Indicator{L"9|9|4", 3, true}, Indicator{L"12|9|5", 3, true},
                             Indicator{L"12|-1|5", 2, false}}) {
    ForgetWrites();
    ASSERT_TRUE(Notify(L"unread|" + std::wstring(i.record)));
    std::string icons = LastRegisterWrite(0x52);
    bool alert = false;
    for (const sim::Write& w : World().Writes(kKeyboard, false))
      if (w.hex.rfind("10028050", 0) == 0 && (strtoul(w.hex.substr(8, 2).c_str(), nullptr, 16) & 3) == 2) alert = true;
    ASSERT_EQ(icons.size(), 6u) << Narrow(i.record);
    EXPECT_EQ(strtoul(icons.substr(0, 2).c_str(), nullptr, 16) & 0xF, static_cast<unsigned long>(i.level)) << Narrow(i.record);
    EXPECT_EQ(alert, i.alert) << Narrow(i.record);
  }
  // -1 hides the inbox; the next count shows it again.
  Ops();
  ASSERT_TRUE(Notify(L"unread|5|9|-1"));
  OpsUntil("hide 6");
  EXPECT_EQ(State(Slot(6)), "hidden");
  ASSERT_TRUE(Notify(L"unread|5|9|3"));
  OpsUntil("end 6");
  EXPECT_EQ(State(Slot(6)), "shown");
}

TEST(Qk1500Modes, TheModeKeysChooseTheModeTheMediaScreenLeavesItAloneAndTheStopRestoresIt) {
  ASSERT_TRUE(g_stage->run);
  // The user picks mode 3 on the keyboard; a title shows in mode 2, its
  // stop goes back to mode 3 (code 5). The key's event comes on its own
  // way: the round is repeated until it has arrived.
  World().Do(std::string("display ") + kKeyboard + " menu 768");
  int round = 0;
  ASSERT_TRUE(WaitFor([&] {
    const std::wstring title = L"Song " + std::to_wstring(++round);
    Ops();
    Notify(L"media|1|100|0|Someone|" + title);
    OpsUntil("end 2");
    ForgetWrites();
    Notify(L"media|0|0|0|Someone|" + title);
    OpsUntil("hide 2");
    return ModeWritten() == "03";
  }));

  // While the title plays the user picks mode 4: later updates leave the
  // display alone, and the stop sends nothing (the keyboard shows 4).
  Ops();
  ASSERT_TRUE(Notify(L"media|1|100|0|Someone|Song"));
  OpsUntil("end 2");
  World().Do(std::string("display ") + kKeyboard + " menu 1024");
  ASSERT_TRUE(WaitFor([&] {
    Notify(L"media|1|100|0|Someone|Another song " + std::to_wstring(++round));
    return Ops().empty();
  }));
  ForgetWrites();
  ASSERT_TRUE(Notify(L"media|0|0|0|Someone|Another song"));
  OpsUntil("hide 2");
  EXPECT_EQ(LastRegisterWrite(0x10), "");

  // 1792 and 0 choose no mode: the next stop still restores 4 (code 6).
  World().Do(std::string("display ") + kKeyboard + " menu 1792");
  World().Do(std::string("display ") + kKeyboard + " menu 0");
  ASSERT_TRUE(Notify(L"media|1|100|0|Someone|Song"));
  OpsUntil("end 2");
  ForgetWrites();
  ASSERT_TRUE(Notify(L"media|0|0|0|Someone|Song"));
  OpsUntil("hide 2");
  EXPECT_EQ(ModeWritten(), "04");
}

// With the device folder's image, and without it, as for a user who may
// not write that folder: the per-user cache is taken either way.
TEST(Qk1500Restart, ARestartWritesNoFlashSectorWithOrWithoutTheDeviceFoldersImage) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  for (const bool image : {true, false}) {
    SCOPED_TRACE(image ? "with the image" : "without the image");
    ASSERT_TRUE(ShutDown());
    if (!image) {
      ASSERT_TRUE(DeleteFileW(g_stage->DeviceImage().c_str()));
    }
    Ops();
    const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
    DeleteFileW(backup.c_str());
    g_stage->run = std::make_unique<velmaris::Run>(stage);
    ASSERT_TRUE(g_stage->run->Start());
    ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
    std::vector<Op> ops;
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<Op> more = Ops();
      ops.insert(ops.end(), more.begin(), more.end());
      return GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES;
    })) << Joined(Lines(ops)) << Diagnosis();
    EXPECT_EQ(FlashOf(ops), (std::vector<std::string>{"checksums 1", "read 1", "read 1", "read 1", "read 1"}));
  }
}

TEST(Qk1500Favorites, AKeyWithAnActionShowsTheActionsTextWhicheverTheDriverReportsFirst) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  ASSERT_TRUE(ShutDown());
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(true)));
  Ops();
  g_stage->run = std::make_unique<velmaris::Run>(stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  // The keyboard may be reported before its display (the load takes the
  // action) or after it (its arrival does, in an update of its own). Done
  // once the saved cache holds the label and is the keyboard's image.
  const std::string label = Padded("Notes", 15);
  std::vector<Op> ops;
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<Op> more = Ops();
    ops.insert(ops.end(), more.begin(), more.end());
    const std::vector<uint8_t> cache = ReadBytes(Qk1500Stage::CachePath());
    return !cache.empty() && cache == ReadBytes(g_stage->DeviceImage()) &&
           std::search(cache.begin(), cache.end(), label.begin(), label.end()) != cache.end();
  })) << Joined(Lines(ops)) << Diagnosis();
  // Read by now: the later starts find the key without its action again.
  EXPECT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(false)));
  const std::vector<uint8_t> ten = Dump(World(), kKeyboard, 10);
  ASSERT_EQ(ten.size(), 512u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::string(ten.begin() + 32 + 32 * i, ten.begin() + 47 + 32 * i), Padded("Favorite " + std::to_string(i + 1), 15));
  EXPECT_EQ(std::string(ten.begin() + 128, ten.begin() + 143), label);
  std::vector<std::string> erased;
  for (const Op& op : ops)
    if (op.op == "erase") erased.push_back(op.Line());
  EXPECT_EQ(erased, std::vector<std::string>{"erase 10"}) << Joined(Lines(ops));
}

// A restart with the key's action in the cache's labels, whichever the
// driver reports first: the checksums match and no sector is written, not
// even for a while before the keyboard is known. Done once the program
// has ended: its end waits for an update that runs.
TEST(Qk1500Favorites, ARestartWithTheKeysActionWritesNoSectorWhicheverTheDriverReportsFirst) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  const std::string label = Padded("Notes", 15);
  ASSERT_TRUE(ShutDown());
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(true)));
  const std::vector<uint8_t> cached = ReadBytes(Qk1500Stage::CachePath());
  ASSERT_NE(std::search(cached.begin(), cached.end(), label.begin(), label.end()), cached.end());
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  for (const std::string order : {"display-first", "keyboard-first"}) {
    SCOPED_TRACE(order);
    World().Do("arrival " + std::string(kKeyboard) + " " + order);
    DeleteFileW(backup.c_str());
    Ops();
    g_stage->run = std::make_unique<velmaris::Run>(stage);
    ASSERT_TRUE(g_stage->run->Start());
    ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
    ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
    // The keyboard is known (the plug-in its description loads answers).
    ASSERT_TRUE(WaitFor([] { return Notify(L"clock"); }));
    ASSERT_TRUE(ShutDown());
    EXPECT_EQ(FlashOf(Ops()), (std::vector<std::string>{"checksums 1", "read 1", "read 1", "read 1", "read 1"}));
    const std::vector<uint8_t> ten = Dump(World(), kKeyboard, 10);
    ASSERT_EQ(ten.size(), 512u);
    EXPECT_EQ(std::string(ten.begin() + 128, ten.begin() + 143), label);
  }
  World().Do(std::string("arrival ") + kKeyboard + " keyboard-first");
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(false)));
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForSavedCaches());
}

TEST(Qk1500Favorites, AKeyTextRewritesOnlyItsSectorWithSpacesForWhatTheTableLacks) {
  ASSERT_TRUE(g_stage->run);
  Ops();
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  DeleteFileW(backup.c_str());
  ASSERT_TRUE(Notify(L"keenkey|589881|Mail \x03a9 box"));
  std::vector<Op> ops = OpsUntil("copy 10");
  EXPECT_EQ(FlashOf(ops), (std::vector<std::string>{"checksums 1", "read 1", "read 1", "read 1", "read 1", "upload 1",
                                                    "erase 10", "copy 10"}))
      << Joined(Lines(ops));
  const std::vector<uint8_t> ten = Dump(World(), kKeyboard, 10);
  ASSERT_EQ(ten.size(), 512u);
  EXPECT_EQ(std::string(ten.begin() + 64, ten.begin() + 79), Padded("Mail   box", 15));
  // The sector's copy is not the update's end: the next case starts after it.
  EXPECT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
}

// Another program reads the per-user cache while an update ends: the cache
// keeps its old content whole, the failed save is in Velmaris's log, and
// the next update saves it again. (The second key's text of the case
// before is put back at the end.)
TEST(Qk1500Caches, ACacheHeldOpenStaysWholeTheFailedSaveIsLoggedAndTheNextUpdateSaves) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  ASSERT_TRUE(ShutDown());
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  DeleteFileW(backup.c_str());
  g_stage->run = std::make_unique<velmaris::Run>(stage);
  ASSERT_TRUE(g_stage->run->Start(L"/log"));
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
  const std::wstring cache = Qk1500Stage::CachePath();
  const auto logged = [] { return ReadFileBytes(VelmarisLog()).find("flash cache not saved: ") != std::string::npos; };
  ASSERT_FALSE(logged());
  const std::string held = Padded("Held open", 15);
  const auto holds = [&held](const std::vector<uint8_t>& bytes) {
    return std::search(bytes.begin(), bytes.end(), held.begin(), held.end()) != bytes.end();
  };
  std::vector<uint8_t> before;
  {
    FileHolder reader;
    ASSERT_TRUE(reader.Hold(cache, kReaderSharing));
    before = ReadBytes(cache);
    Ops();
    ASSERT_TRUE(Notify(L"keenkey|589881|Held open"));
    OpsUntil("copy 10");
    // The update's end saves the cache, then the device folder's image,
    // which nobody holds.
    ASSERT_TRUE(WaitFor([&] { return holds(ReadBytes(g_stage->DeviceImage())); })) << Diagnosis();
    EXPECT_TRUE(logged()) << Diagnosis();
  }
  EXPECT_NE(ReadFileBytes(VelmarisLog()).find("QK1500-flash.bin"), std::string::npos);
  EXPECT_EQ(ReadBytes(cache), before);
  EXPECT_FALSE(holds(before));

  DeleteFileW(backup.c_str());
  Ops();
  ASSERT_TRUE(Notify(L"keenkey|589881|Mail \x03a9 box"));
  OpsUntil("copy 10");
  EXPECT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
  EXPECT_EQ(ReadBytes(backup), before);
}

TEST(Qk1500Session, WhileLockedOnlyMediaAndMailShowAndAnUpdateEndingThenStillSavesItsCaches) {
  ASSERT_TRUE(g_stage->run);
  // Whether a mute change reaches the keyboard, from the writes it makes.
  bool muted = false;
  std::string seen;
  auto muteReaches = [&] {
    AnyWrite();
    Notify(std::wstring(L"mute|") + ((muted = !muted) ? L"TRUE" : L"FALSE"));
    seen.clear();
    // The symbol's register 0x52, read or written.
    for (const sim::Write& w : World().Writes(kKeyboard, true))
      if (w.hex.rfind("10028052", 0) == 0 || w.hex.rfind("10028152", 0) == 0) seen += w.hex + " ";
    return !seen.empty();
  };
  // Locked: a mute change is ignored. The lock goes its own way through the
  // driver's main process (which takes session changes only once it has
  // settled): it is told again until a mute change is ignored.
  ASSERT_TRUE(WaitFor([&] { return PostSession(WTS_SESSION_LOCK) && !muteReaches(); })) << seen;
  // Media and mail still update the screens.
  Ops();
  ASSERT_TRUE(Notify(L"media|1|100|0|Locked|Still playing"));
  EXPECT_FALSE(OpsUntil("end 2").empty());
  ASSERT_TRUE(Notify(L"unread|7|9|12"));
  EXPECT_FALSE(OpsUntil("end 6").empty());
  ASSERT_TRUE(Notify(L"media|0|0|0|Locked|Still playing"));
  OpsUntil("hide 2");
  // Unlocked: the resources are ready, nothing is reloaded; mute changes
  // reach the keyboard again.
  ASSERT_TRUE(PostSession(WTS_SESSION_UNLOCK));
  ASSERT_TRUE(WaitFor(muteReaches));
  EXPECT_TRUE(FlashOf(Ops()).empty());

  // A favourite key's update runs on a slow keyboard when the session is
  // locked: its end still saves both caches (the old one kept as the
  // backup), and no please-wait entry of it stands in front of the media
  // screen afterwards. (The second key's default again: the reload at the
  // connect below then finds the keyboard's flash as it computes it.)
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  DeleteFileW(backup.c_str());
  World().Do(std::string("delay ") + kKeyboard + " 150");
  ASSERT_TRUE(Notify(L"keenkey|589881|" + std::wstring(Widen(g_stage->fixture.Text("FAVORITES_KEY2")).c_str())));
  ASSERT_TRUE(PostSession(WTS_SESSION_LOCK));
  std::vector<Op> ops = OpsUntil("copy 10");
  World().Do(std::string("delay ") + kKeyboard + " 1");
  EXPECT_EQ(FlashOf(ops), (std::vector<std::string>{"checksums 1", "read 1", "read 1", "read 1", "read 1", "upload 1",
                                                    "erase 10", "copy 10"}))
      << Joined(Lines(ops));
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();
  EXPECT_FALSE(muteReaches()) << "still locked: " << seen;
  Ops();
  ASSERT_TRUE(Notify(L"media|1|100|0|Locked|After the update"));
  EXPECT_FALSE(OpsUntil("end 2").empty());
  ASSERT_TRUE(Notify(L"media|0|0|0|Locked|After the update"));
  OpsUntil("hide 2");
  ASSERT_TRUE(PostSession(WTS_SESSION_UNLOCK));
  ASSERT_TRUE(WaitFor(muteReaches));
}

// A media notification right after a key of the keyboard is the key's own
// echo: held back for two seconds (the customisation's language asks for
// it), then shown again; whichever the driver reports first, the key
// pressed once after the start's update reaches its handler.
TEST(Qk1500HoldBack, MediaRightAfterAKeyOfTheKeyboardIsHeldBack) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  FakeLogs logs;
  constexpr ULONG kPlayKey = 0xC00CD;  // consumer usage 0xCD, play/pause
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel,
                                   KeyboardDescription(false, Button(kPlayKey, "Play", "HandlerSet=\"RecordA\">"))));
  auto goes = [&] { return Occurrences(logs.Recorded(), " Go "); };
  for (const std::string order : {"display-first", "keyboard-first"}) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(ShutDown());
    World().Do("arrival " + std::string(kKeyboard) + " " + order);
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForSavedCaches());
    // The keyboard is known (the plug-in its description loads answers).
    ASSERT_TRUE(WaitFor([] { return Notify(L"clock"); }));
    // Pressed and let go once; the media notification follows once the
    // key's handler ran. The hold-back counts whole seconds of the clock
    // (less than 2 from the key's stamp): a round that the test's own clock
    // saw end within 1 s of its press must be held back; only one that took
    // longer (a loaded machine) cannot tell, and is made again.
    bool heldBack = false;
    for (int attempt = 0; attempt < 5 && !heldBack; ++attempt) {
      const size_t before = goes();
      const __time64_t pressed = _time64(nullptr);
      World().Do(std::string("send ") + kKeyboard + " 100003cd000000");
      World().Do(std::string("send ") + kKeyboard + " 10000300000000");
      ASSERT_TRUE(WaitFor([&] { return goes() > before; })) << logs.Recorded();
      Ops();
      ASSERT_TRUE(Notify(L"media|1|200|10|Echo|Held back " + std::to_wstring(attempt)));
      const bool judged = _time64(nullptr) - pressed < 2;
      heldBack = Ops().empty();
      ASSERT_TRUE(heldBack || !judged) << "the title showed within a second of the key";
      if (!heldBack) {
        ASSERT_TRUE(Notify(L"media|0|0|0|Echo|Stop"));
        OpsUntil("hide 2");
      }
    }
    EXPECT_TRUE(heldBack) << "no media notification was held back after the key";
    // Its two seconds over, media shows again.
    EXPECT_TRUE(WaitFor([&] { return Notify(L"media|1|200|20|Echo|Shown") && !Ops().empty(); })) << Diagnosis();
    ASSERT_TRUE(Notify(L"media|0|0|0|Echo|Shown"));
    OpsUntil("hide 2");
  }
  EXPECT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(false)));
}

// A key of the keyboard pressed once while the first start writes the
// whole flash on a slow keyboard reaches its handler, whichever the driver
// reports first: the display's update runs on its own thread and holds
// nothing of the keyboard's.
TEST(Qk1500Keys, AKeyPressedWhileTheFirstUpdateRunsReachesItsHandlerWhicheverTheDriverReportsFirst) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  FakeLogs logs;
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel,
                                   KeyboardDescription(false, Button(0xC00CD, "Play", "HandlerSet=\"RecordA\">"))));
  for (const std::string order : {"display-first", "keyboard-first"}) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(ShutDown());
    std::vector<Op> ops;
    ASSERT_NO_FATAL_FAILURE(StartWithASlowFirstUpdate(order, ops));
    const size_t before = Occurrences(logs.Recorded(), " Go ");
    World().Do(std::string("send ") + kKeyboard + " 100003cd000000");
    World().Do(std::string("send ") + kKeyboard + " 10000300000000");
    EXPECT_TRUE(WaitFor([&] { return Occurrences(logs.Recorded(), " Go ") > before; })) << logs.Recorded();
    const std::vector<Op> more = Ops();
    ops.insert(ops.end(), more.begin(), more.end());
    EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), [](const Op& op) { return op.Line() == "copy 31"; }))
        << "the update had ended: " << Joined(Lines(ops));
    World().Do(std::string("delay ") + kKeyboard + " 1");
    ASSERT_TRUE(WaitFor([] {
      const std::vector<uint8_t> cache = ReadBytes(Qk1500Stage::CachePath());
      return !cache.empty() && cache == ReadBytes(g_stage->DeviceImage());
    }, kWholeFlashWaitMs)) << Diagnosis();
  }
  EXPECT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(false)));
}

// The first display keyboard plugged beside the second: Velmaris runs a
// manager for each. An update of the first (its replug's) leaves the
// second's screens, memory and files alone.
TEST(Qk1500BesideTheFirstKeyboard, AnUpdateOfTheOtherKeyboardLeavesThisOneAlone) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  constexpr char kFirst[] = "xppqk1000";
  const std::wstring firstFolder = stage.ProgramDir() + L"DeviceXML\\Devices\\Display\\4000b17";
  CreateDirectoryW(firstFolder.c_str(), nullptr);
  WriteDescriptionFolder(Keyboard::First, firstFolder);
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", 0x2000B16,
                                   "<Devices><Device Model=\"" + std::to_string(0x2000B16) +
                                       "\" Class=\"2\" DisplayName=\"QK1000 Keyboard\"/></Devices>"));
  ASSERT_TRUE(stage.World().Load("xppqk1000.sim"));
  const std::wstring firstCache = AppDataFile(L"qk1000-flash.bin"), firstBackup = AppDataFile(L"last_qk1000-flash.bin");
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  ASSERT_TRUE(ShutDown());
  DeleteFileW(backup.c_str());
  Screens(World(), kFirst);
  stage.World().Do(std::string("plug ") + kFirst);
  g_stage->run = std::make_unique<velmaris::Run>(stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  // An update of the first keyboard has ended once it greeted the user and
  // the greeting's timer put the idle screen up: a timer fires only when no
  // message waits, so whatever the update's notices posted has been
  // handled by then.
  auto firstUpdated = [&] {
    std::vector<Screen> shown;
    return WaitFor([&] {
      const std::vector<Screen> more = Screens(World(), kFirst);
      shown.insert(shown.end(), more.begin(), more.end());
      bool greeted = false;
      for (const Screen& screen : shown) {
        if (screen.Of("text").size() == 2 && screen.Of("bitmap").empty()) greeted = true;
        else if (greeted && screen.draws.size() == 1 && e2e::Text(screen.draws[0], "value") == "0") return true;
      }
      return false;
    }, kWholeFlashWaitMs);
  };
  // Both started: the first keyboard's whole image written, the second's
  // update ended with its caches saved.
  ASSERT_TRUE(firstUpdated()) << Diagnosis();
  ASSERT_TRUE(WaitForSavedCaches(backup)) << Diagnosis();

  // The first keyboard goes and comes back: its new manager's update runs.
  std::vector<std::vector<uint8_t>> sectors;
  for (int s = 0; s < 32; ++s) sectors.push_back(Dump(World(), kKeyboard, s));
  ASSERT_TRUE(DeleteFileW(backup.c_str()));
  DeleteFileW(firstBackup.c_str());
  Ops();
  ForgetWrites();
  stage.World().Do(std::string("unplug ") + kFirst);
  stage.World().Do(std::string("plug ") + kFirst);
  ASSERT_TRUE(firstUpdated()) << Diagnosis();
  EXPECT_NE(GetFileAttributesW(firstBackup.c_str()), INVALID_FILE_ATTRIBUTES);
  // Nothing of it reached the second keyboard: no please-wait screen, no
  // indicator, no sector, no save of its caches.
  EXPECT_EQ(Joined(Lines(Ops())), "");
  for (int s = 0; s < 32; ++s) EXPECT_EQ(Dump(World(), kKeyboard, s), sectors[s]) << "sector " << s;
  EXPECT_EQ(GetFileAttributesW(backup.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(LastRegisterWrite(0x52), "") << "the indicator";

  stage.World().Do(std::string("unplug ") + kFirst);
  for (const std::wstring& file : {firstCache, firstBackup}) DeleteFileW(file.c_str());
}

// The program ends while the first start's update runs, the keyboard
// reported after its display with a key whose action changes a label: the
// end of that update reaches the going manager, which keeps the update in
// its files, writes nothing more to the keyboard (no mode, no screens) and
// starts no update for the keyboard's labels.
TEST(Qk1500Exit, AManagerGoingWhileItsUpdateRunsSavesItsFilesAndWritesNothingMore) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  ASSERT_TRUE(ShutDown());
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(true)));
  // The whole flash is being written; the keyboard has come meanwhile.
  std::vector<Op> ops;
  ASSERT_NO_FATAL_FAILURE(StartWithASlowFirstUpdate("display-first", ops));
  const std::vector<Op> more = Ops();
  ops.insert(ops.end(), more.begin(), more.end());
  ASSERT_TRUE(std::none_of(ops.begin(), ops.end(), [](const Op& op) { return op.Line() == "copy 31"; })) << Joined(Lines(ops));
  ForgetWrites();
  velmaris::Run shutdown(stage);
  ASSERT_TRUE(shutdown.Start(L"/shutdown"));
  EXPECT_EQ(g_stage->run->WaitExit(), std::optional<DWORD>(0));
  const std::vector<Op> rest = Ops();
  ops.insert(ops.end(), rest.begin(), rest.end());
  World().Do(std::string("delay ") + kKeyboard + " 1");
  // The update ran to its end; then only the going manager's hiding of
  // both slots.
  const std::vector<std::string> lines = Lines(ops);
  const auto last = std::find(lines.begin(), lines.end(), "copy 31");
  ASSERT_NE(last, lines.end()) << Joined(lines);
  EXPECT_EQ(std::vector<std::string>(last + 1, lines.end()), (std::vector<std::string>{"hide 6", "hide 2"})) << Joined(lines);
  EXPECT_EQ(LastRegisterWrite(0x10), "") << "display mode";
  const std::vector<uint8_t> cache = ReadBytes(Qk1500Stage::CachePath());
  EXPECT_FALSE(cache.empty());
  EXPECT_EQ(cache, ReadBytes(g_stage->DeviceImage()));

  // The next start, the keyboard first again and its key without action.
  ASSERT_TRUE(stage.PutDescription(L"Keyboard", kKeyboardModel, KeyboardDescription(false)));
  World().Do(std::string("arrival ") + kKeyboard + " keyboard-first");
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForSavedCaches());
}

// A protocol 2.0 mouse plugged while the first start writes the flash:
// the driver's first probe of it reports every device again, under new
// handles, so that the display goes in the middle of its update and comes
// again. The manager that goes writes nothing more and starts nothing; the
// new one takes the files the first saved and writes, by the checksums,
// what the cut update left, so that the keyboard ends with its flash whole
// and the files alike.
TEST(Qk1500Relisting, EveryDeviceReportedAgainDuringTheFirstUpdateLeavesTheFlashWholeAndTheFilesAlike) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  ASSERT_TRUE(ShutDown());
  const std::wstring backup = AppDataFile(L"last_QK1500-flash.bin");
  for (const std::wstring& file : {Qk1500Stage::CachePath(), backup, g_stage->DeviceImage()})
    if (!file.empty()) DeleteFileW(file.c_str());
  ASSERT_TRUE(stage.PutDescription(L"PointingDevice", kControlMouseModel,
                                   RecordingMouseDescription("HandlerSet=\"Blank\"", "HandlerSet=\"RecordA\"")));
  ASSERT_TRUE(stage.World().Load("velmouse20.sim"));
  Ops();
  g_stage->run = std::make_unique<velmaris::Run>(stage);
  ASSERT_TRUE(g_stage->run->Start());
  ASSERT_NE(g_stage->run->WaitForWindow(), nullptr);
  std::vector<Op> ops = OpsUntil("erase 7");
  stage.World().Do("plug velmouse20");
  // The second manager's update has ended once its end saved the files
  // over those the first one saved.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<Op> more = Ops();
    ops.insert(ops.end(), more.begin(), more.end());
    const std::vector<uint8_t> cache = ReadBytes(Qk1500Stage::CachePath());
    return GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES && !cache.empty() &&
           cache == ReadBytes(g_stage->DeviceImage());
  }, kWholeFlashWaitMs)) << Joined(Lines(ops)) << Diagnosis();
  const std::vector<std::string> lines = Lines(ops);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "checksums 1"), 2) << Joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "read 0"), 2) << Joined(lines);

  zephhost::FakeDisplayDevice device{0x40, 0x4000B19};
  device.descriptionFolder = g_stage->folder;
  qk1500::cPellamResourceMgr model;
  model.SetDevice(&device);
  ASSERT_NO_FATAL_FAILURE(ExpectTheFlashOfAFirstBuild(model));
  // Nothing more reaches the flash before the program ends.
  ASSERT_TRUE(ShutDown());
  EXPECT_EQ(FlashOf(Ops()), std::vector<std::string>{});
  stage.World().Do("unplug velmouse20");
  ASSERT_NO_FATAL_FAILURE(StartAndWaitForSavedCaches());
}

// Runs last: it restarts the program per case.
TEST(Qk1500DamagedCaches, BothFilesDamagedShowTheBoxAndTheRebuildIsWrittenWhole) {
  ASSERT_TRUE(g_stage->run);
  Stage& stage = *g_stage->stage;
  auto stop = [&](velmaris::Run& run) {
    velmaris::Run shutdown(stage);
    return shutdown.Start(L"/shutdown") && run.WaitExit() == std::optional<DWORD>(0);
  };
  ASSERT_TRUE(stop(*g_stage->run));
  g_stage->run.reset();
  const std::wstring cachePath = Qk1500Stage::CachePath(), image = g_stage->DeviceImage();
  const std::vector<uint8_t> good = ReadBytes(cachePath);
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(image.empty());
  std::vector<uint8_t> badCount = good;
  badCount[0] = 0xE8;
  badCount[1] = 0x03;  // 1000 sectors
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 40)}, {"a bad sector count", badCount}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(cachePath, c.bytes);
    WriteBytes(image, c.bytes);
    Ops();
    velmaris::Run run(stage);
    ASSERT_TRUE(run.Start());
    const DWORD thread = GetWindowThreadProcessId(run.WaitForWindow(), nullptr);
    DialogCloser box(thread, IDOK);
    ASSERT_TRUE(box.Join()) << Diagnosis();
    EXPECT_EQ(Narrow(box.Text()), g_stage->fixture.Text("PELLAM_ERR_LOADRESOURCES"));
    std::vector<Op> ops;
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<Op> more = Ops();
      ops.insert(ops.end(), more.begin(), more.end());
      const std::vector<uint8_t> saved = ReadBytes(cachePath);
      return saved.size() == good.size() && saved != c.bytes && ReadBytes(image) == saved;
    }, kWholeFlashWaitMs)) << Joined(Lines(ops)) << Diagnosis();
    EXPECT_EQ(FlashOf(ops), ExpectedFirstUpdate());
    EXPECT_TRUE(run.Running());
    ASSERT_TRUE(stop(run));
  }
}

}  // namespace
}  // namespace qktest

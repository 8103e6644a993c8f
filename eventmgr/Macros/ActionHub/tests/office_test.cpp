// Office and mail commands: the key strings "AppCmd.xml" gives by keyboard
// language, program and version, as the desktop's low-level hook sees them
// (the library's own copy in this program, so that the file's folder and
// the layout are the test's); the application table and the automation
// handler over guiapp copies in front.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "AppCommand.h"
#include "AppObjects.h"
#include "CorelApps.h"
#include "FakeApplication.h"
#include "FakeServer.h"
#include "GuiApp.h"
#include "LotusNotesApp.h"
#include "KeyHook.h"
#include "OfficeAutomation.h"
#include "ProcAddress.h"
#include "RegTree.h"
#include "ProcessFinder.h"
#include "TestSupport.h"

namespace {

using Keys = std::vector<zephtest::KeyRecord>;
using Lines = std::vector<std::string>;
using zephtest::Down;
using zephtest::Tap;
using zephtest::Up;

// Waits for guiapp's window (by its place in the options) to record the
// message, with that wParam unless it is 0.
bool WaitForMessageAt(const zephtest::GuiApp& app, UINT message, int window, WPARAM wParam = 0) {
  // The window belongs to another process, which records messages in its own time, so the list is
  // fetched afresh on every try instead of once. A wParam of 0 matches whatever the message
  // carried.
  return zephtest::WaitFor([&] {
    for (const zephtest::AppMessage& m : app.Messages(message))
      if (m.window == window && (wParam == 0 || m.wParam == wParam)) return true;
    return false;
  });
}

// The low word of a keyboard layout handle is its language identifier; 0x0409 is US English. Tests
// change this value between commands, and SetUp puts it back because it outlives a test.
WORD g_layout = 0x0409;
// Has the shape of GetKeyboardLayout, whose thread argument is ignored here: one layout for
// whichever window is in front.
HKL WINAPI TestLayout(DWORD) { return reinterpret_cast<HKL>(static_cast<ULONG_PTR>(g_layout)); }

// Most entries press a function key of their own, so the key seen by the hook tells which entry
// was picked: F2 means Word's version 11.0, F3 its default version, F5 the default program. The
// nameless elements, the Print placed beside "Versions" and the second "AppIds" are there for the
// cases below; removing one as untidy loses a case.
const char kCommands[] = R"(<?xml version="1.0"?>
<AppCmd>
  <Languages>
    <LangId Name="ENU">
      <AppIds>
        <AppId Name="Default">
          <Action Name="Save" Command="{F5}"/>
          <Action Name="Print" Command="{F6}"/>
        </AppId>
        <AppId Name="WINWORD.EXE">
          <Versions>
            <Version Name="11.0"><Action Name="Save" Command="{F2}"/></Version>
            <Version Name="default"><Action Name="save" Command="{F3}"/><Action Name="Undo" Command="{F4}"/></Version>
          </Versions>
          <Action Name="Print" Command="{F9}"/>
        </AppId>
        <AppId Name="excel.exe"><Versions><Version Name="Default"/></Versions></AppId>
        <AppId Name="cut.exe">
          <Versions>
            <Version Name="1.0">
              <Action Name="Save" Command="{F7}"/><Action Command="{F8}"/><Action Name="Save" Command="{F9}"/>
            </Version>
            <Version/>
            <Version Name="Default"><Action Name="Save" Command="{F10}"/></Version>
          </Versions>
        </AppId>
        <AppId Name="bad.exe"><Versions><Version Name="Default"><Action Name="Save" Command="{NOSUCH}"/></Version></Versions></AppId>
      </AppIds>
      <AppIds>
        <AppId/>
        <AppId Name="late.exe"><Versions><Version Name="Default"><Action Name="Save" Command="{F11}"/></Version></Versions></AppId>
      </AppIds>
    </LangId>
    <LangId Name="DEU"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F12}"/></AppId></AppIds></LangId>
  </Languages>
</AppCmd>
)";

// Runs key commands against a temporary folder and a chosen layout, with a low-level hook
// recording what is pressed. The folder and layout source are settings of the library itself,
// shared by the whole process, so TearDown has to undo both.
class AppCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orn::SetAppCommandFolder(dir_.Path().c_str());
    g_layout = 0x0409;
    // A language once found is kept until the source is set again, so this call also keeps the
    // language of an earlier test from deciding this one. The value in g_layout has to be right
    // before the next command asks for it.
    orn::SetAppCommandLayoutSource(&TestLayout);
    // One window for the whole program, brought back to the front: destroying
    // a top-level window costs the test desktop about two seconds.
    static zephtest::FocusWindow* window = new zephtest::FocusWindow;
    // Borrowed: the static window is deliberately left undeleted until the program ends.
    window_ = window;
    SetForegroundWindow(window_->Handle());
    SetFocus(window_->Handle());
    // Coming to the front takes messages that this thread must handle itself, so the wait pumps
    // them on each try. Keys pressed before that would go to another window.
    ASSERT_TRUE(zephtest::WaitFor([&] {
      window_->Pump();
      return GetForegroundWindow() == window_->Handle();
    }));
    ASSERT_TRUE(hook_.Installed());
    // Drops keys recorded while the window was coming up; Run compares the complete record.
    hook_.Drain();
  }
  void TearDown() override {
    // Runs while dir_ still exists, since members are destroyed after TearDown, so the library
    // does not keep the path of a folder that is gone.
    orn::SetAppCommandFolder(nullptr);
    orn::SetAppCommandLayoutSource(nullptr);
    // A combination such as Ctrl+Y that lost its key-up would leave Ctrl held and change what
    // later tests press.
    zephtest::ExpectNoModifierDown();
  }
  // Replaces the command file and stamps it with a time of its own. Two writes in quick succession
  // could otherwise carry the same time, and a reader that compares times would miss the second.
  void Write(const std::string& text) {
    ASSERT_TRUE(zephtest::WriteFileBytes(dir_.Path() + L"AppCmd.xml", text));
    // A later time than any write before, whatever the file system keeps.
    HANDLE file = CreateFileW((dir_.Path() + L"AppCmd.xml").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER time{};
    static int writes = 0;
    // FILETIME counts units of 100 nanoseconds, so 10000000 of them are one second: the first
    // write gets the base plus one second, the second the base plus two. The counter is static, so
    // the times also rise from test to test.
    time.QuadPart = 130000000000000000ULL + 10000000ULL * ++writes;
    const FILETIME written{time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);
  }
  // The command's result and the keys it sent.
  std::pair<bool, Keys> Run(const wchar_t* command, const wchar_t* exe, WORD major = 11, WORD minor = 0) {
    FakeApplication app(exe, major, minor);
    // The result is taken before the hook is drained, because the keys exist only after the
    // command has run. Draining here also leaves an empty record for the next Run.
    const bool result = orn::ExecuteAppCommand(command, &app);
    return {result, hook_.Drain()};
  }

  zephtest::TempDir dir_;
  // Points to the window shared by the tests of this fixture; not owned.
  zephtest::FocusWindow* window_ = nullptr;
  zephtest::KeyHook hook_;
};

// Walks the search order from the narrowest entry to the widest. For Save in Word 12.0 there is no
// version "12.0", so the version "default" gives F3; for Redo the file has no entry at all, so the
// built-in Ctrl+Y is pressed.
TEST_F(AppCommandTest, TheVersionWinsThenTheProgramsDefaultThenTheDefaultProgramThenTheBuiltInTable) {
  Write(kCommands);
  struct Case {
    const wchar_t* command;
    const wchar_t* exe;
    WORD major, minor;
    Keys keys;
  };
  // Program, action and version names match without regard to case ("WinWord.exe" finds
  // "WINWORD.EXE", "Save" finds "save"). The version is compared as the text "major.minor", so 11
  // and 10 make "11.10", which is not "11.0". In late.exe's case the nameless program heads the
  // second list, so F11 is not reached and the default program's F5 is sent.
  const Case cases[] = {
      {L"Save", L"winword.exe", 11, 0, Tap(VK_F2)},
      {L"SAVE", L"WinWord.exe", 11, 0, Tap(VK_F2)},
      {L"Save", L"winword.exe", 12, 0, Tap(VK_F3)},   // no such version
      {L"Save", L"winword.exe", 11, 10, Tap(VK_F3)},  // "11.10"
      {L"Undo", L"winword.exe", 11, 0, Tap(VK_F4)},   // the version lacks it
      {L"Print", L"winword.exe", 11, 0, Tap(VK_F6)},  // not read under the program itself
      {L"Save", L"excel.exe", 1, 0, Tap(VK_F5)},      // the program lacks it
      {L"Save", L"other.exe", 1, 0, Tap(VK_F5)},
      {L"Redo", L"winword.exe", 11, 0, Keys{Down(VK_CONTROL)} + Tap('Y') + Keys{Up(VK_CONTROL)}},
      {L"Send", L"other.exe", 1, 0, Keys{Down(VK_MENU)} + Tap('S') + Keys{Up(VK_MENU)}},
      // A nameless action ends its version: the last match before it wins.
      {L"Save", L"cut.exe", 1, 0, Tap(VK_F7)},
      // A nameless version ends its list: the default after it is not read.
      {L"Save", L"cut.exe", 2, 0, Tap(VK_F5)},
      // A nameless program ends its list of programs.
      {L"Save", L"late.exe", 1, 0, Tap(VK_F5)},
  };
  for (const Case& c : cases) {
    const auto [result, keys] = Run(c.command, c.exe, c.major, c.minor);
    EXPECT_TRUE(result) << zephtest::Narrow(c.command) << " " << zephtest::Narrow(c.exe);
    EXPECT_EQ(keys, c.keys) << zephtest::Narrow(c.command) << " " << zephtest::Narrow(c.exe) << " " << c.major << "."
                            << c.minor << ": " << zephtest::Describe(keys);
  }

  // An empty command, and a key string the sender refuses.
  EXPECT_EQ(Run(L"", L"winword.exe"), std::make_pair(false, Keys{}));
  // The entry for bad.exe is found, so the search ends there: the refused string does not give way
  // to the default program's F5.
  EXPECT_EQ(Run(L"Save", L"bad.exe"), std::make_pair(false, Keys{}));
}

// The built-in table serves only when the file yields a usable list of languages. Until then the
// command reports false and presses nothing, which a caller can tell from a command that was sent.
TEST_F(AppCommandTest, WithoutLanguagesOrWithANamelessLanguageNothingIsSent) {
  // No file at all, and then a file without "Languages": not even the
  // built-in table.
  EXPECT_EQ(Run(L"Save", L"winword.exe"), std::make_pair(false, Keys{}));
  Write("<AppCmd><Other/></AppCmd>");
  EXPECT_EQ(Run(L"Save", L"winword.exe"), std::make_pair(false, Keys{}));

  // The ENU entry is complete and stands first, yet the nameless language behind it voids the
  // whole list. This is stricter than a nameless program or version, which ends its own list but
  // keeps what was read before it.
  Write(R"(<AppCmd><Languages>
    <LangId Name="ENU"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F5}"/></AppId></AppIds></LangId>
    <LangId/>
  </Languages></AppCmd>)");
  EXPECT_EQ(Run(L"Save", L"winword.exe"), std::make_pair(false, Keys{}));

  // "Languages" is found anywhere below the root; a language without
  // entries leaves the built-in table.
  Write("<AppCmd><Deep><Languages><LangId Name=\"ENU\"/></Languages></Deep></AppCmd>");
  // The language was found but holds no programs, so Save comes from the built-in table as Ctrl+S.
  EXPECT_EQ(Run(L"Save", L"winword.exe"), std::make_pair(true, Keys{Down(VK_CONTROL)} + Tap('S') + Keys{Up(VK_CONTROL)}));
}

// The file is looked at again on each command, so an edit takes effect without a restart. A
// missing file keeps the commands last read, unlike a folder where none has been read yet, which
// sends nothing.
TEST_F(AppCommandTest, AChangedFileIsReadAgainAndAGoneOneKeepsServing) {
  Write(kCommands);
  EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(VK_F5));
  std::string changed = kCommands;
  // Both strings are four characters long, and find stops at the first "{F5}", which is the
  // default program's Save; other.exe has no entry and so gets just that one.
  changed.replace(changed.find("{F5}"), 4, "{F8}");
  Write(changed);
  EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(VK_F8));
  ASSERT_TRUE(DeleteFileW((dir_.Path() + L"AppCmd.xml").c_str()));
  EXPECT_EQ(Run(L"Save", L"other.exe"), std::make_pair(true, Tap(VK_F8)));
}

// Shows how a layout picks a language name, and for how long the pick holds. A function key per
// language makes the choice visible.
TEST_F(AppCommandTest, TheLanguageFollowsTheLayoutOnceFound) {
  const char kLanguages[] = R"(<AppCmd><Languages>
    <LangId Name="ENU"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F2}"/></AppId></AppIds></LangId>
    <LangId Name="NLD"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F3}"/></AppId></AppIds></LangId>
    <LangId Name="DEU"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F4}"/></AppId></AppIds></LangId>
    <LangId Name="PTB"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F5}"/></AppId></AppIds></LangId>
    <LangId Name="PTG"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F6}"/></AppId></AppIds></LangId>
    <LangId Name="CHT"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F7}"/></AppId></AppIds></LangId>
    <LangId Name="CHS"><AppIds><AppId Name="Default"><Action Name="Save" Command="{F8}"/></AppId></AppIds></LangId>
  </Languages></AppCmd>)";
  Write(kLanguages);
  struct Case {
    WORD layout;
    DWORD key;
  };
  // A language identifier holds the language in its low ten bits and the sublanguage above them.
  // 0x0416 and 0x0816 are both language 0x16, so the sublanguage (1 or 2) chooses between PTB and
  // PTG. 0x0C04 is language 4 with sublanguage 3, which is neither CHT (1) nor CHS (2), so it ends
  // at ENU's F2. 0x0809 is not the US sublanguage, but ENU is the one English entry.
  const Case cases[] = {{0x0413, VK_F3}, {0x0407, VK_F4}, {0x0416, VK_F5}, {0x0816, VK_F6},
                        {0x0404, VK_F7}, {0x0C04, VK_F2}, {0x0409, VK_F2}, {0x0809, VK_F2}};
  for (const Case& c : cases) {
    g_layout = c.layout;
    // Without this call the language found in the first round would serve the remaining ones.
    orn::SetAppCommandLayoutSource(&TestLayout);  // a new choice
    EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(c.key)) << std::hex << c.layout;
  }

  // Hong Kong matches two by language and neither by sublanguage, so the
  // next command asks again; a language once taken stays.
  g_layout = 0x0C04;
  orn::SetAppCommandLayoutSource(&TestLayout);
  EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(VK_F2));
  // The source is not set again here or below. German is picked up because Hong Kong settled
  // nothing, while the change to Dutch afterwards has no effect because German is now settled.
  g_layout = 0x0407;
  EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(VK_F4));
  g_layout = 0x0413;
  EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(VK_F4));

  // Wine's own layout (US English).
  orn::SetAppCommandLayoutSource(nullptr);
  EXPECT_EQ(Run(L"Save", L"other.exe").second, Tap(VK_F2));
}

// With this layout the entries of the file are not used: Word's Save would be F2 by kCommands, but
// Shift+F12 is pressed. The combinations depend on the program, as Save in notepad.exe is Ctrl+S.
TEST_F(AppCommandTest, TheRussianLayoutPressesFixedCombinations) {
  Write(kCommands);
  g_layout = 0x0419;
  orn::SetAppCommandLayoutSource(&TestLayout);
  struct Case {
    const wchar_t* command;
    const wchar_t* exe;
    Lines seen;
  };
  // Modifiers appear by scan code (2A Shift, 1D Ctrl, 38 Alt) and the other keys by virtual key:
  // 7B is F12, 08 Backspace, 73 F4, 53 "S" and 50 "P". Undo in Word is thus Alt+Backspace.
  const Case cases[] = {
      {L"Save", L"winword.exe", {"sc2A down", "7B down", "7B up", "sc2A up"}},
      {L"Save", L"notepad.exe", {"sc1D down", "53 down", "53 up", "sc1D up"}},
      {L"Undo", L"WINWORD.EXE", {"sc38 down", "08 down", "08 up", "sc38 up"}},
      {L"Redo", L"winword.exe", {"73 down", "73 up"}},
      {L"Print", L"winword.exe", {"sc1D down", "50 down", "50 up", "sc1D up"}},
      {L"Reply", L"winword.exe", {}},
      {L"Send", L"notepad.exe", {}},
  };
  for (const Case& c : cases) {
    const auto [result, keys] = Run(c.command, c.exe);
    // True for Reply and Send as well, although they press nothing: the result does not tell
    // whether keys went out with this layout.
    EXPECT_TRUE(result) << zephtest::Narrow(c.command);
    EXPECT_EQ(zephtest::Seen(keys), c.seen) << zephtest::Narrow(c.command) << " " << zephtest::Narrow(c.exe);
  }
}

// ---------------------------------------------------------------------------
TEST(AppObjectTableTest, FindsTheProgramByItsLowerCaseName) {
  // Both calls return the same table, so the objects in it, and what they remember, are shared by
  // its callers in the process.
  orn::CAppObjectTable* table = orn::GetAppObjectTable();
  ASSERT_EQ(table, orn::GetAppObjectTable());
  // Adding or removing a program means changing this count.
  EXPECT_EQ(table->Entries().size(), 38u);
  const orn::AppObjectEntry* word = table->FindApp(L"WinWord.EXE");
  ASSERT_NE(word, nullptr);
  EXPECT_STREQ(word->exeName, L"winword.exe");
  EXPECT_STREQ(word->progId, L"Word.Application");
  ASSERT_NE(table->FindApp(L"msaccess.exe"), nullptr);
  EXPECT_STREQ(table->FindApp(L"msaccess.exe")->progId, L"Access.Application");
  // An entry can have an empty program identifier, so finding a program does not mean there is an
  // automation server to ask for.
  EXPECT_STREQ(table->FindApp(L"dllhost.exe")->progId, L"");
  EXPECT_EQ(table->FindApp(L"cmd.exe"), nullptr);
  // The extension is part of the name, and a null name is answered with null, not a crash.
  EXPECT_EQ(table->FindApp(L"winword"), nullptr);
  EXPECT_EQ(table->FindApp(nullptr), nullptr);

  // Every object and the default one its own.
  std::vector<orn::ITarvAutomationApp*> objects;
  // An object keeps what Initialize gave it, so two programs sharing one would overwrite each
  // other's state. With 38 entries and the default object, 39 pointers are compared pairwise.
  for (const orn::AppObjectEntry& entry : table->Entries()) objects.push_back(entry.object);
  objects.push_back(table->GetDefault());
  for (size_t i = 0; i < objects.size(); ++i)
    for (size_t j = i + 1; j < objects.size(); ++j) EXPECT_NE(objects[i], objects[j]) << i << " " << j;

  EXPECT_EQ(table->FindApp(L"nlnotes.exe")->object->GetName(), L"Lotus Notes");
  EXPECT_EQ(table->FindApp(L"wpwin12.exe")->object->GetName(), L"Corel WP");
  EXPECT_EQ(table->FindApp(L"qpw.exe")->object->GetName(), L"Corel QP");
  EXPECT_EQ(table->FindApp(L"prwin12.exe")->object->GetName(), L"Corel Presentation");
  EXPECT_EQ(table->FindApp(L"wpwin13.exe")->object->GetName(), L"") << "a key-stroke object not yet bound";

  FakeApplication app(L"Notepad.exe", 1, 0);
  // The default object has no fixed name: it takes the executable's name from the application it
  // was last given, with its case unchanged.
  ASSERT_TRUE(table->GetDefault()->Initialize(L"", &app));
  EXPECT_EQ(table->GetDefault()->GetName(), L"Notepad.exe");
}

using SendFieldTest = AppCommandTest;

TEST_F(SendFieldTest, TheFirstDescendantWithTheSendIdentifierTakesTheFocusAcrossThreads) {
  // Starts as a non-null value so that the failed search can be seen to reset it.
  HWND out = reinterpret_cast<HWND>(1);
  EXPECT_FALSE(orn::FindSendField(nullptr, out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(orn::SetFocusAcrossThreads(nullptr));

  zephtest::GuiApp app;
  // Window 1 is a child without the identifier; window 2 under it has
  // 4097; window 3, a later child of the top, 4099.
  ASSERT_TRUE(app.Start(L"outlook.exe", {L"--window", L"rctrl_renwnd32", L"--child", L"ZephPane", L"--id", L"5",
                                         L"--child", L"ZephField", L"--id", L"4097", L"--in", L"1", L"--child",
                                         L"ZephField", L"--id", L"4099"}));
  ASSERT_TRUE(app.Activate());
  HWND field = nullptr;
  // The search goes down into each child before moving to the next one: top, window 1 (5), window
  // 2 (4097), and it ends there. Going level by level would have met 4099 in window 3 first.
  ASSERT_TRUE(orn::FindSendField(app.Window(0), field));
  EXPECT_EQ(GetDlgCtrlID(field), 4097) << "a grandchild before a later child";
  EXPECT_EQ(field, app.Window(2));
  // Window 3 carries the identifier itself, but the search covers what lies below the given
  // window, not the window.
  EXPECT_FALSE(orn::FindSendField(app.Window(3), out)) << "no such descendant";
  // The field lives on a thread of another process, where a plain SetFocus from here does not
  // reach it. The target's own record of WM_SETFOCUS is the proof, not just the return value.
  EXPECT_TRUE(orn::SetFocusAcrossThreads(field));
  EXPECT_TRUE(WaitForMessageAt(app, WM_SETFOCUS, 2)) << "the field got no focus";
}

// ---------------------------------------------------------------------------
// The handler with guiapp copies in front.
class OfficeAutomationTest : public AppCommandTest {
 protected:
  // Plays a button press through the handler and returns its result with the keys the program in
  // front received. Those come from the program's own record, not from hook_.
  std::pair<int, Keys> Press(orn::CHandlerOfficeAutomation& handler) {
    const int result = handler.Go(L"ButtonState=ButtonDown", nullptr);
    return {result, app_.DrainKeys()};
  }
  void Start(const wchar_t* name) {
    // The event manager's finder, which the foreground record uses.
    ASSERT_NE(CProcessFinder::Instance(false), nullptr);
    // The handler acts on whatever program is in front, so the copy must be started under the
    // wanted name and activated before a press. What it received up to then is dropped.
    ASSERT_TRUE(app_.Start(name));
    ASSERT_TRUE(app_.Activate());
    app_.DrainKeys();
  }
  zephtest::GuiApp app_;
};

// The copy has no server behind it, so the commands go out as keys: those in the file's default
// program from there, the others from the built-in table.
TEST_F(OfficeAutomationTest, TheProgramInFrontGetsItsCommandsKeys) {
  Write(kCommands);
  Start(L"notepad.exe");
  orn::CHandlerOfficeAutomation handler;
  for (const wchar_t* action : {L"save", L"SAVE"}) {
    ASSERT_EQ(handler.SetParam(L"ActionName", action), 1);
    EXPECT_EQ(Press(handler), std::make_pair(1, Tap(VK_F5))) << zephtest::Narrow(action);
  }
  struct Case {
    const wchar_t* action;
    Keys keys;
  };
  const Keys ctrl = Keys{Down(VK_CONTROL)}, ctrlUp = Keys{Up(VK_CONTROL)};
  // An empty action and one the handler does not know press nothing, yet Go still returns 1.
  // Callers cannot learn from the result whether a command existed.
  const Case cases[] = {
      {L"PRINT", Tap(VK_F6)},
      {L"new", ctrl + Tap('N') + ctrlUp},
      {L"Undo", ctrl + Tap('Z') + ctrlUp},
      {L"REDO", ctrl + Tap('Y') + ctrlUp},
      {L"reply", ctrl + Tap('R') + ctrlUp},
      {L"FORWARD", ctrl + Tap('F') + ctrlUp},
      {L"", {}},
      {L"close", {}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(handler.SetParam(L"ActionName", c.action), 1);
    const auto [result, keys] = Press(handler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(keys, c.keys) << zephtest::Narrow(c.action) << ": " << zephtest::Describe(keys);
  }
  EXPECT_EQ(handler.Stop(L"ButtonState=ButtonUp", nullptr, 0), 1);
}

// The default object serves programs that are in the table. One outside it gets no keys, even
// though kCommands has a Print for the default program.
TEST_F(OfficeAutomationTest, AProgramOutsideTheTableGetsNothing) {
  Write(kCommands);
  Start(L"zephguiapp.exe");
  orn::CHandlerOfficeAutomation handler;
  ASSERT_EQ(handler.SetParam(L"ActionName", L"PRINT"), 1);
  EXPECT_EQ(Press(handler), std::make_pair(1, Keys{}));
}

TEST(OfficeAutomationByNameTest, TheLibraryMakesIt) {
  zephhost::FakeEventMgr host(zephtest::TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  // The host returns a macro of another type, so a dynamic_cast finds the handler interface; null
  // would mean the class was made but lacks it.
  auto* handler = dynamic_cast<orn::IHandler*>(host.CreateMacro(L"OfficeAutomation"));
  ASSERT_NE(handler, nullptr);
  CStdStr<wchar_t> cls;
  handler->GetClassString(cls);
  // The two trailing blanks belong to the expected text.
  EXPECT_EQ(std::wstring(cls.c_str()), L"Class=\"OfficeAutomation\"  ");
  // Starts with "x" so that a GetParam that returns true without writing would show.
  CStdStr<wchar_t> action = L"x";
  EXPECT_TRUE(handler->GetParam(L"ActionName", action));
  EXPECT_EQ(action, L"");
  EXPECT_EQ(handler->CreateConfigWindow(nullptr, 0, 0), 0);
  // CreateMacro's object is the caller's to release, and that has to happen while the host and its
  // library are still there.
  handler->Release();
}

// ---------------------------------------------------------------------------
// The mail client's objects, created as the fake server's scripted ones.
const wchar_t kSessionClass[] = L"{5A4B5E55-0000-4000-8000-00000000A001}";
const wchar_t kWorkspaceClass[] = L"{5A4B5E55-0000-4000-8000-00000000A002}";

// The calls the server's objects took, "<object> <call>", without creation.
Lines Calls(const zephtest::FakeServerLog& log) {
  Lines calls;
  for (std::string line : log.Lines()) {
    // Cuts out the object number, which varies: "Notes.NotesSession #1 call X" becomes
    // "Notes.NotesSession call X". The search for the end starts behind " #", or it would stop at
    // the blank in front of the number. Lines without a number are skipped.
    const size_t serial = line.find(" #");
    if (serial == std::string::npos) continue;
    const size_t end = line.find(' ', serial + 2);
    line.erase(serial, end - serial);
    if (line.find(" created") == std::string::npos && line.find(" destroyed") == std::string::npos)
      calls.push_back(line);
  }
  return calls;
}

// Runs the mail object against two scripted COM servers that log their calls. The servers need COM
// running, which fixes the order of SetUp and TearDown.
class NotesTest : public AppCommandTest {
 protected:
  void SetUp() override {
    AppCommandTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override {
    // The servers go while COM is still initialised. Left to the member's destructor they would go
    // after TearDown, when it is too late.
    servers_.clear();
    CoUninitialize();
    AppCommandTest::TearDown();
  }
  // Both objects registered; the workspace shows document (0 none, 1 read,
  // 2 edited).
  void Serve(DWORD document, std::vector<std::wstring> sessionFails = {}, std::vector<std::wstring> workspaceFails = {}) {
    // The earlier pair goes before the new one is made, because both use the same two class
    // identifiers.
    servers_.clear();
    zephtest::FakeServerSpec session = zephtest::OfficeServerSpec(kSessionClass, L"Notes.NotesSession", L"NotesSession");
    session.failCalls = std::move(sessionFails);
    zephtest::FakeServerSpec workspace =
        zephtest::OfficeServerSpec(kWorkspaceClass, L"Notes.NotesUIWorkspace", L"NotesUIWorkspace");
    workspace.document = document;
    workspace.failCalls = std::move(workspaceFails);
    servers_.push_back(std::make_unique<zephtest::FakeServer>(session, log_));
    servers_.push_back(std::make_unique<zephtest::FakeServer>(workspace, log_));
  }
  // A bound object, its calls so far forgotten.
  std::unique_ptr<orn::LotusNotesApp> Bound() {
    auto app = std::make_unique<orn::LotusNotesApp>();
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. A failed
    // binding is therefore reported and the unbound object still returned.
    EXPECT_TRUE(app->Initialize(L"", &info_));
    log_.Clear();
    return app;
  }
  // Declared before servers_ and so destroyed after them, as each server is given this log.
  zephtest::FakeServerLog log_;
  std::vector<std::unique_ptr<zephtest::FakeServer>> servers_;
  FakeApplication info_{L"nlnotes.exe", 8, 5};
};

TEST_F(NotesTest, BindsToTheSessionsMailSettingsAndTheDocumentInFront) {
  Serve(2);
  orn::LotusNotesApp app;
  EXPECT_EQ(app.GetName(), L"Lotus Notes");
  // The identifier passed in has no effect: the calls below go to the session and workspace
  // objects regardless.
  ASSERT_TRUE(app.Initialize(L"ignored", &info_));
  // Binding reads the mail server, the mail file and the document's edit mode once. The later
  // commands use these values, which is why no get appears again in the logs below.
  EXPECT_EQ(Calls(log_), (Lines{"Notes.NotesSession call GetEnvironmentString BSTR:MailServer I4:1",
                                "Notes.NotesSession call GetEnvironmentString BSTR:MailFile I4:1",
                                "Notes.NotesUIWorkspace get CurrentDocument",
                                "Notes.NotesUIWorkspace.Document get EditMode"}));
  log_.Clear();
  EXPECT_TRUE(app.New(L""));
  EXPECT_TRUE(app.Reply());
  // New and Reply are the same call and differ in the form's name alone, with the server and file
  // read at binding.
  EXPECT_EQ(Calls(log_),
            (Lines{"Notes.NotesUIWorkspace call ComposeDocument BSTR:CN=Mail/O=Test BSTR:mail\\user.nsf BSTR:Memo",
                   "Notes.NotesUIWorkspace call ComposeDocument BSTR:CN=Mail/O=Test BSTR:mail\\user.nsf "
                   "BSTR:Reply with History"}));

  // Edited: saved, sent and closed.
  log_.Clear();
  EXPECT_TRUE(app.Save(L""));
  EXPECT_TRUE(app.Send());
  // The send comes before the close, since a closed document could not be sent.
  EXPECT_EQ(Calls(log_), (Lines{"Notes.NotesUIWorkspace.Document call Save", "Notes.NotesUIWorkspace.Document call Send",
                                "Notes.NotesUIWorkspace.Document call Close"}));

  // Undo, redo and print are keys.
  Write(kCommands);
  EXPECT_TRUE(app.Print());
  EXPECT_EQ(hook_.Drain(), Tap(VK_F6));
}

TEST_F(NotesTest, ADocumentOpenForReadingIsNeitherSavedNorSent) {
  Serve(1);
  auto app = Bound();
  // Save succeeds without a call because a document being read has no changes, while Send fails in
  // the same state. Below, with no document, both fail.
  EXPECT_TRUE(app->Save(L"")) << "reading: nothing to save";
  EXPECT_FALSE(app->Send());
  EXPECT_EQ(Calls(log_), Lines{});

  // Without a document nothing is saved or sent either.
  Serve(0);
  app = Bound();
  EXPECT_FALSE(app->Save(L""));
  EXPECT_FALSE(app->Send());
  EXPECT_EQ(Calls(log_), Lines{});
}

// With no current document, Forward opens one, fetches it, takes it out of edit mode, forwards and
// closes it. With one already held, it makes the single Forward call and leaves the window alone.
TEST_F(NotesTest, ForwardOpensADocumentOnlyWhenNoneIsCurrent) {
  Serve(0);
  auto app = Bound();
  EXPECT_TRUE(app->Forward());
  EXPECT_EQ(Calls(log_), (Lines{"Notes.NotesUIWorkspace call EditDocument", "Notes.NotesUIWorkspace get CurrentDocument",
                                "Notes.NotesUIWorkspace.Document put EditMode BOOL:0",
                                "Notes.NotesUIWorkspace.Document call Forward",
                                "Notes.NotesUIWorkspace.Document call Close"}));
  // The document it opened stays current: forwarded, left open.
  log_.Clear();
  // Same object, no new binding: the document fetched by the first Forward is still held, so
  // nothing is opened or closed this time.
  EXPECT_TRUE(app->Forward());
  EXPECT_EQ(Calls(log_), (Lines{"Notes.NotesUIWorkspace.Document call Forward"}));

  Serve(1);
  app = Bound();
  EXPECT_TRUE(app->Forward());
  EXPECT_EQ(Calls(log_), (Lines{"Notes.NotesUIWorkspace.Document call Forward"}));
}

TEST_F(NotesTest, FailuresOfTheClient) {
  // A failing send is not followed by a close; a failing compose is false.
  Serve(2, {}, {L"ComposeDocument"});
  auto app = Bound();
  EXPECT_FALSE(app->New(L""));
  Serve(2, {}, {L"Send"});
  app = Bound();
  EXPECT_FALSE(app->Send());
  // After the failed Send there is no Close, so the user's message stays open.
  EXPECT_EQ(Calls(log_), (Lines{"Notes.NotesUIWorkspace.Document call Send"}));

  // Mail settings that cannot be read, and a client that is not there.
  Serve(2, {L"GetEnvironmentString"});
  // Made without Bound, which expects the binding to succeed. The session can be created here, but
  // its mail settings cannot be read, and that alone makes Initialize fail.
  orn::LotusNotesApp unbound;
  EXPECT_FALSE(unbound.Initialize(L"", &info_));
  servers_.clear();
  EXPECT_FALSE(unbound.Initialize(L"", &info_));
  EXPECT_FALSE(unbound.New(L""));
  // Print goes by keys, and with no AppCmd.xml in the folder there are none to send, so it is
  // false too.
  EXPECT_FALSE(unbound.Print());
  EXPECT_FALSE(unbound.Save(L""));
}

// ---------------------------------------------------------------------------
// The office suite's PerfectScript servers, as scripted fakes.
const wchar_t kWordProcessorClass[] = L"{5A4B5E55-0000-4000-8000-00000000B001}";
const wchar_t kSpreadsheetClass[] = L"{5A4B5E55-0000-4000-8000-00000000B002}";
const wchar_t kPresentationsClass[] = L"{5A4B5E55-0000-4000-8000-00000000B003}";

// Reuses the mail fixture for COM, the log and the servers. Its Serve hides the inherited one and
// adds a server instead of replacing the earlier ones, so a test can run several side by side.
class PerfectScriptTest : public NotesTest {
 protected:
  void Serve(const wchar_t* classId, const wchar_t* progId, std::vector<std::wstring> fails = {},
             std::optional<HRESULT> createResult = std::nullopt) {
    zephtest::FakeServerSpec spec = zephtest::OfficeServerSpec(classId, progId, L"PerfectScript");
    spec.failCalls = std::move(fails);
    // When set, creating the object fails with this result; when empty, creation goes ahead.
    spec.createResult = createResult;
    servers_.push_back(std::make_unique<zephtest::FakeServer>(spec, log_));
  }
  // All the log's lines without the object numbers.
  Lines Everything() {
    // Unlike Calls, this keeps the creation and destruction lines, because the server's lifetime
    // is what these tests check. It also clears the log, so each call returns what happened since
    // the one before.
    Lines lines;
    for (std::string line : log_.Lines()) {
      const size_t serial = line.find(" #");
      if (serial != std::string::npos) line.erase(serial, line.find(' ', serial + 2) - serial);
      lines.push_back(line);
    }
    log_.Clear();
    return lines;
  }
};

// Each command creates its server, makes its call and lets the server go again; nothing is kept
// between commands. The word processor and the spreadsheet get a quit call (34501 and 923) first,
// while the presentation program is simply released.
TEST_F(PerfectScriptTest, EachCommandHasAServerOfItsOwnAndQuitsItWhereTheProgramNeedsIt) {
  Serve(kWordProcessorClass, L"WordPerfect.PerfectScript");
  Serve(kSpreadsheetClass, L"QuattroPro.PerfectScript.12");
  Serve(kPresentationsClass, L"Presentations.PerfectScript.12");
  Write(kCommands);
  FakeApplication wp(L"wpwin12.exe", 12, 0), qp(L"qpw.exe", 12, 0), pr(L"prwin12.exe", 12, 0);
  orn::CorelWPApp word;
  orn::CorelQPApp sheet;
  orn::CorelPRApp slides;
  ASSERT_TRUE(word.Initialize(L"", &wp));
  ASSERT_TRUE(sheet.Initialize(L"", &qp));
  ASSERT_TRUE(slides.Initialize(L"", &pr));
  const std::string w = "WordPerfect.PerfectScript ", q = "QuattroPro.PerfectScript.12 ",
                    p = "Presentations.PerfectScript.12 ";
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas capture nothing. The three objects are
    // passed in, and each case uses one of them.
    bool (*run)(orn::CorelWPApp&, orn::CorelQPApp&, orn::CorelPRApp&);
    Lines calls;
  };
  const Case cases[] = {
      {"WP redo", [](auto& a, auto&, auto&) { return a.Redo(0); },
       {w + "created", w + "call 890 I2:1", w + "call 34501", w + "destroyed"}},
      {"WP undo", [](auto& a, auto&, auto&) { return a.Undo(0); },
       {w + "created", w + "call 243 I2:1", w + "call 34501", w + "destroyed"}},
      {"WP new", [](auto& a, auto&, auto&) { return a.New(L""); },
       {w + "created", w + "call 33101", w + "call 34501", w + "destroyed"}},
      {"WP print", [](auto& a, auto&, auto&) { return a.Print(); },
       {w + "created", w + "call 32774", w + "call 34501", w + "destroyed"}},
      {"QP new", [](auto&, auto& b, auto&) { return b.New(L""); },
       {q + "created", q + "call 381 BSTR:", q + "call 923", q + "destroyed"}},
      {"QP save", [](auto&, auto& b, auto&) { return b.Save(L""); },
       {q + "created", q + "call 384 I4:0", q + "call 923", q + "destroyed"}},
      {"PR new", [](auto&, auto&, auto& c) { return c.New(L""); }, {p + "created", p + "call 298", p + "destroyed"}},
      {"PR save", [](auto&, auto&, auto& c) { return c.Save(L""); }, {p + "created", p + "call 808", p + "destroyed"}},
      {"PR undo", [](auto&, auto&, auto& c) { return c.Undo(0); }, {p + "created", p + "call 907", p + "destroyed"}},
      {"PR redo", [](auto&, auto&, auto& c) { return c.Redo(0); }, {p + "created", p + "call 908", p + "destroyed"}},
      {"PR print", [](auto&, auto&, auto& c) { return c.Print(); }, {p + "created", p + "call 284", p + "destroyed"}},
  };
  // Drops whatever binding the three objects logged, so that the first case starts from an empty
  // log.
  Everything();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.run(word, sheet, slides)) << c.what;
    EXPECT_EQ(Everything(), c.calls) << c.what;
    // A command the server carried out must not be pressed as keys too, or it would happen twice.
    EXPECT_EQ(hook_.Drain(), Keys{}) << c.what;
  }

  // Commands the servers lack start none: keys.
  EXPECT_TRUE(word.Save(L""));
  // The file has no entry for these programs, so Save and Print take the default program's F5 and
  // F6. Undo exists only under Word there, so it comes from the built-in table.
  EXPECT_EQ(hook_.Drain(), Tap(VK_F5));
  EXPECT_TRUE(sheet.Undo(0));
  EXPECT_EQ(hook_.Drain(), Keys{Down(VK_CONTROL)} + Tap('Z') + Keys{Up(VK_CONTROL)});
  EXPECT_TRUE(sheet.Print());
  EXPECT_EQ(hook_.Drain(), Tap(VK_F6));
  EXPECT_EQ(Everything(), Lines{});
}

TEST_F(PerfectScriptTest, AFailedCallOrServerFallsBackToTheKeys) {
  // The failing call is named by its number: 243 is the one Undo makes.
  Serve(kWordProcessorClass, L"WordPerfect.PerfectScript", {L"243"});
  Serve(kPresentationsClass, L"Presentations.PerfectScript.12", {}, E_ACCESSDENIED);
  Write(kCommands);
  FakeApplication wp(L"wpwin12.exe", 12, 0), pr(L"prwin12.exe", 12, 0);
  orn::CorelWPApp word;
  orn::CorelPRApp slides;
  word.Initialize(L"", &wp);
  slides.Initialize(L"", &pr);
  Everything();
  EXPECT_TRUE(word.Undo(0));
  const std::string w = "WordPerfect.PerfectScript ";
  // The quit call still follows the failed one, so the server is not left running while the keys
  // take over.
  EXPECT_EQ(Everything(), (Lines{w + "created", w + "call 243 I2:1", w + "call 34501", w + "destroyed"}));
  EXPECT_EQ(hook_.Drain(), Keys{Down(VK_CONTROL)} + Tap('Z') + Keys{Up(VK_CONTROL)});
  EXPECT_TRUE(slides.Save(L""));
  // 80070005 is E_ACCESSDENIED. The refused creation is the one line logged: without an object
  // there is no call and no quit, and the keys follow at once.
  EXPECT_EQ(Everything(), (Lines{"Presentations.PerfectScript.12 creation refused 80070005"}));
  EXPECT_EQ(hook_.Drain(), Tap(VK_F5));
  servers_.clear();
  // True although no server exists: the result says that the command went out, by whichever way.
  EXPECT_TRUE(word.Redo(0)) << "no server at all";
  EXPECT_EQ(hook_.Drain(), Keys{Down(VK_CONTROL)} + Tap('Y') + Keys{Up(VK_CONTROL)});
}

TEST_F(PerfectScriptTest, SendFocusesTheProgramsSendFieldFirst) {
  // A file of its own, because kCommands has no Send.
  Write(R"(<AppCmd><Languages><LangId Name="ENU"><AppIds><AppId Name="Default">
    <Action Name="Send" Command="{F9}"/></AppId></AppIds></LangId></Languages></AppCmd>)");
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"ZephMail", L"--child", L"ZephField", L"--id", L"4099"}));
  ASSERT_TRUE(app.Activate());
  app.DrainKeys();
  FakeApplication with(L"wpwin12.exe", 12, 0, app.Window(0)), without(L"wpwin12.exe", 12, 0, window_->Handle());
  orn::CorelWPApp word;
  word.Initialize(L"", &without);
  // The file has keys for Send, but the window in front has no send field, so none are pressed.
  // Without the field the keys could land in an unrelated control.
  EXPECT_FALSE(word.Send());
  EXPECT_EQ(hook_.Drain(), Keys{});
  // The same object again: a second Initialize replaces the application and with it the window
  // that is searched.
  word.Initialize(L"", &with);
  EXPECT_TRUE(word.Send());
  EXPECT_EQ(hook_.Drain(), Tap(VK_F9));
  // The hook sees a key wherever it goes, so this asks the field itself (window 1) whether it got
  // F9.
  ASSERT_TRUE(WaitForMessageAt(app, WM_KEYDOWN, 1, VK_F9)) << "the key went elsewhere";
}

// The library's exported drivers, called by name: each constructor, the
// copy, the assignment and the destructor keep the server's references right.
TEST_F(PerfectScriptTest, TheExportedDriversCountReferences) {
  zephtest::FakeServerSpec spec =
      zephtest::OfficeServerSpec(kWordProcessorClass, L"WordPerfect.PerfectScript", L"PerfectScript");
  // Adds the AddRef and Release lines with their counts, which the checks below compare.
  spec.logReferences = true;
  servers_.push_back(std::make_unique<zephtest::FakeServer>(spec, log_));
  zephhost::FakeEventMgr host(zephtest::TestDir());
  ASSERT_TRUE(host.LoadMacroDll(L"ActionHub"));
  const HMODULE hub = GetModuleHandleW(L"ActionHub.dll");
  ASSERT_NE(hub, nullptr);
  using Make = void (*)(void*);
  using MakeFrom = void (*)(void*, IDispatch*);
  using Copy = void (*)(void*, const void*);
  using Assign = void* (*)(void*, const void*);
  using Create = BOOL (*)(void*, COleException*);
  // The exports are found by their mangled names, in which C1 is a constructor, D1 the destructor
  // and aS the assignment. Renaming a class or changing a parameter type changes the name and
  // makes the lookup fail. Each function takes the object's storage as its first argument.
  const auto make = BindExport<Make>(hub, "_ZN16IWPPerfectScriptC1Ev");
  const auto from = BindExport<MakeFrom>(hub, "_ZN16IWPPerfectScriptC1EP9IDispatch");
  const auto copy = BindExport<Copy>(hub, "_ZN16IWPPerfectScriptC1ERKS_");
  const auto assign = BindExport<Assign>(hub, "_ZN16IWPPerfectScriptaSERKS_");
  const auto destroy = BindExport<Make>(hub, "_ZN16IWPPerfectScriptD1Ev");
  const auto create = BindExport<Create>(hub, "_ZN16IWPPerfectScript14CreateDispatchEP13COleException");
  const auto quit = BindExport<Make>(hub, "_ZN16IWPPerfectScript4QuitEv");
  ASSERT_TRUE(make && from && copy && assign && destroy && create && quit);
  // These are checked for presence and not called.
  for (const char* name : {"_ZN16IQPPerfectScript14CreateDispatchEP13COleException", "_ZN16IQPPerfectScript4QuitEv",
                           "_ZN16IPRPerfectScript14CreateDispatchEP13COleException", "_ZN16IPRPerfectScriptC1ERKS_",
                           "_ZN19IWPPerfectScriptEnvC1Ev", "_ZN19IWPPerfectScriptEnvD1Ev",
                           "_ZN19IWPPerfectScriptEnvaSERKS_"})
    EXPECT_NE(GetProcAddress(hub, name), nullptr) << name;

  IDispatch* server = nullptr;
  CLSID classId{};
  ASSERT_EQ(CLSIDFromProgID(L"WordPerfect.PerfectScript", &classId), S_OK);
  ASSERT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&server)), S_OK);
  Everything();
  // Raw storage, since the exported constructors must be what builds the objects. The compiler
  // therefore runs no destructor either: each object has to be ended by a call to destroy.
  alignas(COleDispatchDriver) unsigned char a[sizeof(COleDispatchDriver)], b[sizeof a], c[sizeof a];
  from(a, server);  // takes the reference over
  copy(b, a);
  make(c);
  // Assigning to the empty c adds a reference, and assigning c to itself logs nothing. The count
  // goes 1 for a (taken over, no AddRef), 2 for the copy b and 3 for c.
  EXPECT_EQ(assign(c, a), c);
  EXPECT_EQ(assign(c, c), c) << "itself";
  const std::string w = "WordPerfect.PerfectScript ";
  EXPECT_EQ(Everything(), (Lines{w + "AddRef 2", w + "AddRef 3"}));
  destroy(a);
  destroy(b);
  // The server outlives the driver that first held it: a and b are gone, and c keeps the count at
  // 1 until it is destroyed.
  EXPECT_EQ(Everything(), (Lines{w + "Release 2", w + "Release 1"}));
  destroy(c);
  EXPECT_EQ(Everything(), (Lines{w + "Release 0", w + "destroyed"}));

  // A server made by the driver, told to quit, let go with the driver.
  make(a);
  ASSERT_TRUE(create(a, nullptr));
  quit(a);
  destroy(a);
  // Reference lines stand between the calls here, so the ends of the list and the quit call are
  // checked instead of the full list.
  const Lines made = Everything();
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.front(), w + "created");
  EXPECT_NE(std::find(made.begin(), made.end(), w + "call 34501"), made.end());
  EXPECT_EQ(made.back(), w + "destroyed");
}

// ---------------------------------------------------------------------------
const wchar_t kWordClass[] = L"{5A4B5E55-0000-4000-8000-00000000C001}";

// The office programs in front, their automation objects in the running
// object table of guiapp's process.
class OfficeServerTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    ASSERT_NE(CProcessFinder::Instance(false), nullptr);
    Write(kCommands);
  }
  // The registration is kept in progIds_ so that it lasts until the end of the test.
  void Register(const wchar_t* progId, const wchar_t* classId) {
    progIds_.push_back(std::make_unique<zephtest::ProgIdRegistration>(progId, classId));
    ASSERT_TRUE(progIds_.back()->Ok());
  }
  void Start(zephtest::GuiApp& app, const wchar_t* name, const std::vector<std::wstring>& options,
             const char* registered) {
    ASSERT_TRUE(app.Start(name, options));
    ASSERT_TRUE(app.Activate());
    // The copy registers its object in its own time, so a press before this line could find no
    // server and fall back to keys. Null is for a copy started without one.
    if (registered) {
      ASSERT_TRUE(app.WaitForLine(registered));
    }
    app.DrainKeys();
  }
  // Makes a fresh handler for each press. The keys are left to the caller to read, as the copy in
  // front differs from test to test.
  int Press(const wchar_t* action) {
    orn::CHandlerOfficeAutomation handler;
    EXPECT_EQ(handler.SetParam(L"ActionName", action), 1);
    return handler.Go(L"ButtonState=ButtonDown", nullptr);
  }
  std::vector<std::unique_ptr<zephtest::ProgIdRegistration>> progIds_;
};

class WordTest : public OfficeServerTest {
 protected:
  void SetUp() override {
    OfficeServerTest::SetUp();
    Register(L"Word.Application", kWordClass);
  }
  // The second document has the name in the window's title, so it is the one in front: "com doc 1"
  // in the log is Report.doc and "com doc 0" is Letter.doc.
  void Start(bool server) {
    std::vector<std::wstring> options = {L"--window", L"OpusApp", L"--title", L"Report.doc - Word", L"--doc-window",
                                         L"Letter.doc", L"--doc-window", L"Report.doc"};
    if (server) options.insert(options.end(), {L"--rot", kWordClass});
    OfficeServerTest::Start(word_, L"winword.exe", options, server ? "rot registered 0x00000000" : nullptr);
  }
  zephtest::GuiApp word_;
};

TEST_F(WordTest, TheDocumentOfTheWindowInFrontIsSavedThroughItsServer) {
  Start(true);
  EXPECT_EQ(Press(L"save"), 1);
  ASSERT_TRUE(word_.WaitForLine("com doc 1 Save"));
  EXPECT_EQ(Press(L"UNDO"), 1);
  EXPECT_EQ(Press(L"redo"), 1);
  // Redo is pressed after Undo, so once its line has arrived the Undo line must already be there
  // and needs no wait.
  ASSERT_TRUE(word_.WaitForLine("com doc 1 Redo"));
  EXPECT_TRUE(word_.HasLine("com doc 1 Undo"));
  EXPECT_FALSE(word_.HasLine("com doc 0 Save")) << "the other document";
  // The handler began at the first window and moved on until it reached the one in front.
  EXPECT_TRUE(word_.HasLine("com window 0 Next"));
  EXPECT_EQ(word_.DrainKeys(), Keys{}) << "no keys for these";
  // Print goes as keys.
  EXPECT_EQ(Press(L"print"), 1);
  // The default program's Print; the F9 placed directly under WINWORD.EXE is not read, as in the
  // tests above.
  EXPECT_EQ(word_.DrainKeys(), Tap(VK_F6));
}

// Word is in the table but its automation object cannot be reached, so the default object takes
// over and Save still works by keys.
TEST_F(WordTest, WithoutItsServerTheDefaultObjectSendsTheKeys) {
  Start(false);
  EXPECT_EQ(Press(L"SAVE"), 1);
  EXPECT_EQ(word_.DrainKeys(), Tap(VK_F3)) << "the program's default version in AppCmd.xml";
  EXPECT_FALSE(word_.HasLine("com doc 1 Save"));
}

const wchar_t kSlidesClass[] = L"{5A4B5E55-0000-4000-8000-00000000C002}";

class PowerpointTest : public OfficeServerTest {
 protected:
  void SetUp() override {
    OfficeServerTest::SetUp();
    Register(L"Powerpoint.Application", kSlidesClass);
  }
  // Listed only under a name of its own in the running object table.
  void Start(const wchar_t* saved) {
    // The title names Deck.ppt, the second slide window, so "com presentation 1" is the one in
    // front. The text in saved becomes that object's answer about its state, and decides between
    // the method and the keys.
    OfficeServerTest::Start(slides_, L"powerpnt.exe",
                            {L"--window", L"PPTFrameClass", L"--title", L"Deck.ppt - PowerPoint", L"--slide-window",
                             L"Other.ppt", L"--slide-window", L"Deck.ppt", L"--saved", saved, L"--rot-item",
                             kSlidesClass},
                            "rot item registered 0x00000000");
  }
  zephtest::GuiApp slides_;
};

TEST_F(PowerpointTest, ASavedPresentationIsSavedByItsMethodFoundThroughTheObjectTable) {
  Start(L"1");
  EXPECT_EQ(Press(L"save"), 1);
  ASSERT_TRUE(slides_.WaitForLine("com presentation 1 Save"));
  EXPECT_TRUE(slides_.HasLine("com presentation 1 Saved"));
  // Checked after the wait for Save, when the search for the right presentation is over.
  EXPECT_FALSE(slides_.HasLine("com presentation 0 Saved")) << "the other window's";
  EXPECT_EQ(slides_.DrainKeys(), Keys{});
  EXPECT_EQ(Press(L"new"), 1);
  ASSERT_TRUE(slides_.WaitForLine("com presentations 0 Add"));
  EXPECT_EQ(Press(L"reply"), 1);
  // The built-in table has keys for reply, but they are not pressed here, although the result is
  // 1.
  EXPECT_EQ(slides_.DrainKeys(), Keys{}) << "no reply in a presentation";
}

TEST_F(PowerpointTest, AnUnsavedOneBySaveKeys) {
  Start(L"0");
  EXPECT_EQ(Press(L"SAVE"), 1);
  // kCommands has no entry for powerpnt.exe, so this is the default program's Save. The Saved line
  // shows that the object was reached and asked before the keys were chosen.
  EXPECT_EQ(slides_.DrainKeys(), Tap(VK_F5));
  EXPECT_TRUE(slides_.HasLine("com presentation 1 Saved"));
  EXPECT_FALSE(slides_.HasLine("com presentation 1 Save"));
}

const wchar_t kMailClass[] = L"{5A4B5E55-0000-4000-8000-00000000C003}";
const wchar_t kOtherMailClass[] = L"{5A4B5E55-0000-4000-8000-00000000C004}";

class OutlookTest : public OfficeServerTest {
 protected:
  void SetUp() override {
    OfficeServerTest::SetUp();
    Register(L"Outlook.Application", kMailClass);
  }
  // Starts a copy with the given window and item model and its object under classId. Two copies in
  // one test need different class identifiers to be told apart.
  void Start(zephtest::GuiApp& app, const wchar_t* classId, std::vector<std::wstring> model) {
    std::vector<std::wstring> options = {L"--window", L"rctrl_renwnd32", L"--title", L"Inbox - Outlook"};
    options.insert(options.end(), model.begin(), model.end());
    options.insert(options.end(), {L"--rot", classId});
    OfficeServerTest::Start(app, L"outlook.exe", options, "rot registered 0x00000000");
  }
};

// The mail object holds on to the last item it found. A later Initialize that finds no selection
// keeps that item and still succeeds, so Reply goes to the window in front.
TEST_F(OutlookTest, AnExplorerWithoutSelectionKeepsTheItemFoundBefore) {
  zephtest::GuiApp first, second;
  Start(first, kMailClass, {L"--mail-window", L"_Explorer", L"--selection", L"_MailItem"});
  FakeApplication inFirst(L"outlook.exe", 11, 0, first.Window());
  orn::MsOutlookApp mail;
  EXPECT_EQ(mail.GetName(), L"MS Outlook");
  ASSERT_TRUE(mail.Initialize(L"Outlook.Application", &inFirst));
  EXPECT_TRUE(first.HasLine("com selection 0 Item"));
  const Keys reply = Keys{Down(VK_CONTROL)} + Tap('R') + Keys{Up(VK_CONTROL)};
  EXPECT_TRUE(mail.Reply());
  EXPECT_EQ(first.DrainKeys(), reply);

  // Another main window with nothing selected: the earlier item stays.
  Start(second, kOtherMailClass, {L"--mail-window", L"_Explorer"});
  // Points the program identifier at the second copy's object; before this it led to the first
  // one.
  Register(L"Outlook.Application", kOtherMailClass);
  FakeApplication inSecond(L"outlook.exe", 11, 0, second.Window());
  EXPECT_TRUE(mail.Initialize(L"Outlook.Application", &inSecond));
  EXPECT_TRUE(second.HasLine("com selection 0 Item"));
  EXPECT_TRUE(mail.Reply());
  EXPECT_EQ(second.DrainKeys(), reply);
  // The control: in the same window an object without an earlier item fails, so the success above
  // came from the item that was kept.
  orn::MsOutlookApp fresh;
  EXPECT_FALSE(fresh.Initialize(L"Outlook.Application", &inSecond)) << "no item at all";
  EXPECT_FALSE(fresh.Reply());
  EXPECT_EQ(second.DrainKeys(), Keys{});
}

TEST_F(OutlookTest, OnlyAMailItemIsSentFromItsSendField) {
  Write(R"(<AppCmd><Languages><LangId Name="ENU"><AppIds><AppId Name="Default">
    <Action Name="Send" Command="{F9}"/></AppId></AppIds></LangId></Languages></AppCmd>)");
  zephtest::GuiApp other, item;
  // The send field is present here too, so the item's type is the one reason for sending nothing.
  Start(other, kMailClass, {L"--mail-window", L"_Inspector", L"--current-item", L"_AppointmentItem", L"--child",
                            L"ZephField", L"--id", L"4099"});
  EXPECT_EQ(Press(L"send"), 1);
  EXPECT_TRUE(other.HasLine("com inspector 0 CurrentItem"));
  EXPECT_EQ(other.DrainKeys(), Keys{});
  // Taken away before the second copy starts, so that one Outlook window is left to be found.
  other.Stop();

  Register(L"Outlook.Application", kOtherMailClass);
  Start(item, kOtherMailClass, {L"--mail-window", L"_Inspector", L"--current-item", L"_MailItem", L"--child",
                                L"ZephField", L"--id", L"4099"});
  EXPECT_EQ(Press(L"SEND"), 1);
  // Window 1 is the field: the keys must arrive there and not at the top window, and the record of
  // WM_SETFOCUS shows that focus was moved.
  ASSERT_TRUE(WaitForMessageAt(item, WM_KEYDOWN, 1, VK_F9)) << "the send keys went elsewhere";
  EXPECT_FALSE(item.Messages(WM_SETFOCUS).empty());
}

}  // namespace

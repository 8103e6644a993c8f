// The task dialogs of the button page (search, macro, cruise, universal
// scroll, file launcher) and the pointer speed, scrolling, battery, product
// and program option pages, in the frame in-process over the driver layer
// with the debugging module: a simulated gaming mouse of the test
// installation (model 0x1000093) whose task list gains the five tasks;
// controls clicked, dragged and typed into by real input; each page and
// dialog looked at under Xvfb and saved as a picture.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Dialogs.h"
#include "DialogCloser.h"
#include "DrvBinding.h"
#include "Marker.h"
#include "PageSteps.h"
#include "PathUtil.h"
#include "SquareCaptions.h"
#include "WindowPixels.h"
#include "DataLibTestUtil.h"

namespace {

using namespace gctest;
using gctest::PumpUntil;

// The folder of the simulated mouse's model inside the test installation, ending in a backslash so
// that a file name can be appended directly.
std::wstring ModelFolder() { return g_program->stage.installation->Root() + L"Devices\\PointingDevice\\1000093\\"; }
std::wstring XmlFolder() { return datalib::GetPathSetting(L"XmlFilePath"); }

// A slider's thumb dragged to a value by the mouse: pressed on the thumb,
// moved by the pixels between the two values, let go.
void DragThumb(CMultiSlider& slider, UINT thumb, UINT value) {
  const RECT r = slider.Thumb(thumb).rect;
  POINT from{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // The distance comes from two points on the value scale, not from the thumb's centre, so an
  // anchor that lies beside the centre does no harm. With the anchor at 100, the target at 160 and
  // the centre at 103, the cursor goes to 163.
  const POINT anchor = slider.GetThumbAnchor(thumb), target = slider.ValueToPoint(value);
  POINT to{from.x + target.x - anchor.x, from.y};
  ClientToScreen(slider.GetSafeHwnd(), &from);
  ClientToScreen(slider.GetSafeHwnd(), &to);
  MoveCursor(from);
  MouseButtons(MOUSEEVENTF_LEFTDOWN);
  // A first short step towards the target, then the rest. When the target is the value already
  // shown, the cursor still goes 3 pixels away and back, so the slider sees a movement; the
  // scrolling page's case drags from 5 to 5 and relies on it.
  MoveCursor({from.x + (to.x >= from.x ? 3 : -3), from.y});
  MoveCursor(to);
  MouseButtons(MOUSEEVENTF_LEFTUP);
  // The slider handles the input on this thread, so messages are pumped until the mouse capture is
  // gone and no thumb is pressed. Callers can then read the stored value straight away.
  PumpUntil([&] { return GetCapture() == nullptr && slider.PressedThumb() < 0; });
  gctest::Pump(true);
}

// An entry of a drop-down list chosen by a click on the list and one on the
// entry.
void ChooseEntry(HWND combo, const std::wstring& text) {
  // The start index -1 searches the whole list. The search ignores case and returns the first
  // match, so entries of the same text must be chosen by index instead, as the macro case does for
  // its two "Twin" entries.
  const int index = static_cast<int>(SendMessageW(combo, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(text.c_str())));
  // A failed assertion leaves just this helper; the calling case goes on, and its own checks fail
  // after it.
  ASSERT_GE(index, 0) << Narrow(text);
  ChooseIndex(combo, index);
}

// A slider shows its thumbs and its tick labels: the thumb's colour on the
// track and dark text below it.
void CheckSlider(HWND window, CMultiSlider& slider, const char* what) {
  RedrawWindow(slider.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const WindowPixels pixels(slider.GetSafeHwnd(), WindowPixels::Copied{});
  const RECT all{0, 0, pixels.Width(), pixels.Height()};
  // A disabled slider draws its thumb in grey, so the colour looked for depends on the state. The
  // pointer page's Y slider is disabled while the axes are not separate.
  const bool enabled = IsWindowEnabled(slider.GetSafeHwnd()) != FALSE;
  EXPECT_GT(pixels.Count(enabled ? RGB(0x20, 0x50, 0xC0) : RGB(0xB0, 0xB0, 0xB0), all).first, 20) << what << " thumb";
  const POINT track = slider.TrackOrigin();
  int dark = 0;
  // The rows begin 22 pixels below the track's origin, where the labels stand. A pixel counts as
  // dark when all three channels are below 0x90, so neither the blue thumb (blue 0xC0) nor the
  // grey one (0xB0) is taken for text.
  for (int y = track.y + 22; y < pixels.Height(); ++y)
    for (int x = 0; x < pixels.Width(); ++x) {
      const COLORREF c = pixels.At(x, y);
      if (GetRValue(c) < 0x90 && GetGValue(c) < 0x90 && GetBValue(c) < 0x90) ++dark;
    }
  EXPECT_GT(dark, 10) << what << " tick labels";
  (void)window;
}

// The header band with the page's icon (when it has one) and the title.
void CheckHeader(HWND page, COLORREF icon, const char* what) {
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const WindowPixels pixels(page, WindowPixels::Copied{});
  EXPECT_EQ(pixels.At(2, 2), RGB(126, 30, 32)) << what;
  // Zero means a page without an icon, which is how the product and program option pages call
  // this; black can therefore not be asked for as an icon colour.
  if (icon) {
    EXPECT_EQ(pixels.At(33, 18), icon) << what << " icon";
  }
  EXPECT_GT(pixels.Count(RGB(255, 255, 255), RECT{30, 12, 400, 36}).first, 20) << what << " title";
}

// Kept beside the test program (the file dialog of a case moves the current
// folder).
// A text of the frame's string table changed for a while.
class StringOverride {
 public:
  // Changes the text in the frame's loaded document and keeps the old one. The object must live as
  // long as the changed text is needed, so the cases give it a scope of its own or let it last to
  // their end.
  StringOverride(const wchar_t* key, const std::wstring& text) {
    if (IXMLDOMDocument2* doc = Frame().DeviceList().GetStrings()->GetDocument())
      node_ = datalib::xml::FindElementByAttribute(doc, L"String", L"ALIAS", key);
    // Without a document or an entry of this key nothing is changed; Ok() is then false and the
    // destructor has nothing to put back.
    if (!node_) return;
    kept_ = datalib::xml::Text(node_.get());
    datalib::xml::SetText(node_.get(), text);
  }
  // Putting the text back in the destructor also covers a case that an assertion ends early, so
  // later cases see the usual text.
  ~StringOverride() {
    if (node_) datalib::xml::SetText(node_.get(), kept_);
  }
  bool Ok() const { return node_.get() != nullptr; }

 private:
  datalib::ComRef<IXMLDOMNode> node_;
  std::wstring kept_;
};

// A click on the control that must open no box: a box that comes all the
// same is answered with No, and told.
bool ClickOpensNoBox(HWND parent, int id) {
  // The identifier must be taken here, on the thread that owns the windows; inside the lambda it
  // would name the watching thread.
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> done{false}, boxed{false};
  // A modal box would hold this thread inside the click or the pump below, so a second thread has
  // to look for it and answer it.
  std::thread watch([&] {
    HWND box = nullptr;
    // Ends on the first of two events: the click is over, or a box has come. Once "done" is set,
    // the search is skipped and "box" stays null.
    WaitFor([&] { return done || (box = FindThreadWindow(thread, L"#32770")) != nullptr; });
    if (box) {
      boxed = true;
      // Posted rather than sent, so the watching thread does not wait for the thread that runs the
      // box.
      PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
  });
  const bool clicked = ClickDlgItem(parent, id);
  // Handles what the click has queued before "done" is set, so that a box opened by a queued
  // message is still seen by the watcher.
  gctest::Pump(true);
  // Set before the join; otherwise the watcher would go on looking until its own time is up.
  done = true;
  watch.join();
  return clicked && !boxed;
}

void Save(HWND window, const std::wstring& file) {
  // Paints the window and its children before returning, so the picture does not show an older
  // state.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  WindowPixels(window, WindowPixels::FromScreen{}).Save(TestDir() + file);
}

// ---------------------------------------------------------------------------
// The task dialogs.

constexpr char kSearchXml[] =
    "<?xml version=\"1.0\"?>\n<SEARCH>\n"
    "<SEARCHTYPE Type=\"INTERNET\">\n"
    "<APP Name=\"ENGINEA\" HelpString=\"IDS_ENGINE_A\" DefaultURL=\"http://a.example/\">"
    "<PREFERENCE Name=\"United States\" LCID=\"1033\"/><PREFERENCE Name=\"Deutschland\" LCID=\"1031\"/>"
    "<PREFERENCE Name=\"France\" LCID=\"1036\"/></APP>\n"
    "<APP Name=\"ENGINEB\" HelpString=\"IDS_ENGINE_B\"><PREFERENCE Name=\"Brasil\" LCID=\"1046\"/></APP>\n"
    "</SEARCHTYPE>\n<SEARCHTYPE Type=\"DESKTOP\">\n"
    "<APP Name=\"DESKA\" HelpString=\"Desk A\"/><APP Name=\"GOOGLEDESKTOP\" HelpString=\"Desktop program\"/>\n"
    "</SEARCHTYPE>\n</SEARCH>\n";

// Puts five tasks with settings into the model's task list and opens the button page on "Thumb
// Front", whose handler is number 4. The cases choose a task, work its dialog by real input and
// read the outcome with Param from the stored handler, not from the dialog. SetStored followed by
// Reselect goes the other way: parameters are stored first, and a new dialog has to show them.
class TaskDialogs : public ButtonPage {
 protected:
  void SetUp() override {
    handlers = ModelFolder() + L"handlers.xml";
    // The whole file is kept as bytes so that TearDown can put it back exactly, whatever the edit
    // below did.
    kept = ReadFileBytes(handlers);
    // The closing tag is replaced by the five handlers followed by the same tag. The search
    // handler starts with IsConfigured "NO", an empty location and an additional "Hotkey" that no
    // control of its dialog shows, to see that it is kept.
    datatest::EditFile(
        handlers, "</Handlers>",
        "<Handler Name=\"AdvKeenSearch\" Class=\"Search\" HelpString=\"IDS_TASK_SEARCH\" TaskDesc=\"\"><Param "
        "SettingsUI=\"1\" SupportedInternetSearchApps=\"ENGINEA, ENGINEB\" SupportedDesktopSearchApps=\"DESKA,GOOGLEDESKTOP\" "
        "SearchApp=\"ENGINEA\" Preference=\"\" SearchType=\"INTERNET\" IsConfigured=\"NO\" Hotkey=\"kept\"/></Handler>"
        "<Handler Name=\"Macro\" Class=\"Macro\" HelpString=\"IDS_TASK_MACRO\" TaskDesc=\"\"><Param SettingsUI=\"1\"/></Handler>"
        "<Handler Name=\"CruiseUp\" Class=\"Cruise\" HelpString=\"IDS_TASK_CRUISE_UP\" TaskDesc=\"\"><Param SettingsUI=\"1\"/></Handler>"
        "<Handler Name=\"UniversalScroll\" Class=\"UniversalScroll\" HelpString=\"IDS_TASK_UNIVERSAL_SCROLL\" TaskDesc=\"\">"
        "<Param SettingsUI=\"1\"/></Handler>"
        "<Handler Name=\"FileLauncher\" Class=\"FileLauncher\" HelpString=\"IDS_TASK_FILE_LAUNCHER\" TaskDesc=\"\">"
        "<Param SettingsUI=\"1\"/></Handler></Handlers>");
    ASSERT_TRUE(WriteFileBytes(datalib::JoinPath(XmlFolder(), L"search.xml"), kSearchXml));
    // Comes after both files are written, so the page opens with the five tasks and the search
    // engines already in place.
    ButtonPage::SetUp();
    // A fatal assertion in the base class leaves its SetUp but not this one; without the test the
    // row would be clicked on a page that may not exist.
    if (HasFatalFailure()) return;
    ClickRow(Row(L"Thumb Front"));
  }
  void TearDown() override {
    // The page is taken down first; its files are restored and deleted after that.
    ButtonPage::TearDown();
    WriteFileBytes(handlers, kept);
    DeleteFileW(datalib::JoinPath(XmlFolder(), L"search.xml").c_str());
  }
  // Null while the selected button's task has no dialog. The handle is good until the dialog is
  // made anew, so the cases fetch it again after Reselect.
  HWND DialogWindow() const { return Buttons().HandlerDialog() ? Buttons().HandlerDialog()->GetSafeHwnd() : nullptr; }
  template <class T>
  T& DialogAs() {
    // The cast gives null when the open dialog is of another type, so T must fit the chosen task.
    // Callers first assert that there is a dialog at all.
    return *dynamic_cast<T*>(Buttons().HandlerDialog());
  }
  std::wstring Param(const std::wstring& name) {
    const datalib::StringMap params = Stored(4).Params();
    const auto it = params.find(name);
    // "-" stands for a parameter that is not there, which keeps it apart from one stored with an
    // empty value.
    return it == params.end() ? L"-" : it->second;
  }
  // The button selected again: its dialog made anew from the stored handler.
  void Reselect() {
    ClickRow(Row(L"Thumb Back"));
    ClickRow(Row(L"Thumb Front"));
    ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  }
  // The search task's parameters as the task list gives them.
  static datalib::StringMap SearchDefaults() {
    // Leaves out the location, IsConfigured and "Hotkey", so a dialog opened on these parameters
    // finds a handler that is not yet configured.
    return {{L"SettingsUI", L"1"},           {L"SupportedInternetSearchApps", L"ENGINEA, ENGINEB"},
            {L"SupportedDesktopSearchApps", L"DESKA,GOOGLEDESKTOP"}, {L"SearchApp", L"ENGINEA"},
            {L"SearchType", L"INTERNET"}};
  }
  void SetStored(const datalib::StringMap& params) {
    // Starts from the stored handler and exchanges its whole parameter map: names left out are
    // gone, while the task itself stays. An open dialog is not remade by this; Reselect does that.
    datalib::CHandlerXml handler = Stored(4);
    handler.SetParams(params);
    Buttons().SetButtonHandler(4, handler);
  }
  // The page with its dialog in place, looked at and kept as a picture.
  void LookAt(const char* what, const std::wstring& file) {
    CheckLabelFit(DialogWindow(), what);
    RECT anchor{}, placed{};
    // Both rectangles are in screen coordinates, so the dialog's corner can be compared with the
    // anchor control's directly although the two windows may have different parents.
    GetWindowRect(GetDlgItem(Buttons().GetSafeHwnd(), IDC_TASK_SETTINGS_ANCHOR), &anchor);
    GetWindowRect(DialogWindow(), &placed);
    EXPECT_EQ(placed.left, anchor.left) << what;
    EXPECT_EQ(placed.top, anchor.top) << what;
    Save(Frame().GetSafeHwnd(), file);
  }

  std::wstring handlers;
  std::string kept;
};

TEST_F(TaskDialogs, SearchEngineAndLocation) {
  RegKeyTreeGuard desktop{HKEY_CURRENT_USER, L"Software\\Google\\Google Desktop\\API"};
  // Starts without the registry value that decides whether the desktop program is listed, whatever
  // the user's registry held before.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Google\\Google Desktop");
  Profile().modified = false;
  ChooseTask(L"One-touch search");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  HWND engines = DialogAs<COneTouchSearchDlg>().Engines().GetSafeHwnd();
  HWND locations = DialogAs<COneTouchSearchDlg>().Locations().GetSafeHwnd();
  // Opening on an unconfigured handler configures it with the system's
  // location; the other parameters stay.
  EXPECT_EQ(Param(L"IsConfigured"), L"YES");
  EXPECT_EQ(Param(L"Preference"), L"United States");
  EXPECT_EQ(Param(L"SearchType"), L"INTERNET");
  EXPECT_EQ(Param(L"Hotkey"), L"kept");
  // Two kinds of engines are supported, so both sections get a header, and the desktop engines are
  // set off by two blanks. ChooseEntry needs the text with those blanks.
  EXPECT_EQ(gctest::ComboEntries(engines),
            (std::vector<std::wstring>{L"Internet search", L"Engine A", L"Engine B", L"Desktop search", L"  Desk A"}))
      << "the desktop program only with its registry value";
  // The list is sorted by name; the file has the United States first. Index 1 is therefore
  // "France" in the choice below.
  EXPECT_EQ(gctest::ComboEntries(locations), (std::vector<std::wstring>{L"Deutschland", L"France", L"United States"}));
  LookAt("search dialog", L"gearconsole_options_search.ppm");
  // A location chosen, then another engine whose file entry has one.
  ChooseIndex(locations, 1);
  EXPECT_EQ(Param(L"Preference"), L"France");
  ChooseEntry(engines, L"Engine B");
  EXPECT_EQ(Param(L"SearchApp"), L"ENGINEB");
  EXPECT_EQ(Param(L"Preference"), L"Brasil") << "the first of the sorted list";
  // A header entry changes nothing; a desktop engine hides the location.
  Profile().modified = false;
  ChooseEntry(engines, L"Desktop search");
  // The header is an entry like the others for the list box, so the dialog itself has to ignore
  // it: the profile stays unmodified.
  EXPECT_FALSE(Profile().modified);
  ChooseEntry(engines, L"  Desk A");
  EXPECT_EQ(Param(L"SearchType"), L"DESKTOP");
  // The location is hidden but its parameter is not cleared: the last one chosen stays stored.
  EXPECT_EQ(Param(L"Preference"), L"Brasil");
  EXPECT_FALSE(IsWindowVisible(locations));
  // With the desktop program's value the engine is listed.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Google\\Google Desktop\\API", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Four bytes are one UTF-16 character and its terminator.
  RegSetValueExW(key, L"search_url", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
  RegCloseKey(key);
  Reselect();
  engines = DialogAs<COneTouchSearchDlg>().Engines().GetSafeHwnd();
  EXPECT_EQ(gctest::ComboEntries(engines).back(), L"  Desktop program");
  // Internet engines only: no section headers. A "Preference" that is no
  // location of the engine falls back to the system's.
  SetStored({{L"SettingsUI", L"1"}, {L"SupportedInternetSearchApps", L"ENGINEA"}, {L"SearchApp", L"ENGINEA"},
             {L"Preference", L"Atlantis"}, {L"IsConfigured", L"YES"}});
  Reselect();
  engines = DialogAs<COneTouchSearchDlg>().Engines().GetSafeHwnd();
  EXPECT_EQ(gctest::ComboEntries(engines), std::vector<std::wstring>{L"Engine A"});
  // Replaced although IsConfigured says "YES": a stored location is tested against the chosen
  // engine's list each time a dialog opens.
  EXPECT_EQ(Param(L"Preference"), L"United States");
  // A "search.xml" that cannot be read: the names only, and no message.
  ASSERT_TRUE(WriteFileBytes(datalib::JoinPath(XmlFolder(), L"search.xml"), "<SEARCH><unclosed"));
  SetStored(SearchDefaults());
  Reselect();
  engines = DialogAs<COneTouchSearchDlg>().Engines().GetSafeHwnd();
  // How many engines there are comes from the handler's two lists, and their shown names from the
  // file. So four entries remain without a name, the desktop ones as two bare blanks. The desktop
  // program is still among them because its registry value is still set.
  EXPECT_EQ(gctest::ComboEntries(engines), (std::vector<std::wstring>{L"Internet search", L"", L"", L"Desktop search", L"  ", L"  "}));
  EXPECT_EQ(FindThreadWindow(GetCurrentThreadId(), L"#32770"), nullptr);
}

TEST_F(TaskDialogs, MacroChoiceAndRepeat) {
  ChooseTask(L"Macro");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  // Functions instead of kept handles: choosing the button again or a refresh makes a new dialog,
  // and handles from the old one would be dead.
  auto macros = [&] { return DialogAs<CMacrosSettingsDlg>().Macros().GetSafeHwnd(); };
  auto repeat = [&] { return DialogAs<CMacrosSettingsDlg>().Repeat().GetSafeHwnd(); };
  // No macro yet: the empty entry, the repeat off, nothing written.
  EXPECT_EQ(gctest::ComboEntries(macros()),
            (std::vector<std::wstring>{L"(no macro)", L"Enter", L"Fire", L"Twin", L"Twin", L"Type ab"}));
  EXPECT_EQ(TextOf(macros()), L"(no macro)");
  EXPECT_FALSE(IsWindowEnabled(repeat()));
  // Opening the macro dialog writes nothing, unlike the search dialog, which configures its
  // handler when it opens.
  EXPECT_EQ(Stored(4).Params(), (datalib::StringMap{{L"SettingsUI", L"1"}}));
  LookAt("macro dialog", L"gearconsole_options_macro.ppm");
  ChooseEntry(macros(), L"Type ab");
  EXPECT_EQ(Param(L"guid"), L"{6B1E0A10-0003-4C2D-9E11-000000000003}");
  EXPECT_TRUE(IsWindowEnabled(repeat()));
  ChooseEntry(repeat(), L"Repeat while pressed");
  EXPECT_EQ(Param(L"type"), L"1");
  // Two macros of one name, each with its own identifier.
  ChooseIndex(macros(), 3);
  const std::wstring first = Param(L"guid");
  // Chosen by index, as a search by text would find the first "Twin" both times.
  ChooseIndex(macros(), 4);
  EXPECT_NE(Param(L"guid"), first);
  // Compared as a set, because two equal names may stand in either order in the sorted list; the
  // identifiers have to be these two.
  EXPECT_EQ((std::set<std::wstring>{first, Param(L"guid")}),
            (std::set<std::wstring>{L"{6B1E0A10-0004-4C2D-9E11-000000000004}", L"{6B1E0A10-0005-4C2D-9E11-000000000005}"}));
  // A single keystroke: the repeat goes, "type" stays.
  ChooseEntry(macros(), L"Enter");
  // The choice of repeat is hidden for a single keystroke and another control takes its place,
  // while the stored "type" of 1 is kept for a later macro.
  EXPECT_FALSE(IsWindowVisible(repeat()));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(DialogWindow(), IDC_REPEAT_SINGLE)));
  EXPECT_EQ(Param(L"type"), L"1");
  // A stored "type" outside 0 and 1 shows the first entry and stays.
  SetStored({{L"SettingsUI", L"1"}, {L"guid", L"{6B1E0A10-0003-4C2D-9E11-000000000003}"}, {L"type", L"5"}});
  Reselect();
  // The shown entry and the stored value may differ: 5 shows as "Play once" but is not corrected
  // until the user chooses something.
  EXPECT_EQ(TextOf(repeat()), L"Play once");
  EXPECT_EQ(Param(L"type"), L"5");
  // A macro gone from the file: the empty entry, nothing written.
  SetStored({{L"SettingsUI", L"1"}, {L"guid", L"{00000000-GONE}"}});
  Profile().modified = false;
  Reselect();
  EXPECT_EQ(TextOf(macros()), L"(no macro)");
  // The identifier that is not in the file stays stored although the list shows the empty entry,
  // and the profile is not marked as modified.
  EXPECT_EQ(Param(L"guid"), L"{00000000-GONE}");
  EXPECT_FALSE(Profile().modified);
  // The editor saved a new macro: "REFRESH_MACRO" makes the dialog anew.
  const std::wstring file = datalib::GetPathSetting(L"MacrosFilePath") + L"\\macros.xml";
  const std::string macrosKept = ReadFileBytes(file);
  datatest::EditFile(file, "</Macros>", "<macro name=\"Zeta\" guid=\"{Z}\" type=\"0\"/></Macros>");
  gctest::Broadcasts broadcasts;
  // Posted to the top-level windows as another program would do it; Settle then gives the message
  // time to arrive and the dialog time to be rebuilt.
  PostMessageW(HWND_BROADCAST, Messages().refreshMacro, 0, 0);
  broadcasts.Settle();
  // Put back before the assertions, so that a failure below does not leave the added macro in the
  // file for later cases.
  WriteFileBytes(file, macrosKept);
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  EXPECT_EQ(gctest::ComboEntries(macros()).back(), L"Zeta") << "the list read anew";
}

TEST_F(TaskDialogs, MacroManagerStartsTheEditor) {
  ChooseTask(L"Macro");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  MarkerRun editor;
  ASSERT_TRUE(ClickDlgItem(DialogWindow(), IDC_MACRO_MANAGER_BUTTON));
  // Wait(0) just looks and returns, and PumpUntil handles this thread's messages between the
  // looks. A plain long wait would stop the page's own message handling meanwhile.
  ASSERT_TRUE(PumpUntil([&] { return editor.Wait(0); })) << "no start";
  EXPECT_NE(editor.Get("cmdline").find("TarvMacroEditor.exe"), std::string::npos) << editor.Get("cmdline");
}

TEST_F(TaskDialogs, CruiseAndUniversalScrollSpeeds) {
  ChooseTask(L"Cruise up");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  // The cruise and the universal scroll dialog are both reached through this common class. The
  // slider is fetched anew at each use because Reselect replaces the dialog.
  auto slider = [&]() -> CMultiSlider& { return dynamic_cast<CSpeedHandlerSettings*>(Buttons().HandlerDialog())->Slider(); };
  EXPECT_EQ(slider().GetThumbValue(0), 7u) << "no value stored";
  LookAt("cruise dialog", L"gearconsole_options_cruise.ppm");
  CheckSlider(DialogWindow(), slider(), "cruise");
  // Two numbers outside the range and a text that is no number: the slider shows the default 7 in
  // all three cases, and the stored text is left alone.
  for (const wchar_t* stored : {L"0", L"11", L"fast"}) {
    SetStored({{L"SettingsUI", L"1"}, {L"ElapsedTime", stored}});
    Reselect();
    EXPECT_EQ(slider().GetThumbValue(0), 7u) << Narrow(stored);
    EXPECT_EQ(Param(L"ElapsedTime"), stored);
  }
  // The first move of a new dialog writes, the same value again does not.
  DragThumb(slider(), 0, 9);
  EXPECT_EQ(Param(L"ElapsedTime"), L"9");
  Profile().modified = false;
  // Changes the handler behind the open dialog, whose slider already stands at 9. If the drag to 9
  // wrote the dialog's own parameters again, "Mark" would be lost.
  SetStored({{L"SettingsUI", L"1"}, {L"ElapsedTime", L"9"}, {L"Mark", L"1"}});
  DragThumb(slider(), 0, 9);
  EXPECT_EQ(Param(L"Mark"), L"1") << "nothing written: the handler stored since stays";
  // Universal scroll: a stored 25 shows at 10 and stays until moved.
  ChooseTask(L"Universal scroll");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  EXPECT_EQ(slider().GetThumbValue(0), 5u);
  SetStored({{L"SettingsUI", L"1"}, {L"Speed", L"25"}});
  Reselect();
  // Too large a speed is cut to the top of the range here, whereas the cruise dialog above falls
  // back to its default: 11 showed as 7 there, 25 shows as 10 here.
  EXPECT_EQ(slider().GetThumbValue(0), 10u);
  EXPECT_EQ(Param(L"Speed"), L"25");
  LookAt("universal-scroll dialog", L"gearconsole_options_universal.ppm");
  DragThumb(slider(), 0, 3);
  EXPECT_EQ(Param(L"Speed"), L"3");
}

TEST_F(TaskDialogs, FileLauncherByTypingAndBrowse) {
  ChooseTask(L"Launch a program");
  ASSERT_NE(Buttons().HandlerDialog(), nullptr);
  HWND dialog = DialogWindow();
  LookAt("file-launcher dialog", L"gearconsole_options_launcher.ppm");
  ASSERT_TRUE(ClickDlgItem(dialog, IDC_LAUNCH_NAME));
  // Keys go to the window with the focus, so the edit field must have it before the first one is
  // pressed.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == GetDlgItem(dialog, IDC_LAUNCH_NAME); }));
  PressKey('A');
  ASSERT_TRUE(PumpUntil([&] { return Param(L"Name") == L"a"; })) << "written at every key";
  PressKey('B');
  ASSERT_TRUE(PumpUntil([&] { return Param(L"Name") == L"ab"; }));
  // Browse: a program whose extension is in capitals, typed into the file
  // dialog.
  const std::wstring folder = g_program->stage.installation->Root();
  const std::wstring program = folder + L"Tool.EXE";
  // A copy of the marker program serves as the chosen file; its extension in capitals shows later
  // that the extension is cut off without regard to case.
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), program.c_str(), FALSE));
  const DWORD thread = GetCurrentThreadId();
  // The file dialog runs its own message loop inside the click on Browse, so the typing has to
  // come from another thread.
  std::thread user([&] {
    HWND open = nullptr;
    if (!WaitFor([&] { return (open = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
    HWND name = GetDlgItem(open, 0x47C);  // the file name's combo box
    if (!name) name = GetDlgItem(open, 0x480);
    // GetFocus would tell this thread nothing about the thread that owns the dialog;
    // GetGUIThreadInfo does. The focus may lie on the edit field inside the combo box, hence the
    // IsChild test.
    WaitFor([&] {
      GUITHREADINFO gui{sizeof gui};
      return GetGUIThreadInfo(thread, &gui) && gui.hwndFocus && (gui.hwndFocus == name || IsChild(name, gui.hwndFocus));
    });
    TypeText(program);
    PressKey(VK_RETURN);
  });
  // An expectation and not an assertion: leaving the case here with the thread not yet joined
  // would end the whole test program.
  EXPECT_TRUE(ClickDlgItem(dialog, IDC_LAUNCH_BROWSE));
  PumpUntil([&] { return Param(L"FileName") == program; });
  user.join();
  EXPECT_EQ(Param(L"FileName"), program);
  // The name follows the chosen program without folder and extension, and replaces the "ab" typed
  // before.
  EXPECT_EQ(Param(L"Name"), L"Tool");
  EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_LAUNCH_NAME)), L"Tool");
  // The frame keeps track of the dialog that is open above it; a pointer left behind would outlive
  // the file dialog.
  EXPECT_EQ(Frame().GetActiveDialog(), nullptr) << "the file dialog was announced and then forgotten";
}

// ---------------------------------------------------------------------------
// A page of the current mouse's profile "Game", shown.
template <class P>
class OnPage : public OnLensa {
 protected:
  void ShowPage(const wchar_t* name, int kind) {
    // Opens the page and keeps it in its own type. The assertion on the cast leaves this function
    // alone, but a fatal failure during SetUp makes the framework skip the case's body, so the
    // cases can use both members without testing them.
    Open(L"Game", name);
    page = dynamic_cast<P*>(Page(kind));
    ASSERT_NE(page, nullptr);
    window = page->GetSafeHwnd();
  }
  P* page = nullptr;
  HWND window = nullptr;
};

// ---------------------------------------------------------------------------
// The pointer speed page.

class PointerPage : public OnPage<TarvPointerSpeed> {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    // The three driver functions get a successful answer before the page is shown, so that page
    // and sliders find a driver that accepts their settings from the start.
    for (ULONG function : {QD_SET_MOUSE_SPEED, QD_SET_MOUSE_ACCELERATION, QD_SET_MOUSE_WHEEL_SPEED})
      ASSERT_EQ(Debug().Answer(mouse, function, QD_SUCCESS, {}, 0), QD_SUCCESS);
    ShowPage(L"Pointer Speed", kPointerSpeedPage);
  }
};

TEST_F(PointerPage, ShowingItNormalisesTheProfile) {
  EXPECT_TRUE(Profile().modified) << "a profile without these settings";
  // Opening the page fills in the settings the profile lacks: 250 reports, one level at 200 on
  // both axes, axes not separate. That is why the profile already counts as modified without a
  // click.
  EXPECT_EQ(TextSetting(L"ReportRate"), L"250");
  EXPECT_EQ(TextSetting(L"DPILevels"), L"1");
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsX"), L"200");
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsY"), L"200");
  EXPECT_EQ(TextSetting(L"SetSeparateXY"), L"0");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_ANGLE_SNAPPING))) << "not supported";
  // Angle snapping supported, five levels without presets.
  SetTexts({{L"DPILevels", L"5"}});
  SetInts({{L"SupportAngleSnapping", 1}});
  page->LoadSettings();
  // Five levels are stored but just one preset, 200, so one thumb is shown. Choosing five levels
  // in the list, index 4, then creates the other presets.
  EXPECT_EQ(page->SliderX().ThumbCount(), 1u) << "no more levels than presets";
  ChooseIndex(GetDlgItem(window, IDC_DPI_LEVELS), 4);
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsX"), L"200,400,800,1600,5000");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_ANGLE_SNAPPING)));
  // Two levels after five: only the first two values.
  ChooseIndex(GetDlgItem(window, IDC_DPI_LEVELS), 1);
  // Fewer levels cut the list from its end: 200 and 400 stay out of 200, 400, 800, 1600 and 5000.
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsX"), L"200,400");
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsY"), L"200,400");
  // The interval 100 without angle snapping: up to 5700 in steps of 100.
  SetTexts({{L"DPIInterval", L"100"}});
  // The map replaces the earlier one, so angle snapping is no longer supported; the highest preset
  // then is 5700 instead of the 5000 seen above.
  SetInts({});
  page->LoadSettings();
  ChooseIndex(GetDlgItem(window, IDC_DPI_LEVELS), 4);
  const std::wstring five = TextSetting(L"GameModeResolutionPresetsX");
  // Looks at the text after the last comma, that is the fifth preset.
  EXPECT_EQ(five.substr(five.rfind(L',') + 1), L"5700") << Narrow(five);
  EXPECT_EQ(page->SliderX().GetThumbValue(4), 5700u);
  // 1250 lies halfway between two steps and goes up.
  EXPECT_EQ(page->SliderX().SnapValue(1250), 1300u) << "steps of 100";
  // Separate axes: Y follows its own slider, and X again when unchecked.
  ClickItem(window, IDC_SEPARATE_XY);
  EXPECT_TRUE(IsWindowEnabled(page->SliderY().GetSafeHwnd()));
  DragThumb(page->SliderY(), 0, 1000);
  // Just the first preset is looked at, with its comma so that a longer number starting with 1000
  // does not pass.
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsY").substr(0, 5), L"1000,");
  ClickItem(window, IDC_SEPARATE_XY);
  // Unchecking gives up Y's own values: the 1000 dragged above is overwritten by X's list.
  EXPECT_EQ(TextSetting(L"GameModeResolutionPresetsY"), TextSetting(L"GameModeResolutionPresetsX"));
  EXPECT_FALSE(IsWindowEnabled(page->SliderY().GetSafeHwnd()));
}

TEST_F(PointerPage, TheReportRateRadiosInIdentifierOrder) {
  // The map sorts by control identifier, so the radios are clicked in that order, which is not the
  // order of the rates.
  const std::map<int, std::wstring> rates = {{IDC_RATE_125, L"125"}, {IDC_RATE_250, L"250"}, {IDC_RATE_200, L"200"},
                                             {IDC_RATE_333, L"333"}, {IDC_RATE_500, L"500"}, {IDC_RATE_1000, L"1000"}};
  for (const auto& [id, rate] : rates) {
    ClickItem(window, id);
    EXPECT_EQ(TextSetting(L"ReportRate"), rate) << id;
  }
  // A stored rate shows its radio; an unknown one shows 250.
  for (const auto& [id, rate] : rates) {
    SetTexts({{L"ReportRate", rate}});
    page->LoadSettings();
    EXPECT_TRUE(Checked(window, id)) << Narrow(rate);
  }
  // An unknown rate is not merely shown as 250 but also written back, unlike the scroll speeds,
  // which stay as stored until moved.
  SetTexts({{L"ReportRate", L"90"}});
  page->LoadSettings();
  EXPECT_TRUE(Checked(window, IDC_RATE_250));
  EXPECT_EQ(TextSetting(L"ReportRate"), L"250");
}

TEST_F(PointerPage, SpeedAccelerationAndTheSystemsPointer) {
  // Showing the page may already have sent a speed, so the count before the drag is kept and just
  // growth is asked for; the last record is the drag's.
  const size_t speeds = Debug().ControlRecords(mouse, QD_SET_MOUSE_SPEED).size();
  DragThumb(page->SpeedSlider(), 0, 7);
  const auto speed = Debug().ControlRecords(mouse, QD_SET_MOUSE_SPEED);
  ASSERT_GT(speed.size(), speeds);
  // The slider's position 7 is stored as 100 for X and for Y, and the same two numbers are sent to
  // the driver.
  EXPECT_EQ(speed.back(), (std::vector<ULONG>{12, 100, 100}));
  EXPECT_EQ(IntSetting(L"SpeedX"), 100);
  EXPECT_EQ(IntSetting(L"SpeedY"), 100);
  DragThumb(page->AccelerationSlider(), 0, 3);
  const auto acceleration = Debug().ControlRecords(mouse, QD_SET_MOUSE_ACCELERATION);
  ASSERT_FALSE(acceleration.empty());
  EXPECT_EQ(acceleration.back(), (std::vector<ULONG>{8, 3}));
  EXPECT_EQ(IntSetting(L"ACCELERATION"), 3);
  // The system's pointer: the driver type is switched (the main process
  // writes the user's "DriverType") only when it differs.
  RegValueGuard type{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  // Deletes the value, does the action and tells whether the value is there again. A write of the
  // same content as before is noticed this way too, which comparing contents could not do.
  auto switched = [&](const std::function<void()>& act) {
    EXPECT_TRUE(type.Delete());
    act();
    HKEY key = nullptr;
    // The value is asked for just when the key could be opened; a failed open leaves "key" null,
    // so nothing is closed then.
    const bool written = RegOpenKeyExW(HKEY_CURRENT_USER, kZephKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                         RegQueryValueExW(key, L"DriverType", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return written;
  };
  EXPECT_TRUE(switched([&] { ClickItem(window, IDC_USE_OS_DRIVERS); }));
  EXPECT_EQ(IntSetting(L"UseOSDrivers"), 1);
  EXPECT_FALSE(switched([&] { page->LoadSettings(); })) << "the same choice again";
  EXPECT_TRUE(switched([&] { ClickItem(window, IDC_USE_OS_DRIVERS); }));
  EXPECT_EQ(IntSetting(L"UseOSDrivers"), 0);
}

TEST_F(PointerPage, TheLookOfThePage) {
  // Three levels with their presets give the two resolution sliders three thumbs for the picture
  // instead of the single default one.
  SetTexts({{L"DPILevels", L"3"}, {L"GameModeResolutionPresetsX", L"400,800,1600"},
            {L"GameModeResolutionPresetsY", L"400,800,1600"}, {L"ReportRate", L"500"}});
  page->LoadSettings();
  CheckHeader(window, RGB(0x60, 0xFF, 0x60), "pointer page");
  CheckLabelFit(window, "pointer page");
  for (CMultiSlider* s : {&page->SliderX(), &page->SliderY(), &page->SpeedSlider(), &page->AccelerationSlider()})
    CheckSlider(window, *s, "pointer slider");
  Save(Frame().GetSafeHwnd(), L"gearconsole_options_pointer.ppm");
}

// ---------------------------------------------------------------------------
// The scrolling page.

TEST_F(OnLensa, TheScrollingPage) {
  // Answered before the page opens, so that the wheel speed sent later succeeds.
  ASSERT_EQ(Debug().Answer(mouse, QD_SET_MOUSE_WHEEL_SPEED, QD_SUCCESS, {}, 0), QD_SUCCESS);
  Open(L"Game", L"Advanced Customization");
  auto* page = dynamic_cast<CTarvAdvancedCustomization*>(Page(kAdvancedPage));
  ASSERT_NE(page, nullptr);
  // Both values lie just outside the range. The sliders show 5, but neither the profile's numbers
  // nor its modified mark change by loading.
  for (int stored : {0, 11}) {
    SetInts({{L"VertScrollSpeed", stored}, {L"HorzScrollSpeed", stored}});
    Profile().modified = false;
    page->LoadSettings();
    EXPECT_EQ(page->Vertical().GetThumbValue(0), 5u) << stored;
    EXPECT_EQ(page->Horizontal().GetThumbValue(0), 5u) << stored;
    EXPECT_EQ(IntSetting(L"VertScrollSpeed"), stored) << "kept until moved";
    EXPECT_FALSE(Profile().modified);
  }
  // The vertical slider let go at 5: stored and sent as the wheel speed.
  const size_t wheels = Debug().ControlCalls(mouse, QD_SET_MOUSE_WHEEL_SPEED).size();
  // The thumb already shows 5 while 11 is stored. Letting it go at the same place has to write
  // nevertheless, so the drag's small detour matters here.
  DragThumb(page->Vertical(), 0, 5);
  EXPECT_EQ(IntSetting(L"VertScrollSpeed"), 5);
  const auto wheel = Debug().ControlCalls(mouse, QD_SET_MOUSE_WHEEL_SPEED);
  // Exactly one call more: the speed is sent when the thumb is let go and not for each movement in
  // between.
  ASSERT_EQ(wheel.size(), wheels + 1);
  float values[2] = {};
  // The two numbers follow the first four bytes of the record; they are copied out of the byte
  // buffer rather than read through a cast pointer.
  memcpy(values, wheel.back().Bytes + 4, sizeof values);
  EXPECT_EQ(values[0], 5.0f);
  EXPECT_EQ(values[1], 1.0f);
  // The horizontal one only stores.
  DragThumb(page->Horizontal(), 0, 9);
  EXPECT_EQ(IntSetting(L"HorzScrollSpeed"), 9);
  EXPECT_EQ(Debug().ControlCalls(mouse, QD_SET_MOUSE_WHEEL_SPEED).size(), wheels + 1);
  CheckHeader(page->GetSafeHwnd(), RGB(0xC0, 0x60, 0xFF), "scrolling page");
  CheckLabelFit(page->GetSafeHwnd(), "scrolling page");
  CheckSlider(page->GetSafeHwnd(), page->Vertical(), "vertical");
  CheckSlider(page->GetSafeHwnd(), page->Horizontal(), "horizontal");
  Save(Frame().GetSafeHwnd(), L"gearconsole_options_scrolling.ppm");
}

// ---------------------------------------------------------------------------
// The battery page, on a mouse that reports a battery.

class BatteryPage : public OnPage<CTarvBatterySettings> {
 protected:
  void SetUp() override {
    // The capability text must be set before the base class makes the simulated mouse from it, or
    // the mouse would have no battery.
    caps = "\\BAT#0x85200001";
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    // Skipped when a derived case has taken driver functions away, since that case wants the
    // battery state to stay unknown.
    if (withoutFunctions.empty()) SetBattery(1, 3, 4);
    ShowPage(L"Battery", kBatteryPage);
  }
};

TEST_F(BatteryPage, PowerModeStateAndWarning) {
  // A valid mode is kept, 7 is out of range and becomes 2, and a profile without a mode gets 1.
  // The corrected mode is written to the profile and not just shown.
  const struct {
    const wchar_t* stored;  // null: none
    int radio;
    const wchar_t* after;
  } rows[] = {{L"3", IDC_POWER_MAX, L"3"}, {L"7", IDC_POWER_NORMAL, L"2"}, {nullptr, IDC_POWER_SAVER, L"1"}};
  for (const auto& r : rows) {
    datalib::StringMap texts;
    if (r.stored) texts[L"PowerMode"] = r.stored;
    SetTexts(texts);
    page->LoadSettings();
    EXPECT_TRUE(Checked(window, r.radio)) << (r.stored ? Narrow(r.stored) : "none");
    EXPECT_EQ(TextSetting(L"PowerMode"), r.after);
  }
  ClickItem(window, IDC_POWER_MAX);
  EXPECT_EQ(TextSetting(L"PowerMode"), L"3");
  // A change of the battery told to the frame refreshes the page.
  SetBattery(2, 4, 4);
  // Sent to the frame with the device's handle, so it has to pass the change on to the page that
  // is open.
  PostMessageW(Frame().GetSafeHwnd(), kDeviceStatusMessage, 1, static_cast<LPARAM>(mouse));
  ASSERT_TRUE(PumpUntil([&] { return page->ShownIcon() == IDI_BATTERY_CHARGING; }));
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_BATTERY_TEXT)), L"Battery level: charging");
  SetBattery(4, 4, 4);
  // This time the message goes straight to the page, which reads the battery again itself.
  PostMessageW(window, kDeviceStatusMessage, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return page->ShownIcon() == IDI_BATTERY_UNKNOWN; }));
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_BATTERY_TEXT)), L"The battery cannot be charged.") << "no prefix";
  // The low-battery warning into the frame's options.
  std::wstring option;
  Frame().GetOption(L"ShowLowBatteryOSD", option);
  // An option that is not set leaves the text empty, which counts as off. The check below works
  // from either starting state.
  const bool before = option == L"1";
  EXPECT_EQ(Checked(window, IDC_LOW_BATTERY_WARNING), before);
  ClickItem(window, IDC_LOW_BATTERY_WARNING);
  Frame().GetOption(L"ShowLowBatteryOSD", option);
  EXPECT_EQ(option, before ? L"0" : L"1");
}

// A mouse that reports a battery but whose power query fails.
class BatteryQueryFails : public BatteryPage {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which makes the mouse and also leaves out SetBattery because this
    // list is not empty.
    withoutFunctions = {QD_GET_POWER_STATUS};
    BatteryPage::SetUp();
  }
};

TEST_F(BatteryQueryFails, TheUnknownState) {
  // No reload is needed: the state was read when SetUp showed the page. Unlike the battery that
  // cannot be charged, this text keeps its prefix.
  EXPECT_EQ(page->ShownIcon(), IDI_BATTERY_UNKNOWN);
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_BATTERY_TEXT)), L"Battery level: unknown");
}

TEST_F(BatteryPage, TheLookOfThePage) {
  SetBattery(1, 3, 4);
  page->LoadSettings();
  CheckHeader(window, RGB(0xFF, 0xFF, 0x60), "battery page");
  CheckLabelFit(window, "battery page");
  HWND icon = GetDlgItem(window, IDC_BATTERY_ICON);
  RedrawWindow(icon, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const WindowPixels pixels(icon, WindowPixels::Copied{});
  // The icon's picture is made of several colours, so the pixels of the four are added up instead
  // of asking for one of them.
  const COLORREF colours[] = {RGB(0xFF, 0x80, 0x00), RGB(0xC0, 0xC0, 0x20), RGB(0x40, 0xC0, 0x40), RGB(0x00, 0xE0, 0x00)};
  int shown = 0;
  for (COLORREF c : colours) shown += pixels.Count(c, RECT{0, 0, pixels.Width(), pixels.Height()}).first;
  EXPECT_GT(shown, 30) << "the battery icon";
  Save(Frame().GetSafeHwnd(), L"gearconsole_options_battery.ppm");
}

// ---------------------------------------------------------------------------
// The product options page.

class ProductPage : public OnPage<CTarvProductOptions> {
 protected:
  // A derived fixture sets this before it calls SetUp; later it would have no effect, since the
  // device is changed before the page is shown.
  bool singleProfile = false;
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    // The reply to the firmware query. Byte 49 holds 0x12 and byte 50 holds 0x05, and the page
    // shows them by their hexadecimal digits as "12.05", not as 18.5.
    std::vector<BYTE> answer(56, 0);
    answer[12] = 0xF1;
    answer[49] = 0x12;
    answer[50] = 0x05;
    ASSERT_EQ(Debug().Answer(mouse, QD_GET_REGISTER, QD_SUCCESS, answer, 56), QD_SUCCESS);
    if (singleProfile) {
      // Before the device object first reads it.
      datalib::StringMap own;
      // Reads the settings, adds one and writes them back, so the device's other settings are
      // kept.
      device->independent.GetSettings(own);
      own[L"SingleProfile"] = L"1";
      device->independent.SetSettings(own);
    }
    ShowPage(L"Product Options", kProductOptionsPage);
  }
};

TEST_F(ProductPage, FirmwareRestoreAndTheUpdater) {
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_FIRMWARE_VERSION)), L"12.05") << "register 0xF1";
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_RESTORE))) << "nothing chosen";
  // "General" restored: its file written at once, one broadcast.
  ClickItem(window, IDC_RESTORE_GENERAL);
  ASSERT_TRUE(IsWindowEnabled(GetDlgItem(window, IDC_RESTORE)));
  const std::wstring general = datalib::GetUserDevicesFolder() + L"PointingDevice\\1000093\\";
  gctest::Broadcasts broadcasts;
  {
    // Must be running before the click, because the click on Restore does not come back until the
    // question is answered. The block ends its life before the next question.
    DialogCloser yes(GetCurrentThreadId(), IDYES);
    ClickItem(window, IDC_RESTORE);
    ASSERT_TRUE(yes.Join());
    EXPECT_EQ(yes.Text(), L"Restore the chosen default profiles? Your changes to them are lost.");
    EXPECT_EQ(yes.Title(), L"Tarvello Velmaris");
  }
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  // After a restore the choice is cleared, which also disables the button again.
  EXPECT_FALSE(Checked(window, IDC_RESTORE_GENERAL));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDC_RESTORE)));
  bool written = false;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((general + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    // The folder between the model and "profiles" has a name this case does not know, so the file
    // is looked for under each entry found. The "|=" keeps a hit when later entries have no such
    // file.
    do written |= GetFileAttributesW((general + found.cFileName + L"\\profiles\\General.xml").c_str()) != INVALID_FILE_ATTRIBUTES;
    while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_TRUE(written) << "the user's General.xml";
  // No: nothing.
  ClickItem(window, IDC_RESTORE_GAMING);
  {
    DialogCloser no(GetCurrentThreadId(), IDNO);
    ClickItem(window, IDC_RESTORE);
    ASSERT_TRUE(no.Join());
  }
  broadcasts.Settle();
  // The count runs from the start of the case, so 1 means that the answer No added no broadcast.
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 1u);
  // Refusing keeps the choice, so the user can press Restore again.
  EXPECT_TRUE(Checked(window, IDC_RESTORE_GAMING));
  // The firmware check: the updater from its install folder with the
  // page's request and the launcher's arguments.
  const std::wstring qx = g_program->stage.installation->Root() + L"QX";
  CreateDirectoryW(qx.c_str(), nullptr);
  // The marker program stands under the updater's name; it records the command line it was started
  // with, which is what is compared below.
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), (qx + L"\\ZEZudoz.exe").c_str(), FALSE));
  RegValueGuard location{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation"};
  // The updater is found through this registry value, so it has to point to the folder just
  // filled.
  ASSERT_TRUE(location.SetString(qx));
  MarkerRun updater;
  ClickItem(window, IDC_CHECK_FIRMWARE);
  ASSERT_TRUE(updater.Wait()) << "no updater";
  const std::string line = updater.Get("cmdline");
  // The version joins two facts from above: 16777363 is the model 0x1000093 in decimal, and 12.05
  // is the firmware read from the register. The rest of the line after "/conffile=" is left open.
  EXPECT_NE(line.find(" /check /version:5.16777363.12.05 /lang:enu /qs:hit=2.9&hcd1=16777363 /conffile="),
            std::string::npos)
      << line;
  // "Go": the help address through the shell; its scheme starts the marker.
  MarkerUrlScheme scheme(L"zephmarker");
  ASSERT_TRUE(scheme.Ok());
  MarkerRun help;
  ClickItem(window, IDC_ONLINE_HELP);
  ASSERT_TRUE(help.Wait()) << "nothing opened";
  EXPECT_NE(help.Get("cmdline").find("zephmarker:online-help"), std::string::npos) << help.Get("cmdline");
}

TEST_F(ProductPage, EmptyTextsDoNothing) {
  gctest::Broadcasts broadcasts;
  {
    // With an empty question there is no box, and without an answer nothing may be restored. The
    // text comes back at the end of the block.
    StringOverride question(L"IDS_WARN_RESTORE", L"");
    ASSERT_TRUE(question.Ok());
    ClickItem(window, IDC_RESTORE_GENERAL);
    EXPECT_TRUE(ClickOpensNoBox(window, IDC_RESTORE));
    // A restore clears the choice, so a box still checked shows that none took place.
    EXPECT_TRUE(Checked(window, IDC_RESTORE_GENERAL)) << "nothing restored";
  }
  broadcasts.Settle();
  EXPECT_EQ(broadcasts.Count(Messages().refreshProfile), 0u);
  StringOverride address(L"IDS_ONLINE_HELP_URL", L"");
  MarkerUrlScheme scheme(L"zephmarker");
  MarkerRun none;
  ClickItem(window, IDC_ONLINE_HELP);
  // That nothing starts can be shown just by waiting, so the time is limited to two seconds.
  EXPECT_FALSE(none.Wait(2000)) << "an empty address opens nothing";
}

class SingleProfileMouse : public ProductPage {
 protected:
  void SetUp() override {
    // Has to come before ProductPage::SetUp, which reads it to prepare the device.
    singleProfile = true;
    ProductPage::SetUp();
  }
};

TEST_F(SingleProfileMouse, RestoresGeneralAlone) {
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_RESTORE_GENERAL)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_RESTORE_GAMING)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_RESTORE_PRODUCTIVITY)));
  ClickItem(window, IDC_RESTORE_GENERAL);
  {
    DialogCloser yes(GetCurrentThreadId(), IDYES);
    ClickItem(window, IDC_RESTORE);
    ASSERT_TRUE(yes.Join());
  }
  // Restoring "General" gives it slot 1 and takes the slot from the other profiles, -1. They
  // change as well, so the modified mark is expected on each of them.
  for (const CProfileEntryXml& profile : device->profiles) {
    EXPECT_EQ(profile.GetSlotIndex(), profile.GetName() == L"General" ? 1 : -1) << Narrow(profile.GetName());
    EXPECT_TRUE(profile.modified) << Narrow(profile.GetName());
  }
}

TEST_F(ProductPage, TheLookOfThePage) {
  CheckHeader(window, 0, "product page");
  CheckLabelFit(window, "product page",
                {.drawn = SquareCaptions({IDC_CHECK_FIRMWARE, IDC_RESTORE, IDC_ONLINE_HELP, IDC_SUPPORT})});
  Save(Frame().GetSafeHwnd(), L"gearconsole_options_product.ppm");
}

// ---------------------------------------------------------------------------
// The program options page and the warning dialog.

TEST(ProgramOptions, TheDriverVersionAsShown) {
  const struct {
    const char* reported;
    const wchar_t* shown;
  } rows[] = {{"5.20.51.00", L"5.20.51"}, {"5.20.00", L"5.20"}, {"5.00.00.00", L"5.00.00.00"},
              {"", L"5.00.00.00"},        {"5.20.51.00  ", L"5.20.51"}, {"5.00.20", L"5.00.20"}};
  for (const auto& r : rows) EXPECT_EQ(CTarvVelmarisOptions::DriverVersionText(r.reported), r.shown) << r.reported;
}

class OptionsPage : public OnPage<CTarvVelmarisOptions> {
 protected:
  void SetUp() override {
    // Before the base SetUp, because the page decides by this file whether it shows its two
    // updater buttons.
    RemoveLauncher();
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    ShowPage(L"Velmaris Options", kProgramOptionsPage);
  }
  void TearDown() override {
    RemoveLauncher();
    OnLensa::TearDown();
  }
  // "QX\ZEZudoz.exe" beside the program, which a case puts there: gone
  // before and after every case, however the case ends.
  void RemoveLauncher() {
    // The file goes first, since a folder can be removed just when it is empty. Neither result is
    // looked at: often there is nothing to remove.
    DeleteFileW(launcher.c_str());
    RemoveDirectoryW(beside.c_str());
  }
  // Declared before "launcher", whose initial value is built from it; members are initialised in
  // the order of their declaration.
  const std::wstring beside = datalib::GetModuleRelativePath(nullptr, L"QX", L"");
  const std::wstring launcher = beside + L"\\ZEZudoz.exe";
};

TEST_F(OptionsPage, VersionsUpdaterTrayIconAndWarnings) {
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_PROGRAM_VERSION)), L"5.2.0.14");
  char driver[100] = {};
  ASSERT_EQ(PQD_GetDriverVersionString(driver, sizeof driver), QD_SUCCESS);
  EXPECT_EQ(TextOf(GetDlgItem(window, IDC_DRIVER_VERSION)), CTarvVelmarisOptions::DriverVersionText(driver));
  // An empty report would show this fallback text on both sides of the comparison above, so the
  // comparison alone would not prove that the driver answered.
  EXPECT_NE(TextOf(GetDlgItem(window, IDC_DRIVER_VERSION)), L"5.00.00.00");
  // The two updater buttons only with "QX\ZEZudoz.exe" beside the program.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_CHECK_UPDATES)));
  CreateDirectoryW(beside.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(MarkerRun::Program().c_str(), launcher.c_str(), FALSE));
  // The buttons follow the file just when the page loads, so putting the file there is not enough.
  page->LoadSettings();
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_CHECK_UPDATES)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_CONFIGURE_UPDATES)));
  CheckHeader(window, 0, "program options page");
  CheckLabelFit(window, "program options page",
                {.drawn = SquareCaptions({IDC_CHECK_UPDATES, IDC_CONFIGURE_UPDATES, IDC_REENABLE_MESSAGES})});
  Save(Frame().GetSafeHwnd(), L"gearconsole_options_program.ppm");
  RegValueGuard location{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6", L"QXInstallLocation"};
  // The file beside the program decides whether the buttons are shown, but the registry value
  // decides where the updater is started from. Here both name the same folder.
  ASSERT_TRUE(location.SetString(beside));
  {
    MarkerRun updater;
    ClickItem(window, IDC_CHECK_UPDATES);
    ASSERT_TRUE(updater.Wait());
    EXPECT_NE(updater.Get("cmdline").find(" /check /version:5.2.0.14 /lang:enu /qs:hit=2.2&hcd1="), std::string::npos)
        << updater.Get("cmdline");
  }
  {
    MarkerRun updater;
    ClickItem(window, IDC_CONFIGURE_UPDATES);
    ASSERT_TRUE(updater.Wait());
    EXPECT_NE(updater.Get("cmdline").find(" /configure /lang:enu /qs:hit=2.2&hcd1="), std::string::npos)
        << updater.Get("cmdline");
  }
  RemoveLauncher();
  // The tray box into the options; its change broadcast at Apply.
  gctest::Broadcasts broadcasts;
  const bool shown = Checked(window, IDC_SHOW_TRAY_ICON);
  ClickItem(window, IDC_SHOW_TRAY_ICON);
  std::wstring option;
  Frame().GetOption(L"ShowTrayIcon", option);
  EXPECT_EQ(option, shown ? L"0" : L"1");
  // Until Apply the new choice is just in the frame's options; the broadcast to the other programs
  // comes with this call.
  ASSERT_TRUE(Frame().OnApply());
  broadcasts.Settle();
  // An assertion, because Last is dereferenced in the next line and needs a broadcast to point to.
  // That line expects the new state, 0 when the icon was shown before.
  ASSERT_EQ(broadcasts.Count(Messages().showTrayIcon), 1u);
  EXPECT_EQ(broadcasts.Last(Messages().showTrayIcon)->wParam, shown ? 0u : 1u);
  // "Don't show me again." silences the next warning; the page's button
  // brings it back.
  Frame().SetOption(L"EnableMessages", L"1");
  const DWORD thread = GetCurrentThreadId();
  std::wstring caption, boxText;
  // The message below is sent and not posted, so this thread stays inside it until the dialog
  // closes. The second thread therefore plays the user, and the two texts it fills are read after
  // the join.
  std::thread user([&] {
    HWND dialog = nullptr;
    if (!WaitFor([&] { return (dialog = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
    caption = TextOf(dialog);
    boxText = TextOf(GetDlgItem(dialog, IDC_DO_NOT_SHOW_AGAIN));
    CheckLabelFit(dialog, "warning dialog", {.drawn = SquareCaptions({IDOK})});
    Save(dialog, L"gearconsole_options_warning.ppm");
    ClickDlgItem(dialog, IDC_DO_NOT_SHOW_AGAIN);
    // Waits for the check mark before OK is clicked, so the dialog closes with the box surely
    // checked.
    WaitFor([&] { return IsDlgButtonChecked(dialog, IDC_DO_NOT_SHOW_AGAIN) == BST_CHECKED; });
    ClickDlgItem(dialog, IDOK);
  });
  SendMessageW(Frame().GetSafeHwnd(), Messages().burnWarning, 0, 0);
  user.join();
  EXPECT_EQ(caption, L"Tarvello Velmaris Settings");
  EXPECT_EQ(boxText, L"Do not show this again");
  Frame().GetOption(L"EnableMessages", option);
  EXPECT_EQ(option, L"0");
  // Without a second thread to answer it, a box would hold the case here; the result 1 comes back
  // although nothing was shown.
  EXPECT_EQ(SendMessageW(Frame().GetSafeHwnd(), Messages().burnWarning, 0, 0), 1) << "returns at once: no box";
  Open(L"Game", L"Velmaris Options");
  ClickItem(window, IDC_REENABLE_MESSAGES);
  Frame().GetOption(L"EnableMessages", option);
  EXPECT_EQ(option, L"1");
  DialogCloser ok(thread, IDOK);
  SendMessageW(Frame().GetSafeHwnd(), Messages().burnWarning, 0, 0);
  // Join succeeds when a dialog came and was answered, which is the proof that the button switched
  // the warnings on again.
  EXPECT_TRUE(ok.Join()) << "the warning again";
}

TEST(WarningDialog, AnEmptyKeyKeepsTheTemplateTexts) {
  // The key picks the texts to show; with an empty one the caption and the check box keep what the
  // dialog template holds, "Warning" and "Don't show me again.".
  CWarningMsgDlg dialog(&Frame(), L"");
  std::wstring caption, box, label;
  RECT text{}, check{}, button{};
  const DWORD thread = GetCurrentThreadId();
  // DoModal below returns when the dialog is closed, so the texts and rectangles are gathered by
  // this thread while it is open. Its variables are read after the join.
  std::thread user([&] {
    HWND shown = nullptr;
    if (!WaitFor([&] { return (shown = FindThreadWindow(thread, L"#32770")) != nullptr; })) return;
    caption = TextOf(shown);
    box = TextOf(GetDlgItem(shown, IDC_DO_NOT_SHOW_AGAIN));
    GetWindowRect(GetDlgItem(shown, IDC_WARNING_TEXT), &text);
    GetWindowRect(GetDlgItem(shown, IDC_DO_NOT_SHOW_AGAIN), &check);
    GetWindowRect(GetDlgItem(shown, IDOK), &button);
    CheckLabelFit(shown, "warning dialog with the template's texts", {.drawn = SquareCaptions({IDOK})});
    ClickDlgItem(shown, IDOK);
  });
  dialog.DoModal();
  user.join();
  EXPECT_EQ(caption, L"Warning");
  EXPECT_EQ(box, L"Don't show me again.");
  RECT both{};
  // The text, the check box and the button stand one after another; neighbours must not overlap
  // with the template's own texts either.
  EXPECT_FALSE(IntersectRect(&both, &text, &check));
  EXPECT_FALSE(IntersectRect(&both, &check, &button));
}

}  // namespace

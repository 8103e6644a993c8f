// The overview page, in the frame in-process over the driver layer with the
// debugging module: a simulated gaming mouse of the test installation
// (model 0x1000093), with or without a battery; its buttons and links
// clicked by real input; the page looked at under Xvfb and saved as a
// picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Marker.h"
#include "PageFunctions.h"
#include "PageSteps.h"
#include "WindowPixels.h"

namespace {

using namespace gctest;
using gctest::PumpUntil;

// The entries of a section as "label=value" lines.
std::vector<std::wstring> Entries(const CProfileSection& section) {
  std::vector<std::wstring> out;
  for (const auto& entry : section.entries) out.push_back(entry->label + L"=" + entry->value);
  return out;
}

class OverviewPage : public OnLensa {
 protected:
  void SetUp() override {
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    Open(L"Game", L"Overview");
    page = dynamic_cast<CTarvOverview*>(Page(kOverviewPage));
    ASSERT_NE(page, nullptr);
    window = page->GetSafeHwnd();
  }
  // The profile's settings as a test sets them, the page loaded over them.
  void Load(const datalib::StringIntMap& ints, const datalib::StringMap& texts, int slot = -1) {
    SetInts(ints);
    SetTexts(texts);
    Profile().SetSlotIndex(slot);
    page->LoadSettings();
  }
  const CProfileSection& Section(size_t index) const { return *page->Sections().at(index); }
  CTarvOverview* page = nullptr;
  HWND window = nullptr;
};

TEST_F(OverviewPage, SumsUpTheProfileInFourSectionsWithoutABattery) {
  Load({{L"VertScrollSpeed", 8}}, {{L"GameModeResolutionPresetsX", L"800,400,1600"},
                                   {L"GameModeResolutionPresetsY", L"400"},
                                   {L"ReportRate", L"500"},
                                   {L"ProfileColor", L"RGB(10, 200, 30)"}},
       3);
  ASSERT_EQ(page->Sections().size(), 4u);
  std::vector<std::wstring> titles;
  for (const auto& section : page->Sections()) titles.push_back(section->title);
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Profile Basics", L"Button Assignments", L"Pointer Movement",
                                                L"Scrolling"}));
  const CProfileSection& basics = Section(0);
  ASSERT_EQ(basics.entries.size(), 4u);
  EXPECT_EQ(basics.entries[0]->value, L"Game");
  EXPECT_EQ(basics.entries[1]->value, L"Stored at LED position 3");
  EXPECT_EQ(basics.entries[2]->kind, CProfileEntry::kPicture);
  EXPECT_EQ(basics.entries[2]->colour, RGB(10, 200, 30));
  EXPECT_EQ(basics.entries[2]->pictureWidth, 20) << "LED_hilite_overview.png";
  EXPECT_EQ(basics.entries[3]->label, L"Assigned Programs");
  EXPECT_EQ(basics.entries[3]->kind, CProfileEntry::kWrapped);
  // One entry a button, with its handler's description.
  const CProfileSection& buttons = Section(1);
  ASSERT_EQ(buttons.entries.size(), page->Buttons().size());
  for (size_t i = 0; i < buttons.entries.size(); ++i) {
    EXPECT_EQ(buttons.entries[i]->label, page->Buttons()[i].name);
    EXPECT_EQ(buttons.entries[i]->value, page->Buttons()[i].handler.HelpString());
  }
  const std::vector<std::wstring> pointer = Entries(Section(2));
  ASSERT_EQ(pointer.size(), 5u);
  EXPECT_EQ(pointer[0], L"Resolution Levels X=1: 400   2: 800   3: 1600   ");
  EXPECT_EQ(pointer[1], L"Resolution Levels Y=1: 400   ");
  EXPECT_EQ(pointer[4], L"Report Rate=500");
  EXPECT_EQ(Entries(Section(3)), (std::vector<std::wstring>{L"Vertical Speed=8", L"Horizontal Speed=5"}));
  // The slot text, and what a command of the missing battery section does.
  for (int slot : {-1, 6, 0}) {
    Load({}, {}, slot);
    EXPECT_EQ(Section(0).entries[1]->value, L"Not stored on the mouse") << slot;
    EXPECT_EQ(Section(2).entries.size(), 4u) << "no report rate";
  }
  const int shown = Frame().Splitter().GetCurrentViewId();
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_BATTERY, BN_CLICKED), 0);
  MarkerRun help;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_OVERVIEW_BATTERY_LINK, BN_CLICKED), 0);
  gctest::Pump(true);
  EXPECT_EQ(Frame().Splitter().GetCurrentViewId(), shown);
  EXPECT_FALSE(help.Wait(2000)) << "no fifth section, no help";
}

TEST_F(OverviewPage, TheOperatingSystemsDriverShowsOSAndLeavesTheDriverAlone) {
  RegValueGuard type{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  auto written = [&] {
    HKEY key = nullptr;
    const bool found = RegOpenKeyExW(HKEY_CURRENT_USER, kZephKey, 0, KEY_READ, &key) == ERROR_SUCCESS &&
                       RegQueryValueExW(key, L"DriverType", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return found;
  };
  // The mouse on the system's driver first.
  int x = 0, y = 0;
  page->GetSpeedXY(x, y, true);
  ASSERT_TRUE(type.Delete());
  Load({{L"UseOSDrivers", 1}, {L"SpeedX", 40}}, {});
  std::vector<std::wstring> pointer = Entries(Section(2));
  ASSERT_GE(pointer.size(), 4u);
  EXPECT_EQ(pointer[2], L"Pointer Speed=OS");
  EXPECT_EQ(pointer[3], L"Acceleration=OS");
  EXPECT_FALSE(written()) << "no driver call";
  Load({{L"SpeedX", 40}, {L"ACCELERATION", 3}}, {});
  pointer = Entries(Section(2));
  ASSERT_GE(pointer.size(), 4u);
  EXPECT_EQ(pointer[2], L"Pointer Speed=" + std::to_wstring(page->GetSpeedLevel(false)));
  EXPECT_EQ(pointer[3], L"Acceleration=3");
  EXPECT_TRUE(written()) << "the program's own driver switched in";
}

TEST_F(OverviewPage, EditButtonsOpenTheirPagesAndHeadingsTheirHelp) {
  Load({}, {});
  EXPECT_GT(page->PageHeight(), 300);
  // Every button: placed right of the values, wide enough for its caption.
  for (const auto& section : page->Sections()) {
    CSquareButton* button = section->editButton.get();
    ASSERT_TRUE(button && IsWindowVisible(button->GetSafeHwnd())) << Narrow(section->title);
    EXPECT_EQ(TextOf(button->GetSafeHwnd()), L"Edit");
    RECT r{};
    GetWindowRect(button->GetSafeHwnd(), &r);
    ScreenToClient(window, reinterpret_cast<POINT*>(&r));
    EXPECT_EQ(r.left, 445);
    ASSERT_TRUE(section->headingLink && IsWindowVisible(section->headingLink->GetSafeHwnd()));
  }
  const struct {
    size_t section;
    int kind;
  } rows[] = {{1, kButtonsPage}, {2, kPointerSpeedPage}, {3, kAdvancedPage}, {0, kProfileBasicsPage}};
  for (const auto& r : rows) {
    Open(L"Game", L"Overview");
    ASSERT_TRUE(ClickControl(Section(r.section).editButton->GetSafeHwnd())) << r.section;
    EXPECT_TRUE(PumpUntil([&] { return Frame().Splitter().GetCurrentViewId() == Frame().GetPageViewId(r.kind); }))
        << r.section;
  }
  Open(L"Game", L"Overview");
  const char* files[] = {"help_basics.htm", "help_buttons.htm", "help_pointer.htm", "help_scrolling.htm"};
  const std::string xml = Narrow(datalib::GetPathSetting(L"XmlFilePath"));
  for (size_t k = 0; k < 4; ++k) {
    CSectionHyperlink& link = *Section(k).headingLink;
    const RECT on = link.LinkRect();
    MarkerRun help;
    ASSERT_TRUE(ClickControl(link.GetSafeHwnd(), {.at = POINT{(on.left + on.right) / 2, (on.top + on.bottom) / 2}}));
    ASSERT_TRUE(PumpUntil([&] { return help.Wait(0); })) << files[k];
    const std::string line = help.Get("cmdline");
    EXPECT_NE(line.find("TarvHelp.exe"), std::string::npos) << line;
    EXPECT_NE(line.find(" \"" + xml + files[k] + "\" \"Tarvello Help\""), std::string::npos) << line;
  }
}

class BatteryOverview : public OverviewPage {
 protected:
  void SetUp() override {
    caps = "\\BAT#0x85200001";
    OnLensa::SetUp();
    if (HasFatalFailure()) return;
    SetBattery(1, 3, 4);
    Open(L"Game", L"Overview");
    page = dynamic_cast<CTarvOverview*>(Page(kOverviewPage));
    ASSERT_NE(page, nullptr);
    window = page->GetSafeHwnd();
  }
};

TEST_F(BatteryOverview, TheBatterySectionFollowsTheDriversEvents) {
  Load({}, {});
  ASSERT_EQ(page->Sections().size(), 5u);
  EXPECT_EQ(Section(4).title, L"Battery Settings");
  const std::vector<std::wstring> shown = Entries(Section(4));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], L"Battery Level=" + page->GetBatteryText());
  EXPECT_NE(page->GetBatteryText(), L"unknown");
  EXPECT_EQ(shown[1], L"Power Mode=Power Saver") << "no PowerMode";
  const std::wstring before = page->GetBatteryText();
  SetBattery(2, 4, 4);
  ValidateRect(window, nullptr);
  PostMessageW(Frame().GetSafeHwnd(), kDeviceStatusMessage, 1, static_cast<LPARAM>(mouse));
  ASSERT_TRUE(PumpUntil([&] { return Section(4).entries[0]->value != before; }));
  EXPECT_EQ(Section(4).entries[0]->value, page->GetBatteryText());
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "shown at the next repaint";
  for (const auto& [mode, text] : std::vector<std::pair<const wchar_t*, const wchar_t*>>{
           {L"2", L"Normal Gaming"}, {L"3", L"Maximum Gaming"}, {L"9", L"Normal Gaming"}}) {
    Load({}, {{L"PowerMode", mode}});
    EXPECT_EQ(Section(4).entries[1]->value, text) << Narrow(mode);
  }
  // The page as the user sees it: bands, headings, values and the LED.
  Load({{L"VertScrollSpeed", 8}},
       {{L"GameModeResolutionPresetsX", L"400,800"}, {L"ProfileColor", L"RGB(10, 200, 30)"}}, 2);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const WindowPixels pixels(window, WindowPixels::FromScreen{});
  pixels.Save(L"gearconsole_profiles_overview.ppm");
  CheckLayout(window, "overview");
  EXPECT_GT(pixels.Count(RGB(10, 200, 30), RECT{200, 60, 240, 400}).first, 50) << "the LED's colour";
}

}  // namespace

// The one-touch search lists: "search.xml" files of the test's own read by
// the reader, the handler's comma lists split into entries, and the chosen
// values written into the handler's parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SearchSettings.h"
#include "TestSupport.h"

namespace {

using namespace gearconsole;

// Runs small XML texts through SearchXml and comma lists through CSearchSettings, and compares the
// names, values and flags that come out. A file test writes its text into the fixture's temporary
// folder, loads it by path and reads the application lists or looks one application up by name;
// the SearchAppXml found that way then yields its locations. The settings tests use no file: a
// string is split into entry lists, or four members are saved into a parameter map. A reader adds
// to its lists with every load, whereas a settings object replaces a list with every split.
const char kSearch[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SEARCHTYPES>
  <SEARCHTYPE Name="IDS_WEB" Type="internet">
    <APP Name="Finder" HelpString="IDS_FINDER" DefaultURL="http://find.example/" SearchEngineDescription="first">
      <PREFERENCE Name="France" URL="http://fr.find.example/" LCID="1036"/>
      <PREFERENCE Name="Germany" URL="http://de.find.example/" DefaultCGIParamPrefix="q=" LCID="1031"/>
      <PREFERENCE Name="Britain" LCID="2057"/>
      <PREFERENCE Name="Other Britain" LCID="2057"/>
      <PREFERENCE Name="No locale" URL="http://none.example/"/>
      <PREFERENCE LCID="1040"/>
      <PREFERENCE Name="Nine" LCID="9"/>
      <PREFERENCE Name="Ten" LCID="10"/>
    </APP>
    <APP Name="Finder" SearchEngineDescription="second"/>
    <APP HelpString="no name"/>
    <GROUP><APP Name="Nested"/></GROUP>
    <APP Name="Plain"/>
  </SEARCHTYPE>
  <SEARCHTYPE Name="IDS_PC" Type="DESKTOP">
    <APP Name="DeskFind" HelpString="IDS_DESK"/>
  </SEARCHTYPE>
  <SEARCHTYPE Name="IDS_VIDEO" Type="Video">
    <APP Name="Clips"/>
  </SEARCHTYPE>
</SEARCHTYPES>
)";

class SearchFiles : public ::testing::Test {
 protected:
  // The name is joined straight to the folder's path, which therefore has to end in a separator.
  std::wstring Write(const std::string& text, const wchar_t* name = L"search.xml") {
    const std::wstring path = dir_.Path() + name;
    zephtest::WriteFileBytes(path, text);
    return path;
  }
  // Takes the first key of each entry as the application's name. An entry must hold at least one
  // pair, since begin() of an empty one may not be dereferenced.
  static std::vector<std::wstring> Names(const SearchXml::AppList& list) {
    std::vector<std::wstring> out;
    for (const auto& entry : list) out.push_back(entry.begin()->first);
    return out;
  }
  zephtest::TempDir dir_;
};

TEST_F(SearchFiles, KindsApplicationsAndLocations) {
  SearchXml reader;
  EXPECT_EQ(reader.Loaded(), 0);
  ASSERT_TRUE(reader.Load(Write(kSearch)));
  EXPECT_EQ(reader.Loaded(), 1);
  // Lower-case "internet" counts; "Video" adds nothing; an APP without a
  // Name or one level deeper is not selected.
  EXPECT_EQ(Names(reader.InternetApps()), (std::vector<std::wstring>{L"Finder", L"Finder", L"Plain"}));
  EXPECT_EQ(Names(reader.DesktopApps()), (std::vector<std::wstring>{L"DeskFind"}));

  SearchAppXml app;
  ASSERT_TRUE(reader.FindInternetApp(L"Finder", app));
  EXPECT_EQ(app.GetAttribute(L"SearchEngineDescription"), L"first") << "the first of two";
  EXPECT_EQ(app.GetAttribute(L"DefaultURL"), L"http://find.example/");
  // An attribute the element lacks reads as empty text.
  EXPECT_EQ(app.GetAttribute(L"Missing"), L"");
  std::list<SearchPreferenceXml> locations;
  ASSERT_TRUE(app.GetLocations(locations));
  std::vector<std::wstring> order, names;
  for (const SearchPreferenceXml& p : locations) {
    order.push_back(p.LCID);
    names.push_back(p.Name);
  }
  // By text: 10 before 9; one 2057 (the first); none without Name or LCID.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"10", L"1031", L"1036", L"2057", L"9"}));
  EXPECT_EQ(names[3], L"Britain");
  EXPECT_EQ(locations.begin()->Name, L"Ten");
  // The second location is 1031, Germany, the one element that carries this attribute.
  EXPECT_EQ(std::next(locations.begin())->DefaultCGIParamPrefix, L"q=");

  SearchAppXml untouched;
  // A marker value: a failed look-up must leave the caller's object as it was, and the marker
  // would show an overwrite.
  untouched.SetAttributes({{L"Name", L"kept"}});
  EXPECT_FALSE(reader.FindInternetApp(L"DeskFind", untouched)) << "a desktop application";
  EXPECT_FALSE(reader.FindDesktopApp(L"finder", untouched)) << "names match exactly";
  EXPECT_EQ(untouched.GetAttribute(L"Name"), L"kept");
  ASSERT_TRUE(reader.FindInternetApp(L"Plain", app));
  // The list still holds Finder's five locations. It is emptied first so that the last check shows
  // what "Plain" added.
  locations.clear();
  EXPECT_FALSE(app.GetLocations(locations));
  EXPECT_TRUE(locations.empty());

  // A second load appends; the look-ups still find the first.
  ASSERT_TRUE(reader.Load(Write(kSearch)));
  // 3 + 3 and 1 + 1: applications of the same name are not merged across loads.
  EXPECT_EQ(reader.InternetApps().size(), 6u);
  EXPECT_EQ(reader.DesktopApps().size(), 2u);
  ASSERT_TRUE(reader.FindInternetApp(L"Finder", app));
  EXPECT_EQ(app.GetAttribute(L"SearchEngineDescription"), L"first");
}

// Load's result and the Loaded flag are separate. Well-formed XML without a typed SEARCHTYPE loads
// but leaves the flag 0; a type of another kind sets the flag to 1 and still adds no application.
TEST_F(SearchFiles, FilesThatAddNothing) {
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    int flag;
  } cases[] = {
      {"missing file", "", false, 0},
      {"malformed", "<SEARCHTYPES><SEARCHTYPE Type=\"INTERNET\">", false, 0},
      {"no search type", "<SEARCHTYPES/>", true, 0},
      {"a type without Type", "<SEARCHTYPES><SEARCHTYPE Name=\"x\"><APP Name=\"A\"/></SEARCHTYPE></SEARCHTYPES>", true, 0},
      {"another kind", "<SEARCHTYPES><SEARCHTYPE Type=\"Video\"><APP Name=\"A\"/></SEARCHTYPE></SEARCHTYPES>", true, 1},
  };
  for (const Case& c : cases) {
    // A new reader for each case, because flag and lists carry over from one load to the next.
    SearchXml reader;
    // "absent.xml" is never written, so its load meets a path without a file.
    const std::wstring path = c.text.empty() ? dir_.Path() + L"absent.xml" : Write(c.text, L"case.xml");
    EXPECT_EQ(reader.Load(path), c.loads) << c.name;
    EXPECT_EQ(reader.Loaded(), c.flag) << c.name;
    EXPECT_TRUE(reader.InternetApps().empty()) << c.name;
    EXPECT_TRUE(reader.DesktopApps().empty()) << c.name;
  }
}

std::vector<std::wstring> EntryNames(const std::list<SearchAppEntry*>& list) {
  std::vector<std::wstring> out;
  for (const SearchAppEntry* e : list) out.push_back(e->name);
  return out;
}

TEST(SearchSettings, EveryTrimmedNonEmptyItemBecomesAnEntryOfItsList) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> names;
  } cases[] = {
      {L"A, B ,C", {L"A", L"B", L"C"}},
      {L"A,,B", {L"A", L"B"}},
      {L",A, ,B,", {L"A", L"B"}},
      {L"", {}},
      {L" \t ", {}},
      {L"Web Finder", {L"Web Finder"}},
  };
  // One object runs through the whole table, so a split must also drop the previous result: after
  // "A, B ,C" the text "A,,B" has to give two entries, not five. Spaces are trimmed at the ends of
  // an item and kept inside it, as in "Web Finder".
  CSearchSettings settings;
  for (const Case& c : cases) {
    settings.SplitInternetApps(c.text);
    EXPECT_EQ(EntryNames(settings.m_internetApps), c.names) << c.text;
    settings.SplitDesktopApps(c.text);
    EXPECT_EQ(EntryNames(settings.m_desktopApps), c.names) << "desktop: " << c.text;
  }
  settings.SplitInternetApps(L"A,B,C");
  settings.SplitDesktopApps(L"GOOGLEDESKTOP");
  // Splitting the desktop list leaves the three internet entries alone.
  EXPECT_EQ(EntryNames(settings.m_internetApps).size(), 3u);
  EXPECT_EQ(EntryNames(settings.m_desktopApps), std::vector<std::wstring>{L"GOOGLEDESKTOP"});
}

TEST(SearchSettings, SaveReplacesAndAddsTheFourParameters) {
  CSearchSettings settings;
  settings.m_searchApp = L"Finder";
  settings.m_preference = L"France";
  settings.m_searchType = L"INTERNET";
  settings.m_isConfigured = L"YES";
  StringMap parameters{{L"SearchApp", L"Old"}, {L"SupportedInternetSearchApps", L"Finder,Plain"}};
  EXPECT_TRUE(settings.Save(parameters));
  // The whole map is compared, so a lost or additional key fails too: "Old" is replaced, three
  // keys are added and the supported list stays.
  EXPECT_EQ(parameters, (StringMap{{L"IsConfigured", L"YES"},
                                   {L"Preference", L"France"},
                                   {L"SearchApp", L"Finder"},
                                   {L"SearchType", L"INTERNET"},
                                   {L"SupportedInternetSearchApps", L"Finder,Plain"}}));
}

}  // namespace

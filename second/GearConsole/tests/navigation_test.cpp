// The breadcrumb path's text form, the navigation history and the writer
// of "Options.xml", in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataLibTestUtil.h"
#include "History.h"
#include "PathMonger.h"
#include "PathUtil.h"
#include "Settings.h"
#include "StringsXml.h"

namespace {

using gearconsole::CHistory;
using gearconsole::CPathMonger;
using gearconsole::PathSegment;
using Texts = std::vector<std::wstring>;
using zephtest::Narrow;

// Returns the list by value so that a table row can be compared in one expression. The vector
// starts empty, so the row with the empty path shows that ParsePath adds nothing for it.
Texts Parse(const std::wstring& path) {
  Texts texts;
  CPathMonger::ParsePath(path, texts);
  return texts;
}

// The root carries the id 1007 in front of its name, while the levels below carry 1000, 2000 and
// 3000 in a piece of their own before the name. The root "R" with the third level "Page" still
// writes both blank levels between them, so a name's place in the path tells its level. Four empty
// names give an empty path, but an empty root above a named level keeps its id.
TEST(Path, FormatTheFourForms) {
  const struct {
    const wchar_t *root, *one, *two, *three, *path;
  } cases[] = {
      {L"R", L"", L"", L"", L"<1007> R"},
      {L"", L"", L"", L"", L""},
      {L"R", L"Mouse", L"", L"", L"<1007> R, <1000>, Mouse"},
      {L"R", L"Mouse", L"Gaming", L"", L"<1007> R, <1000>, Mouse, <2000>, Gaming"},
      {L"R", L"Mouse", L"Gaming", L"Battery", L"<1007> R, <1000>, Mouse, <2000>, Gaming, <3000>, Battery"},
      // The deepest level decides; empty levels before it stay.
      {L"R", L"", L"", L"Page", L"<1007> R, <1000>, , <2000>, , <3000>, Page"},
      {L"", L"", L"P", L"", L"<1007> , <1000>, , <2000>, P"},
  };
  for (const auto& c : cases) EXPECT_EQ(CPathMonger::FormatPath(c.root, c.one, c.two, c.three), c.path) << Narrow(c.path);
}

// The path is cut at its commas; a piece that is just an id adds no text, while a blank piece adds
// an empty one. So "<1007> R, <1000>, , <2000>, , <3000>, Page" comes back as "R", "", "", "Page",
// with the levels still in place. Names do not survive the round trip when they hold a comma or an
// angle bracket, as the rows with "A,B" and "a>b" show.
TEST(Path, ParseTakesTheNamesBack) {
  const struct {
    const wchar_t* path;
    Texts texts;
  } cases[] = {
      {L"<1007> My Devices, <1000>, Mouse", {L"My Devices", L"Mouse"}},
      {L"<1007> R, <1000>, , <2000>, , <3000>, Page", {L"R", L"", L"", L"Page"}},
      {L"", {}},
      {L"<1007> R, <1000>, A,B", {L"R", L"A", L"B"}},             // a comma splits a name
      {L"<1007> R, <1000>, x<12>tail", {L"R", L"tail"}},          // "<" after its first character, ">" 3 on
      {L"<1007> R, <1000>, x<1>tail", {L"R", L"tail"}},           // too close: no id, the text still after ">"
      {L"<1007> R, <1000>, a>b", {L"R", L"b"}},
      {L"<1007> R, <1000>,   padded  ", {L"R", L"padded"}},
      {L"plain", {L"plain"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.path), c.texts) << Narrow(c.path);
}

TEST(Path, SegmentIdsAndTheSegmentsOfAPath) {
  const struct {
    const wchar_t* segment;
    const wchar_t* text;
    int id;
  } cases[] = {
      {L"<1007> Root", L" Root", 0},  // "<" at position 0 gives no id
      {L" <1000>", L"", 1000},
      {L" <3000>", L"", 3000},
      {L" x<12>y", L"y", 12},
      {L" <1>", L"", 0},
      {L"name", L"name", 0},
      {L" a<b", L"b", 0},
  };
  for (const auto& c : cases) {
    // Both outputs start with values that no row expects, so a ParseSegment that leaves one of
    // them unset fails the row.
    std::wstring text = L"old";
    int id = -1;
    CPathMonger::ParseSegment(c.segment, text, id);
    EXPECT_EQ(text, c.text) << Narrow(c.segment);
    EXPECT_EQ(id, c.id) << Narrow(c.segment);
  }
  CPathMonger bar;
  bar.SetPath(L"<1007> R, <1000>, Mouse, <2000>, Gaming");
  const std::vector<PathSegment>& segments = bar.Segments();
  // Five pieces lie between the commas: the root with its id, the id 1000, "Mouse", the id 2000
  // and "Gaming". The overflow segment stands in front of them, which makes six.
  ASSERT_EQ(segments.size(), 6u);
  EXPECT_EQ(segments[0].kind, PathSegment::kOverflow);
  EXPECT_EQ(segments[0].text, L"...");
  // The tables describe the five pieces after the overflow segment, hence the i + 1 in the loop.
  // Names have kind 1 and ids kind 2; the root's piece counts as a name with id 0 because its "<"
  // stands at position 0.
  const int kinds[] = {1, 2, 1, 2, 1};
  const int ids[] = {0, 1000, 0, 2000, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(segments[static_cast<size_t>(i + 1)].kind, kinds[i]) << i;
    EXPECT_EQ(segments[static_cast<size_t>(i + 1)].id, ids[i]) << i;
  }
  EXPECT_EQ(segments[3].text, L" Mouse");  // drawn with its blank
  bar.SetPath(L"");
  // The overflow segment stays when the path is empty, so index 0 can still be read then.
  EXPECT_EQ(bar.Segments().size(), 1u);
}

// ---------------------------------------------------------------------------
std::wstring Entry(const std::wstring& device, const std::wstring& profile, const std::wstring& page = L"Overview") {
  // With the default page, the device "Mouse" and the profile "Gaming" give "<1007> Root, <1000>,
  // Mouse, <2000>, Gaming, <3000>, Overview". Two calls that differ in one name therefore make two
  // different history entries.
  return CPathMonger::FormatPath(L"Root", device, profile, page);
}

TEST(History, BrowserMoves) {
  CHistory history;
  EXPECT_FALSE(history.CanGoBack());
  EXPECT_FALSE(history.CanGoForward());
  // A move that is not possible returns an empty text instead of failing, and an empty history has
  // an empty current entry.
  EXPECT_EQ(history.GoBack(), L"");
  EXPECT_EQ(history.GetCurrent(), L"");
  // Five adds leave four entries because the second "b" equals the current one. The position then
  // stands on "d", index 3.
  for (const wchar_t* path : {L"a", L"b", L"b", L"c", L"d"}) history.Add(path);
  EXPECT_EQ(history.Entries(), (Texts{L"a", L"b", L"c", L"d"}));  // the same place not twice in a row
  EXPECT_EQ(history.GoForward(), L"");
  EXPECT_EQ(history.Position(), 3u);
  EXPECT_EQ(history.GoBack(), L"c");
  EXPECT_EQ(history.GoBack(), L"b");
  EXPECT_TRUE(history.CanGoForward());
  history.Add(L"e");  // the forward branch goes first
  EXPECT_EQ(history.Entries(), (Texts{L"a", L"b", L"e"}));
  // From "e" at index 2 two steps back reach index 0; the third returns an empty text and leaves
  // the position there.
  history.GoBack();
  history.GoBack();
  EXPECT_EQ(history.GoBack(), L"");
  EXPECT_EQ(history.Position(), 0u);
  // The order inside Add shows here: the entries ahead, "b" and "e", are dropped although the new
  // path equals the current one and is not appended. One entry is left.
  history.Add(L"a");  // equal to the current one after the branch went
  EXPECT_EQ(history.Entries(), (Texts{L"a"}));
  history.Add(L"A");  // the duplicate test is exact
  EXPECT_EQ(history.Entries().size(), 2u);
  history.Clear();
  EXPECT_TRUE(history.Entries().empty());
  EXPECT_EQ(history.Position(), 0u);
}

TEST(History, RemoveEntriesKeepsTheCurrentOne) {
  CHistory history;
  const std::wstring gaming = Entry(L"Mouse", L"Gaming"), general = Entry(L"Mouse", L"General");
  for (const std::wstring& path : {gaming, general, Entry(L"mouse", L"GAMING", L"Battery"), CPathMonger::FormatPath(L"Root"),
                                   gaming, Entry(L"Other", L"Gaming"), Entry(L"Mouse", L"Gaming", L"Pointer Speed")})
    history.Add(path);
  history.GoBack();
  history.GoBack();  // on the second "gaming"
  // Seven different neighbours were added, so the position was 6, and two steps back give 4.
  // Entries 0, 2, 4 and 6 belong to the device and profile that are removed next.
  ASSERT_EQ(history.Position(), 4u);
  // Names are compared without regard to case. Entries 0, 2 and 6 go, while entry 4 matches too
  // but stays because it is the current one. Two of the removed entries stood before it, so its
  // index falls from 4 to 2.
  history.RemoveEntries(L"MOUSE", L"gaming");
  EXPECT_EQ(history.Entries(),
            (Texts{general, CPathMonger::FormatPath(L"Root"), gaming, Entry(L"Other", L"Gaming")}));
  EXPECT_EQ(history.Position(), 2u);
  EXPECT_EQ(history.GetCurrent(), gaming);
  const Texts before = history.Entries();
  // An empty device or profile name matches nothing here, unlike in ReplaceNames, where an empty
  // old name fits whatever stands at that level.
  history.RemoveEntries(L"", L"Gaming");
  history.RemoveEntries(L"Mouse", L"");
  EXPECT_EQ(history.Entries(), before);
}

TEST(History, ReplaceNamesRebuildsMatchingEntries) {
  CHistory history;
  history.Add(CPathMonger::FormatPath(L"Root"));
  history.Add(Entry(L"Mouse", L"gaming"));
  history.Add(Entry(L"Other", L"Gaming"));
  history.Add(CPathMonger::FormatPath(L"Root", L"Mouse", L"Profile Vault"));
  // A profile rename of one device: old texts (empty, device, old, empty).
  history.ReplaceNames(L"", L"mouse", L"Gaming", L"", L"", L"", L"Racing", L"");
  // The first four arguments are the old names by level and the last four the new ones. An empty
  // old name puts no condition on its level and leaves the name there as it is.
  EXPECT_EQ(history.Entries()[0], CPathMonger::FormatPath(L"Root"));  // the root always matches, unchanged
  EXPECT_EQ(history.Entries()[1], Entry(L"Mouse", L"Racing"));
  EXPECT_EQ(history.Entries()[2], Entry(L"Other", L"Gaming"));
  // The device fits but the profile "Profile Vault" is not "Gaming", so the rename of a profile
  // passes this entry by.
  EXPECT_EQ(history.Entries()[3], CPathMonger::FormatPath(L"Root", L"Mouse", L"Profile Vault"));
  // A device rename.
  history.ReplaceNames(L"", L"Mouse", L"", L"", L"", L"My Mouse", L"", L"");
  // With the old profile empty, the device alone decides, so both entries of the mouse change and
  // keep their profiles.
  EXPECT_EQ(history.Entries()[1], Entry(L"My Mouse", L"Racing"));
  EXPECT_EQ(history.Entries()[3], CPathMonger::FormatPath(L"Root", L"My Mouse", L"Profile Vault"));
  // Entries are rebuilt in place: none is added or dropped, and the position stays on the last one
  // added.
  EXPECT_EQ(history.Position(), 3u);
}

// ---------------------------------------------------------------------------
class OptionsFile : public ::testing::Test {
 protected:
  // The member "install" is constructed before SetUp runs and destroyed after TearDown, so it
  // exists whenever the path is made or the file is deleted.
  void SetUp() override { path = datalib::GetUserDevicesFolder() + L"\\Options.xml"; }
  void TearDown() override { DeleteFileW(path.c_str()); }
  // Reads the file with a new object, so what it returns comes from the disk and not from options
  // set earlier on another object.
  datalib::OptionsXml Read() {
    datalib::OptionsXml options;
    options.ReadOptionsXml();
    return options;
  }
  datatest::Installation install;
  std::wstring path;
};

TEST_F(OptionsFile, WritesEveryOptionIntoEveryOptionsElement) {
  // Two "options" elements at different depths, and an "other" element whose attribute "A" has the
  // name of an option that will be set.
  datatest::WriteBytes(path, "<?xml version=\"1.0\"?><settings><options A=\"1\" C=\"x\"/>"
                             "<deeper><more><options Z=\"z\"/></more></deeper><other A=\"7\"/></settings>");
  datalib::OptionsXml options = Read();
  options.SetOptions({{L"A", L"0"}, {L"B", L"1"}, {L"Q", L"a & \"b\" <c>"}});
  options.WriteOptionsXml();
  const std::string bytes = datatest::ReadBytes(path);
  EXPECT_NE(bytes.find("A=\"7\""), std::string::npos) << bytes;  // another element is left alone
  datalib::StringMap read;
  ASSERT_TRUE(Read().GetOptions(read));
  // Reading merges the attributes of both elements into one map. "A" comes back changed, "B" and
  // "Q" are new, and "C" and "Z" survive although they were not among the options set. "Q" also
  // shows that markup characters come back unchanged.
  EXPECT_EQ(read, (datalib::StringMap{{L"A", L"0"}, {L"B", L"1"}, {L"C", L"x"}, {L"Q", L"a & \"b\" <c>"}, {L"Z", L"z"}}));
  // The nested element got the whole map too.
  EXPECT_EQ(bytes.find("Z=\"z\""), bytes.rfind("Z=\"z\"")) << bytes;
  // First and last place differ, so "B" was written twice, once per element. "Z" stands in the
  // file once: options set go to both elements, those merely read are not spread.
  EXPECT_GT(bytes.rfind("B=\"1\""), bytes.find("B=\"1\"")) << bytes;
}

TEST_F(OptionsFile, NothingIsWrittenWithoutAnOptionsElementOrAFile) {
  const std::string without = "<?xml version=\"1.0\"?><settings><other A=\"1\"/></settings>";
  datatest::WriteBytes(path, without);
  datalib::OptionsXml options = Read();
  options.SetOptions({{L"A", L"0"}});
  options.WriteOptionsXml();
  EXPECT_EQ(datatest::ReadBytes(path), without);
  // The same object still holds the "A" set above, so there is something to write each time; text
  // that does not parse is left byte for byte, and a file that is gone is not created.
  datatest::WriteBytes(path, "<not xml");
  options.WriteOptionsXml();
  EXPECT_EQ(datatest::ReadBytes(path), "<not xml");
  DeleteFileW(path.c_str());
  options.WriteOptionsXml();
  EXPECT_FALSE(datalib::FileExists(path));
  // An empty map: the file is saved again as it was.
  datatest::WriteBytes(path, "<?xml version=\"1.0\"?><options A=\"1\"/>");
  // The new object replaces the one that held "A" as "0"; otherwise that value could reach the
  // file below.
  options = Read();
  options.SetOptions({});
  datalib::StringMap untouched{{L"keep", L"me"}};
  // With an empty map GetOptions returns false and leaves the caller's map alone instead of
  // clearing it.
  EXPECT_FALSE(options.GetOptions(untouched));
  EXPECT_EQ(untouched.size(), 1u);
  options.WriteOptionsXml();
  datalib::StringMap read;
  ASSERT_TRUE(Read().GetOptions(read));
  EXPECT_EQ(read, (datalib::StringMap{{L"A", L"1"}}));
}

}  // namespace

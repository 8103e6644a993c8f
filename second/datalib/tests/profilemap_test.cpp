// The device's profile map: first copy, reading rules and updates.
#include <gtest/gtest.h>

#include "ServicesFixture.h"

using namespace datalib;
using namespace datatest;

TEST(ProfileMap, CopiedOnceFromTheDefaultAndRead) {
  BoundDevice d;
  ProfileMap map;
  ASSERT_EQ(d.services.LoadProfileMap(map), 1);
  // The first load is a byte-for-byte copy of the default, not the map parsed and written out
  // again, so the indentation survives.
  EXPECT_EQ(ReadBytes(d.device.Map()), ReadBytes(d.install.ModelFolder() + L"profilemap.xml"));
  // Read through the indented file: lower-case "true" counts, FALSE and a
  // missing Flag do not, the first entry of a name wins.
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map.count(L"Off"), 0u);
  EXPECT_EQ(map.count(L"NoFlag"), 0u);
  const ProfileMapEntry& gaming = map.at(L"Gaming");
  EXPECT_EQ(gaming.description, L"Gaming settings");
  // Reading keeps the letter case of the file, hence Other.EXE. Only an update of an existing
  // entry lowers the names.
  EXPECT_EQ(gaming.applications, (StringList{L"game.exe", L"Other.EXE"}));
  EXPECT_FALSE(gaming.burn);
  EXPECT_EQ(gaming.slotIndex, 2);
  EXPECT_TRUE(gaming.listed);
  const ProfileMapEntry& productivity = map.at(L"Productivity");
  EXPECT_FALSE(productivity.burn);
  // An entry without a slot reads as -1, which keeps it apart from slot 0. A missing description
  // reads as empty text.
  EXPECT_EQ(productivity.slotIndex, -1);
  EXPECT_EQ(productivity.description, L"");
  EXPECT_EQ(productivity.applications, StringList{L"winword.exe"});

  // The default is emptied so that a second copy would show: the map would then have no entries
  // instead of 3.
  WriteBytes(d.install.ModelFolder() + L"profilemap.xml", "<profiles/>");
  ProfileMap again;
  ASSERT_EQ(d.services.LoadProfileMap(again), 1) << "later loads never copy again";
  EXPECT_EQ(again.size(), 3u);
}

TEST(ProfileMap, ANewEntryIsWrittenWhole) {
  BoundDevice d;
  ProfileMap map;
  ASSERT_EQ(d.services.LoadProfileMap(map), 1);
  // A new entry goes in as the last child of profiles, with its attributes in letter order. Its
  // application names keep their case here, unlike those of an entry that already exists.
  d.services.UpdateProfileMap(L"n", L"d", {L"WinWord.exe"}, true, 2);
  EXPECT_NE(ReadBytes(d.device.Map()).find("<profile Burn=\"1\" Description=\"d\" Flag=\"TRUE\" Index=\"2\" Name=\"n\">"
                                           "<applications><application>WinWord.exe</application></applications>"
                                           "</profile></profiles>"),
            std::string::npos)
      << ReadBytes(d.device.Map());
}

// An entry that has every attribute keeps their order and gains none; one
// that lacks the description, the burn flag or the slot index gets them
// after its own, so that the slot saved is not lost.
TEST(ProfileMap, AnUpdateAddsWhatTheEntryLacksAndLowersTheApplications) {
  BoundDevice d;
  ProfileMap map;
  ASSERT_EQ(d.services.LoadProfileMap(map), 1);
  // The application list is replaced, not merged: Gaming had game.exe and Other.EXE, and only
  // game.exe is left afterwards.
  d.services.UpdateProfileMap(L"Gaming", L"Gaming settings", {L"Game.exe"}, false, 2);
  d.services.UpdateProfileMap(L"Productivity", L"New text", {L"WinWord.exe", L"Excel.exe"}, true, 3);
  const std::string bytes = ReadBytes(d.device.Map());
  EXPECT_NE(bytes.find("<profile Name=\"Gaming\" Description=\"Gaming settings\" Flag=\"TRUE\" Burn=\"0\" Index=\"2\">"
                       "<applications><application>game.exe</application></applications></profile>"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("<profile Name=\"Productivity\" Flag=\"TRUE\" Burn=\"1\" Description=\"New text\" Index=\"3\">"
                       "<applications><application>winword.exe</application><application>excel.exe</application>"
                       "</applications></profile>"),
            std::string::npos)
      << bytes;
  ProfileMap after;
  // Reads the written file by its path, so the values checked below come from the disk.
  ASSERT_EQ(d.services.ReadProfileMap(d.device.Map(), after), 1);
  EXPECT_TRUE(after.at(L"Productivity").burn);
  EXPECT_EQ(after.at(L"Productivity").slotIndex, 3);
  EXPECT_EQ(after.at(L"Productivity").description, L"New text");
  EXPECT_EQ(after.at(L"Gaming").slotIndex, 2) << "other entries stay";
}

TEST(ProfileMap, NamesWithApostrophesAndTwoEntriesOnOneSlot) {
  BoundDevice d;
  ProfileMap map;
  ASSERT_EQ(d.services.LoadProfileMap(map), 1);
  // The name holds both kinds of quote, so neither kind can enclose it without escaping, in an
  // attribute or in a query.
  d.services.UpdateProfileMap(L"O'Neil's \"best\"", L"first", {L"A.exe"}, false, 2);
  // This must find the entry made by the call before. Had it added a second one, the reader would
  // keep the first entry of that name and the description below would be "first".
  d.services.UpdateProfileMap(L"O'Neil's \"best\"", L"second", {L"B.exe"}, true, 2);
  ProfileMap after;
  ASSERT_EQ(d.services.ReadProfileMap(d.device.Map(), after), 1);
  ASSERT_EQ(after.count(L"O'Neil's \"best\""), 1u);
  const ProfileMapEntry& entry = after.at(L"O'Neil's \"best\"");
  EXPECT_EQ(entry.description, L"second");
  EXPECT_EQ(entry.applications, StringList{L"b.exe"});
  EXPECT_TRUE(entry.burn);
  StringList names;
  d.services.GetSlotProfileNames(names);
  // The position in the list is the slot number, 0 to 5. Gaming sits on slot 2 as well, but G
  // sorts before O, so its name is replaced.
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[2], L"O'Neil's \"best\"") << "of two entries on slot 2, the later in name order";

  CProfileXml profile;
  ASSERT_EQ(d.services.GetProfile(L"General", &profile, 1), 1);
  // Saving under a new name makes a new file and a new map entry. The entry takes over the slot 1
  // and the burn flag read with General, and reading back finds them there.
  profile.SetName(L"It's mine");
  ASSERT_EQ(d.services.SaveProfile(&profile, 1), 1);
  CProfileXml back;
  ASSERT_EQ(d.services.GetProfile(L"It's mine", &back, 1), 1);
  EXPECT_EQ(back.GetSlotIndex(), 1);
  EXPECT_TRUE(back.GetBurn());
}

TEST(ProfileMap, UpdatesThatCannotBeMade) {
  BoundDevice d;
  DeleteFileW(d.device.Map().c_str());  // binding read the map and made the user copy
  d.services.UpdateProfileMap(L"n", L"d", {}, false, -1);
  EXPECT_EQ(GetFileAttributesW(d.device.Map().c_str()), INVALID_FILE_ATTRIBUTES) << "a missing copy is never made";

  // Well-formed XML without a profiles element: there is no place for an entry, so the file must
  // stay as it is to the byte.
  const std::string noProfiles = "<root><profile Name=\"x\" Flag=\"TRUE\"/></root>";
  WriteBytes(d.device.Map(), noProfiles);
  // The capture has to start before the update, because the printed line is how the failure is
  // seen here.
  StdoutCapture out;
  d.services.UpdateProfileMap(L"n", L"d", {}, false, -1);
  EXPECT_EQ(ReadBytes(d.device.Map()), noProfiles);
  EXPECT_NE(out.Text().find("Error DataService: "), std::string::npos);
}

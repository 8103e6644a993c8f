// The strings table and the user's options file.
#include <gtest/gtest.h>

#include <thread>

#include "DataLibTestUtil.h"
#include "RegTree.h"
#include "Settings.h"
#include "StringsXml.h"

using namespace datalib;
using namespace datatest;

TEST(StringsTable, LookupByExactAliasFirstInDocumentOrder) {
  Installation install;
  cStringsXML strings;
  ASSERT_NE(strings.GetDocument(), nullptr);
  std::wstring text;
  EXPECT_EQ(strings.GetString(L"IDS_HELP_LEFT", text), 1);
  EXPECT_EQ(text, L"Clicks the left button");
  EXPECT_EQ(strings.GetString(L"IDS_PROFILE_GAMING", text), 1) << "nested elements count too";
  EXPECT_EQ(text, L"Gaming settings");
  EXPECT_EQ(strings.GetString(L"IDS_O'BRIEN", text), 1);
  EXPECT_EQ(text, L"Text of an alias with an apostrophe");
  text = L"untouched";
  EXPECT_EQ(strings.GetString(L"ids_help_left", text), 0);
  EXPECT_EQ(strings.GetString(L"", text), 0);
  EXPECT_EQ(strings.GetString(L"IDS_MISSING'", text), 0);
  EXPECT_EQ(text, L"untouched");
}

TEST(StringsTable, MissingOrDamagedFileLooksNothingUp) {
  Installation install;
  BoxWatcher boxes;
  std::wstring file = install.Root() + L"Xml\\Strings.xml";
  for (const std::string& damaged : {std::string("<Strings><String ALIAS=\"A\">x</String>"),
                                     std::string("<Strings><String ALIAS=\"A\">x</Strin></Strings>")}) {
    WriteBytes(file, damaged);
    cStringsXML strings;
    std::wstring text = L"untouched";
    EXPECT_EQ(strings.GetString(L"A", text), 0);
    EXPECT_EQ(text, L"untouched");
    EXPECT_EQ(ReadBytes(file), damaged);
  }
  DeleteFileW(file.c_str());
  cStringsXML none;
  EXPECT_EQ(none.GetDocument(), nullptr);
  std::wstring text;
  EXPECT_EQ(none.GetString(L"IDS_HELP_LEFT", text), 0);
  EXPECT_TRUE(boxes.Texts().empty());
}

// What a thread's COM is after a table made and dropped on it: each case on
// a thread of its own, with no apartment or the multithreaded one joined
// first. Joining the multithreaded apartment afterwards answers S_OK when
// the thread has none left, S_FALSE when it is still in it.
TEST(StringsTable, UndoesOnlyTheCOMItSetUp) {
  Installation install;
  const struct {
    const char* what;
    bool callerJoined;   // the caller is in the multithreaded apartment
    bool domAvailable;   // the document class can be made
    bool loaded;
    HRESULT after;
  } cases[] = {
      {"the table's own apartment", false, true, true, S_OK},
      {"another apartment: the caller's stays", true, true, true, S_FALSE},
      {"no document after the table's initialisation", false, false, false, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<zephtest::RegKeyTreeGuard> domClass;
    if (!c.domAvailable) {
      const wchar_t key[] = L"Software\\Classes\\CLSID\\{F5078F32-C551-11D3-89B9-0000F81FE221}";
      domClass = std::make_unique<zephtest::RegKeyTreeGuard>(HKEY_LOCAL_MACHINE, key);
      ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    }
    bool loaded = false;
    HRESULT after = E_UNEXPECTED;
    std::thread([&] {
      if (c.callerJoined && CoInitializeEx(nullptr, COINIT_MULTITHREADED) != S_OK) return;
      {
        cStringsXML strings;
        std::wstring text;
        loaded = strings.GetString(L"IDS_HELP_LEFT", text) == 1;
      }
      after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      if (SUCCEEDED(after)) CoUninitialize();
      if (c.callerJoined) CoUninitialize();
    }).join();
    EXPECT_EQ(loaded, c.loaded);
    EXPECT_EQ(after, c.after);
  }
}

class OptionsFile : public ::testing::Test {
 protected:
  void SetUp() override { DeleteFileW(UserCopy().c_str()); }
  void TearDown() override { DeleteFileW(UserCopy().c_str()); }
  static std::wstring UserCopy() { return GetUserDevicesFolder() + L"Options.xml"; }
  Installation install;
  std::wstring defaults = install.Root() + L"Data\\Options.xml";
};

TEST_F(OptionsFile, FirstReadCopiesTheDefaultsAndTheFirstOccurrenceCounts) {
  OptionsXml options;
  EXPECT_EQ(options.ReadOptionsXml(), 1);
  EXPECT_EQ(ReadBytes(UserCopy()), ReadBytes(defaults));
  int tray = 1, battery = 1, missing = 5;
  EXPECT_EQ(options.GetInt(L"ShowTrayIcon", tray), 1);
  EXPECT_EQ(tray, 0) << "the first options element's value";
  EXPECT_EQ(options.GetInt(L"ShowLowBatteryOSD", battery), 1);
  EXPECT_EQ(battery, 0) << "a value without leading digits";
  EXPECT_EQ(options.GetInt(L"Missing", missing), 0);
  EXPECT_EQ(missing, 5);
  EXPECT_EQ(options.Options().at(L"EnableMessages"), L"1");
}

TEST_F(OptionsFile, TheUsersCopyIsNeverOverwritten) {
  WriteBytes(UserCopy(), "<o><options ShowTrayIcon=\"7\"/></o>");
  WriteBytes(defaults, "<o><options ShowTrayIcon=\"3\"/></o>");
  OptionsXml options;
  EXPECT_EQ(options.ReadOptionsXml(), 1);
  int tray = 1;
  options.GetInt(L"ShowTrayIcon", tray);
  EXPECT_EQ(tray, 7);
  EXPECT_EQ(ReadBytes(UserCopy()), "<o><options ShowTrayIcon=\"7\"/></o>");
}

TEST_F(OptionsFile, WithoutDefaultsOrWithADamagedCopyNothingIsRead) {
  BoxWatcher boxes;
  const std::string damaged = "<o><options ShowTrayIcon=\"0\"></o>";
  WriteBytes(UserCopy(), damaged);
  {
    OptionsXml options;
    EXPECT_EQ(options.ReadOptionsXml(), 0);
    int tray = 1;
    EXPECT_EQ(options.GetInt(L"ShowTrayIcon", tray), 0);
    EXPECT_EQ(tray, 1);
  }
  EXPECT_EQ(ReadBytes(UserCopy()), damaged);
  WriteBytes(UserCopy(), "<o><options ShowTrayIcon=\"0\"/></o>");
  DeleteFileW(defaults.c_str());
  OptionsXml options;
  EXPECT_EQ(options.ReadOptionsXml(), 0) << "the user's copy is not read without the defaults";
  EXPECT_TRUE(options.Options().empty());
  EXPECT_TRUE(boxes.Texts().empty());
}

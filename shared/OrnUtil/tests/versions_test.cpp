// Version numbers, version resources of test libraries, and the query that
// support addresses get: the parameters in order, values the address
// already carries, the hosts that get a query and those that do not, and
// the device part through a trigger and its device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeActionObjects.h"
#include "TestSupport.h"
#include "VerInfo.h"

using namespace zephtest;

namespace {

using Str = CStdStr<wchar_t>;

constexpr wchar_t kSetupKey[] = L"SOFTWARE\\Tarvello\\Velmaris\\CurrentVersion\\Setup";
constexpr wchar_t kLocaleKey[] = L"Software\\tarvello";

std::string Text(const CVerNum& v) {
  return std::to_string(v.GetMajor()) + "." + std::to_string(v.GetMinor()) + "." + std::to_string(v.GetFix()) +
         "." + std::to_string(v.GetBuild()) + (v.IsValid() ? "" : " (not valid)");
}

TEST(VersionNumberTest, CompareTellsWhichPartIsNewer) {
  struct Case {
    CVerNum mine, other;
    VERNUM_COMPARISON expected;
  } cases[] = {
      {{6, 20, 0, 5}, {6, 20, 0, 4}, VERNUM_NEWER_BUILD},
      {{6, 2, 0, 0}, {6, 20, 0, 0}, VERNUM_OLDER},
      {{6, 20, 0, 5}, {6, 20, 0, 5}, VERNUM_EQUAL},
      {{7, 0, 0, 0}, {6, 99, 0, 0}, VERNUM_NEWER_MAJOR},
      {{6, 21, 0, 0}, {6, 20, 9, 9}, VERNUM_NEWER_MINOR},
      {{6, 20, 1, 0}, {6, 20, 0, 9}, VERNUM_NEWER_FIX},
      {{6, 20, 0, 4}, {6, 20, 0, 5}, VERNUM_OLDER},
      {{5, 99, 99, 99}, {6, 0, 0, 0}, VERNUM_OLDER},
      {{}, {}, VERNUM_EQUAL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.mine.Compare(c.other), c.expected) << Text(c.mine) << " against " << Text(c.other);
}

TEST(VersionNumberTest, SetReadsDottedText) {
  struct Case {
    const wchar_t* text;
    const char* expected;
  } cases[] = {
      {L"6.20", "6.20.0.0"},
      {L"", "0.0.0.0 (not valid)"},
      {L"...", "0.0.0.0 (not valid)"},
      {L"1.2.3.4", "1.2.3.4"},
      {L"1..2...3.4.5", "1.2.3.4"},  // a run of points is one separator; a fifth piece is ignored
      {L".5.", "5.0.0.0"},
      {L"7a.b3.9", "7.0.9.0"},  // each piece up to its first non-digit
      {L"x", "0.0.0.0"},        // a piece without digits still marks the number valid
      {L"65535.65536", "65535.0.0.0"},
  };
  for (const Case& c : cases) {
    CVerNum version(9, 9, 9, 9);
    version.Set(c.text);
    EXPECT_EQ(Text(version), c.expected) << Narrow(c.text);
    EXPECT_EQ(Text(CVerNum(c.text)), c.expected) << Narrow(c.text);
  }
  CVerNum parts;
  EXPECT_FALSE(parts.IsValid());
  parts.SetFix(3);
  EXPECT_EQ(Text(parts), "0.0.3.0");
  CVerNum copy;
  copy = parts;
  EXPECT_EQ(copy.Compare(parts), VERNUM_EQUAL);
  EXPECT_TRUE(copy.IsValid());
}

// ---------------------------------------------------------------------------
std::wstring TestLibrary(const wchar_t* name) { return TestDir() + name; }

Str Field(const CVerInfo& info, int field) {
  Str text(L"stale");
  if (!info.GetField(static_cast<VERFIELD>(field), text)) return L"<none:" + text + L">";
  return text;
}

TEST(VersionResourceTest, ReadsTheTranslatedStringBlock) {
  CVerInfo info(TestLibrary(L"ornutil_verdll_translated.dll").c_str());
  EXPECT_EQ(info.GetLanguageCode(), L"0407");
  EXPECT_EQ(info.GetKbdCodePage(), L"04b0");
  EXPECT_EQ(info.GetFileName(), TestLibrary(L"ornutil_verdll_translated.dll"));
  CVerNum file, product;
  ASSERT_TRUE(info.GetFileVersionNum(file));
  ASSERT_TRUE(info.GetProductVersionNum(product));
  EXPECT_EQ(Text(file), "1.2.3.4");
  EXPECT_EQ(Text(product), "5.6.7.8");
  const struct {
    int field;
    const wchar_t* expected;
  } cases[] = {
      {VERFIELD_FILE_VERSION_NUMBER, L"1.2.3.4"},
      {VERFIELD_PRODUCT_VERSION_NUMBER, L"5.6.7.8"},
      {VERFIELD_COMPANY_NAME, L"Beispiel GmbH"},       // trailing blanks removed
      {VERFIELD_FILE_DESCRIPTION, L"Versionstest"},   // and a trailing tab
      {VERFIELD_FILE_VERSION, L"1.2.3.4"},
      {VERFIELD_PRODUCT_NAME, L"Versionsprobe"},
      {VERFIELD_PRODUCT_BUILD_NUMBER, L"4711"},
      {VERFIELD_COMMENTS, L"<none:>"},                // not in the resource: cleared, FALSE
      {15, L"<none:>"},
      {-1, L"<none:>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Field(info, c.field), c.expected) << c.field;
  Str text;
  EXPECT_TRUE(info.GetStringValue(L"\\CompanyName", text));
  EXPECT_EQ(text, L"Beispiel GmbH");
}

TEST(VersionResourceTest, WithoutATranslationTableTheDefaultBlockIsRead) {
  CVerInfo info;
  ASSERT_TRUE(info.Init(TestLibrary(L"ornutil_verdll_untranslated.dll").c_str()));
  EXPECT_EQ(info.GetLanguageCode(), L"0409");
  EXPECT_EQ(info.GetKbdCodePage(), L"04E4");
  EXPECT_EQ(Field(info, VERFIELD_COMPANY_NAME), L"Example Corp");
  EXPECT_EQ(Field(info, VERFIELD_COMMENTS), L"no translation");
  EXPECT_EQ(Field(info, VERFIELD_FILE_VERSION_NUMBER), L"10.0.20.65535");
  Str text;
  EXPECT_TRUE(info.GetProductVersionNum(text));
  EXPECT_EQ(text, L"10.1.0.0");
}

TEST(VersionResourceTest, AFileWithoutResourceAnswersNothing) {
  TempDir dir;
  const std::wstring path = dir.Path() + L"plain.txt";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "text", 4, &written, nullptr);
  CloseHandle(file);

  for (const std::wstring& name : {path, dir.Path() + L"missing.dll"}) {
    CVerInfo info;
    EXPECT_FALSE(info.Init(name.c_str()));
    EXPECT_EQ(info.GetFileName(), name);
    CVerNum version;
    EXPECT_FALSE(info.GetFileVersionNum(version));
    EXPECT_FALSE(info.GetProductVersionNum(version));
    EXPECT_FALSE(version.IsValid());
    for (int field = 0; field <= 14; ++field) EXPECT_EQ(Field(info, field), L"<none:>") << field;
    Str text(L"stale");
    EXPECT_FALSE(info.GetStringValue(L"\\CompanyName", text));
  }
  // A second Init on a used object drops the old resource.
  CVerInfo reused(TestLibrary(L"ornutil_verdll_translated.dll").c_str());
  EXPECT_FALSE(reused.Init(path.c_str()));
  EXPECT_EQ(Field(reused, VERFIELD_COMPANY_NAME), L"<none:>");
}

TEST(VersionResourceTest, FieldNames) {
  const wchar_t* names[] = {L"File Version Number", L"Product Version Number", L"Comments", L"Company Name",
                            L"File Description",    L"File Version",           L"Internal Name",
                            L"Legal Copyright",     L"Legal Trademarks",       L"Original Filename",
                            L"Private Build",       L"Product Name",           L"Product Version",
                            L"Special Build",       L"ProductBuildNumber"};
  for (int field = 0; field < 15; ++field) {
    Str name;
    EXPECT_TRUE(CVerInfo::GetFieldName(static_cast<VERFIELD>(field), name));
    EXPECT_EQ(name, names[field]);
  }
  Str name(L"stale");
  EXPECT_FALSE(CVerInfo::GetFieldName(static_cast<VERFIELD>(15), name));
  EXPECT_TRUE(name.IsEmpty());
}

// Copies hold their own resource: each outlives the others, and the heap
// blocks freed by the others are reused without touching it.
TEST(VersionResourceTest, CopiesOwnTheirResource) {
  auto original = std::make_unique<CVerInfo>(TestLibrary(L"ornutil_verdll_translated.dll").c_str());
  CVerInfo copied(*original);
  CVerInfo assigned(TestLibrary(L"ornutil_verdll_untranslated.dll").c_str());
  assigned = *original;
  CVerInfo self(TestLibrary(L"ornutil_verdll_untranslated.dll").c_str());
  self = *&self;
  original.reset();
  std::vector<std::vector<BYTE>> reuse;
  for (int i = 0; i < 64; ++i) reuse.emplace_back(4096, 0xFF);
  for (const CVerInfo* info : {&copied, &assigned}) {
    EXPECT_EQ(info->GetLanguageCode(), L"0407");
    EXPECT_EQ(Field(*info, VERFIELD_COMPANY_NAME), L"Beispiel GmbH");
    EXPECT_EQ(Field(*info, VERFIELD_PRODUCT_VERSION_NUMBER), L"5.6.7.8");
  }
  EXPECT_EQ(Field(self, VERFIELD_COMPANY_NAME), L"Example Corp");
  CVerInfo empty, fromEmpty(empty);
  EXPECT_EQ(Field(fromEmpty, VERFIELD_COMPANY_NAME), L"<none:>");
  assigned = empty;
  EXPECT_EQ(Field(assigned, VERFIELD_COMPANY_NAME), L"<none:>");
}

// ---------------------------------------------------------------------------
// The machine's stored locale removed and an installation time set, both
// restored afterwards.
class SupportQueryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(locale_.Delete());
    ASSERT_TRUE(installTime_.SetString(L"20091030T120000"));
    language_ = std::to_wstring(GetUserDefaultLangID());
    ASSERT_NE(language_, L"0");
  }

  RegValueGuard locale_{HKEY_LOCAL_MACHINE, kLocaleKey, L"Locale"};
  RegValueGuard installTime_{HKEY_LOCAL_MACHINE, kSetupKey, L"InstallationTime"};
  std::wstring language_;
};

TEST_F(SupportQueryTest, TheQueryOfTheMainSiteForATriggerlessLink) {
  SWAndDeviceInfoImpl info(nullptr);
  EXPECT_EQ(std::wstring(info.search(L"http://www.tarvello.example.com/support/page.html?old=1")),
            L"?L=" + language_ + L"&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=20091030T120000");
  CSWandDeviceInfo base;
  EXPECT_EQ(std::wstring(base.search(L"https://tarvello.example.com/")),
            L"?L=" + language_ + L"&V=6.20.0&D=K.0.0.7&P=IEEE1394&B=-1&T=20091030T120000");
}

TEST_F(SupportQueryTest, ValuesTheAddressCarriesAndTheStoredOnes) {
  SWAndDeviceInfoImpl info(nullptr);
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/help?L=1031&B=7")),
            L"?L=1031&V=D.6.20.0&D=K.0_0&P=1&B=7&T=20091030T120000");
  // An empty value in the address counts as none.
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/help?L=&B=")),
            L"?L=" + language_ + L"&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=20091030T120000");

  ASSERT_TRUE(locale_.SetString(L"2057"));
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/")),
            L"?L=2057&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=20091030T120000");
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/?L=1036")),
            L"?L=1036&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=20091030T120000");
  // Longer than the 20 bytes the stored locale may take: the user's language.
  ASSERT_TRUE(locale_.SetString(L"1234567890"));
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/")),
            L"?L=" + language_ + L"&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=20091030T120000");
  ASSERT_TRUE(locale_.SetString(L"123456789"));
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/")),
            L"?L=123456789&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=20091030T120000");

  ASSERT_TRUE(installTime_.Delete());
  EXPECT_EQ(std::wstring(info.search(L"http://keytide.example.com/")),
            L"?L=123456789&V=D.6.20.0&D=K.0_0&P=1&B=-1&T=0");
}

TEST_F(SupportQueryTest, OnlyAddressesOnTheSupportHostsGetAQuery) {
  const wchar_t* accepted[] = {
      L"http://tarvello.example.com",
      L"HTTPS://Support-Redirect.Keytide.Example.COM:443/x",
      L"http://www.keytide.example.net#top",
      L"http://a.b.keytide.example.com?x=1",
      L"https://keytide.example.com/path/tarvello.example.com",
  };
  const wchar_t* refused[] = {
      L"",
      L"http://www.other.example/?next=http://tarvello.example.com/",
      L"http://www.other.example/tarvello.example.com/",
      L"http://tarvello.example.com.other.example/",
      L"http://nottarvello.example.com/",
      L"http://tarvello.example.com@other.example/",
      L"ftp://tarvello.example.com/",
      L"tarvello.example.com/support",
      L"http:/tarvello.example.com/",
      L"http://example.com/",
      L"http://.example.com/",
  };
  SWAndDeviceInfoImpl info(nullptr);
  for (const wchar_t* url : accepted) {
    const std::wstring query = info.search(url);
    EXPECT_EQ(query.substr(0, 3), L"?L=") << Narrow(url);
  }
  for (const wchar_t* url : refused) EXPECT_EQ(std::wstring(info.search(url)), L"") << Narrow(url);
}

TEST_F(SupportQueryTest, TheDevicePartComesFromTheTriggersDevice) {
  struct Case {
    LONG deviceClass, model;
    const wchar_t* expected;
  } cases[] = {
      {orn::kPointingDevice, 0xC52B, L"D=M.50475"},
      {orn::kKeyboardDevice, -5, L"D=K.-5"},
      {orn::kReceiverDevice, 77, L"D=77"},
      {orn::kAudioDevice, 0, L"D=0"},
  };
  for (const Case& c : cases) {
    orn::fake::Device device;
    device.deviceClass = c.deviceClass;
    device.model = c.model;
    orn::fake::Trigger trigger;
    trigger.device = &device;
    SWAndDeviceInfoImpl info(&trigger);
    const std::wstring query = info.search(L"http://tarvello.example.com/");
    EXPECT_NE(query.find(std::wstring(L"&") + c.expected + L"&P=1&"), std::wstring::npos) << Narrow(query);
  }
  orn::fake::Trigger withoutDevice;
  const std::wstring query = SWAndDeviceInfoImpl(&withoutDevice).search(L"http://tarvello.example.com/");
  EXPECT_NE(query.find(L"&D=K.0_0&"), std::wstring::npos) << Narrow(query);
}

}  // namespace

// The registrar against a scratch key of the current user: what a script
// writes, what removal keeps, and scripts that must change nothing.
#include <gtest/gtest.h>

#include "Atl.h"
#include "AtlInternal.h"
#include "TestSupport.h"

namespace {

const wchar_t kScratch[] = L"Software\\ZephAtlRegistrarTest";

class RegistrarTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kScratch); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kScratch); }

  static bool KeyExists(const std::wstring& sub) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratch) + sub).c_str(), 0, KEY_READ, &key)) return false;
    RegCloseKey(key);
    return true;
  }
  // The text of a value, "<none>" when missing, "<type N>" when not text.
  static std::wstring Text(const std::wstring& sub, const wchar_t* name) {
    wchar_t data[512] = {};
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kScratch) + sub).c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                     data, &size))
      return L"<none>";
    if (type != REG_SZ && type != REG_EXPAND_SZ) return L"<type " + std::to_wstring(type) + L">";
    return (type == REG_EXPAND_SZ ? L"e:" : L"") + std::wstring(data);
  }
  static DWORD Number(const std::wstring& sub, const wchar_t* name) {
    DWORD value = 0xDEAD, size = sizeof value;
    RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kScratch) + sub).c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                 &size);
    return value;
  }
};

const RegistrarReplacements kReplacements = {{L"MODULE", L"C:\\Program Files\\Zeph\\srv.dll"},
                                             {L"APPID", L"{63A53D79-09D3-4673-90E5-75A0F270983D}"}};

const wchar_t kScript[] =
    LR"(HKCU
{
  NoRemove Software
  {
    NoRemove ZephAtlRegistrarTest
    {
      val Kept = s 'script value'
      Plain = s 'it''s %MODULE%'
      {
        Child = s '%APPID%'
        val Number = d '0x1F'
        val Expand = e '%%TEMP%%\x'
      }
      ForceRemove {68B482DB-D106-4B53-B613-BA8A1E6B539E} = s 'Class'
      {
        'Two Words' = s ''
      }
      Delete Stale
    }
  }
}
)";

TEST_F(RegistrarTest, RegistersKeysValuesAndReplacementsTheSameEachRun) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(S_OK, RegistrarRunScript(kScript, kReplacements, true));
    EXPECT_EQ(L"script value", Text(L"", L"Kept"));
    EXPECT_EQ(L"it's C:\\Program Files\\Zeph\\srv.dll", Text(L"\\Plain", nullptr));
    EXPECT_EQ(L"{63A53D79-09D3-4673-90E5-75A0F270983D}", Text(L"\\Plain\\Child", nullptr));
    EXPECT_EQ(0x1Fu, Number(L"\\Plain", L"Number"));
    EXPECT_EQ(L"e:%TEMP%\\x", Text(L"\\Plain", L"Expand"));
    EXPECT_EQ(L"Class", Text(L"\\{68B482DB-D106-4B53-B613-BA8A1E6B539E}", nullptr));
    EXPECT_EQ(L"", Text(L"\\{68B482DB-D106-4B53-B613-BA8A1E6B539E}\\Two Words", nullptr));
    EXPECT_FALSE(KeyExists(L"\\Stale"));
  }
}

TEST_F(RegistrarTest, ForceRemoveReplacesTheKeyWholeAndDeleteRemovesOne) {
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CURRENT_USER,
                            (std::wstring(kScratch) + L"\\{68B482DB-D106-4B53-B613-BA8A1E6B539E}\\Old").c_str(), 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\Stale\\Deep").c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kScratch) + L"\\Plain\\Extra").c_str(), 0,
                                           nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  RegCloseKey(key);

  ASSERT_EQ(S_OK, RegistrarRunScript(kScript, kReplacements, true));
  EXPECT_FALSE(KeyExists(L"\\{68B482DB-D106-4B53-B613-BA8A1E6B539E}\\Old"));
  EXPECT_TRUE(KeyExists(L"\\{68B482DB-D106-4B53-B613-BA8A1E6B539E}\\Two Words"));
  EXPECT_FALSE(KeyExists(L"\\Stale"));
  EXPECT_TRUE(KeyExists(L"\\Plain\\Extra")) << "an unmarked key is only added to";
}

TEST_F(RegistrarTest, RemovalKeepsNoRemoveKeysAndAbsentKeysAreNoFailure) {
  ASSERT_EQ(S_OK, RegistrarRunScript(kScript, kReplacements, true));
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kScratch, 0, KEY_WRITE, &key));
  RegSetValueExW(key, L"Foreign", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
  RegCloseKey(key);

  ASSERT_EQ(S_OK, RegistrarRunScript(kScript, kReplacements, false));
  EXPECT_TRUE(KeyExists(L""));
  EXPECT_EQ(L"<none>", Text(L"", L"Kept"));
  EXPECT_EQ(L"x", Text(L"", L"Foreign"));
  EXPECT_FALSE(KeyExists(L"\\Plain"));
  EXPECT_FALSE(KeyExists(L"\\{68B482DB-D106-4B53-B613-BA8A1E6B539E}"));

  EXPECT_EQ(S_OK, RegistrarRunScript(kScript, kReplacements, false)) << "a second removal";
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  EXPECT_EQ(S_OK, RegistrarRunScript(kScript, kReplacements, false)) << "nothing there at all";
}

TEST_F(RegistrarTest, ABadScriptChangesNothing) {
  const wchar_t* kBad[] = {
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = s 'x' } })",           // unclosed block
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = s 'x } } })",          // unclosed quote
      LR"(HKXX { NoRemove Software { ZephAtlRegistrarTest { A = s 'x' } } })",         // unknown root
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = q 'x' } } })",         // unknown type
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = d 'twelve' } } })",    // no number
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = s '%NOSUCH%' } } })",  // unknown replacement
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = s '50%' } } })",       // lone percent
      LR"(HKCU { val A = s 'x' NoRemove Software { ZephAtlRegistrarTest } })",         // value outside a key
      LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = s 'x' B = } } })",     // value missing
  };
  for (const wchar_t* script : kBad) {
    SCOPED_TRACE(zephtest::Narrow(script));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), RegistrarRunScript(script, kReplacements, true));
    EXPECT_FALSE(KeyExists(L""));
  }
}

TEST_F(RegistrarTest, AReplacementIsNeverReadAsScript) {
  const RegistrarReplacements tricky = {{L"MODULE", L"x' } Evil = s 'y"}};
  ASSERT_EQ(S_OK, RegistrarRunScript(LR"(HKCU { NoRemove Software { ZephAtlRegistrarTest { A = s '%MODULE%' } } })",
                                     tricky, true));
  EXPECT_EQ(L"x' } Evil = s 'y", Text(L"\\A", nullptr));
  EXPECT_FALSE(KeyExists(L"\\Evil"));
}

}  // namespace

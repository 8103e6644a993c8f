// Registry helpers against the real registry: stored types and bytes read
// raw, the string limits, the 32-bit view and the failure answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Registry.h"
#include "TestSupport.h"

namespace {

const wchar_t kKey[] = L"Software\\ZephTest\\OrnUtilRegistry";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(reg_.SetKey(kKey, FALSE));
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

  // The value as stored: its type and bytes.
  static bool Raw(const wchar_t* name, DWORD* type, std::vector<BYTE>* bytes) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, type, nullptr, &size) !=
        ERROR_SUCCESS)
      return false;
    bytes->assign(size, 0);
    return RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY | RRF_NOEXPAND, type, bytes->data(),
                        &size) == ERROR_SUCCESS;
  }
  static void PutRaw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, type, data, size), ERROR_SUCCESS);
  }
  template <typename T>
  static std::vector<BYTE> Bytes(const T& value) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(p, p + sizeof(T));
  }

  CRegistryClass reg_;
};

TEST_F(RegistryTest, TypedValuesHaveTheirStoredTypeAndBytesAndReadBack) {
  LOGFONTW logFont{};
  logFont.lfHeight = -13;
  logFont.lfWeight = FW_BOLD;
  wcscpy(logFont.lfFaceName, L"Tahoma");
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&logFont));
  COleDateTime when(45000.25);
  when.SetStatus(COleDateTime::null);

  struct Case {
    const wchar_t* name;
    std::function<int()> write;
    DWORD type;
    std::vector<BYTE> bytes;
    std::function<bool()> readsBack;
  };
  std::vector<Case> cases = {
      {L"s", [&] { return reg_.WriteString(L"s", L"text"); }, REG_SZ,
       {'t', 0, 'e', 0, 'x', 0, 't', 0, 0, 0}, [&] { return reg_.ReadString(L"s", L"d") == L"text"; }},
      {L"dw", [&] { return reg_.WriteDword(L"dw", 0x12345678); }, REG_DWORD, Bytes(DWORD(0x12345678)),
       [&] { return reg_.ReadDword(L"dw", 0) == 0x12345678; }},
      {L"i", [&] { return reg_.WriteInt(L"i", -2); }, REG_BINARY, Bytes(-2),
       [&] { return reg_.ReadInt(L"i", 0) == -2; }},
      {L"b", [&] { return reg_.WriteBool(L"b", TRUE); }, REG_BINARY, Bytes(1),
       [&] { return reg_.ReadBool(L"b", FALSE) == TRUE; }},
      {L"c", [&] { return reg_.WriteColor(L"c", RGB(1, 2, 3)); }, REG_BINARY, Bytes(DWORD(0x030201)),
       [&] { return reg_.ReadColor(L"c", 0) == RGB(1, 2, 3); }},
      {L"f", [&] { return reg_.WriteFloat(L"f", 2.5); }, REG_BINARY, Bytes(2.5),
       [&] { return reg_.ReadFloat(L"f", 0) == 2.5; }},
      {L"dt", [&] { return reg_.WriteDateTime(L"dt", when); }, REG_BINARY, Bytes(when),
       [&] { return reg_.ReadDateTime(L"dt", COleDateTime()) == when; }},
      {L"pt", [&] { return reg_.WritePoint(L"pt", CPoint(-5, 7)); }, REG_BINARY, Bytes(POINT{-5, 7}),
       [&] { return reg_.ReadPoint(L"pt", CPoint()) == CPoint(-5, 7); }},
      {L"sz", [&] { return reg_.WriteSize(L"sz", CSize(640, 480)); }, REG_BINARY, Bytes(SIZE{640, 480}),
       [&] { return reg_.ReadSize(L"sz", CSize()) == CSize(640, 480); }},
      {L"rc", [&] { return reg_.WriteRect(L"rc", CRect(1, 2, 3, 4)); }, REG_BINARY, Bytes(RECT{1, 2, 3, 4}),
       [&] { return reg_.ReadRect(L"rc", CRect()) == CRect(1, 2, 3, 4); }},
      {L"font", [&] { return reg_.WriteFont(L"font", font); }, REG_BINARY, {},
       [&] {
         CFont read;
         LOGFONTW back{};
         return reg_.ReadFont(L"font", read) && read.GetLogFont(&back) && back.lfHeight == -13 &&
                back.lfWeight == FW_BOLD && wcscmp(back.lfFaceName, L"Tahoma") == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.name));
    EXPECT_EQ(c.write(), 1);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(Raw(c.name, &type, &bytes));
    EXPECT_EQ(type, c.type);
    if (c.bytes.empty())
      EXPECT_EQ(bytes.size(), sizeof(LOGFONTW));
    else
      EXPECT_EQ(bytes, c.bytes);
    EXPECT_TRUE(c.readsBack());
    EXPECT_EQ(reg_.GetDataSize(c.name), static_cast<int>(bytes.size()));
    EXPECT_EQ(reg_.GetDataType(c.name), c.type);
  }
  EXPECT_EQ(sizeof(LOGFONTW), 92u);
  EXPECT_EQ(reg_.GetValueCount(), static_cast<int>(cases.size()));
}

TEST_F(RegistryTest, StringLimitsAndRawReads) {
  const std::wstring t254(254, L'x'), t255(255, L'y');
  EXPECT_EQ(reg_.WriteString(L"long", t254.c_str()), 1);
  EXPECT_EQ(std::wstring(reg_.ReadString(L"long", L"d")), t254);
  EXPECT_EQ(reg_.WriteString(L"long", t255.c_str()), 0);
  EXPECT_EQ(std::wstring(reg_.ReadString(L"long", L"d")), t254);

  // 255 characters read (512 bytes with the terminator); 256 do not fit.
  PutRaw(L"r255", REG_SZ, t255.c_str(), 256 * 2);
  EXPECT_EQ(std::wstring(reg_.ReadString(L"r255", L"d")), t255);
  const std::wstring t256(256, L'z');
  PutRaw(L"r256", REG_SZ, t256.c_str(), 257 * 2);
  EXPECT_EQ(std::wstring(reg_.ReadString(L"r256", L"d")), L"d");
  DWORD number = 5;
  PutRaw(L"num", REG_DWORD, &number, 4);
  EXPECT_EQ(std::wstring(reg_.ReadString(L"num", L"d")), L"d");
  PutRaw(L"nul", REG_SZ, L"ab\0cd", 6 * 2);
  EXPECT_EQ(std::wstring(reg_.ReadString(L"nul", L"d")), L"ab");

  // Fixed-size reads take any value that fits, into the low bytes.
  const BYTE two[2] = {0x34, 0x12};
  PutRaw(L"two", REG_BINARY, two, 2);
  EXPECT_EQ(reg_.ReadDword(L"two", 7), 0x1234u);
  const BYTE five[5] = {1, 2, 3, 4, 5};
  PutRaw(L"five", REG_BINARY, five, 5);
  EXPECT_EQ(reg_.ReadDword(L"five", 7), 7u);
  EXPECT_EQ(reg_.ReadDword(L"missing", 9), 9u);
  BYTE buffer[4] = {};
  EXPECT_EQ(reg_.ReadBinary(L"five", buffer, 4), 0);
  EXPECT_EQ(reg_.ReadBinary(L"two", buffer, 4), 1);
  EXPECT_EQ(buffer[0], 0x34);
}

TEST_F(RegistryTest, KeysRootsAndFailures) {
  EXPECT_EQ(reg_.SetRootKey(reinterpret_cast<HKEY>(0x1234)), 0);
  EXPECT_EQ(reg_.GetRootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg_.DeleteKey(L"Software\\ZephTest\\OrnUtilRegistry\\none"), 1);
  EXPECT_EQ(reg_.SetKey(L"Software\\ZephTest\\OrnUtilRegistry\\none", FALSE), 0);
  EXPECT_EQ(reg_.GetLastResult(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::wstring(reg_.GetCurrentPath()), kKey);

  CRegistryClass copy(reg_);
  EXPECT_EQ(copy.SetKey(L"Software\\ZephTest\\OrnUtilRegistry\\sub", TRUE), 1);
  EXPECT_EQ(reg_.GetSubKeyCount(), 1);
  CString name;
  EXPECT_EQ(reg_.GetSubKeyName(0, name), 1);
  EXPECT_EQ(std::wstring(name), L"sub");
  EXPECT_EQ(copy.KeyExists(L"Software\\ZephTest\\OrnUtilRegistry\\sub"), 1);
  EXPECT_EQ(copy.KeyExists(L"Software\\ZephTest\\OrnUtilRegistry\\sub", HKEY_LOCAL_MACHINE), 0);
  EXPECT_EQ(copy.WriteDword(L"v", 1), 1);
  EXPECT_EQ(copy.ValueExists(L"v"), 1);
  EXPECT_EQ(copy.DeleteValue(L"v"), 1);
  EXPECT_EQ(copy.ValueExists(L"v"), 0);
  EXPECT_EQ(reg_.DeleteKey(L"Software\\ZephTest\\OrnUtilRegistry\\sub"), 1);
  EXPECT_EQ(reg_.KeyExists(L"Software\\ZephTest\\OrnUtilRegistry\\sub"), 0);
  // Writes do not create the key.
  EXPECT_EQ(copy.WriteDword(L"v", 1), 0);
  EXPECT_EQ(copy.GetSubKeyCount(), -1);
  EXPECT_EQ(copy.ClearKey(), 1);
  EXPECT_EQ(copy.PathIsValid(), 0);

  CRegistry none;
  CStdStr<wchar_t> out(L"stale");
  EXPECT_EQ(none.CloseKey(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(none.SetValueEx(L"x", REG_DWORD, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(none.ReadStringValue(L"x", out), 1);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(none.GetFirstSubkey(), nullptr);
}

TEST_F(RegistryTest, StringValuesOfCRegistry) {
  const bool readWrite = false;
  CRegistry key(HKEY_CURRENT_USER, kKey, readWrite);
  ASSERT_TRUE(key.IsValid());
  EXPECT_EQ(key.WriteStringValue(L"str", L"C:\\Some Folder\\x.txt"), ERROR_SUCCESS);
  CStdStr<wchar_t> out;
  EXPECT_EQ(key.ReadStringValue(CStdStr<wchar_t>(L"str"), out), 0);
  EXPECT_EQ(out, L"C:\\Some Folder\\x.txt");
  EXPECT_EQ(std::wstring(reg_.ReadString(L"str", L"d")), L"C:\\Some Folder\\x.txt");
  DWORD type = 0;
  std::vector<BYTE> bytes;
  ASSERT_TRUE(Raw(L"str", &type, &bytes));
  EXPECT_EQ(bytes.size(), (20u + 1) * 2);

  DWORD number = 3;
  PutRaw(L"num", REG_DWORD, &number, 4);
  out = L"stale";
  EXPECT_EQ(key.ReadStringValue(L"num", out), 1);
  EXPECT_TRUE(out.IsEmpty());
  PutRaw(L"empty", REG_SZ, nullptr, 0);
  out = L"stale";
  EXPECT_EQ(key.ReadStringValue(L"empty", out), 0);
  EXPECT_TRUE(out.IsEmpty());
  PutRaw(L"exp", REG_EXPAND_SZ, L"%TEMP%", 7 * 2);
  EXPECT_EQ(key.ReadStringValue(L"exp", out), 0);
  EXPECT_EQ(out, L"%TEMP%");
  // Stored without a terminator: the stored characters.
  PutRaw(L"unterminated", REG_SZ, L"abc", 3 * 2);
  EXPECT_EQ(key.ReadStringValue(L"unterminated", out), 0);
  EXPECT_EQ(out, L"abc");
  EXPECT_EQ(key.ReadStringValue(L"missing", out), 1);

  EXPECT_EQ(key.SetValueEx(L"q", REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  DWORD read = 0, size = 4;
  EXPECT_EQ(key.QueryValueEx(L"q", &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(key.DeleteValue(L"q"), ERROR_SUCCESS);

  HKEY sub = nullptr;
  for (const wchar_t* s : {L"\\a", L"\\b"}) {
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, (std::wstring(kKey) + s).c_str(), &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  std::vector<std::wstring> names;
  for (const wchar_t* n = key.GetFirstSubkey(); n; n = key.GetNextSubkey()) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(key.DeleteKey(L"a"), ERROR_SUCCESS);
  EXPECT_EQ(key.CloseKey(), ERROR_SUCCESS);
  EXPECT_FALSE(key.IsValid());
}

TEST(RegistryViewTest, ReadOnlyOpenFallsBackToThe32BitView) {
  const wchar_t path[] = L"Software\\ZephTestOrnUtil32Only";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"v", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"32"), 6);
  RegCloseKey(key);
  HKEY native = nullptr;
  const bool only32 = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &native) != 0;
  if (native) RegCloseKey(native);

  const bool readOnly = true;
  CRegistry reg(HKEY_LOCAL_MACHINE, path, readOnly);
  CStdStr<wchar_t> out;
  const bool valid = reg.IsValid();
  const int rc = reg.ReadStringValue(L"v", out);
  reg.CloseKey();
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, KEY_WOW64_32KEY, 0);
  EXPECT_TRUE(only32);
  EXPECT_TRUE(valid);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, L"32");
}

}  // namespace

// The parameter store as action and device objects use it: declared names,
// the accept-any flag, reading numbers and flags, hidden names and the
// enumeration order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XMLSaved.h"

namespace {

class Store : public orn::CMacro {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override {
    out = L"Class=\"Store\" ";
    return 1;
  }
};

// A class that replaces SetParam: the typed setters that go through the
// object's table reach it, SetParamText does not.
class Upper : public Store {
 public:
  int SetParam(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& value) override {
    seen.push_back(name + L"=" + value);
    return orn::CXMLSaved::SetParam(name, value + L"!");
  }
  std::vector<std::wstring> seen;
};

std::wstring Get(orn::IXMLSaved& store, const wchar_t* name) {
  CStdStr<wchar_t> value;
  store.GetParam(name, value);
  return value;
}

std::vector<std::wstring> Enumerate(orn::IXMLSaved& store, int position = 0) {
  std::vector<std::wstring> names;
  CStdStr<wchar_t> name, value;
  while (store.GetNextParam(name, value, position)) names.push_back(name);
  return names;
}

TEST(ParamStoreTest, EdgeCases) {
  struct Case {
    const char* what;
    void (*run)(Store& s);
  };
  const Case cases[] = {
      {"a define after a set replaces the value",
       [](Store& s) {
         s.DefineParamText(L"Speed", L"1");
         EXPECT_EQ(s.SetParam(L"Speed", L"7"), 1);
         EXPECT_EQ(s.DefineParamInt(L"Speed", 5), 1);
         EXPECT_EQ(Get(s, L"Speed"), L"5");
       }},
      {"an undeclared name is refused and changes nothing",
       [](Store& s) {
         EXPECT_EQ(s.SetParam(L"New", L"1"), 0);
         EXPECT_EQ(s.SetParamInt(L"New", 3), 0);
         CStdStr<wchar_t> value = L"x";
         EXPECT_EQ(s.GetParam(L"New", value), 0);
         EXPECT_EQ(value, L"");
         EXPECT_TRUE(Enumerate(s).empty());
       }},
      {"a define with * accepts any name and is no parameter itself",
       [](Store& s) {
         EXPECT_EQ(s.DefineParam(L"Any", L"*"), 1);
         EXPECT_EQ(s.SetParam(L"New", L"1"), 1);
         EXPECT_EQ(Enumerate(s), std::vector<std::wstring>{L"New"});
         EXPECT_EQ(s.DefineParamText(L"Other", L"*"), 1);
         EXPECT_EQ(Enumerate(s), std::vector<std::wstring>{L"New"});
       }},
      {"names are case-sensitive and sorted by code unit",
       [](Store& s) {
         s.DefineParamText(L"speed", L"a");
         s.DefineParamText(L"Speed", L"b");
         s.DefineParamText(L"Zed", L"c");
         EXPECT_EQ(Enumerate(s), (std::vector<std::wstring>{L"Speed", L"Zed", L"speed"}));
         EXPECT_EQ(Get(s, L"speed"), L"a");
       }},
      {"flags read true unless the value is 0",
       [](Store& s) {
         s.DefineParam(L"F", L"false");
         s.DefineParam(L"N", L"no");
         s.DefineParam(L"E", L"");
         s.DefineParam(L"Z", L"0");
         bool value = false;
         for (const wchar_t* name : {L"F", L"N", L"E"}) {
           EXPECT_EQ(s.GetParamBool(name, value), 1);
           EXPECT_TRUE(value);
         }
         EXPECT_EQ(s.GetParamBool(L"Z", value), 1);
         EXPECT_FALSE(value);
         value = true;
         EXPECT_EQ(s.GetParamBool(L"Missing", value), 0);
         EXPECT_FALSE(value);
       }},
      {"numbers read from their leading digits",
       [](Store& s) {
         s.DefineParam(L"A", L" 12ab");
         s.DefineParam(L"B", L"abc");
         s.DefineParam(L"C", L"-7");
         int i = -1;
         LONG l = -1;
         DWORD d = 1;
         EXPECT_EQ(s.GetParamInt(L"A", i), 1);
         EXPECT_EQ(i, 12);
         EXPECT_EQ(s.GetParamInt(L"B", l), 1);
         EXPECT_EQ(l, 0);
         EXPECT_EQ(s.GetParamInt(L"C", i), 1);
         EXPECT_EQ(i, -7);
         EXPECT_EQ(s.GetParamInt(L"Missing", d), 0);
         EXPECT_EQ(d, 0u);
       }},
      {"hidden names are skipped by the enumeration",
       [](Store& s) {
         s.DefineParam(L"B", L"1");
         s.DefineParam(L"a", L"2");
         s.DefineParam(L"C", L"3");
         EXPECT_EQ(s.HideParam(L"B"), 1);
         EXPECT_EQ(Enumerate(s), (std::vector<std::wstring>{L"C", L"a"}));
         int position = 3;
         CStdStr<wchar_t> name, value;
         EXPECT_EQ(s.GetNextParam(name, value, position), 0);
         position = -1;
         EXPECT_EQ(s.GetNextParam(name, value, position), 0);
         EXPECT_EQ(Get(s, L"B"), L"1");  // still read and written
         EXPECT_EQ(s.SetParam(L"B", L"9"), 1);
         EXPECT_EQ(Get(s, L"B"), L"9");
       }},
      {"hiding a name twice",
       [](Store& s) {
         EXPECT_EQ(s.HideParam(L"X"), 1);
         EXPECT_EQ(s.HideParam(L"X"), 0);
       }},
      {"the typed forms format their values",
       [](Store& s) {
         for (const wchar_t* name : {L"L", L"B", L"U", L"I", L"T"}) s.DefineParam(name, L"");
         s.SetParamLong(L"L", -5);
         s.SetParamBool(L"B", true);
         s.SetParamUInt(L"U", 0xFFFFFFFFu);
         s.SetParamInt(L"I", 42);
         s.SetParamText(L"T", nullptr);
         s.DefineParamBool(L"DB", false);
         s.DefineParamInt(L"DU", DWORD{3000000000u});
         EXPECT_EQ(Get(s, L"L"), L"-5");
         EXPECT_EQ(Get(s, L"B"), L"1");
         EXPECT_EQ(Get(s, L"U"), L"-1");
         EXPECT_EQ(Get(s, L"I"), L"42");
         EXPECT_EQ(Get(s, L"T"), L"");
         EXPECT_EQ(Get(s, L"DB"), L"0");
         EXPECT_EQ(Get(s, L"DU"), L"-1294967296");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store* store = new Store;
    c.run(*store);
    store->Release();
  }
}

TEST(ParamStoreTest, ReplacedSetParamChangesTheTypedSetters) {
  auto* store = new Upper;
  for (const wchar_t* name : {L"L", L"T", L"B", L"U", L"I"}) store->DefineParam(name, L"");
  orn::IXMLSaved& slots = *store;
  slots.SetParamLong(L"L", 2);
  slots.SetParamText(L"T", L"t");
  slots.SetParamBool(L"B", false);
  slots.SetParamUInt(L"U", 4u);
  slots.SetParamInt(L"I", 5);
  EXPECT_EQ(store->seen, (std::vector<std::wstring>{L"L=2", L"B=0", L"U=4", L"I=5"}));
  EXPECT_EQ(Get(slots, L"L"), L"2!");
  EXPECT_EQ(Get(slots, L"T"), L"t");  // slot 3 keeps the store's own setting
  EXPECT_EQ(Get(slots, L"U"), L"4!");
  store->Release();
}

}  // namespace

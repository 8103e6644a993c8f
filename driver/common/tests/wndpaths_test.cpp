// The module-folder helper with which ZEPHAPI finds its own folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WndPaths.h"

namespace {

TEST(WndGetModulePath, KeepsTheFolderUpToTheLastBackslashOrColon) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Program Files\\X\\Y.dll", "C:\\Program Files\\X\\"},
      {"C:\\Y.dll", "C:\\"},
      {"Y.dll", ""},
      {"C:Y.dll", "C:"},
      {"C:\\dir\\", "C:\\dir\\"},
      {"\\\\server\\share\\ZEPHAPI.dll", "\\\\server\\share\\"},
      {"D:\\a:b\\c.dll", "D:\\a:b\\"},
      {"x", ""},
  };
  for (const auto& c : cases) {
    char out[MAX_PATH];
    memset(out, '#', sizeof out);
    EXPECT_TRUE(WndGetModulePath(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.folder) << c.path;
  }
}

TEST(WndGetModulePath, WorksInPlace) {
  char path[MAX_PATH] = "C:\\Program Files\\Tarvello\\ZEPHAPI.dll";
  EXPECT_TRUE(WndGetModulePath(path, path, sizeof path));
  EXPECT_STREQ(path, "C:\\Program Files\\Tarvello\\");
}

TEST(WndGetModulePath, InputMustHoldOneTo260Characters) {
  char out[MAX_PATH + 8];
  const std::string longest = "C:\\" + std::string(MAX_PATH - 3 - 4, 'a') + "\\b.d";
  ASSERT_EQ(longest.size(), static_cast<size_t>(MAX_PATH));
  EXPECT_TRUE(WndGetModulePath(longest.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), longest.substr(0, longest.size() - 3));

  const std::string tooLong = longest + "l";
  strcpy(out, "unchanged");
  EXPECT_FALSE(WndGetModulePath(tooLong.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "unchanged");
  EXPECT_FALSE(WndGetModulePath("", out, sizeof out));
  EXPECT_STREQ(out, "unchanged");
  EXPECT_FALSE(WndGetModulePath(nullptr, out, sizeof out));
}

TEST(WndGetModulePath, RefusesAFolderThatDoesNotFit) {
  char out[8];
  EXPECT_FALSE(WndGetModulePath("C:\\folder\\x.dll", out, sizeof out));
  EXPECT_STREQ(out, "");
  char exact[4];
  EXPECT_TRUE(WndGetModulePath("C:\\x.dll", exact, sizeof exact));
  EXPECT_STREQ(exact, "C:\\");
  EXPECT_FALSE(WndGetModulePath("C:\\x.dll", nullptr, MAX_PATH));
}

}  // namespace

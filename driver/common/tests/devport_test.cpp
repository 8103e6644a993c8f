#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DevPort.h"

namespace {

// Every entry of the port's list is found in the system library the list
// names (the names are bound by text, so a misspelt one would stay empty).
TEST(DevPort, SystemBindingFindsEveryListedEntry) {
  const tDevPort* p = DevPortSystem();
  ASSERT_NE(p, nullptr);
  std::vector<std::string> missing;
#define CHECK_ENTRY(library, name, slot) \
  if (!p->p##name) missing.push_back(#name);
  DEVPORT_ENTRIES(CHECK_ENTRY)
#undef CHECK_ENTRY
  EXPECT_TRUE(missing.empty()) << "unbound: " << ::testing::PrintToString(missing);
  EXPECT_EQ(DevPort(), p);
}

}  // namespace

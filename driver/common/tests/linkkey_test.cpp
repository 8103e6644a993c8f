// The link-key store: a key is handed out once and wiped, the copy for the
// status event matches what is held, a key too long for the store is none,
// and a kept key replaces the one before.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "LinkKeyStore.h"

namespace {

std::string Text(const BYTE* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(LinkKeyStore, AKeyIsHandedOutOnceWithItsZeroAndTheCopyMatches) {
  tLinkKeyStore* pStore = nullptr;
  const std::string key = "0123456789ABCDEF";
  BYTE copy[LINK_KEY_MAX + 1];
  memset(copy, 0xCC, sizeof copy);
  EXPECT_EQ(LinkKeyKeep(&pStore, reinterpret_cast<const BYTE*>(key.data()), 16, copy), 16u);
  ASSERT_NE(pStore, nullptr);
  EXPECT_EQ(Text(copy, 17), key + std::string(1, '\0'));
  EXPECT_EQ(copy[LINK_KEY_MAX], 0);

  tCryptoKeyRecord record;
  memset(&record, 0xCC, sizeof record);
  ULONG size = 99;
  EXPECT_EQ(LinkKeyFetch(&pStore, &record, &size), QD_SUCCESS);
  EXPECT_EQ(size, 72u);
  EXPECT_EQ(record.ulKeyLength, 16u);
  EXPECT_EQ(Text(record.sKey, 17), key + std::string(1, '\0'));
  EXPECT_EQ(pStore->ulKeyLength, 0u);
  EXPECT_EQ(Text(pStore->sKey, sizeof pStore->sKey), std::string(sizeof pStore->sKey, '\0'));

  size = 99;
  EXPECT_EQ(LinkKeyFetch(&pStore, &record, &size), QD_IOCONTROL_ERROR);
  EXPECT_EQ(size, 0u);
  LinkKeyRelease(&pStore);
  EXPECT_EQ(pStore, nullptr);
}

TEST(LinkKeyStore, NoKeyTooLongAndAWipeEachLeaveNothingToFetch) {
  tLinkKeyStore* pStore = nullptr;
  tCryptoKeyRecord record = {};
  ULONG size = 0;
  EXPECT_EQ(LinkKeyFetch(&pStore, &record, &size), QD_IOCONTROL_ERROR);
  EXPECT_EQ(pStore, nullptr);  // a fetch makes no store

  const std::string a(8, 'a'), b(66, 'b');
  BYTE copy[LINK_KEY_MAX + 1];
  EXPECT_EQ(LinkKeyKeep(&pStore, reinterpret_cast<const BYTE*>(a.data()), 8, nullptr), 8u);
  EXPECT_EQ(LinkKeyKeep(&pStore, reinterpret_cast<const BYTE*>(b.data()), 66, copy), 0u);
  EXPECT_EQ(Text(copy, sizeof copy), std::string(sizeof copy, '\0'));
  EXPECT_EQ(LinkKeyFetch(&pStore, &record, &size), QD_IOCONTROL_ERROR);  // the refused key took the old one's place

  EXPECT_EQ(LinkKeyKeep(&pStore, reinterpret_cast<const BYTE*>(a.data()), 8, nullptr), 8u);
  LinkKeyWipe(&pStore);
  EXPECT_EQ(LinkKeyFetch(&pStore, &record, &size), QD_IOCONTROL_ERROR);
  LinkKeyRelease(&pStore);
}

}  // namespace

// The Blowfish cipher against the published test vectors, its buffer modes and
// failures, and the model cipher setting in the registry.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Blowfish.h"
#include "TestSupport.h"
#include "TraceLog.h"

using zephtest::LogWatch;
using zephtest::RegValueGuard;

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("BLOWFSHT"));

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";

std::vector<BYTE> Hex(const std::string& text) {
  std::vector<BYTE> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    bytes.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const BYTE* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// A block as its 8 bytes in buffer order.
std::string BlockHex(const BlowfishBlock& block) {
  const BYTE bytes[8] = {BYTE(block.L >> 24), BYTE(block.L >> 16), BYTE(block.L >> 8), BYTE(block.L),
                         BYTE(block.R >> 24), BYTE(block.R >> 16), BYTE(block.R >> 8), BYTE(block.R)};
  return ToHex(bytes, sizeof bytes);
}

tBlowfishContext Keyed(const std::vector<BYTE>& key) {
  tBlowfishContext context;
  BlowfishInitialize(&context, key.data(), key.size());
  return context;
}

// ---------------------------------------------------------------------------
// Published vectors: 8-byte keys, one block each, big-endian byte order.

struct EcbVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

const EcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(BlowfishVectors, EcbEncryptsAndDecryptsThePublishedBlocks) {
  for (const EcbVector& v : kEcbVectors) {
    SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
    const tBlowfishContext context = Keyed(Hex(v.key));
    std::vector<BYTE> data = Hex(v.plain);
    BlowfishEncryptECB(&context, data.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data.data(), data.size()), v.cipher);
    BlowfishDecryptECB(&context, data.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data.data(), data.size()), v.plain);
  }
}

TEST(BlowfishVectors, BlockFunctionsUseBigEndianHalves) {
  // The same vector through the block interface: left half = first 4 bytes.
  const tBlowfishContext context = Keyed(Hex("FEDCBA9876543210"));
  const BlowfishBlock plain(0x01234567, 0x89ABCDEF);
  BlowfishBlock cipher;
  BlowfishEncryptBlock(&cipher, &context, &plain);
  EXPECT_EQ(cipher.L, 0x0ACEAB0Fu);
  EXPECT_EQ(cipher.R, 0xC6A0A28Du);
  BlowfishBlock back;
  BlowfishDecryptBlock(&back, &context, &cipher);
  EXPECT_EQ(back.L, plain.L);
  EXPECT_EQ(back.R, plain.R);
}

// Published keys of 1 to 24 bytes: prefixes of one key, one plaintext.
TEST(BlowfishVectors, KeysOfEveryLengthUpTo24Bytes) {
  const std::vector<BYTE> key = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const char* const expected[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  for (size_t length = 1; length <= key.size(); ++length) {
    SCOPED_TRACE("key length " + std::to_string(length));
    tBlowfishContext context;
    BlowfishInitialize(&context, key.data(), length);
    std::vector<BYTE> data = Hex("FEDCBA9876543210");
    BlowfishEncryptECB(&context, data.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data.data(), data.size()), expected[length - 1]);
  }
}

// The published chained-mode vector: 16-byte key, start value FEDCBA9876543210,
// the text "7654321 Now is the time for " with its terminator (29 bytes).
struct ChainedVector : ::testing::Test {
  const tBlowfishContext context = Keyed(Hex("0123456789ABCDEFF0E1D2C3B4A59687"));
  const BlowfishBlock start{0xFEDCBA98, 0x76543210};
  std::vector<BYTE> Padded() const {
    const char text[] = "7654321 Now is the time for ";
    std::vector<BYTE> data(text, text + sizeof text);  // 29 bytes with the terminator
    data.resize(32, 0);
    return data;
  }
};

TEST_F(ChainedVector, CbcMatchesAndHandsBackTheLastCipherBlock) {
  std::vector<BYTE> data = Padded();
  BlowfishBlock chain = start;
  BlowfishEncryptCBC(&context, data.data(), data.data(), data.size(), &chain);
  EXPECT_EQ(ToHex(data.data(), data.size()), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  EXPECT_EQ(BlockHex(chain), "59F1652BD5FF92CC");

  BlowfishBlock back = start;
  BlowfishDecryptCBC(&context, data.data(), data.data(), data.size(), &back);
  EXPECT_EQ(data, Padded());
  EXPECT_EQ(BlockHex(back), "59F1652BD5FF92CC");
}

TEST_F(ChainedVector, CfbMatchesInItsWholeBytes) {
  std::vector<BYTE> data = Padded();
  BlowfishBlock chain = start;
  BlowfishEncryptCFB(&context, data.data(), data.data(), data.size(), &chain);
  // The vector is a 29-byte stream; the padding only changes what follows.
  EXPECT_EQ(ToHex(data.data(), 29), "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3");
  BlowfishBlock back = start;
  BlowfishDecryptCFB(&context, data.data(), data.data(), data.size(), &back);
  EXPECT_EQ(data, Padded());
  EXPECT_EQ(BlockHex(back), BlockHex(chain));
}

TEST(BlowfishModes, CbcRoundTripOverSeparateBuffersWithAndWithoutChain) {
  const tBlowfishContext context = Keyed(Hex("00112233"));
  std::vector<BYTE> plain(64);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<BYTE>(i * 7 + 1);

  std::vector<BYTE> cipher(plain.size()), back(plain.size());
  BlowfishBlock chain(0x01020304, 0x05060708);
  BlowfishEncryptCBC(&context, plain.data(), cipher.data(), plain.size(), &chain);
  EXPECT_NE(cipher, plain);
  // The chain value is the last ciphertext block in both directions.
  EXPECT_EQ(ToHex(cipher.data() + 56, 8), BlockHex(chain));
  BlowfishBlock backChain(0x01020304, 0x05060708);
  BlowfishDecryptCBC(&context, cipher.data(), back.data(), cipher.size(), &backChain);
  EXPECT_EQ(back, plain);
  EXPECT_EQ(backChain.L, chain.L);
  EXPECT_EQ(backChain.R, chain.R);

  // No chain: a zero start block, nothing handed back.
  std::vector<BYTE> zeroStart(plain.size());
  BlowfishEncryptCBC(&context, plain.data(), zeroStart.data(), plain.size(), nullptr);
  BlowfishBlock zero;
  std::vector<BYTE> explicitZero(plain.size());
  BlowfishEncryptCBC(&context, plain.data(), explicitZero.data(), plain.size(), &zero);
  EXPECT_EQ(zeroStart, explicitZero);
  EXPECT_NE(zeroStart, cipher);
}

// ---------------------------------------------------------------------------
// Failures.

std::string ThrownText(void (*call)()) {
  try {
    call();
  } catch (const BlowfishException& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(BlowfishFailures, KeyLengthsOutsideOneTo56Throw) {
  const std::vector<BYTE> key(57, 0x5A);
  tBlowfishContext context;
  EXPECT_NO_THROW(BlowfishInitialize(&context, key.data(), 56));
  EXPECT_NO_THROW(BlowfishInitialize(&context, key.data(), 1));
  for (size_t length : {size_t{0}, size_t{57}, size_t{1000}}) {
    SCOPED_TRACE(length);
    try {
      BlowfishInitialize(&context, key.data(), length);
      ADD_FAILURE() << "no exception";
    } catch (const BlowfishException& e) {
      EXPECT_STREQ(e.what(), "Invalid key length used to initialize BlowFish.");
    }
  }
}

TEST(BlowfishFailures, BufferOfTwelveBytesThrowsBeforeAnythingIsWritten) {
  EXPECT_EQ(ThrownText([] { BlowfishCheckBufferSize(12); }),
            "Invalid buffer size was passed to a Blowfish encryption or decryption routine.");
  EXPECT_NO_THROW(BlowfishCheckBufferSize(0));
  EXPECT_NO_THROW(BlowfishCheckBufferSize(16));

  const tBlowfishContext context = Keyed(Hex("0102030405060708"));
  using Mode = void (*)(const tBlowfishContext*, const void*, void*, size_t, BlowfishBlock*);
  const Mode chained[] = {BlowfishEncryptCBC, BlowfishDecryptCBC, BlowfishEncryptCFB, BlowfishDecryptCFB};
  for (Mode mode : chained) {
    std::vector<BYTE> in(16, 0x11), out(16, 0xEE);
    BlowfishBlock chain(1, 2);
    EXPECT_THROW(mode(&context, in.data(), out.data(), 12, &chain), BlowfishException);
    EXPECT_EQ(out, std::vector<BYTE>(16, 0xEE));
    EXPECT_EQ(chain.L, 1u);
    EXPECT_EQ(chain.R, 2u);
  }
  std::vector<BYTE> in(16, 0x11), out(16, 0xEE);
  EXPECT_THROW(BlowfishEncryptECB(&context, in.data(), out.data(), 12), BlowfishException);
  EXPECT_THROW(BlowfishDecryptECB(&context, in.data(), out.data(), 12), BlowfishException);
  EXPECT_EQ(out, std::vector<BYTE>(16, 0xEE));
}

// ---------------------------------------------------------------------------
// The model cipher setting.

class ModelCipherSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(key_.Delete());
    ASSERT_TRUE(iv_.Delete());
  }
  struct Result {
    std::string key;
    ULONG length;
    BlowfishBlock start;
  };
  static Result Read() {
    char sKey[BLOWFISH_KEY_TEXT_SIZE];
    BlowfishBlock start(0xDEAD, 0xBEEF);
    const ULONG length = BlowfishGetModelCipher(sKey, sizeof sKey, &start);
    return {sKey, length, start};
  }
  RegValueGuard key_{HKEY_LOCAL_MACHINE, kZephKey, L"ModelCipherKey"};
  RegValueGuard iv_{HKEY_LOCAL_MACHINE, kZephKey, L"ModelCipherIV"};
};

TEST_F(ModelCipherSetting, DefaultsWithBothValuesAbsent) {
  const Result r = Read();
  EXPECT_EQ(r.key, "Velmaris-4B7C2E10-5F3A-4c8d-9E6B-0D2A7F4C1E95");
  EXPECT_EQ(r.length, 45u);
  EXPECT_EQ(r.start.L, 0u);
  EXPECT_EQ(r.start.R, 0u);
}

TEST_F(ModelCipherSetting, KeyValues) {
  const std::string key56(56, 'k');
  struct Case {
    const char* name;
    std::wstring value;
    bool dword;  // a REG_DWORD instead of the text
    std::string expected;
    bool warns;
  } cases[] = {
      {"short key", L"abc", false, "abc", false},
      {"56 bytes", zephtest::Widen(key56), false, key56, false},
      {"57 bytes", std::wstring(57, L'k'), false, BLOWFISH_DEFAULT_MODEL_KEY, true},
      {"empty", L"", false, BLOWFISH_DEFAULT_MODEL_KEY, true},
      {"wrong type", L"", true, BLOWFISH_DEFAULT_MODEL_KEY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.dword ? key_.SetDword(7) : key_.SetString(c.value));
    LogWatch log;
    const Result r = Read();
    EXPECT_EQ(r.key, c.expected);
    EXPECT_EQ(r.length, c.expected.size());
    EXPECT_EQ(log.Has("'ModelCipherKey' unusable"), c.warns) << log.Tail();
    // The key text itself never reaches the trace.
    if (c.expected != BLOWFISH_DEFAULT_MODEL_KEY) {
      EXPECT_FALSE(log.Has(c.expected));
    }
  }
}

TEST_F(ModelCipherSetting, StartValues) {
  struct Case {
    std::wstring value;
    bool dword;
    ULONG left, right;
    bool warns;
  } cases[] = {
      {L"0011223344556677", false, 0x00112233, 0x44556677, false},
      {L"fedcba9876543210", false, 0xFEDCBA98, 0x76543210, false},
      {L"FFFFFFFFFFFFFFFF", false, 0xFFFFFFFF, 0xFFFFFFFF, false},
      {L"001122334455667", false, 0, 0, true},    // 15 digits
      {L"00112233445566778", false, 0, 0, true},  // 17 digits
      {L"0011223344556G77", false, 0, 0, true},
      {L"", false, 0, 0, true},
      {L"", true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zephtest::Narrow(c.value) + (c.dword ? " (DWORD)" : ""));
    ASSERT_TRUE(c.dword ? iv_.SetDword(0x12345678) : iv_.SetString(c.value));
    LogWatch log;
    const Result r = Read();
    EXPECT_EQ(r.start.L, c.left);
    EXPECT_EQ(r.start.R, c.right);
    EXPECT_EQ(r.key, BLOWFISH_DEFAULT_MODEL_KEY);
    EXPECT_EQ(log.Has("'ModelCipherIV' unusable"), c.warns) << log.Tail();
  }
}

TEST_F(ModelCipherSetting, RefusesMissingOrSmallBuffers) {
  char sKey[BLOWFISH_KEY_TEXT_SIZE];
  BlowfishBlock start;
  EXPECT_EQ(BlowfishGetModelCipher(nullptr, sizeof sKey, &start), 0u);
  EXPECT_EQ(BlowfishGetModelCipher(sKey, sizeof sKey - 1, &start), 0u);
  EXPECT_EQ(BlowfishGetModelCipher(sKey, sizeof sKey, nullptr), 0u);
}

}  // namespace

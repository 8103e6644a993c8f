// The Blowfish block cipher (64-bit blocks, 16 rounds, keys of 8 to 448 bits
// given as 1 to 56 bytes) with its buffer modes, and the cipher setting with
// which device-model INI files (and the receiver API's package descriptions)
// are enciphered.
#pragma once

#include "QdTypes.h"

#include <stdexcept>

// One block: two 32-bit halves. In a byte buffer a block is 8 bytes, the left
// half big-endian followed by the right half big-endian.
struct BlowfishBlock {
  ULONG L;
  ULONG R;
  constexpr BlowfishBlock() : L(0), R(0) {}
  constexpr BlowfishBlock(ULONG left, ULONG right) : L(left), R(right) {}
};
static_assert(sizeof(BlowfishBlock) == 8);

constexpr ULONG BLOWFISH_ROUNDS         = 16;
constexpr ULONG BLOWFISH_BLOCK_BYTES    = 8;
constexpr ULONG BLOWFISH_MIN_KEY_BYTES  = 1;
constexpr ULONG BLOWFISH_MAX_KEY_BYTES  = 56;

// Key schedule: the P-array, then the four S-boxes.
struct tBlowfishContext {
  ULONG P[BLOWFISH_ROUNDS + 2];
  ULONG S[4][256];
};
static_assert(sizeof(tBlowfishContext) == 4168);

// The only failures: a key length outside 1..56 and a buffer length that is
// not a multiple of 8. what() carries the text.
class BlowfishException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the key schedule. Throws BlowfishException("Invalid key length used
// to initialize BlowFish.") for a length outside 1..56.
void BlowfishInitialize(tBlowfishContext* pContext, const void* pKey, size_t keyLength);

ULONG BlowfishF(const tBlowfishContext* pContext, ULONG x);
void BlowfishEncryptBlock(BlowfishBlock* pOut, const tBlowfishContext* pContext, const BlowfishBlock* pIn);
void BlowfishDecryptBlock(BlowfishBlock* pOut, const tBlowfishContext* pContext, const BlowfishBlock* pIn);

// Throws BlowfishException("Invalid buffer size was passed to a Blowfish
// encryption or decryption routine.") unless length is a multiple of 8.
void BlowfishCheckBufferSize(size_t length);

// Buffer modes. The length is checked before anything is written; input and
// output may be the same buffer. The chained modes start from *pChain and
// leave the last chain value there (after CBC either way: the last ciphertext
// block); without a chain they start from a zero block.
void BlowfishEncryptECB(const tBlowfishContext* pContext, const void* pIn, void* pOut, size_t length);
void BlowfishDecryptECB(const tBlowfishContext* pContext, const void* pIn, void* pOut, size_t length);
void BlowfishEncryptCBC(const tBlowfishContext* pContext, const void* pIn, void* pOut, size_t length,
                        BlowfishBlock* pChain);
void BlowfishDecryptCBC(const tBlowfishContext* pContext, const void* pIn, void* pOut, size_t length,
                        BlowfishBlock* pChain);
void BlowfishEncryptCFB(const tBlowfishContext* pContext, const void* pIn, void* pOut, size_t length,
                        BlowfishBlock* pChain);
void BlowfishDecryptCFB(const tBlowfishContext* pContext, const void* pIn, void* pOut, size_t length,
                        BlowfishBlock* pChain);

// ---------------------------------------------------------------------------
// Cipher setting of the enciphered model files, machine-wide under
// HKLM\SOFTWARE\Tarvello\ZEPH (ZEPH_REGISTRY_KEY):
//   "ModelCipherKey" REG_SZ: the key, its 8-bit characters without the
//       terminator, 1 to 56 of them. Default BLOWFISH_DEFAULT_MODEL_KEY.
//   "ModelCipherIV"  REG_SZ: the CBC start block as exactly 16 hexadecimal
//       digits, the left half first ("0011223344556677" is L 0x00112233,
//       R 0x44556677, i.e. the block's bytes in buffer order). Default all
//       zero ("0000000000000000").
// A missing value gives the default; a value of another type or an unusable
// one gives the default with a warning line, so that a broken setting never
// leaves the driver layer without its models.
constexpr char  MODEL_CIPHER_KEY_VALUE[]     = "ModelCipherKey";
constexpr char  MODEL_CIPHER_IV_VALUE[]      = "ModelCipherIV";
constexpr char  BLOWFISH_DEFAULT_MODEL_KEY[] = "Velmaris-4B7C2E10-5F3A-4c8d-9E6B-0D2A7F4C1E95";
constexpr ULONG BLOWFISH_DEFAULT_IV_LEFT     = 0x00000000;
constexpr ULONG BLOWFISH_DEFAULT_IV_RIGHT    = 0x00000000;
static_assert(sizeof(BLOWFISH_DEFAULT_MODEL_KEY) - 1 == 45);

// Buffer for the key text: the longest key and its terminator.
constexpr ULONG BLOWFISH_KEY_TEXT_SIZE = BLOWFISH_MAX_KEY_BYTES + 1;

// Reads the setting: the key text into sKey (ulKeySize characters, at least
// BLOWFISH_KEY_TEXT_SIZE; zero-terminated) and the start block into *pStart.
// Returns the key length in bytes (1..56), or 0 when the buffers are missing
// or too small (nothing is read then).
ULONG BlowfishGetModelCipher(char* sKey, ULONG ulKeySize, BlowfishBlock* pStart);

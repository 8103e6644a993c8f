// The device-model INI database: reading plain and enciphered device INI files
// into model records, the unsupported list, and the small parsers behind them
// (key sequences, register maps, capability values).
#include "IniDb.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Blowfish.h"
#include "DbgTrace.h"
#include "DrvSettings.h"
#include "FileSave.h"

namespace {

// Larger files are no device INI files; refusing them keeps every size below
// in 32 bits and every allocation sane.
constexpr ULONGLONG kMaxFileBytes = 64ull << 20;

// Value buffers of the key look-ups: numbers and texts. A text value of
// kTextBufferSize - 1 characters is found but refused as too long, so stored
// texts have at most 255 characters.
constexpr ULONG kNumberBufferSize = 260;
constexpr ULONG kTextBufferSize   = 257;

// Enciphered layout: the 32-bit plain length, the ciphertext, the check block.
constexpr ULONG kLengthBytes = 4;
constexpr ULONG kCheckBytes  = 8;

constexpr ULONG kMaxKeyWords = INI_KEY_SEQUENCE_MAX_BYTES / sizeof(ULONG);

constexpr char kUnsupportedHeader[] = "[Unsupported]";

// ---------------------------------------------------------------------------
// Small helpers.

void* HeapAllocZero(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }

void HeapFreeBlock(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Frees a process-heap block at the end of a scope.
class HeapBlock {
 public:
  explicit HeapBlock(void* block = nullptr) : block_(block) {}
  ~HeapBlock() { HeapFreeBlock(block_); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  template <typename T>
  T* As() const { return static_cast<T*>(block_); }
  void* Release() {
    void* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  void* block_;
};

// Closes a file handle at the end of a scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  void Close() {
    if (Valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsWordChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

void UpperCase(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

// Hexadecimal digits at *pp (at least one, at most maxDigits significant
// ones when maxDigits is given); advances past them.
bool ScanHexDigits(const char** pp, ULONG maxDigits, ULONG* pValue) {
  const char* p = *pp;
  ULONGLONG value = 0;
  ULONG digits = 0;
  for (int digit; (digit = HexValue(*p)) >= 0; ++p) {
    if (maxDigits && digits == maxDigits) break;
    value = (value << 4) | static_cast<ULONGLONG>(digit);
    if (value > 0xFFFFFFFFull) return false;
    ++digits;
  }
  if (digits == 0) return false;
  *pValue = static_cast<ULONG>(value);
  *pp = p;
  return true;
}

// A decimal number (at least one digit, no overflow); trailing text is
// ignored, as the INI files have always been read.
bool ScanDecimal(const char* p, ULONG* pValue) {
  ULONGLONG value = 0;
  if (!IsDigit(*p)) return false;
  for (; IsDigit(*p); ++p) {
    value = value * 10 + static_cast<ULONGLONG>(*p - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  *pValue = static_cast<ULONG>(value);
  return true;
}

// A "0x" value of the model keys, either case: upper-cased in place, must
// begin with "0X" and have hexadecimal digits after it.
bool ScanHexKey(char* sValue, ULONG ulMax, ULONG* pValue) {
  UpperCase(sValue);
  if (strncmp(sValue, "0X", 2) != 0 || strlen(sValue) <= 2) return false;
  const char* p = sValue + 2;
  ULONG value = 0;
  if (!ScanHexDigits(&p, 0, &value) || value > ulMax) return false;
  *pValue = value;
  return true;
}

char* DuplicateText(const char* sText) {
  const size_t length = strlen(sText);
  char* copy = static_cast<char*>(HeapAllocZero(length + 1));
  if (copy) memcpy(copy, sText, length + 1);
  return copy;
}

ULONG ReadLe32(const BYTE* p) {
  return ULONG(p[0]) | (ULONG(p[1]) << 8) | (ULONG(p[2]) << 16) | (ULONG(p[3]) << 24);
}

void WriteLe32(BYTE* p, ULONG value) {
  p[0] = BYTE(value);
  p[1] = BYTE(value >> 8);
  p[2] = BYTE(value >> 16);
  p[3] = BYTE(value >> 24);
}

// ---------------------------------------------------------------------------
// The cipher of the enciphered files, keyed from the setting.

class ModelCipher {
 public:
  ModelCipher() {
    char sKey[BLOWFISH_KEY_TEXT_SIZE];
    const ULONG ulKeyLength = BlowfishGetModelCipher(sKey, sizeof sKey, &start_);
    BlowfishInitialize(&context_, sKey, ulKeyLength);
    SecureZeroMemory(sKey, sizeof sKey);
  }
  ~ModelCipher() { SecureZeroMemory(&context_, sizeof context_); }
  ModelCipher(const ModelCipher&) = delete;
  ModelCipher& operator=(const ModelCipher&) = delete;

  const tBlowfishContext* Context() const { return &context_; }
  BlowfishBlock Start() const { return start_; }

 private:
  tBlowfishContext context_;
  BlowfishBlock start_;
};

// Builds the enciphered image of a plain text: length, ciphertext, check
// block. Null when out of memory; *pulBytes gets its size.
BYTE* EncipherText(const ModelCipher& cipher, const void* pText, ULONG ulLength, ULONG* pulBytes) {
  const ULONG ulCipherBytes = static_cast<ULONG>(IniRoundUp(ulLength, BLOWFISH_BLOCK_BYTES));
  const ULONG ulBytes = kLengthBytes + ulCipherBytes + kCheckBytes;
  BYTE* image = static_cast<BYTE*>(HeapAllocZero(ulBytes));
  if (!image) return nullptr;
  WriteLe32(image, ulLength);
  if (ulLength) memcpy(image + kLengthBytes, pText, ulLength);
  BlowfishBlock chain = cipher.Start();
  BlowfishEncryptCBC(cipher.Context(), image + kLengthBytes, image + kLengthBytes, ulCipherBytes, &chain);
  BlowfishBlock check;
  BlowfishEncryptBlock(&check, cipher.Context(), &chain);
  WriteLe32(image + kLengthBytes + ulCipherBytes, check.L);
  WriteLe32(image + kLengthBytes + ulCipherBytes + 4, check.R);
  *pulBytes = ulBytes;
  return image;
}

// Replaces the target whole with the image (filesave), so that a failure
// never leaves a half-written model file; a save refused because another
// program holds the file is traced and the plain file stays as it was.
BOOL WriteEncipheredFile(const ModelCipher& cipher, const char* sPath, const void* pText, ULONG ulLength) {
  ULONG ulBytes = 0;
  HeapBlock image(EncipherText(cipher, pText, ulLength, &ulBytes));
  if (!image.As<BYTE>()) {
    QD_ERROR("IniWriteEncipheredFile - Failed to allocate %u bytes.\n", static_cast<unsigned>(ulLength));
    return FALSE;
  }
  if (!filesave::SaveWhole(sPath, image.As<BYTE>(), ulBytes, L"ini")) {
    QD_ERROR("IniWriteEncipheredFile - Saving '%s' Failed %d.\n", sPath, static_cast<int>(GetLastError()));
    return FALSE;
  }
  QD_TRACE_MASK(DBG_MASK_INI, "IniWriteEncipheredFile - '%s' written, %u bytes.\n", sPath,
                static_cast<unsigned>(ulBytes));
  return TRUE;
}

// Reads a whole file into a zero-terminated process-heap block. Other
// readers may have the file open, and a save may replace it meanwhile
// (filesave): this read goes on with the file it opened.
BYTE* ReadWholeFile(const char* sPath, ULONG* pulBytes) {
  std::string bytes;
  if (!filesave::ReadWhole(sPath, bytes, kMaxFileBytes)) {
    const DWORD dwError = GetLastError();
    if (dwError == ERROR_FILE_TOO_LARGE)
      QD_WARN("IniLoadFilesFromPath - '%s' is no model file (size), skipped.\n", sPath);
    else
      QD_TRACE_MASK(DBG_MASK_INI, "IniLoadFilesFromPath - Reading failed %d.\n", static_cast<int>(dwError));
    return nullptr;
  }
  const ULONG ulBytes = static_cast<ULONG>(bytes.size());
  HeapBlock data(HeapAllocZero(static_cast<SIZE_T>(ulBytes) + 1));
  if (!data.As<BYTE>()) {
    QD_ERROR("Failed to allocated %d bytes. Reason:%d.", static_cast<int>(ulBytes + 1),
             static_cast<int>(GetLastError()));
    return nullptr;
  }
  memcpy(data.As<BYTE>(), bytes.data(), ulBytes);
  QD_TRACE_MASK(DBG_MASK_INI, "IniLoadFilesFromPath - Read %d bytes from file.\n", static_cast<int>(ulBytes));
  *pulBytes = ulBytes;
  return static_cast<BYTE*>(data.Release());
}

// Deciphers an enciphered file image into a zero-terminated text; null when
// the size, the check block, the padding or the marker does not fit (the
// file is then skipped).
char* DecipherImage(const ModelCipher& cipher, const BYTE* image, ULONG ulBytes, const char* sPath) {
  const ULONG ulPlain = ulBytes >= kLengthBytes ? ReadLe32(image) : 0;
  const ULONGLONG ullCipherBytes = IniRoundUp(ulPlain, BLOWFISH_BLOCK_BYTES);
  if (ulBytes < kLengthBytes + kCheckBytes || ullCipherBytes + kLengthBytes + kCheckBytes != ulBytes) {
    QD_WARN("IniLoadFilesFromPath - '%s' has %u bytes, not an enciphered model file, skipped.\n", sPath,
            static_cast<unsigned>(ulBytes));
    return nullptr;
  }
  const ULONG ulCipherBytes = static_cast<ULONG>(ullCipherBytes);
  HeapBlock text(HeapAllocZero(static_cast<SIZE_T>(ulCipherBytes) + 1));
  if (!text.As<char>()) {
    QD_ERROR("Failed to allocated %d bytes. Reason:%d.", static_cast<int>(ulCipherBytes + 1),
             static_cast<int>(GetLastError()));
    return nullptr;
  }
  BlowfishBlock finalChain = cipher.Start();
  BlowfishDecryptCBC(cipher.Context(), image + kLengthBytes, text.As<char>(), ulCipherBytes, &finalChain);
  {
    BlowfishBlock chain;
    BlowfishEncryptBlock(&chain, cipher.Context(), &finalChain);
    const ULONG L = ReadLe32(image + kLengthBytes + ulCipherBytes);
    const ULONG R = ReadLe32(image + kLengthBytes + ulCipherBytes + 4);
    if (!(chain.L == L && chain.R == R)) {
      // Another key or a damaged last block: what came out is not the text
      // that was written.
      QD_ASSERT(chain.L == L && chain.R == R);
      QD_WARN("IniLoadFilesFromPath - '%s' fails its check block, skipped.\n", sPath);
      return nullptr;
    }
  }
  // The check block does not cover the length word; the writer pads with
  // zero bytes, so text beyond the length means the length was damaged.
  for (ULONG i = ulPlain; i < ulCipherBytes; ++i) {
    if (text.As<char>()[i] != '\0') {
      QD_WARN("IniLoadFilesFromPath - '%s' has a damaged length, skipped.\n", sPath);
      return nullptr;
    }
  }
  // Only plain files are ever enciphered, so the text begins with the plain
  // marker. This also catches another start value and damage in the first
  // block, which the check block (it covers the last block only) cannot see.
  if (ulPlain < sizeof INI_PLAIN_MARKER - 1 ||
      memcmp(text.As<char>(), INI_PLAIN_MARKER, sizeof INI_PLAIN_MARKER - 1) != 0) {
    QD_WARN("IniLoadFilesFromPath - '%s' does not decipher to a model file, skipped.\n", sPath);
    return nullptr;
  }
  return static_cast<char*>(text.Release());
}

// Cuts every comment out of the text: from ";" to the line end, together with
// the line breaks right after it.
void RemoveComments(char* sText) {
  const char* src = sText;
  char* dst = sText;
  while (*src) {
    if (*src == ';') {
      while (*src && *src != '\r' && *src != '\n') ++src;
      while (*src == '\r' || *src == '\n') ++src;
      continue;
    }
    *dst++ = *src++;
  }
  *dst = '\0';
}

// ---------------------------------------------------------------------------
// Section keys.

enum class KeyResult { Missing, Invalid, Valid };

// A numeric key: decimal, or "0x" and hexadecimal (values above ulMax do not
// fit the field and are invalid). The value text stays in sBuffer for traces.
KeyResult IniLoadNumeric(const char* sName, const char* sRest, bool bHex, ULONG ulMax, char* sBuffer,
                         ULONG* pValue) {
  if (!IniFindKeyValue(sName, sBuffer, kNumberBufferSize, sRest)) return KeyResult::Missing;
  if (bHex) {
    char sScan[kNumberBufferSize];
    memcpy(sScan, sBuffer, strlen(sBuffer) + 1);
    return ScanHexKey(sScan, ulMax, pValue) ? KeyResult::Valid : KeyResult::Invalid;
  }
  return ScanDecimal(sBuffer, pValue) && *pValue <= ulMax ? KeyResult::Valid : KeyResult::Invalid;
}

// A numeric key of a model section: where its value goes, whether a valid
// value makes the section count as loaded, and what is traced.
struct tNumericKey {
  const char* sName;
  bool bHex;        // "0x" and hexadecimal only
  ULONG ulMax;
  ULONG tModelInfo::*pulField;   // one of the two fields is set
  USHORT tModelInfo::*pusField;
  bool bLoads;                   // a valid value makes the section count
  const char* sValidTrace;       // "%s" (name) and the value; none: no trace
  const char* sInvalidTrace;     // the value text
  const char* sInvalidAssert;    // soft assertion on an invalid value, or none
};

constexpr tNumericKey kLeadingKeys[] = {
    {"ZWID", false, 0xFFFFFFFF, &tModelInfo::ulZWID, nullptr, true, "IniLoadSection -   ZWID=%d.\n",
     "IniLoadSection -   INVALID ZWID '%s'.\n", "!\"valid ZWID\""},
    {"XPPCOL", true, 0xFFFFFFFF, &tModelInfo::ulXppCollection, nullptr, false, nullptr,
     "IniLoadSection -   Invalid numeric value format '%s'.\n", "!\"valid XPPCOL\""},
    {"PID", true, 0xFFFF, nullptr, &tModelInfo::usPID, true, "IniLoadSection -   PID=0x%04X.\n",
     "IniLoadSection -   INVALID PID '%s'.\n", "!\"valid PID\""},
};
constexpr tNumericKey kIdentityKeys[] = {
    {"DEVID", false, 0xFFFFFFFF, &tModelInfo::ulDevId, nullptr, true, "IniLoadSection -   DEVID=%d.\n",
     "IniLoadSection -   INVALID DEVID '%s'.\n", nullptr},
    {"SUBID", false, 0xFFFFFFFF, &tModelInfo::ulSubId, nullptr, true, "IniLoadSection -   SUBID=%d.\n",
     "IniLoadSection -   INVALID SUBID '%s'.\n", nullptr},
};
constexpr tNumericKey kQidKey = {"QID", true, 0xFFFF, nullptr, &tModelInfo::usQID, true,
                                 "IniLoadSection -   QID=0x%04X.\n", "IniLoadSection -   INVALID QID '%s'.\n",
                                 nullptr};

// Loads one numeric key into the model; whether a valid value was stored.
bool LoadNumericKey(const tNumericKey& key, tModelInfo* pModel, const char* sRest, BOOL* pbLoaded) {
  char sValue[kNumberBufferSize];
  ULONG value = 0;
  switch (IniLoadNumeric(key.sName, sRest, key.bHex, key.ulMax, sValue, &value)) {
    case KeyResult::Valid:
      if (key.pulField) pModel->*key.pulField = value;
      if (key.pusField) pModel->*key.pusField = static_cast<USHORT>(value);
      if (key.bLoads) *pbLoaded = TRUE;
      if (key.sValidTrace) QD_TRACE_MASK(DBG_MASK_INI, key.sValidTrace, static_cast<unsigned>(value));
      return true;
    case KeyResult::Invalid:
      QD_TRACE_MASK(DBG_MASK_INI, key.sInvalidTrace, sValue);
      if (key.sInvalidAssert) DbgAssertFailed("IniLoadSection", __FILE__, __LINE__, key.sInvalidAssert);
      return false;
    case KeyResult::Missing:
      break;
  }
  return false;
}

// A text key (at most 255 characters) into a heap copy; TRUE when stored.
BOOL IniLoadString(const char* sName, char** psField, const char* sRest) {
  char sValue[kTextBufferSize];
  if (!IniFindKeyValue(sName, sValue, sizeof sValue, sRest)) return FALSE;
  if (strlen(sValue) >= kTextBufferSize - 1) {
    QD_ERROR("INI string too long");
    return FALSE;
  }
  char* copy = DuplicateText(sValue);
  if (!copy) {
    QD_WARN("MEMALLOC failed");
    return FALSE;
  }
  HeapFreeBlock(*psField);
  *psField = copy;
  return TRUE;
}

// Every KEY value of the section, appended in file order.
BOOL IniLoadKeyList(const char* sName, tKeySequence** ppList, const char* sRest) {
  tKeySequence** ppTail = ppList;
  while (*ppTail) ppTail = &(*ppTail)->pNext;

  BOOL bStored = FALSE;
  char sValue[kTextBufferSize];
  const char* pos = sRest;
  while ((pos = IniFindKeyValue(sName, sValue, sizeof sValue, pos)) != nullptr) {
    if (strlen(sValue) >= kTextBufferSize - 1) {
      QD_ERROR("INI string too long");
      continue;
    }
    tKeySequence parsed;
    if (!ParseKeySequence(&parsed, sValue)) continue;
    const SIZE_T bytes = offsetof(tKeySequence, Steps) + static_cast<SIZE_T>(parsed.ulStepBytes);
    auto* record = static_cast<tKeySequence*>(HeapAllocZero(bytes));
    if (!record) {
      QD_WARN("MEMALLOC failed");
      continue;
    }
    memcpy(record, &parsed, bytes);
    record->pNext = nullptr;
    *ppTail = record;
    ppTail = &record->pNext;
    bStored = TRUE;
  }
  return bStored;
}

// Keyboard usage of an unshifted character of the US layout; 0 when the
// character needs the Shift key.
ULONG AsciiUsage(unsigned char c) {
  if (c >= 'a' && c <= 'z') return 0x04 + (c - 'a');
  if (c >= '1' && c <= '9') return 0x1E + (c - '1');
  switch (c) {
    case '0': return 0x27;
    case ' ': return 0x2C;
    case '-': return 0x2D;
    case '=': return 0x2E;
    case '[': return 0x2F;
    case ']': return 0x30;
    case '\\': return 0x31;
    case ';': return 0x33;
    case '\'': return 0x34;
    case '`': return 0x35;
    case ',': return 0x36;
    case '.': return 0x37;
    case '/': return 0x38;
    case 0x7F: return 0x2A;
    default: return 0;
  }
}

// A register number of a REG list: hexadecimal after "0x", else decimal;
// saturates rather than wraps, so a huge number never lands on a register.
const char* ScanRegisterNumber(const char* p, ULONG* pValue) {
  ULONGLONG value = 0;
  if (p[0] == '0' && p[1] == 'x' && HexValue(p[2]) >= 0) {
    for (p += 2; HexValue(*p) >= 0; ++p) value = value < 0x100000000ull ? (value << 4) | HexValue(*p) : value;
  } else {
    for (; IsDigit(*p); ++p) value = value < 0x100000000ull ? value * 10 + (*p - '0') : value;
  }
  *pValue = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<ULONG>(value);
  return p;
}

// ---------------------------------------------------------------------------
// Unsupported list.

struct UnsupportedKind {
  const char* sName;
  ULONG ulKind;
};
const UnsupportedKind kUnsupportedKinds[] = {
    {"ZWID", INI_UNSUPPORTED_ZWID}, {"FWID", INI_UNSUPPORTED_FWID},   {"PID", INI_UNSUPPORTED_PID},
    {"SUBID", INI_UNSUPPORTED_SUBID}, {"QID", INI_UNSUPPORTED_QID},
};

bool ScanUnsupportedValue(const char** pp, ULONG* pValue) {
  const char* p = *pp;
  ULONG value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexValue(p[2]) >= 0) {
    for (p += 2; HexValue(*p) >= 0; ++p) value = (value << 4) | static_cast<ULONG>(HexValue(*p));
  } else if (IsDigit(*p)) {
    for (; IsDigit(*p); ++p) value = value * 10 + static_cast<ULONG>(*p - '0');
  } else {
    return false;
  }
  *pValue = value;
  *pp = p;
  return true;
}

// One key line of an "[Unsupported]" section at *ppPos: counts its values
// (pList null) or stores them. FALSE when no kind name begins the line, which
// ends the section's list.
BOOL ParseUnsupportedListKey(const char** ppPos, ULONG* pList, ULONG ulCapacity, ULONG* pulIndex) {
  const char* p = *ppPos;
  while (*p == '\r' || *p == '\n' || IsBlank(*p)) ++p;

  const UnsupportedKind* kind = nullptr;
  for (const UnsupportedKind& candidate : kUnsupportedKinds) {
    if (_strnicmp(p, candidate.sName, strlen(candidate.sName)) == 0) {
      kind = &candidate;
      break;
    }
  }
  if (!kind) return FALSE;
  p += strlen(kind->sName);
  while (IsDigit(*p)) ++p;
  if (*p != '=') return FALSE;
  p = SkipBlanks(p + 1);

  for (;;) {
    while (*p && *p != '\n' && static_cast<unsigned char>(*p) < '0') ++p;
    ULONG value = 0;
    if (!*p || *p == '\n' || !ScanUnsupportedValue(&p, &value)) break;
    const ULONG entry = (kind->ulKind << 24) | (value & 0xFFFF);
    if (!pList) {
      QD_TRACE_MASK(DBG_MASK_INI, "\nParseUnsupportedListKey - Found Unsupported %s: 0x%x Index : 0x%x.\n",
                    kind->sName, static_cast<unsigned>(value), static_cast<unsigned>(*pulIndex));
      ++*pulIndex;
    } else if (*pulIndex < ulCapacity) {
      pList[*pulIndex] = entry;
      ++*pulIndex;
      QD_TRACE_MASK(DBG_MASK_INI, "\nParseUnsupportedListKey - Added Unsupported %s: 0x%x Unknown: 0x%x.\n",
                    kind->sName, static_cast<unsigned>(value), static_cast<unsigned>(entry));
    } else {
      QD_TRACE_MASK(DBG_MASK_INI, "ParseUnsupportedListKey - UnsupportedIndex is out of range.\n");
    }
  }
  while (*p && *p != '\n') ++p;
  *ppPos = p;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Model table.

const tModelInfo* FindModel(const tModelInfo* pTable, ULONG ulCount, ULONG ulModel, ULONG ulSubModel) {
  for (ULONG i = 0; i < ulCount; ++i)
    if (pTable[i].Model == ulModel && pTable[i].SubModel == ulSubModel) return &pTable[i];
  return nullptr;
}

// Adds the models of one text to the work table; returns how many.
ULONG LoadText(char* sText, tModelInfo* pTable, ULONG* pulCount, ULONG** ppUnsupportedList,
               ULONG* pulUnsupportedCount, BOOL bWarnOverwrite) {
  RemoveComments(sText);
  ULONG ulAdded = 0;
  char* section = strchr(sText, '[');
  while (section) {
    // A section ends at the character before the next "[", which becomes its
    // terminator.
    char* next = strchr(section + 1, '[');
    if (next) next[-1] = '\0';

    tModelInfo model = {};
    if (!IniLoadUnsupportedSection(ppUnsupportedList, pulUnsupportedCount, section) &&
        IniLoadSection(&model, section)) {
      if (FindModel(pTable, *pulCount, model.Model, model.SubModel)) {
        if (bWarnOverwrite) QD_WARN("Model Overwrite (%08X-%X).\n", static_cast<unsigned>(model.Model),
                                    static_cast<unsigned>(model.SubModel));
        IniFreeModelInfo(&model);
      } else if (*pulCount < INI_MAX_MODELS) {
        pTable[(*pulCount)++] = model;
        ++ulAdded;
      } else {
        QD_WARN("IniLoadFilesFromPath - Model table full, (%08X-%X) dropped.\n", static_cast<unsigned>(model.Model),
                static_cast<unsigned>(model.SubModel));
        IniFreeModelInfo(&model);
      }
    } else {
      IniFreeModelInfo(&model);
    }
    section = next;
  }
  return ulAdded;
}

}  // namespace

// ---------------------------------------------------------------------------

ULONGLONG IniRoundUp(ULONGLONG ullValue, ULONGLONG ullMultiple) {
  if (ullMultiple == 0) return ullValue;
  return (ullValue + ullMultiple - 1) / ullMultiple * ullMultiple;
}

int __cdecl IniCompareUlong(const void* pA, const void* pB) {
  const ULONG a = *static_cast<const ULONG*>(pA);
  const ULONG b = *static_cast<const ULONG*>(pB);
  return a < b ? -1 : (a > b ? 1 : 0);
}

const char* IniFindKeyValue(const char* sName, char* sBuffer, ULONG ulBufferSize, const char* sText) {
  if (!sName || !*sName || !sBuffer || ulBufferSize == 0 || !sText) return nullptr;
  const size_t nameLength = strlen(sName);
  const char* found = sText;
  while ((found = strstr(found, sName)) != nullptr) {
    const bool bWordStart = found == sText || !IsWordChar(found[-1]);
    const char* p = SkipBlanks(found + nameLength);
    found += nameLength;
    if (!bWordStart || *p != '=') continue;
    const char* value = SkipBlanks(p + 1);
    const size_t length = strcspn(value, "\r\n");
    if (length >= ulBufferSize) {
      found = value + length;
      continue;
    }
    memcpy(sBuffer, value, length);
    sBuffer[length] = '\0';
    return value + length;
  }
  return nullptr;
}

BOOL ParseKeySequence(tKeySequence* pSequence, const char* sText) {
  if (!pSequence || !sText) {
    QD_ASSERT(pSequence && sText);
    return FALSE;
  }
  pSequence->ulKey = 0;
  pSequence->pNext = nullptr;
  pSequence->ulStepBytes = 0;
  ULONG* const steps = pSequence->Steps;

  const char* p = sText;
  ULONG ulKey = 0;
  if (p[0] != '0' || p[1] != 'x' || (p += 2, !ScanHexDigits(&p, 8, &ulKey))) {
    QD_ERROR("bad key usage code");
    return FALSE;
  }
  pSequence->ulKey = ulKey;

  ULONG words = 0;
  ULONG header = 0;
  bool bHaveStep = false;
  auto startStep = [&]() -> bool {
    if (words >= kMaxKeyWords) {
      QD_ERROR("sequence too long");
      return false;
    }
    header = words;
    steps[words++] = (1u << KEYSTEP_WORDS_SHIFT) | (1u << KEYSTEP_FLAGS_SHIFT) | (header == 0 ? KEYSTEP_FIRST : 0);
    bHaveStep = true;
    return true;
  };
  auto addEntry = [&](ULONG entry) -> bool {
    if (words >= kMaxKeyWords) {
      QD_ERROR("sequence too long");
      return false;
    }
    steps[words++] = entry;
    steps[header] += 1u << KEYSTEP_WORDS_SHIFT;
    return true;
  };

  while (*p == ',') {
    ++p;
    if (!startStep()) return FALSE;
    bool bHasUsage = false;
    for (bool bFirstItem = true;; bFirstItem = false) {
      if (p[0] == '0' && p[1] == 'x') {
        ULONG usage = 0;
        p += 2;
        if (!ScanHexDigits(&p, 8, &usage)) {
          QD_ERROR("bad key usage code");
          return FALSE;
        }
        if (usage < 0x10000) usage |= KEYSTEP_KEYBOARD_PAGE;
        if (!addEntry(usage)) return FALSE;
        bHasUsage = true;
      } else if (strncmp(p, "EVT#", 4) == 0 || strncmp(p, "JMP#", 4) == 0) {
        const ULONG shift = p[0] == 'E' ? KEYSTEP_EVT_SHIFT : KEYSTEP_JMP_SHIFT;
        p += 4;
        if (bHasUsage) {
          QD_ERROR("key sequence has flags following the usage codes - they should precede them instead");
          return FALSE;
        }
        ULONG value = 0;
        if (p[0] != '0' || p[1] != 'x' || (p += 2, !ScanHexDigits(&p, 8, &value))) {
          QD_ERROR("bad EVT usage code");
          return FALSE;
        }
        const ULONG index = words - header;
        if (!addEntry(value)) return FALSE;
        steps[header] += 1u << KEYSTEP_FLAGS_SHIFT;
        steps[header] = (steps[header] & ~(7u << shift)) | ((index & 7u) << shift);
      } else if (*p == '"' && bFirstItem) {
        const char* close = strchr(p + 1, '"');
        if (!close) {
          QD_ERROR("unterminated string");
          return FALSE;
        }
        // Each character is a step of its own, each followed by an empty one.
        bool bAny = false;
        for (++p; p < close; ++p) {
          const unsigned char c = static_cast<unsigned char>(*p);
          if (c < 0x20 || c > 0x7F) continue;
          const ULONG usage = AsciiUsage(c);
          if (!usage) {
            QD_ERROR("Shifted ascii characters are not supported in string format key sequences");
            continue;
          }
          if (bAny && !startStep()) return FALSE;
          if (!addEntry(usage | KEYSTEP_KEYBOARD_PAGE) || !startStep()) return FALSE;
          bAny = true;
        }
        p = close + 1;
        break;
      } else if (bFirstItem) {
        break;  // an empty step
      } else {
        QD_ERROR("bad KEY value format: %s", p);
        return FALSE;
      }
      if (*p != '+') break;
      ++p;
    }
  }
  if (bHaveStep) steps[header] |= KEYSTEP_LAST;

  p = SkipBlanks(p);
  if (*p) {
    QD_ERROR("bad KEY value format: %s", p);
    return FALSE;
  }
  pSequence->ulStepBytes = static_cast<ULONGLONG>(words) * sizeof(ULONG);
  return TRUE;
}

BOOL RegStringToMap(char* sText, ULONG ulTextSize) {
  if (!sText || ulTextSize == 0) return FALSE;
  bool bMap = true;
  for (int i = 0; i < 10 && bMap; ++i) bMap = HexValue(sText[i]) >= 0 || sText[i] == 'x' || sText[i] == 'X';
  if (bMap) return TRUE;

  QD_TRACE_MASK(DBG_MASK_INI, "RegStringToMap - list is %s\n", sText);
  ULONG map[8] = {};
  auto set = [&map](ULONG reg) { map[reg / 32] |= 1u << (reg % 32); };
  for (const char* p = sText; *p;) {
    if (!IsDigit(*p)) {
      ++p;
      continue;
    }
    ULONG first = 0;
    ULONG last = 0;
    p = ScanRegisterNumber(p, &first);
    last = first;
    if (*p == '-' && IsDigit(p[1])) p = ScanRegisterNumber(p + 1, &last);
    if (first < 256 && last < 256) {
      // A range written backwards names the same registers.
      for (ULONG reg = first < last ? first : last; reg <= (first < last ? last : first); ++reg) set(reg);
    } else if (first < 256) {
      set(first);
    } else if (last < 256) {
      set(last);
    }
  }

  char sMap[80];
  const int length = snprintf(sMap, sizeof sMap, "0x%08X-%08X-%08X-%08X-%08X-%08X-%08X-%08X",
                              static_cast<unsigned>(map[0]), static_cast<unsigned>(map[1]),
                              static_cast<unsigned>(map[2]), static_cast<unsigned>(map[3]),
                              static_cast<unsigned>(map[4]), static_cast<unsigned>(map[5]),
                              static_cast<unsigned>(map[6]), static_cast<unsigned>(map[7]));
  if (length < 0 || static_cast<ULONG>(length) >= ulTextSize) {
    QD_ASSERT(static_cast<ULONG>(length) < ulTextSize);
    return FALSE;
  }
  memcpy(sText, sMap, static_cast<size_t>(length) + 1);
  QD_TRACE_MASK(DBG_MASK_INI, "RegStringToMap - map is %s\n", sText);
  return TRUE;
}

BOOL IniLoadSection(tModelInfo* pModel, char* sSection) {
  if (!pModel || !sSection) {
    QD_ASSERT(pModel && sSection);
    return FALSE;
  }
  if (strncmp(sSection, "[0x", 3) != 0) {
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection - Exit - Wrong Section Header.\n");
    return FALSE;
  }
  char* close = strchr(sSection, ']');
  if (!close) {
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection - Exit - Missing ']' in Section Header.\n");
    return FALSE;
  }
  bool bSubModel = false;
  for (char* p = sSection; p < close; ++p) {
    if (*p == '-') {
      *p = ' ';
      bSubModel = true;
    }
  }

  const int headerLength = static_cast<int>(close - sSection + 1);
  const char* p = sSection + 3;
  ULONG ulModel = 0;
  ULONG ulSubModel = 0;
  bool bHeader = ScanHexDigits(&p, 8, &ulModel);
  if (bHeader && bSubModel) {
    p = SkipBlanks(p);
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    bHeader = ScanHexDigits(&p, 8, &ulSubModel);
  }
  if (!bHeader) {
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection - Exit - '%.*s' Not Hexa value.\n", headerLength, sSection);
    return FALSE;
  }
  pModel->Model = ulModel;
  pModel->SubModel = ulSubModel;
  if (bSubModel)
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection - [%08X-%X].\n", static_cast<unsigned>(ulModel),
                  static_cast<unsigned>(ulSubModel));
  else
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection - [%08X].\n", static_cast<unsigned>(ulModel));

  const char* rest = close + 1;
  BOOL bResult = FALSE;
  char sValue[kNumberBufferSize];
  ULONG value = 0;

  bool bPid = false;
  for (const tNumericKey& key : kLeadingKeys)
    if (LoadNumericKey(key, pModel, rest, &bResult) && key.pusField == &tModelInfo::usPID) bPid = true;

  if (bPid) {
    // The vendor and release only mean something together with a product.
    pModel->usVID = MakerVendorId;
    if (IniFindKeyValue("VID", sValue, kNumberBufferSize, rest)) {
      char sScan[kNumberBufferSize];
      memcpy(sScan, sValue, strlen(sValue) + 1);
      UpperCase(sScan);
      if (strncmp(sScan, "0X", 2) == 0) {
        if (ScanHexKey(sScan, 0xFFFF, &value))
          pModel->usVID = static_cast<USHORT>(value);
        else
          QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection -   INVALID VID '%s'.\n", sValue);
      }
    }

    pModel->usBcdDevice = 0;
    pModel->usBcdMask = 0xFFFF;
    if (IniFindKeyValue("BCDDEVICE", sValue, kNumberBufferSize, rest)) {
      char sScan[kNumberBufferSize];
      memcpy(sScan, sValue, strlen(sValue) + 1);
      UpperCase(sScan);
      const char* q = sScan;
      ULONG ulDevice = 0;
      ULONG ulMask = 0xFFFF;
      bool bValid = strncmp(q, "0X", 2) == 0 && (q += 2, ScanHexDigits(&q, 0, &ulDevice)) && ulDevice <= 0xFFFF;
      if (bValid) {
        q = SkipBlanks(q);
        if (*q == ',') {
          q = SkipBlanks(q + 1);
          bValid = strncmp(q, "0X", 2) == 0 && (q += 2, ScanHexDigits(&q, 0, &ulMask)) && ulMask <= 0xFFFF;
        }
      }
      if (bValid) {
        pModel->usBcdDevice = static_cast<USHORT>(ulDevice);
        pModel->usBcdMask = static_cast<USHORT>(ulMask);
        QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection -   BCDDEVICE=0x%04X, MASK=0x%04X.\n",
                      static_cast<unsigned>(ulDevice), static_cast<unsigned>(ulMask));
      } else {
        QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection -   INVALID BCDDEVICE '%s'.\n", sValue);
      }
    }
  }

  for (const tNumericKey& key : kIdentityKeys) LoadNumericKey(key, pModel, rest, &bResult);

  const struct {
    const char* sName;
    char** psField;
  } texts[] = {
      {"CAP", &pModel->sCapabilities}, {"DEPTH", &pModel->sDepth}, {"MINTERM", &pModel->sMinterm},
      {"NAME", &pModel->sName},        {"REMAP", &pModel->sRemap}, {"CACHE", &pModel->sFeatureCachePath},
  };
  for (const auto& text : texts)
    if (IniLoadString(text.sName, text.psField, rest)) bResult = TRUE;

  if (IniLoadKeyList("KEY", &pModel->pKeySequences, rest)) bResult = TRUE;

  char sRegisters[kTextBufferSize];
  if (IniFindKeyValue("REG", sRegisters, sizeof sRegisters, rest)) {
    if (strlen(sRegisters) >= kTextBufferSize - 1) {
      QD_ERROR("INI string too long");
    } else if (RegStringToMap(sRegisters, sizeof sRegisters)) {
      char* copy = DuplicateText(sRegisters);
      if (copy) {
        HeapFreeBlock(pModel->sRegisters);
        pModel->sRegisters = copy;
        bResult = TRUE;
        QD_TRACE_MASK(DBG_MASK_INI, "IniLoadSection -    REG=%s.\n", copy);
      } else {
        QD_WARN("MEMALLOC failed");
      }
    }
  }

  LoadNumericKey(kQidKey, pModel, rest, &bResult);
  return bResult;
}

BOOL IniLoadUnsupportedSection(ULONG** ppUnsupportedList, ULONG* pulUnsupportedCount, const char* sSection) {
  const size_t headerLength = sizeof kUnsupportedHeader - 1;
  if (!sSection || _strnicmp(sSection, kUnsupportedHeader, headerLength) != 0) return FALSE;
  if (!pulUnsupportedCount) {
    QD_TRACE_MASK(DBG_MASK_INI,
                  "IniLoadUnsupportedSection - Exit - Must provide non-null pointer to ulUnsupportedCount.\n");
    return FALSE;
  }
  if (!ppUnsupportedList) return TRUE;
  if (*ppUnsupportedList) {
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadUnsupportedSection - Exit - Duplicate Unsupported Section.\n");
    return FALSE;
  }

  const char* body = sSection + headerLength;
  ULONG ulCount = 0;
  for (const char* p = body; ParseUnsupportedListKey(&p, nullptr, 0, &ulCount);) {
  }
  // Even an empty list is a block of its own, so that it counts as loaded.
  auto* list = static_cast<ULONG*>(HeapAllocZero((ulCount ? ulCount : 1) * sizeof(ULONG)));
  if (!list) {
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadUnsupportedSection - Exit - Could not allocate memory.\n");
    *pulUnsupportedCount = 0;
    return TRUE;
  }
  ULONG ulFilled = 0;
  for (const char* p = body; ParseUnsupportedListKey(&p, list, ulCount, &ulFilled);) {
  }
  qsort(list, ulFilled, sizeof(ULONG), IniCompareUlong);
  *ppUnsupportedList = list;
  *pulUnsupportedCount = ulFilled;
  return TRUE;
}

void IniFreeModelInfo(tModelInfo* pModel) {
  if (!pModel) {
    QD_ERROR("pModel is NULL");
    return;
  }
  for (char** psText : {&pModel->sName, &pModel->sRegisters, &pModel->sCapabilities, &pModel->sDepth,
                        &pModel->sMinterm, &pModel->sRemap, &pModel->sFeatureCachePath}) {
    HeapFreeBlock(*psText);
    *psText = nullptr;
  }
  for (tKeySequence* pSequence = pModel->pKeySequences; pSequence;) {
    tKeySequence* pNext = pSequence->pNext;
    HeapFreeBlock(pSequence);
    pSequence = pNext;
  }
  pModel->pKeySequences = nullptr;
}

ULONG IniParseIntValue(const char* sCapabilities, const char* sName) {
  if (!sCapabilities) {
    QD_TRACE_MASK(DBG_MASK_INI, "Null capability string.");
    return 0;
  }
  if (!sName) {
    QD_ERROR("Device capability name is NULL.");
    return 0;
  }
  const size_t nameLength = strlen(sName);
  if (nameLength == 0) return 0;

  const char* found = sCapabilities;
  for (; (found = strstr(found, sName)) != nullptr; ++found) {
    const char next = found[nameLength];
    if (next == '#' || next == '\\' || next == '\0' || IsBlank(next)) break;
  }
  if (!found) return 0;
  if (found[nameLength] != '#') {
    QD_TRACE_MASK(DBG_MASK_INI, "ParseIntValue - Flag [ %s ] = TRUE.\n", sName);
    return 1;
  }
  const char* p = found + nameLength + 1;
  ULONG base = 10;
  if (p[0] == '0' && p[1] == 'x') {
    base = 16;
    p += 2;
  }
  ULONG value = 0;
  for (int digit; (digit = HexValue(*p)) >= 0; ++p) value = value * base + static_cast<ULONG>(digit);
  QD_TRACE_MASK(DBG_MASK_INI, "ParseIntValue - Integer Cap[ %s ] = %d 0x%x.\n", sName, static_cast<int>(value),
                static_cast<unsigned>(value));
  return value;
}

BOOL IniWriteEncipheredFile(const char* sPath, const void* pText, ULONG ulLength) {
  if (!sPath || !*sPath || (!pText && ulLength)) {
    QD_ASSERT(sPath && *sPath && (pText || !ulLength));
    return FALSE;
  }
  ModelCipher cipher;
  return WriteEncipheredFile(cipher, sPath, pText, ulLength);
}

ULONG IniLoadFile(tModelInfo** ppModelTable, ULONG* pulModelTableCount, ULONG** ppUnsupportedList,
                  ULONG* pulUnsupportedCount, const char* sPath, ULONG ulFlags, BOOL bWarnOverwrite) {
  QD_TRACE("Entry - '%s'.", sPath ? sPath : "(null)");
  if (!sPath || !ppModelTable || !pulModelTableCount) {
    QD_ERROR("NULL Pointer.");
    return 0;
  }
  if (!*sPath) {
    QD_ERROR("EMPTY String.");
    return 0;
  }

  // The work table: the models so far, then room up to the limit.
  const ULONG ulOldCount = *ppModelTable ? *pulModelTableCount : 0;
  const ULONG ulCapacity = ulOldCount > INI_MAX_MODELS ? ulOldCount : INI_MAX_MODELS;
  const SIZE_T workBytes = static_cast<SIZE_T>(ulCapacity) * sizeof(tModelInfo);
  auto* pWork = static_cast<tModelInfo*>(HeapAllocZero(workBytes));
  if (!pWork) {
    QD_ERROR("Failed to allocated %d bytes. Reason:%d.", static_cast<int>(workBytes),
             static_cast<int>(GetLastError()));
    return 0;
  }
  ULONG ulCount = ulOldCount;
  if (ulOldCount) {
    memcpy(pWork, *ppModelTable, ulOldCount * sizeof(tModelInfo));
    QD_TRACE_MASK(DBG_MASK_INI, "IniLoadFilesFromPath - Found %d device from previous file(s).\n",
                  static_cast<int>(ulOldCount));
  }
  HeapFreeBlock(*ppModelTable);
  *ppModelTable = nullptr;

  ULONG ulAdded = 0;
  ULONG ulBytes = 0;
  HeapBlock image(ReadWholeFile(sPath, &ulBytes));
  if (image.As<BYTE>()) {
    const size_t markerLength = sizeof INI_PLAIN_MARKER - 1;
    const bool bPlain = ulBytes >= markerLength && memcmp(image.As<BYTE>(), INI_PLAIN_MARKER, markerLength) == 0;
    char* sText = image.As<char>();
    if (!bPlain) {
      ModelCipher cipher;
      sText = DecipherImage(cipher, image.As<BYTE>(), ulBytes, sPath);
    } else if (ulFlags & INI_FLAG_ENCRYPT) {
      ModelCipher cipher;
      WriteEncipheredFile(cipher, sPath, image.As<BYTE>(), ulBytes);
    }
    HeapBlock deciphered(bPlain ? nullptr : sText);
    if (sText)
      ulAdded = LoadText(sText, pWork, &ulCount, ppUnsupportedList, pulUnsupportedCount, bWarnOverwrite);
  }

  // Hand back a table of the exact size; if that cannot be had, the work
  // table itself, so that no model is lost.
  if (ulCount == 0) {
    HeapFreeBlock(pWork);
  } else {
    auto* pTable = static_cast<tModelInfo*>(HeapAllocZero(ulCount * sizeof(tModelInfo)));
    QD_ASSERT(pTable);
    if (pTable) {
      memcpy(pTable, pWork, ulCount * sizeof(tModelInfo));
      HeapFreeBlock(pWork);
      *ppModelTable = pTable;
    } else {
      *ppModelTable = pWork;
    }
  }
  *pulModelTableCount = ulCount;
  QD_TRACE("Exit %d.", static_cast<int>(ulAdded));
  return ulAdded;
}

ULONG IniLoadFolder(tModelInfo** ppModelTable, ULONG* pulModelTableCount, ULONG** ppUnsupportedList,
                    ULONG* pulUnsupportedCount, const char* sFolder, ULONG ulFlags, BOOL bWarnOverwrite) {
  QD_TRACE("Entry - '%s'.", sFolder ? sFolder : "(null)");
  if (!sFolder || !ppModelTable || !pulModelTableCount) {
    QD_ERROR("NULL Pointer.");
    return 0;
  }
  if (!*sFolder) {
    QD_ERROR("EMPTY String.");
    return 0;
  }

  ULONG ulAdded = 0;
  try {
    std::string folder(sFolder);
    if (folder.back() != '\\') folder += '\\';

    // The names are taken first: rewriting a file in enciphered form while
    // the folder is being listed could list it twice.
    std::vector<std::string> files;
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "*.INI").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE) {
      do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // "*.INI" also matches longer extensions through their short names.
        const size_t length = strlen(data.cFileName);
        if (length < 4 || _stricmp(data.cFileName + length - 4, ".ini") != 0) continue;
        files.push_back(folder + data.cFileName);
      } while (FindNextFileA(hFind, &data));
      FindClose(hFind);
    }
    for (const std::string& file : files)
      ulAdded += IniLoadFile(ppModelTable, pulModelTableCount, ppUnsupportedList, pulUnsupportedCount,
                             file.c_str(), ulFlags, bWarnOverwrite);
  } catch (const std::bad_alloc&) {
    QD_ERROR("IniLoadFolder - Out of memory.\n");
  }
  QD_TRACE("Exit %d.", static_cast<int>(ulAdded));
  return ulAdded;
}

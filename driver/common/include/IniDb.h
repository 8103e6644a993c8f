// The device-model INI database: model records read from the device INI
// files, plain (first line ";ZEPH") or Blowfish-enciphered, and the list of
// identities that must be reported as unsupported.
//
// Memory: every table, list, text and key-sequence record handed out here is
// a block of the process heap (GetProcessHeap). The caller owns the model
// table and frees each record with IniFreeModelInfo, then the array with
// HeapFree; the unsupported list is freed with HeapFree.
#pragma once

#include "QdTypes.h"

// ---------------------------------------------------------------------------
// Key sequences (INI key KEY).

constexpr ULONG INI_KEY_SEQUENCE_MAX_BYTES = 800;

// One KEY value. Allocated at its used size: offsetof(tKeySequence, Steps)
// plus ulStepBytes.
struct tKeySequence {
  ULONG ulKey;            // the value before the first comma
  tKeySequence* pNext;    // next KEY value of the section, in file order
  ULONGLONG ulStepBytes;  // bytes used in Steps
  ULONG Steps[INI_KEY_SEQUENCE_MAX_BYTES / sizeof(ULONG)];
};
static_assert(offsetof(tKeySequence, pNext) == 8);
static_assert(offsetof(tKeySequence, ulStepBytes) == 16);
static_assert(offsetof(tKeySequence, Steps) == 24);
static_assert(sizeof(tKeySequence) == 824);

// Step header word: word count (header included), 1 + number of EVT#/JMP#
// entries (which come first), word index of the JMP# and EVT# entries (low
// 3 bits), last and first step.
constexpr ULONG KEYSTEP_WORDS_SHIFT = 24;
constexpr ULONG KEYSTEP_FLAGS_SHIFT = 16;
constexpr ULONG KEYSTEP_JMP_SHIFT   = 10;
constexpr ULONG KEYSTEP_EVT_SHIFT   = 7;
constexpr ULONG KEYSTEP_LAST        = 0x2;
constexpr ULONG KEYSTEP_FIRST       = 0x1;
// A usage entry below 0x10000 is on the keyboard usage page.
constexpr ULONG KEYSTEP_KEYBOARD_PAGE = 0x70000;

// ---------------------------------------------------------------------------
// The model record: one per INI section. The device record in shared memory
// refers to it by a main-process pointer only; the layout is fixed all the
// same, since the device modules read it through that pointer.
struct tModelInfo {
  ULONG Model;             // section number; top byte is the device type
  ULONG SubModel;          // number after the hyphen of the header, else 0
  char* sName;             // NAME
  char* sRegisters;        // REG, as a register map
  char* sCapabilities;     // CAP
  char* sDepth;            // DEPTH
  char* sMinterm;          // MINTERM
  char* sRemap;            // REMAP
  tKeySequence* pKeySequences;  // KEY, in file order
  USHORT usVID;            // VID
  USHORT usPID;            // PID
  USHORT usBcdMask;        // BCDDEVICE, after the comma
  USHORT usBcdDevice;      // BCDDEVICE
  ULONG ulXppCollection;   // XPPCOL
  ULONG ulZWID;            // ZWID
  ULONG ulDevId;           // DEVID
  ULONG ulSubId;           // SUBID
  USHORT usQID;            // QID
  char* sFeatureCachePath; // CACHE
};
static_assert(sizeof(tModelInfo) == 104);
static_assert(alignof(tModelInfo) == 8);
static_assert(offsetof(tModelInfo, SubModel) == 4);
static_assert(offsetof(tModelInfo, sName) == 8);
static_assert(offsetof(tModelInfo, sRegisters) == 16);
static_assert(offsetof(tModelInfo, sCapabilities) == 24);
static_assert(offsetof(tModelInfo, sDepth) == 32);
static_assert(offsetof(tModelInfo, sMinterm) == 40);
static_assert(offsetof(tModelInfo, sRemap) == 48);
static_assert(offsetof(tModelInfo, pKeySequences) == 56);
static_assert(offsetof(tModelInfo, usVID) == 64);
static_assert(offsetof(tModelInfo, usPID) == 66);
static_assert(offsetof(tModelInfo, usBcdMask) == 68);
static_assert(offsetof(tModelInfo, usBcdDevice) == 70);
static_assert(offsetof(tModelInfo, ulXppCollection) == 72);
static_assert(offsetof(tModelInfo, ulZWID) == 76);
static_assert(offsetof(tModelInfo, ulDevId) == 80);
static_assert(offsetof(tModelInfo, ulSubId) == 84);
static_assert(offsetof(tModelInfo, usQID) == 88);
static_assert(offsetof(tModelInfo, sFeatureCachePath) == 96);

constexpr ULONG INI_MAX_MODELS = 1024;


// Bit of the main process's configuration word (ZEPH_FLAG_ENCRYPT_INI, set by
// "/ECRPT"): every plain file read is rewritten in the enciphered form.
constexpr ULONG INI_FLAG_ENCRYPT = 0x400;

// The marker that begins a plain file.
constexpr char INI_PLAIN_MARKER[] = ";ZEPH";

// ---------------------------------------------------------------------------
// Unsupported list: sorted 32-bit entries, kind << 24 | (identifier & 0xFFFF).
enum INI_UNSUPPORTED_KIND : ULONG {
  INI_UNSUPPORTED_ZWID  = 1,
  INI_UNSUPPORTED_FWID  = 2,
  INI_UNSUPPORTED_PID   = 3,
  INI_UNSUPPORTED_SUBID = 4,
  INI_UNSUPPORTED_QID   = 5,
};

// ---------------------------------------------------------------------------
// Loading. Both return the number of models added to the table.

// IniLoadFile for every "*.INI" file of the folder, in the order the file
// system lists them. Directories are skipped, and so are names that match
// only through their short form ("x.inix"); the names are listed before the
// first file is read.
ULONG IniLoadFolder(tModelInfo** ppModelTable, ULONG* pulModelTableCount, ULONG** ppUnsupportedList,
                    ULONG* pulUnsupportedCount, const char* sFolder, ULONG ulFlags, BOOL bWarnOverwrite);

// Reads one file. The table is replaced by a new array holding the old models
// followed by the new ones (at most INI_MAX_MODELS); a model whose Model and
// SubModel are already in the table is dropped, with the warning "Model
// Overwrite (%08X-%X)." when bWarnOverwrite is set. An enciphered file is
// skipped with a warning line, adding nothing, unless its size is exactly the
// rounded-up length plus 12, its check block matches, the padding after the
// text is zero and the text begins with ";ZEPH" (only plain files are ever
// enciphered). With INI_FLAG_ENCRYPT a plain file is rewritten enciphered
// after it was read. The unsupported pointers may be null (no list is kept).
ULONG IniLoadFile(tModelInfo** ppModelTable, ULONG* pulModelTableCount, ULONG** ppUnsupportedList,
                  ULONG* pulUnsupportedCount, const char* sPath, ULONG ulFlags, BOOL bWarnOverwrite);

// Writes ulLength bytes of plain text enciphered under the setting of
// BlowfishGetModelCipher: the length, the CBC ciphertext of the zero-padded
// text and the check block (ulLength rounded up to 8, plus 12 bytes). The
// file is replaced only once the new one is complete.
BOOL IniWriteEncipheredFile(const char* sPath, const void* pText, ULONG ulLength);

// One section's text, beginning with its "[": TRUE when it is a model section
// that gave at least one value. The header is changed in place ("-" becomes a
// blank).
BOOL IniLoadSection(tModelInfo* pModel, char* sSection);

// TRUE when the section is an "[Unsupported]" section that was taken (also
// when there is no list pointer to keep it in). The first one loaded wins.
BOOL IniLoadUnsupportedSection(ULONG** ppUnsupportedList, ULONG* pulUnsupportedCount, const char* sSection);

// Frees the texts and key sequences of a record and clears its pointers.
void IniFreeModelInfo(tModelInfo* pModel);

// The value of a capability in a capability or depth text: 0 when absent, 1
// for a flag, else the number after "#" (decimal, or hexadecimal after "0x").
ULONG IniParseIntValue(const char* sCapabilities, const char* sName);

// Unsigned comparison of two ULONGs (-1, 0, 1), for qsort and bsearch over the
// unsupported list.
int __cdecl IniCompareUlong(const void* pA, const void* pB);

// ---------------------------------------------------------------------------
// Steps of the loader, exposed for the tools and tests that build on them.

// Finds "sName = value" in the text: the name must not follow a letter or a
// digit (so "DEVID" does not answer "VID"), then blanks, "=", blanks; the
// value runs to the line end. Values of ulBufferSize characters or more are
// passed over. Copies the value and returns the position after it, or null.
const char* IniFindKeyValue(const char* sName, char* sBuffer, ULONG ulBufferSize, const char* sText);

// Parses one KEY value into the record (Steps of the full 800 bytes).
BOOL ParseKeySequence(tKeySequence* pSequence, const char* sText);

// Turns a register list ("0-3,0x10") in place into the map
// "0x%08X-%08X-%08X-%08X-%08X-%08X-%08X-%08X" (word 0: registers 0..31); a
// text that is a map already stays. The buffer holds ulTextSize bytes; one too
// small for the map is left unchanged (FALSE).
BOOL RegStringToMap(char* sText, ULONG ulTextSize);

// Rounds up to a multiple (which must not be 0).
ULONGLONG IniRoundUp(ULONGLONG ullValue, ULONGLONG ullMultiple);

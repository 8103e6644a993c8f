// The control pipe of the test-only debugging module ZEPHDBG.DLL (module 3,
// prefix "Debug"), shared by the module and the tests that steer it.
//
// The module creates "\\.\pipe\ZEPHDBG_Control_<main process id, decimal>"
// in its MainInit: one message-mode instance, local clients of the current
// user only, one client at a time. Every request is one message that starts
// with tDbgHeader and is answered by one message that starts with tDbgReply;
// both carry the command. Requests and replies have the fixed sizes of their
// records below: a message of another size is answered QD_INVALID_SIZE.
//
//   DBG_CMD_STATE          tDbgHeader            -> tDbgStateReply
//   DBG_CMD_CREATE_DEVICE  tDbgCreateRequest     -> tDbgCreateReply
//   DBG_CMD_START_DEVICE   tDbgDeviceRequest     -> tDbgReply
//   DBG_CMD_REMOVE_DEVICE  tDbgDeviceRequest     -> tDbgReply
//   DBG_CMD_LIST_DEVICES   tDbgHeader            -> tDbgListReply
//   DBG_CMD_SET_ANSWER     tDbgAnswerRequest     -> tDbgReply
//   DBG_CMD_CLEAR_ANSWERS  tDbgHeader            -> tDbgReply
//   DBG_CMD_READ_CALLS     tDbgReadCallsRequest  -> tDbgReadCallsReply
//   DBG_CMD_DISPATCH_EVENT tDbgDispatchRequest   -> tDbgDispatchReply
//   DBG_CMD_CREATE_TABLE_DEVICE tDbgCreateRequest -> tDbgCreateReply
//   DBG_CMD_OPEN_PATH      tDbgOpenRequest       -> tDbgOpenReply
//   DBG_CMD_DISPATCH_STAMPED tDbgStampedDispatchRequest -> tDbgDispatchReply
//   DBG_CMD_END_ENUMERATION tDbgHeader           -> tDbgReply
//   DBG_CMD_HOT_LAST       tDbgHeader            -> tDbgHotReply
//   DBG_CMD_HOT_SIGNAL     tDbgHotSignalRequest  -> tDbgHotReply
//   DBG_CMD_SET_BATTERY    tDbgBatteryRequest    -> tDbgReply
//   DBG_CMD_MARK_DISPATCH  tDbgMarkDispatchRequest -> tDbgMarkDispatchReply
//   DBG_CMD_DISPATCH_ON_REGISTER tDbgDispatchRequest -> tDbgReply
//
// Devices are the module's definitions: CREATE makes one and its device
// record (DeviceCreate, the model, names, parent), START starts the module on
// it (DeviceStart with the definition's function and event lists), REMOVE
// takes the module off it (DeviceRemove). A definition removed with
// bKeepForEnumeration, or whose device went with Control code 5, is created
// (and started, when it had been) again by the next Control code 6: a device
// unplugged and found again by the next enumeration. Its DUID then changes.
// CREATE_TABLE_DEVICE makes a definition like CREATE whose model is not its
// own: every record made for it takes the main process's model record of
// that model number (DeviceFindModelInfo; of several records of the number,
// with any sub-model, the last; through the parent's remapping), or keeps the
// generic model when the table has none. The texts of the request are not
// used. After a reload of the model table (Control 5, then 6) the device
// thus meets the model the table holds then.
//
// DeviceControl answers a function with what SET_ANSWER gave for the device
// (or for any device), else QD_INVALID_FUNCTION. QD_GET_DEVICE_DUMP adds
// the module's own dump records of the device (below) and answers QD_SUCCESS. Every entry point the module
// is called at goes into a call log of the last DBG_CALL_LOG_SIZE calls,
// read back with READ_CALLS; a DeviceControl call is logged when it begins
// (Status DBG_STATUS_PENDING) and completed when it returns.
#pragma once

#include <windows.h>
#include <sddl.h>
extern "C" {
#include <hidsdi.h>
}

#include "QdTypes.h"

constexpr wchar_t DBG_CONTROL_PIPE_PREFIX[] = L"\\\\.\\pipe\\ZEPHDBG_Control_";
constexpr ULONG DBG_MAX_MESSAGE = 16 * 1024;

enum DBG_COMMAND : ULONG {
  DBG_CMD_STATE = 1,
  DBG_CMD_CREATE_DEVICE = 2,
  DBG_CMD_START_DEVICE = 3,
  DBG_CMD_REMOVE_DEVICE = 4,
  DBG_CMD_LIST_DEVICES = 5,
  DBG_CMD_SET_ANSWER = 6,
  DBG_CMD_CLEAR_ANSWERS = 7,
  DBG_CMD_READ_CALLS = 8,
  DBG_CMD_DISPATCH_EVENT = 9,
  DBG_CMD_CREATE_TABLE_DEVICE = 10,
  DBG_CMD_OPEN_PATH = 11,
  DBG_CMD_DISPATCH_STAMPED = 12,
  DBG_CMD_END_ENUMERATION = 13,
  DBG_CMD_HOT_LAST = 14,
  DBG_CMD_HOT_SIGNAL = 15,
  DBG_CMD_SET_BATTERY = 16,
  DBG_CMD_MARK_DISPATCH = 17,
  DBG_CMD_DISPATCH_ON_REGISTER = 18,
};

constexpr ULONG DBG_MAX_DEVICES = 32;
constexpr ULONG DBG_MAX_CODES = 32;  // per function or event list
constexpr ULONG DBG_MAX_ANSWERS = 32;
constexpr ULONG DBG_MAX_ANSWER_BYTES = 512;
constexpr ULONG DBG_MAX_EXTRA_BYTES = 256;
constexpr ULONG DBG_CALL_LOG_SIZE = 256;
constexpr ULONG DBG_CALLS_PER_READ = 40;
constexpr ULONG DBG_CAPTURED_BYTES = 64;

// The status of a DeviceControl call still running.
constexpr QD_STATUS DBG_STATUS_PENDING = 0xFFFFFFFF;

struct tDbgHeader {
  ULONG ulSize;  // of the whole message
  ULONG ulCommand;
};
static_assert(sizeof(tDbgHeader) == 8);

struct tDbgReply {
  tDbgHeader Header;
  QD_STATUS Status;
  ULONG ulReserved;
};
static_assert(sizeof(tDbgReply) == 16);

// ---------------------------------------------------------------------------
// DBG_CMD_STATE: what the module has been told so far.
struct tDbgStateReply {
  tDbgReply Reply;
  ULONG ulMainInitCount;
  ULONG ulControlCount[8];     // per Control code 0..7
  ULONG ulOtherControlCount;   // any other code
  ULONG ulRefreshSignalled;    // DevMgrSignalRefreshComplete calls
  ULONG ulPresentDevices;      // definitions with a device record
  ULONG ulRegisteredEvents;    // hardware events registered with the module
  ULONG ulReserved;
};
static_assert(sizeof(tDbgStateReply) == 72);

// ---------------------------------------------------------------------------
// DBG_CMD_CREATE_DEVICE. A model that is not generic is attached with a
// model record of the module's own (name, capability and minterm texts as
// given; an empty text is none). Texts are zero-terminated.
struct tDbgCreateRequest {
  tDbgHeader Header;
  ULONG DeviceType;
  QD_DEVICE_MODEL Model;
  ULONG AncestorInstance;  // 0: always a new record
  ULONG DeviceIndex;
  ULONG BusType;
  ULONG ulFunctionCount;
  ULONG Functions[DBG_MAX_CODES];
  ULONG ulEventCount;
  ULONG Events[DBG_MAX_CODES];
  QD_DUID ParentDevice;  // QD_INVALID_DUID_VALUE: none
  CHAR sModelName[64];
  CHAR sPersistentName[64];
  CHAR sIdText[16];
  CHAR sCapabilities[128];
  CHAR sMinterm[64];
};
static_assert(offsetof(tDbgCreateRequest, Functions) == 32);
static_assert(offsetof(tDbgCreateRequest, ParentDevice) == 296);
static_assert(sizeof(tDbgCreateRequest) == 640);

struct tDbgCreateReply {
  tDbgReply Reply;
  ULONG ulDeviceId;  // the definition
  ULONG ulReserved;
  QD_DUID DUID;
};
static_assert(sizeof(tDbgCreateReply) == 32);

// ---------------------------------------------------------------------------
// DBG_CMD_START_DEVICE (dwFlags: DeviceStart's) and DBG_CMD_REMOVE_DEVICE
// (dwFlags: DeviceRemove's).
struct tDbgDeviceRequest {
  tDbgHeader Header;
  DWORD dwFlags;
  BOOL bKeepForEnumeration;  // REMOVE: created again by the next Control code 6
  QD_DUID DUID;
};
static_assert(sizeof(tDbgDeviceRequest) == 24);

// ---------------------------------------------------------------------------
// DBG_CMD_LIST_DEVICES.
struct tDbgDeviceState {
  ULONG ulDeviceId;
  BOOL bPresent;  // has a device record
  BOOL bStarted;  // the module started on it
  ULONG ulReserved;
  QD_DUID DUID;   // QD_INVALID_DUID_VALUE while absent
};
static_assert(sizeof(tDbgDeviceState) == 24);

struct tDbgListReply {
  tDbgReply Reply;
  ULONG ulCount;
  ULONG ulReserved;
  tDbgDeviceState Devices[DBG_MAX_DEVICES];
};
static_assert(sizeof(tDbgListReply) == 24 + DBG_MAX_DEVICES * 24);

// ---------------------------------------------------------------------------
// DBG_CMD_SET_ANSWER: how DeviceControl answers `Function` on the device
// (QD_INVALID_DUID_VALUE: on any device of the module) in its execute phase.
// It waits ulDelayMs, copies Bytes over the start of the data block (never
// beyond the function's size), sets the returned size and answers Status.
// A later answer for the same device and function replaces the earlier one.
constexpr DWORD DBG_ANSWER_INVERT = 0x1;  // invert every data byte; returned size = data size

struct tDbgAnswerRequest {
  tDbgHeader Header;
  ULONG Function;
  QD_STATUS Status;
  ULONG ulReturnedSize;
  ULONG ulDelayMs;
  DWORD dwFlags;
  ULONG ulByteCount;
  QD_DUID DUID;
  BYTE Bytes[DBG_MAX_ANSWER_BYTES];
};
static_assert(offsetof(tDbgAnswerRequest, DUID) == 32);
static_assert(sizeof(tDbgAnswerRequest) == 40 + DBG_MAX_ANSWER_BYTES);

// ---------------------------------------------------------------------------
// DBG_CMD_READ_CALLS: the logged calls from ulFirstSequence on, oldest
// first, at most DBG_CALLS_PER_READ; read again from ulNextSequence for more.
enum DBG_ENTRY : ULONG {
  DBG_ENTRY_MAIN_INIT = 1,
  DBG_ENTRY_MAIN_EXIT = 2,
  DBG_ENTRY_CONTROL = 3,                // ulCode: the Control code
  DBG_ENTRY_EVALUATE = 4,               // ulCode: the registration's event type
  DBG_ENTRY_REGISTER_EVENT = 5,         // ulCode: the event type; Bytes: the count of the event's
                                        // registrations, then Param and Flags of each (at most 7)
  DBG_ENTRY_UNREGISTER_EVENT = 6,       // ulCode: the event type
  DBG_ENTRY_DEVICE_CONTROL = 7,         // ulCode: the function
  DBG_ENTRY_DEVICE_STOP = 8,            // ulCode: the removal flags
  DBG_ENTRY_DEVICE_CLEANUP = 9,         // ulCode: the removal flags
};

struct tDbgCall {
  ULONG ulSequence;  // from 1
  ULONG ulEntry;     // DBG_ENTRY_...
  QD_DUID DUID;      // the device, QD_INVALID_DUID_VALUE for none
  ULONG ulCode;
  ULONG ulPhase;           // DeviceControl
  ULONG ulDataSize;        // DeviceControl: the function's block size, a staged register or display text included
  ULONG ulReturnedSizeIn;  // DeviceControl: the returned size on entry
  ULONG ulReturnedSize;    // DeviceControl: the returned size on return
  QD_STATUS Status;        // the result; DBG_STATUS_PENDING while running
  ULONG ulChecksum;        // DbgChecksum of the whole block as received
  ULONG ulCaptured;        // bytes of the block in Bytes
  BYTE Bytes[DBG_CAPTURED_BYTES];
};
static_assert(offsetof(tDbgCall, DUID) == 8);
static_assert(sizeof(tDbgCall) == 112);

struct tDbgReadCallsRequest {
  tDbgHeader Header;
  ULONG ulFirstSequence;
  ULONG ulReserved;
};
static_assert(sizeof(tDbgReadCallsRequest) == 16);

struct tDbgReadCallsReply {
  tDbgReply Reply;
  ULONG ulNextSequence;
  ULONG ulCount;
  tDbgCall Calls[DBG_CALLS_PER_READ];
};
static_assert(sizeof(tDbgReadCallsReply) == 24 + DBG_CALLS_PER_READ * 112);
static_assert(sizeof(tDbgReadCallsReply) <= DBG_MAX_MESSAGE);

// ---------------------------------------------------------------------------
// DBG_CMD_DISPATCH_EVENT: raises an event of the device through DevMgrApi's
// DeviceDispatchEvent on the hardware event that the main process registered
// with the module for that device and event type. QD_INVALID_EVENT when no
// such hardware event is registered.
struct tDbgDispatchRequest {
  tDbgHeader Header;
  QD_EVENT EventType;
  ULONG ulExtraSize;
  QD_DUID DUID;
  ULONGLONG Param;
  BYTE Extra[DBG_MAX_EXTRA_BYTES];
};
static_assert(sizeof(tDbgDispatchRequest) == 32 + DBG_MAX_EXTRA_BYTES);

// DBG_CMD_DISPATCH_ON_REGISTER: the next time the main process registers
// that event type of the device with the module, the module raises the
// event on it before it returns, as a device that reports its state as soon
// as its events are asked for: the registration's reply has not reached its
// caller yet. One order is kept; a later one replaces it.

// DBG_CMD_DISPATCH_STAMPED: the same, but the module writes its performance
// counter (8 bytes) into the extra data at ulStampOffset just before it
// calls DeviceDispatchEvent, so that a benchmark times the driver's part
// alone. With DBG_DISPATCH_COUNT_MARKS the call is bracketed by the marks of
// DbgCountMark ("dispatch"), which a server request log shows.
constexpr DWORD DBG_DISPATCH_COUNT_MARKS = 0x1;

struct tDbgStampedDispatchRequest {
  tDbgHeader Header;
  QD_EVENT EventType;
  ULONG ulExtraSize;
  QD_DUID DUID;
  ULONGLONG Param;
  ULONG ulStampOffset;  // the counter must fit within ulExtraSize
  DWORD dwFlags;
  BYTE Extra[DBG_MAX_EXTRA_BYTES];
};
static_assert(sizeof(tDbgStampedDispatchRequest) == 40 + DBG_MAX_EXTRA_BYTES);

struct tDbgDispatchReply {
  tDbgReply Reply;
  ULONG ulResult;  // DeviceDispatchEvent's result
  ULONG ulReserved;
};
static_assert(sizeof(tDbgDispatchReply) == 24);

// ---------------------------------------------------------------------------
// DBG_CMD_OPEN_PATH: opens a device interface path (the driver's "\ZEPHMNPR"
// suffix appended) as a device module does, through the module's own copy of
// the device port, and asks the HID attributes of the handle twice: through
// the module's port and through the DevMgrApi slot that the main process
// filled from its port. The handle stays open until the module exits, so
// that whoever serves the devices can see the open. Status QD_SUCCESS when
// the open succeeded.
struct tDbgOpenRequest {
  tDbgHeader Header;
  CHAR sPath[264];
};
static_assert(sizeof(tDbgOpenRequest) == 272);

struct tDbgOpenReply {
  tDbgReply Reply;
  ULONG ulOpenError;   // the open's last error, 0 on success
  ULONG ulPortError;   // HidD_GetAttributes through the module's port: 0 or its error
  ULONG ulSlotError;   // the same through DevMgrApi: 0, its error, or ERROR_PROC_NOT_FOUND when unbound
  ULONG ulReserved;
  ULONGLONG hHandle;   // the opened handle's value
  HIDD_ATTRIBUTES PortAttributes;
  HIDD_ATTRIBUTES SlotAttributes;
};
static_assert(sizeof(tDbgOpenReply) == 64);

// ---------------------------------------------------------------------------
// Helpers of both sides.

// A mark in a log of the Wine server's requests: one failing open of an
// event named "ZephBenchCount mark begin|end <bucket>", so that a count of
// the requests puts the calling thread's requests in between into that
// bucket (bench/reqcount.awk). bBegin: the begin mark, else the end mark.
inline void DbgCountMark(bool bBegin, const char* sBucket) {
  char sName[96];
  _snprintf(sName, sizeof sName, "ZephBenchCount mark %s %s", bBegin ? "begin" : "end", sBucket);
  sName[sizeof sName - 1] = '\0';
  HANDLE hEvent = OpenEventA(SYNCHRONIZE, FALSE, sName);
  if (hEvent) CloseHandle(hEvent);
}

// 32-bit FNV-1a of a block: lets a test compare a large block as the module
// received it without carrying it back.
inline ULONG DbgChecksum(const void* pData, ULONG ulSize) {
  ULONG hash = 2166136261u;
  const BYTE* p = static_cast<const BYTE*>(pData);
  for (ULONG i = 0; i < ulSize; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

// A descriptor that gives the current user, and nobody else, all access:
// the control pipes of the test programs are steered by the tests of the
// same user only. Free *ppDescriptor with LocalFree.
inline BOOL DbgMakeCurrentUserSecurity(SECURITY_ATTRIBUTES* pAttributes, PSECURITY_DESCRIPTOR* ppDescriptor) {
  *ppDescriptor = nullptr;
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) return FALSE;
  BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD dwSize = 0;
  const BOOL bGot = GetTokenInformation(hToken, TokenUser, buffer, sizeof buffer, &dwSize);
  CloseHandle(hToken);
  if (!bGot) return FALSE;
  wchar_t* sSid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sSid)) return FALSE;
  wchar_t sDescriptor[256];
  const int n = _snwprintf(sDescriptor, sizeof sDescriptor / sizeof sDescriptor[0], L"D:P(A;;GA;;;%ls)", sSid);
  LocalFree(sSid);
  if (n <= 0 || n >= static_cast<int>(sizeof sDescriptor / sizeof sDescriptor[0])) return FALSE;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sDescriptor, SDDL_REVISION_1, ppDescriptor, nullptr))
    return FALSE;
  pAttributes->nLength = sizeof *pAttributes;
  pAttributes->lpSecurityDescriptor = *ppDescriptor;
  pAttributes->bInheritHandle = FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// The first enumeration held open. With the environment variable
// DBG_HOLD_ENUMERATION_VARIABLE set to "1" in the main process, the module's
// first Control code 6 creates its devices but does not report the end of
// its enumeration; DBG_CMD_END_ENUMERATION reports it (QD_INVALID_PARAMETER
// when nothing is held). Until then the main process's first enumeration is
// not over.
constexpr char DBG_HOLD_ENUMERATION_VARIABLE[] = "ZEPHDBG_HOLD_FIRST_ENUMERATION";

// ---------------------------------------------------------------------------
// The module's dump records of one of its devices, prefix DBG_DUMP_PREFIX, in
// this order; the two marked "dropped" do not fit a dump record:
//   "ulDeviceId"        "ULONG"   11  4    the definition
//   "AtLimit"           "BYTE[]"  20  DBG_DUMP_AT_LIMIT_BYTES of the pattern:
//                       names and value exactly fill a record
//   "TooLarge"          "BYTE[]"  20  one pattern byte more (dropped)
//   DBG_DUMP_LONG_NAME_LENGTH x 'N' "BYTE[]" 20 4: a 256-byte name (dropped)
//   "sPersistentName"   "CHAR[]"  30  64   the name CREATE gave
constexpr char DBG_DUMP_PREFIX[] = "pDBG->";
constexpr ULONG DBG_DUMP_AT_LIMIT_BYTES = 1005 - (6 + 7) - 6;
constexpr ULONG DBG_DUMP_LONG_NAME_LENGTH = 256 - 6;
inline BYTE DbgDumpPatternByte(ULONG i) { return static_cast<BYTE>(i * 7 + 3); }

// ---------------------------------------------------------------------------
// Framed writes. DeviceControl answers QD_HOT_WRITE like any function (its
// SET_ANSWER); the block it receives is the staged one (HotWriteBlock.h).
// Every such block is noted (HOT_LAST reads the last one); a blocking write
// answered QD_SUCCESS is kept with its duplicated events, which the module
// then owns, until HOT_SIGNAL signals the event of the chosen outcome of
// the oldest kept write and closes its four events (QD_INVALID_PARAMETER
// when none is kept). At MainExit the kept writes are signalled as failed.
constexpr ULONG DBG_MAX_HOT_WRITES = 16;
constexpr ULONG DBG_HOT_DATA_BYTES = 32;

struct tDbgHotSignalRequest {
  tDbgHeader Header;
  ULONG ulOutcome;  // HOT_OUTCOME_FAILURE .. HOT_OUTCOME_SEQUENCE_ERROR
  ULONG ulReserved;
};
static_assert(sizeof(tDbgHotSignalRequest) == 16);

struct tDbgHotReply {
  tDbgReply Reply;
  ULONG ulKept;      // writes kept after this command
  ULONG ulFlags;     // of the write's record
  ULONG ulRecordSize;
  ULONG ulTimeOut;
  ULONGLONG ullDataSize;
  ULONGLONG ullDataOffset;
  ULONGLONG ClientPos;  // as the header reached the module
  ULONGLONG hBlockUntilComplete[4];
  ULONGLONG hDupBlockUntilComplete[4];
  ULONGLONG ullSerialNumber;
  QD_DUID DUID;
  BOOL bSignalled;   // HOT_SIGNAL: SetEvent succeeded on the chosen duplicate
  QD_STATUS Answered;  // what DeviceControl answered for it
  BYTE Data[DBG_HOT_DATA_BYTES];  // the first bytes at the data offset
};
static_assert(sizeof(tDbgHotReply) == 176);

// ---------------------------------------------------------------------------
// DBG_CMD_SET_BATTERY: the battery fields of a device record, as a module
// fills them: dwDataValidFlags = (flags & ~dwValidMask) | dwValidBits.
struct tDbgBatteryRequest {
  tDbgHeader Header;
  QD_DUID DUID;
  DWORD dwValidMask;
  DWORD dwValidBits;
  ULONG ulBatteryStatus;
  ULONG PowerState;
  ULONG ulBatteryLevel;
  ULONG ulBatteryRange;
  ULONG ulRawBatteryValue;
  ULONG ulNominalBatteryMileage;
};
static_assert(sizeof(tDbgBatteryRequest) == 48);

// DBG_CMD_MARK_DISPATCH: while on, every module's DeviceDispatchEvent call
// in the main process is bracketed by the marks of DbgCountMark
// ("dispatch"), so that a request count tells the dispatch from the work of
// the thread that calls it. The reply gives the calls since it was turned
// on and the thread of the latest. Status QD_SUCCESS.
struct tDbgMarkDispatchRequest {
  tDbgHeader Header;
  ULONG ulOn;
  ULONG ulReserved;
};
static_assert(sizeof(tDbgMarkDispatchRequest) == 16);

struct tDbgMarkDispatchReply {
  tDbgReply Reply;
  ULONG ulCalls;
  ULONG ulThreadId;
};
static_assert(sizeof(tDbgMarkDispatchReply) == 24);

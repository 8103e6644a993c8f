// What ProfileVault's callers share with it: the result codes of its layers,
// the activation modes, the records of a profile image and of a button's
// action, and the translator's building blocks that turn an XML profile into
// the bytes a gaming mouse's onboard memory runs.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "DataServices.h"
#include "StdStr.h"

// Result codes by layer; system error codes of the shared-memory calls pass
// through as they are.
enum : int {
  PT_ERROR_COULD_NOT_CREATE_PROFILE_MEMORY_MANAGER = 70000,
  PT_ERROR_INVALID_SLOT_NUMBER = 70001,
  PT_ERROR_GET_PROFILE_FAILED = 70002,
  PT_ERROR_GET_HANDLERS_FAILED = 70003,

  PMM_ERROR_COULD_NOT_CREATE_PROFILE_DEVICE = 20000,
  PMM_ERROR_INVALID_SLOT = 20001,
  PMM_ERROR_OUT_OF_SPACE = 20002,
  PMM_ERROR_PROFILE_TOO_SHORT = 20003,
  PMM_ERROR_CACHE_OPEN_FAILED = 20004,
  PMM_ERROR_CACHE_CREATE_FAILED = 20005,
  PMM_ERROR_CACHE_READ_FAILED = 20006,
  PMM_ERROR_CACHE_WRITE_FAILED = 20007,
  PMM_ERROR_BUFFER_TOO_SMALL = 20008,
  PMM_ERROR_NAME_TOO_LONG = 20009,
  PMM_ERROR_NOT_INITIALIZED = 20010,
  PMM_ERROR_COULD_NOT_GET_APPLICATION_DIRECTORY = 20011,
  PMM_ERROR_SYSCALL_FAILED = 20012,
  PMM_ERROR_COULD_NOT_CREATE_MUTEX = 20013,
  PMM_ERROR_MACRO_NOT_TERMINATED = 20016,

  PD_ERROR_INVALID_BUFFER = 50000,
  PD_ERROR_DATA_CROSSES_SECTOR_BOUNDARY = 50001,
  PD_ERROR_INVALID_DUID = 50002,
  PD_ERROR_GET_REGISTER_READ_OPERATION_FAILED = 50003,
  PD_ERROR_HOT_WRITE_FAILED = 50004,
  PD_ERROR_SET_REGISTER_ERASE_OPERATION_FAILED = 50005,
  PD_ERROR_ACTIVATE_FAILED = 50006,
  PD_ERROR_GET_REGISTER_FAILED = 50007,
  PD_ERROR_CALCULATE_CRC_FAILED = 50008,
  PD_ERROR_GET_DEVICE_INFO_FAILED = 50009,
  PD_ERROR_SET_LED_PATTERN_FAILED = 50010,
  PD_ERROR_SET_LED_COLOR_FAILED = 50011,
  PD_ERROR_QD_SET_MOUSE_RESOLUTION_LIST_FAILED = 50012,
  PD_ERROR_SET_MOUSE_RESOLUTION_BUTTONS_FAILED = 50013,
  PD_ERROR_QD_SET_MOUSE_RESOLUTION_FAILED = 50014,

  PMM_DEVICE_OFFLINE = 90000,
  PMM_ERROR_OFFLINE_NO_OWNER = 90001,
  PMM_ERROR_NOT_OWNER = 90002,
};

// Write status and link status.
enum : int { PMW_OK = 0, PMW_PENDING = 1, PMW_WRITING = 2, PMW_NOTMINE = 3 };
enum : int { PML_CONNECTED = 0, PML_LINKLOSS = 1 };

enum ProfileActivationMode { Hardware = 0, ApplicationTriggered = 1, Manual = 2 };

// The family flags a mouse's model gives; neither Lensa09 nor Marbeck is the
// older family.
struct tDeviceFamily {
  bool IsLensa09 = false;
  bool IsMarbeck = false;
  bool HasProfileButton = false;
};

// A button's entry in a profile header.
struct s_buttonvector {
  unsigned char type;
  unsigned char b1;
  unsigned char b2;
};
static_assert(sizeof(s_buttonvector) == 3);

// What a built profile asks of the driver's resolution scaling.
struct s_scaling {
  int count;      // entries that need scaling
  int scale[10];  // five pairs {x, y} in units of 1/3200
  int defaultIndex;
  int increaseMask;
  int decreaseMask;
};
static_assert(sizeof(s_scaling) == 14 * 4);

// One primitive step of a macro.
struct MacroStep {
  std::wstring type;
  std::wstring parameter;
  std::wstring virtualKey;
  std::wstring flags;
};

// One button's action as the macro builder sees it.
class CHandlerInfo {
 public:
  std::wstring name;
  std::vector<MacroStep> steps;
  BYTE singlekey = 0;
  BYTE repeat = 0;
  BYTE type2 = 0;
  BYTE conditional = 0;
};

using HandlerMap = std::map<int, CHandlerInfo>;

// ---------------------------------------------------------------------------
// Macro files and handler conversion.

// One macro of "macros.xml".
struct MacroEntry {
  std::wstring name;
  std::wstring guid;
  std::wstring type;
  bool singleKeystroke = false;
  std::vector<MacroStep> steps;
};

class MacroList {
 public:
  // False when the file cannot be read; the list is then empty.
  bool Load(const std::wstring& path);
  bool Find(const std::wstring& guid, const MacroEntry** macro) const;
  static const std::vector<MacroStep>& ReadMacroSteps(const MacroEntry& macro) { return macro.steps; }
  const std::vector<MacroEntry>& Macros() const { return m_macros; }

 private:
  std::wstring m_path;
  std::vector<MacroEntry> m_macros;
};

// The key table's lookups; 0 when no row matches.
int UsageFromMakeCode(int makeCode, int virtualKey, int flags);
int UsageFromScanCode(int scanCode, bool extended);
void ConvertBuiltInAction(CHandlerInfo& handler);
void ConvertKeystroke(CHandlerInfo& handler, int virtualKey, int modifiers, int scanCode, bool extended);
// The file of the user's macros: the settings file's [Paths] "MacrosFilePath"
// followed by "\macros.xml".
std::wstring MacroFilePath();

// ---------------------------------------------------------------------------
// Button functions, macro bytecode and profile images.

// The bytes of a delay of `ms` milliseconds appended to `out`.
void EncodeDelay(int ms, std::vector<BYTE>& out);

// Writes the button's entry; returns the macro's length in `buffer`, 0 when
// the button needs none, or the size needed when more than `room`.
unsigned __int64 BuildMacro(const tDeviceFamily& family, CHandlerInfo& handler, int button,
                            ProfileActivationMode mode, unsigned char* buffer, unsigned __int64 room,
                            s_buttonvector* entry, bool scalingInUse, int* increaseMask, int* decreaseMask);

// Header size and button count of a family.
size_t ProfileHeaderSize(const tDeviceFamily& family);
int ProfileButtonCount(const tDeviceFamily& family);

// One named profile of `services` as the image its family runs.
int BuildProfile(const tDeviceFamily& family, datalib::CDataServices& services, ProfileActivationMode mode,
                 CStdStr<wchar_t>& name, unsigned char* buffer, unsigned __int64* length,
                 unsigned __int64 capacity, s_scaling* scaling);

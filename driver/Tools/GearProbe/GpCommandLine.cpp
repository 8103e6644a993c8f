// The command line: blank-separated tokens, each compared by its beginning
// with the switches in a fixed order.
#include "GearProbe.h"

#include <cstdlib>
#include <cstring>

tGpOptions g_Options;

DWORD EnvMilliseconds(const char* sName, DWORD dwDefault, DWORD dwMin, DWORD dwMax) {
  char sValue[16] = "";
  const DWORD n = GetEnvironmentVariableA(sName, sValue, sizeof sValue);
  if (n == 0 || n >= sizeof sValue) return dwDefault;
  char* pEnd = nullptr;
  const unsigned long ms = strtoul(sValue, &pEnd, 10);
  if (*pEnd != '\0' || ms < dwMin || ms > dwMax) return dwDefault;
  return static_cast<DWORD>(ms);
}

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The digits of one id written by the event manager ("%08x"): a device id's
// meaningful part fits in 32 bits.
constexpr size_t kDuidDigits = 8;

// "-duid=": ids separated by commas; returns where the scan stopped.
const char* ParseDeviceIds(const char* p, bool bReport) {
  for (;;) {
    ULONGLONG value = 0;
    size_t i = 0;
    for (; i < kDuidDigits && IsHexDigit(p[i]); ++i) {
      const char c = p[i];
      const ULONG digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * 16 + digit;
    }
    if (i < kDuidDigits || value == 0) {
      if (bReport) Out("Error: command line contains invalid duid: %s\n", p);
      return p;
    }
    if (bReport) g_Options.deviceIds.insert(g_Options.deviceIds.begin(), value);
    p += kDuidDigits;
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != ' ' && *p != '\0') {
      if (bReport) Out("Error: command line contains garbage: %s\n", p);
    }
    return p;
  }
}

// One item of "-append=" or "-outdir=": it ends at the first blank or comma
// outside double quotes. False when the quotes are still open at its end.
bool ParseItem(const char** pp, std::string* pItem, bool bReport) {
  const char* start = *pp;
  const char* p = start;
  bool bInQuotes = false;
  for (; *p && (bInQuotes || (*p != ' ' && *p != ',')); ++p)
    if (*p == '"') bInQuotes = !bInQuotes;
  *pp = p;
  if (bInQuotes) {
    if (bReport) Out("Error: command line has unbalanced quotes\n");
    return false;
  }
  const size_t length = static_cast<size_t>(p - start);
  if (length > 2 && start[0] == '"' && start[length - 1] == '"')
    pItem->assign(start + 1, length - 2);
  else
    pItem->assign(start, length);
  return true;
}

const char* ParseAppended(const char* p, bool bReport) {
  for (;;) {
    std::string item;
    if (!ParseItem(&p, &item, bReport)) return p;
    if (bReport) g_Options.appended.insert(g_Options.appended.begin(), item);
    if (*p != ',') return p;
    ++p;
  }
}

const char* ParseOutputFolder(const char* p, bool bReport) {
  if (*p == '\0') return p;
  std::string item;
  if (ParseItem(&p, &item, bReport)) {
    g_Options.sOutputFolder = item;
    g_Options.bHaveOutputFolder = true;
  }
  return p;
}

bool StartsWith(const char* p, const char* sSwitch, const char** pRest) {
  const size_t length = strlen(sSwitch);
  if (strncmp(p, sSwitch, length) != 0) return false;
  *pRest = p + length;
  return true;
}

}  // namespace

void ParseCommandLine(const char* sCommandLine, bool bReport) {
  g_Options.bDeviceIdsGiven = false;
  const char* p = sCommandLine ? sCommandLine : "";
  while (*p == ' ') ++p;
  while (*p) {
    const char* rest = nullptr;
    if (StartsWith(p, "-duid=", &rest)) {
      g_Options.bDeviceIdsGiven = true;
      p = ParseDeviceIds(rest, bReport);
    } else if (StartsWith(p, "-append=", &rest)) {
      p = ParseAppended(rest, bReport);
    } else if (StartsWith(p, "-outdir=", &rest)) {
      p = ParseOutputFolder(rest, bReport);
    } else if (StartsWith(p, "-quick", &rest)) {
      g_Options.bQuick = true;
    } else if (StartsWith(p, "-notruncate", &rest)) {
      g_Options.bTruncate = false;
    } else if (StartsWith(p, "-showtext", &rest)) {
      g_Options.bShowText = true;
    } else if (bReport) {
      Out("Unknown command line arg: %s\n", p);
    }
    // What is left of the token after its value is ignored.
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
}

// Names of the driver layer's codes for trace lines; unknown codes print as digits.
#pragma once

#include "QdTypes.h"

struct tCodeName {
  ULONG code;
  const char* name;  // nullptr ends a table
};

struct tGuidName {
  GUID guid;
  const char* name;  // nullptr ends a table
};

const char* DbgFunctionName(ULONG code);
const char* DbgEventName(ULONG code);
const char* DbgUmdName(ULONG index);
const char* DbgLockName(ULONG id);
const char* DbgStatusName(QD_STATUS status);
const char* DbgDbtName(ULONG code);
const char* DbgGuidName(const GUID& guid);

const char* LookupCodeName(ULONG code, char* buffer, size_t bufferSize, const tCodeName* table);
const char* LookupGuidName(const GUID& guid, char* buffer, size_t bufferSize, const tGuidName* table);

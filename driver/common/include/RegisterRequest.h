// The request record of QD_GET_REGISTER and QD_SET_REGISTER, as callers
// pass it and as it travels to the main process.
#pragma once

#include <cstddef>

#include "QdTypes.h"

// QD_GET_REGISTER, QD_SET_REGISTER. In the caller's block the two data
// fields are pointers into the caller's memory; in the staged copy that
// travels to the main process they are offsets from the header's start:
// the data at 48, the second data (the mask of a write) right behind it.
struct tRegisterRequest {
  ULONG ulSize;  // 48
  ULONG ulReserved0;
  ULONG ulFlags;  // bit 0 is the device module's
  BYTE  bRegister;
  BYTE  bUnused[3];
  ULONG ulDataLength;
  ULONG ulReserved1;
  ULONGLONG Data;        // pointer, or offset 48 in the staged copy
  ULONGLONG SecondData;  // pointer or 0; offset 48 + length in the staged copy, or 0
  ULONGLONG CallerRequest;  // staged copy: the caller's block; the caller's own block: 0
};
static_assert(offsetof(tRegisterRequest, ulFlags) == 8);
static_assert(offsetof(tRegisterRequest, bRegister) == 12);
static_assert(offsetof(tRegisterRequest, ulDataLength) == 16);
static_assert(offsetof(tRegisterRequest, Data) == 24);
static_assert(offsetof(tRegisterRequest, SecondData) == 32);
static_assert(offsetof(tRegisterRequest, CallerRequest) == 40);
static_assert(sizeof(tRegisterRequest) == 48);
constexpr ULONG QD_REGISTER_HEADER_SIZE = sizeof(tRegisterRequest);

// A driver event registration of the program: the 96-byte record filled
// with what is given and 0 elsewhere.
#pragma once

#include "QdApi.h"

namespace velmarisii {

struct tEventRequest {
  QD_DUID duid = 0;
  QD_EVENT type = 0;
  ULONG param = 0;
  ULONGLONG value = 0;
  ULONG flags = 0;
  HWND window = nullptr;
  UINT message = 0;
  QD_EVENT_CALLBACK callback = nullptr;
};

// The handle when the record's status reads 0 after the call, else 0, so
// that the -1 of a failed call is never handed on.
QD_HANDLE RegisterDriverEvent(const tEventRequest& request);

}  // namespace velmarisii

// The switcher's picture files in its temporary folder.
#pragma once

#include <windows.h>

#include "WindowPicture.h"

inline int PictureFiles() {
  int n = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((taskhop::WindowPicture::TempFolder() + L"LAS*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do ++n;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return n;
}

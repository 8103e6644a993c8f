#include "XppMutexName.h"

#include <windows.h>

#include <cctype>
#include <cstdio>

void XppCommandMutexName(const char* sPath, char* sName, size_t cchName) {
  if (cchName == 0) return;
  size_t n = static_cast<size_t>(snprintf(sName, cchName, "Global\\XPP"));
  if (n >= cchName) n = cchName - 1;
  for (const char* p = sPath; p && *p && n + 1 < cchName && n < MAX_PATH - 1; ++p)
    if (isalnum(static_cast<unsigned char>(*p))) sName[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  sName[n] = '\0';
}

// Path helpers of the driver layer.
#include "WndPaths.h"

#include "DbgTrace.h"

#include <cstring>

BOOL WndGetModulePath(const char* sFilePath, char* sModulePath, ULONG ulModulePathSize) {
  const size_t length = sFilePath ? strnlen(sFilePath, MAX_PATH + 1) : 0;
  if (length < 1 || length > MAX_PATH) {
    QD_ASSERT(length >= 1 && length <= MAX_PATH);
    return FALSE;
  }
  if (sModulePath == nullptr || ulModulePathSize == 0) {
    QD_ASSERT(sModulePath != NULL && ulModulePathSize != 0);
    return FALSE;
  }

  // The folder ends behind the last backslash or drive colon.
  size_t folderLength = length;
  while (folderLength > 0 && sFilePath[folderLength - 1] != '\\' && sFilePath[folderLength - 1] != ':')
    --folderLength;

  // A cut-off folder would name the wrong place: refuse rather than truncate.
  if (folderLength >= ulModulePathSize) {
    QD_ASSERT(folderLength < ulModulePathSize);
    sModulePath[0] = '\0';
    return FALSE;
  }
  if (sModulePath != sFilePath) memmove(sModulePath, sFilePath, folderLength);
  sModulePath[folderLength] = '\0';

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndGetModulePath - Exit '%s'.\n", sModulePath);
  return TRUE;
}

void WndNormalizePathString(char* sPath, ULONG ulPathSize) {
  QD_ASSERT(sPath);
  if (sPath == nullptr || ulPathSize == 0) return;

  const size_t ulLength = strnlen(sPath, ulPathSize);
  QD_ASSERT(ulLength);
  if (ulLength == 0) return;
  if (sPath[ulLength - 1] == '\\') return;

  // Unterminated within the buffer, or no room for the backslash and the terminator.
  if (ulLength + 2 > ulPathSize) {
    QD_ASSERT(ulLength + 2 <= ulPathSize);
    return;
  }
  sPath[ulLength] = '\\';
  sPath[ulLength + 1] = '\0';
}

// Setup-API walks, the device tree and the small path helpers with which the
// driver layer finds its own files.
#pragma once

#include "QdTypes.h"

// Folder part of a module's file path: everything up to and including the
// last backslash or colon ("C:\A\B.dll" -> "C:\A\", "C:B.dll" -> "C:",
// "B.dll" -> ""). The input must be 1..260 characters; the input and output
// may be the same buffer. FALSE on a bad input or when the folder does not fit.
BOOL WndGetModulePath(const char* sFilePath, char* sModulePath, ULONG ulModulePathSize);

// Appends a backslash to a folder path that does not end in one. The buffer
// holds ulPathSize bytes; a path with no room left for the backslash is left
// unchanged (soft assertion), as are null and empty paths.
void WndNormalizePathString(char* sPath, ULONG ulPathSize);

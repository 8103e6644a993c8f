// The name of the mutex that serialises report-protocol commands to one
// receiver across processes: the driver's module and the receiver API form it
// here, from the interface path of the receiver's usage-1 (short) collection,
// so that both take the same mutex for the same receiver.
#pragma once

#include <cstddef>

// "Global\XPP" and the upper-cased letters and digits of the path, cut to
// fit cchName characters (and MAX_PATH) with its terminator.
void XppCommandMutexName(const char* sPath, char* sName, size_t cchName);

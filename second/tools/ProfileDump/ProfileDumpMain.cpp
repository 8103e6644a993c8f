// ProfileDump.exe: exports a device profile with its macros and imports one
// back; the exit code tells the settings program the outcome.
#include "ProfileTransfer.h"

int wmain(int argc, wchar_t** argv) { return profiledump::RunProfileDump(argc, argv); }

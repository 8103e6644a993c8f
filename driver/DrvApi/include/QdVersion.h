// The driver layer's version: the text clients read through
// QD_GetDriverVersionString and the library's "FileVersion". Plain macros, as
// the resource compiler reads this header too.
#pragma once

#define QD_DRIVER_VERSION_TEXT "5.20.51"
#define QD_DRIVER_VERSION_NUMBERS 5, 20, 51, 0

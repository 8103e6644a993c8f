// Export macro of OrnWnd.dll: classes (with their vtables, type information
// and static data) and free functions.
#pragma once

#if defined(ORNWND_STATIC)  // its sources compiled into another program
#define ORNWND_API
#elif defined(ORNWND_BUILD)
#define ORNWND_API __declspec(dllexport)
#else
#define ORNWND_API __declspec(dllimport)
#endif

// Export macro of OrnWnd.dll: classes (with their vtables, type information
// and static data) and free functions.
#pragma once

#ifdef ORNWND_BUILD
#define ORNWND_API __declspec(dllexport)
#elif defined(ORNWND_STATIC)
// Compiled into a module of its own (ornpicture).
#define ORNWND_API
#else
#define ORNWND_API __declspec(dllimport)
#endif

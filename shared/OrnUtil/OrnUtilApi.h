// Export macro of OrnUtil.dll: classes (with their vtables, type information
// and static data), free functions and data.
#pragma once

#ifdef ORNUTIL_BUILD
#define ORNUTIL_API __declspec(dllexport)
#else
#define ORNUTIL_API __declspec(dllimport)
#endif

// Export macro of OrnUtil.dll: classes (with their vtables, type information
// and static data), free functions and data. ORNUTIL_STATIC: the sources are
// compiled into the module itself (ornutil_static).
#pragma once

#if defined(ORNUTIL_STATIC)
#define ORNUTIL_API
#elif defined(ORNUTIL_BUILD)
#define ORNUTIL_API __declspec(dllexport)
#else
#define ORNUTIL_API __declspec(dllimport)
#endif

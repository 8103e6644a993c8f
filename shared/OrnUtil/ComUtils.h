// Running automation servers found by ProgID, created, and read or written
// by property name through late binding. Every interface pointer these
// functions return carries its own reference for the caller to release.
// They run on a thread where COM is initialised.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "OrnUtilApi.h"
#include "StdStr.h"

namespace ComUtils {

// The running object of the class; when it is not registered at once, the
// event manager's hidden window is brought to the front for a moment (a
// server registers its object when it loses the foreground) and the
// request is repeated for about a second. reserved is not used.
ORNUTIL_API HRESULT TryToGetActiveObject(REFCLSID classId, void* reserved, IUnknown** object);

// The running object of the ProgID's class, or null.
ORNUTIL_API IUnknown* GetActiveAppDispatch(const wchar_t* progId);
// Its dispatch interface, or null; flag has no effect.
ORNUTIL_API IDispatch* GetAppDispatch(const wchar_t* progId, bool flag);
// A new object of the ProgID's class, in any server context, or null.
ORNUTIL_API IDispatch* CreateObject(const wchar_t* progId);
// The first object in the running object table whose moniker names the
// ProgID's class, or null.
ORNUTIL_API IDispatch* FindInROT(const wchar_t* progId);

// Property reads; a null object or any failure gives the empty value. Running
// out of memory while copying a text raises the framework's CMemoryException*.
ORNUTIL_API IDispatch* GetDisp(IDispatch* object, const wchar_t* name);
ORNUTIL_API CStdStr<wchar_t> GetPropW(IDispatch* object, const wchar_t* name);
ORNUTIL_API LONG GetPropLong(IDispatch* object, const wchar_t* name);
// True only for the automation true value (-1).
ORNUTIL_API bool GetPropBool(IDispatch* object, const wchar_t* name);
ORNUTIL_API bool SetPropBool(IDispatch* object, const wchar_t* name, bool value);

// The name of the object's type from its type information; empty without.
ORNUTIL_API CStdStr<wchar_t> GetObjName(IDispatch* object);

}  // namespace ComUtils

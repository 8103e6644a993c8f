// Methods of an automation object called by name, the way the application
// objects call them: the name looked up, then Invoke as a method in the
// user's default locale with the arguments given first to last.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <vector>

namespace orn {

// The arguments are the call's: each is cleared after it. A result, when
// asked for, is the caller's to clear.
HRESULT CallMethod(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments = {},
                   VARIANT* result = nullptr);

VARIANT TextArgument(const wchar_t* text);
VARIANT IntArgument(LONG value);
VARIANT CopyArgument(const VARIANT& value);
// The running object of the class (the running object table's active
// object) as IDispatch, with a reference of the caller's; null when none.
IDispatch* RunningDispatch(REFCLSID classId);

}  // namespace orn

#include "PerfectScript.h"

namespace {

// The driver's life, one implementation for the four classes.
#define PERFECTSCRIPT_LIFE(Driver)                                                         \
  Driver::Driver() = default;                                                              \
  Driver::Driver(LPDISPATCH dispatch) : COleDispatchDriver(dispatch) {}                    \
  Driver::Driver(const Driver& other) : COleDispatchDriver(other) {}                       \
  Driver::~Driver() = default;                                                             \
  Driver& Driver::operator=(const Driver& other) {                                         \
    COleDispatchDriver::operator=(other);                                                  \
    return *this;                                                                          \
  }

const BYTE kNone[] = VTS_NONE;
const BYTE kShort[] = VTS_I2;
const BYTE kLong[] = VTS_I4;
const BYTE kText[] = VTS_BSTR;

}  // namespace

PERFECTSCRIPT_LIFE(IWPPerfectScript)
PERFECTSCRIPT_LIFE(IQPPerfectScript)
PERFECTSCRIPT_LIFE(IPRPerfectScript)
PERFECTSCRIPT_LIFE(IWPPerfectScriptEnv)

BOOL IWPPerfectScript::CreateDispatch(COleException* error) {
  return COleDispatchDriver::CreateDispatch(L"WordPerfect.PerfectScript", error);
}
void IWPPerfectScript::Quit() { InvokeHelper(34501, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IWPPerfectScript::FileNew() { InvokeHelper(33101, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IWPPerfectScript::Undo(short count) { InvokeHelper(243, DISPATCH_METHOD, VT_EMPTY, nullptr, kShort, count); }
void IWPPerfectScript::Redo(short count) { InvokeHelper(890, DISPATCH_METHOD, VT_EMPTY, nullptr, kShort, count); }
void IWPPerfectScript::OldPrintDlg() { InvokeHelper(32774, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }

BOOL IQPPerfectScript::CreateDispatch(COleException* error) {
  return COleDispatchDriver::CreateDispatch(L"QuattroPro.PerfectScript.12", error);
}
void IQPPerfectScript::Quit() { InvokeHelper(923, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IQPPerfectScript::FileNew(const wchar_t* name) {
  InvokeHelper(381, DISPATCH_METHOD, VT_EMPTY, nullptr, kText, name);
}
void IQPPerfectScript::FileSave(long options) {
  InvokeHelper(384, DISPATCH_METHOD, VT_EMPTY, nullptr, kLong, options);
}

BOOL IPRPerfectScript::CreateDispatch(COleException* error) {
  return COleDispatchDriver::CreateDispatch(L"Presentations.PerfectScript.12", error);
}
void IPRPerfectScript::FileNewDlg() { InvokeHelper(298, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IPRPerfectScript::FileSave() { InvokeHelper(808, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IPRPerfectScript::Undo() { InvokeHelper(907, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IPRPerfectScript::Redo() { InvokeHelper(908, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }
void IPRPerfectScript::PrintDialog() { InvokeHelper(284, DISPATCH_METHOD, VT_EMPTY, nullptr, kNone); }

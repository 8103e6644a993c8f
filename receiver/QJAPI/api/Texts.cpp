// The constant texts of the interface's codes.
#include "QJAPI.h"

extern "C" {

const wchar_t* QJ_ErrorToString(QJSTATUS status) {
  static const wchar_t* const kTexts[] = {L"Success",
                                          L"Invalid Param",
                                          L"Invalid Handle",
                                          L"Not Supported",
                                          L"No FW Update",
                                          L"Negative answer",
                                          L"Positive answer",
                                          L"Low Battery",
                                          L"Device Error",
                                          L"Too many devices",
                                          L"Link Loss",
                                          L"Resource Error",
                                          L"Generic DFU Error",
                                          L"Critical error",
                                          L"A DFU is in progress"};
  return status < sizeof kTexts / sizeof kTexts[0] ? kTexts[status] : L"QJ_ErrorToString needs to be updated";
}

const wchar_t* QJ_EventToString(QJ_EVENT event) {
  static const wchar_t* const kTexts[] = {L"DEVICE ARRIVAL",     L"DEVICE REMOVAL",    L"ENUMERATION COMPLETE",
                                          L"WIRELESS STATUS",    L"DFU PROGRESS",      L"DFU BATTERY CHECK",
                                          L"DFU STATUS CHANGED", L"BATTERY STATUS",    L"USER ACTIVITY",
                                          L"DEVICE POWER UP",    L"DFU MILESTONE",     L"PAIRING STATUS"};
  return event < sizeof kTexts / sizeof kTexts[0] ? kTexts[event] : L"QJ_EventToString needs to be updated";
}

const wchar_t* QJ_DFUStateToString(QJ_DFU_STATE state) {
  static const wchar_t* const kTexts[] = {L"UNKNOWN", L"UPTODATE",        L"AVAILABLE", L"INITIATED",
                                          L"FAILED",  L"NEWER_SW_NEEDED", L"SUCCEEDED", L"UNRECOVERABLE"};
  return state >= 0 && state < static_cast<QJ_DFU_STATE>(sizeof kTexts / sizeof kTexts[0])
             ? kTexts[state]
             : L"QJ_DFUStateToString needs to be updated";
}

}  // extern "C"

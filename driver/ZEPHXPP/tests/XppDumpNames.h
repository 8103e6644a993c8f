// The names of the module's dump records of one device, in the order a
// reader gets them: the private block's, one group per collection slot in
// use, then the device tree.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

inline std::vector<std::string> XppDumpNames(std::initializer_list<int> slots) {
  static const char* const kBlock[] = {
      "ulProductID", "ulVendorID", "ulVersion", "dwFlags", "pucDeviceIndex", "ucIndexStorage", "ulDeviceMode",
      "lTraficInfo", "lPendingReconfigure", "lState", "hDisconnectEvent", "lCmdMinInteval", "lWriteIndex",
      "ProcessEvent", "hRegisterMutex", "hCommandMutex", "bContentionDetectionEnable", "CommandTime",
      "ResponseTime", "hWriteEvent", "hReadThread", "hReadThreadStopEvent", "hResponseEvent", "hStopDeviceEvent",
      "Requester", "Response", "dwResponseSize", "Report", "Feature", "pReadComplete", "pHorizontalScrollEvent",
      "pVerticalScrollEvent", "pStatusEvent", "pHOTProgressEvent", "pExternalAudioEvent"};
  static const char* const kCollection[] = {
      "sPath", "hHandle", "diDeviceNode", "hHandleNotification", "ReadOverlapped", "ReadReport", "dwReadSize",
      "dwLastError", "ucReportId", "ulOutputLength", "ulInputLength", "pDevice", "pPPData", "ulUsagePage", "ulUsage"};
  std::vector<std::string> names;
  for (const char* n : kBlock) names.push_back(std::string("pXPP->") + n);
  for (int slot : slots)
    for (const char* n : kCollection) names.push_back("pXPP->pCol[" + std::to_string(slot) + "]->" + n);
  names.push_back("pXPP->diDeviceTree");
  return names;
}

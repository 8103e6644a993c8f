// The module's part of the device dump: the fields of a device's private
// block, of each of its open collections, and its device-tree instances.
#include <cstddef>
#include <cstdio>

#include "DbgTrace.h"
#include "DeviceDump.h"
#include "XppDump.h"

namespace {

struct tXppField {
  const char* sName;
  const char* sType;
  BYTE format;
  size_t offset;
  USHORT usSize;
};

#define XPP_FIELD(record, name, type, format, size) \
  { #name, type, format, offsetof(record, name), size }

constexpr tXppField kInfoFields[] = {
    XPP_FIELD(XPPDEVINFO, ulProductID, "ULONG", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, ulVendorID, "ULONG", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, ulVersion, "ULONG", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, dwFlags, "DWORD", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, pucDeviceIndex, "PUCHAR", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, ucIndexStorage, "UCHAR", QD_DUMP_HEX, 1),
    XPP_FIELD(XPPDEVINFO, ulDeviceMode, "ULONG", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, lTraficInfo, "LONG", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(XPPDEVINFO, lPendingReconfigure, "LONG", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(XPPDEVINFO, lState, "LONG", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, hDisconnectEvent, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, lCmdMinInteval, "LONG", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(XPPDEVINFO, lWriteIndex, "LONG", QD_DUMP_HEX, 4),
    XPP_FIELD(XPPDEVINFO, ProcessEvent, "FUNCTION", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hRegisterMutex, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hCommandMutex, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, bContentionDetectionEnable, "BOOL", QD_DUMP_BOOL, 4),
    XPP_FIELD(XPPDEVINFO, CommandTime, "LARGE_INTEGER", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, ResponseTime, "LARGE_INTEGER", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hWriteEvent, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hReadThread, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hReadThreadStopEvent, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hResponseEvent, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, hStopDeviceEvent, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, Requester, "QD_DUID", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, Response, "XrppReport", QD_DUMP_BYTES, XPP_REPORT_SIZE),
    XPP_FIELD(XPPDEVINFO, dwResponseSize, "DWORD", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(XPPDEVINFO, Report, "uXPP_RegReport", QD_DUMP_BYTES, 4),
    XPP_FIELD(XPPDEVINFO, Feature, "uXPP_RegFeatures", QD_DUMP_BYTES, 4),
    XPP_FIELD(XPPDEVINFO, pReadComplete, "tHardwareEvent*", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, pHorizontalScrollEvent, "tHardwareEvent*", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, pVerticalScrollEvent, "tHardwareEvent*", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, pStatusEvent, "tHardwareEvent*", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, pHOTProgressEvent, "tHardwareEvent*", QD_DUMP_HEX, 8),
    XPP_FIELD(XPPDEVINFO, pExternalAudioEvent, "tHardwareEvent*", QD_DUMP_HEX, 8),
};

constexpr tXppField kCollectionFields[] = {
    XPP_FIELD(tColInfo, sPath, "CHAR[]", QD_DUMP_TEXT, MAX_PATH),
    XPP_FIELD(tColInfo, hHandle, "HANDLE", QD_DUMP_HEX, 8),
    XPP_FIELD(tColInfo, diDeviceNode, "DEVINST", QD_DUMP_HEX, 4),
    XPP_FIELD(tColInfo, hHandleNotification, "PVOID", QD_DUMP_HEX, 8),
    XPP_FIELD(tColInfo, ReadOverlapped, "OVERLAPPED", QD_DUMP_BYTES, 32),
    XPP_FIELD(tColInfo, ReadReport, "XrppReport", QD_DUMP_BYTES, XPP_REPORT_SIZE),
    XPP_FIELD(tColInfo, dwReadSize, "DWORD", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(tColInfo, dwLastError, "DWORD", QD_DUMP_HEX, 4),
    XPP_FIELD(tColInfo, ucReportId, "UCHAR", QD_DUMP_HEX, 1),
    XPP_FIELD(tColInfo, ulOutputLength, "ULONG", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(tColInfo, ulInputLength, "ULONG", QD_DUMP_UNSIGNED, 4),
    XPP_FIELD(tColInfo, pDevice, "tDevice*", QD_DUMP_HEX, 8),
    XPP_FIELD(tColInfo, pPPData, "PHIDP_PREPARSED_DATA", QD_DUMP_HEX, 8),
    XPP_FIELD(tColInfo, ulUsagePage, "ULONG", QD_DUMP_HEX, 4),
    XPP_FIELD(tColInfo, ulUsage, "ULONG", QD_DUMP_HEX, 4),
};

#undef XPP_FIELD

const BYTE kNoReport[XPP_REPORT_SIZE] = {};

// Report buffers may hold a keyboard's link key, which no dump shows.
bool IsReportBuffer(const tXppField& f) { return f.usSize == XPP_REPORT_SIZE && f.format == QD_DUMP_BYTES; }

template <size_t N>
void DumpFields(const tDeviceDumpContext* pContext, const char* sPrefix, const void* pRecord,
                const tXppField (&fields)[N]) {
  const BYTE* pBase = static_cast<const BYTE*>(pRecord);
  for (const tXppField& f : fields) {
    const BYTE* pValue = pBase + f.offset;
    if (IsReportBuffer(f) && XppHoldsLinkKey(pValue)) pValue = kNoReport;
    DumpEntry(pContext, sPrefix, f.sName, f.sType, f.format, f.usSize, pValue);
  }
}

}  // namespace

bool XppHoldsLinkKey(const BYTE* pReport) { return pReport[2] == XPP_SUBID_LINK_KEY; }

QD_STATUS XPPDeviceDump(tDevice* pDevice, const tDeviceDumpContext* pContext) {
  QD_TRACE("enter");
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pInfo != nullptr) {
    DumpFields(pContext, "pXPP->", pInfo, kInfoFields);
    for (ULONG i = 0; i < XPP_MAX_COLLECTIONS; ++i) {
      if (pInfo->pCol[i] == nullptr) continue;
      char sPrefix[32];
      snprintf(sPrefix, sizeof sPrefix, "pXPP->pCol[%d]->", static_cast<int>(i));
      DumpFields(pContext, sPrefix, pInfo->pCol[i], kCollectionFields);
    }
    DumpEntry(pContext, "pXPP->", "diDeviceTree", "DEVINST[]", QD_DUMP_DWORDS, sizeof pInfo->diDeviceTree,
              pInfo->diDeviceTree);
  }
  QD_TRACE("exit");
  return QD_SUCCESS;
}

QD_STATUS XPPDeviceDumpControl(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  XPPDeviceDump(pDevice, static_cast<const tDeviceDumpContext*>(pData));
  return QD_SUCCESS;
}

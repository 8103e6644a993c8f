// The two files a probe leaves: the feature cache file, named from the
// device's product and main firmware, and "XPP20Device.ini" in the devices
// folder, which the main process's model repository reads like every device
// INI file: each new model's section after the ones before it. Both are
// replaced whole.
#include <cstdio>
#include <string>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "DrvSettings.h"
#include "FileSave.h"
#include "IniDb.h"
#include "XppModule.h"
#include "XppXrp20.h"

namespace {

SECURITY_ATTRIBUTES* DriverSecurity() { return g_pMain ? &g_pMain->SecurityAttributes : nullptr; }

// A file name must not hold these; '.' would also move the extension.
bool BadInFileName(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F || strchr("\\/:*?\"<>|.", c) != nullptr;
}

// The model file's lines, gathered for one whole save.
struct tIniWriter {
  std::string& sText;
  void Line(const std::string& text) { sText += text + "\r\n"; }
  void String(const char* sKey, const char* sValue) {
    if (sKey && sValue && *sValue) Line(std::string(sKey) + "=" + sValue);
  }
  void Hex(const char* sKey, ULONG ulValue) {
    if (ulValue == 0) return;
    char sText[16];
    snprintf(sText, sizeof sText, "0x%X", static_cast<unsigned>(ulValue));
    String(sKey, sText);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The feature cache.

BYTE* AddFeatureToCache(BYTE* pCache, const tFeatureRecord* pRecord) {
  const ULONG ulOld = pCache ? reinterpret_cast<tFeatureCacheHeader*>(pCache)->ulTotalSize : sizeof(tFeatureCacheHeader);
  const ULONG ulNew = ulOld + pRecord->ulSize;
  BYTE* pGrown = pCache ? static_cast<BYTE*>(HeapReAlloc(g_hHeap, HEAP_ZERO_MEMORY, pCache, ulNew))
                        : static_cast<BYTE*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, ulNew));
  if (!pGrown) {
    QD_ERROR("Failed to add feature of size %d to cache", static_cast<int>(pRecord->ulSize));
    return pCache;
  }
  auto* pHeader = reinterpret_cast<tFeatureCacheHeader*>(pGrown);
  if (!pCache) {
    memcpy(pHeader->sMagic, FEATURE_CACHE_MAGIC, sizeof FEATURE_CACHE_MAGIC);
    memcpy(pHeader->sBuild, FEATURE_CACHE_BUILD, sizeof FEATURE_CACHE_BUILD);
    pHeader->ulCount = 0;
  }
  memcpy(pGrown + ulOld, pRecord, pRecord->ulSize);
  pHeader->ulCount += 1;
  pHeader->ulTotalSize = ulNew;
  return pGrown;
}

void XppFreeCache(BYTE* pCache) {
  if (pCache) HeapFree(g_hHeap, 0, pCache);
}

BOOL XppAppendCacheFileName(char* sPath, ULONG ulSize, ULONG ulProductId, const tFirmwareEntity* pEntity) {
  char sPrefix[sizeof pEntity->sPrefix];
  memcpy(sPrefix, pEntity->sPrefix, sizeof sPrefix);
  sPrefix[sizeof sPrefix - 1] = '\0';
  for (char* p = sPrefix; *p; ++p)
    if (BadInFileName(*p)) *p = '_';
  const size_t used = strnlen(sPath, ulSize);
  const int added = snprintf(sPath + used, ulSize - used, "\\%04X_%s_%04X_%04X_%d.ftc",
                             static_cast<unsigned>(ulProductId), sPrefix, pEntity->usNumber, pEntity->usBuild,
                             pEntity->ucByte8);
  if (added < 0 || used + static_cast<size_t>(added) >= ulSize) {
    QD_ERROR("Cache path beyond %d characters: none.", static_cast<int>(ulSize - 1));
    sPath[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

void BuildFeatureCachePath(char* sPath, ULONG ulSize, ULONG ulProductId, const tFirmwareEntity* pEntity) {
  if (!WndGetCacheFolder(sPath, ulSize, TRUE, DriverSecurity())) {
    QD_ERROR("Cache path not created.");
    return;
  }
  XppAppendCacheFileName(sPath, ulSize, ulProductId, pEntity);
}

// Replaced whole (filesave): a probe cut short, or a reader holding the old
// file, leaves the old cache as it was.
BOOL XppWriteCacheFile(const char* sPath, const BYTE* pCache) {
  if (!filesave::SaveWhole(sPath, pCache, reinterpret_cast<const tFeatureCacheHeader*>(pCache)->ulTotalSize, L"ftc")) {
    QD_ERROR("Unable to create '%s'. Reason:%d", sPath, static_cast<int>(GetLastError()));
    return FALSE;
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// The model file.

void XppSanitizeName(char* sText) {
  for (char* p = sText; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = ' ';
}

BOOL XppModelFilePath(char (&sPath)[MAX_PATH]) {
  if (!WndGetDevicesFolder(sPath, sizeof sPath, TRUE, DriverSecurity())) {
    QD_ERROR("exit, Cannot get device folder");
    return FALSE;
  }
  const size_t used = strnlen(sPath, sizeof sPath);
  const int added = snprintf(sPath + used, sizeof sPath - used, "\\%s", XPP20_MODEL_FILE);
  if (added < 0 || used + static_cast<size_t>(added) >= sizeof sPath) {
    QD_ERROR("Model file path beyond %d characters.", static_cast<int>(sizeof sPath - 1));
    sPath[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

BOOL WriteModelToIniFile(const tProbeModel* pModel) {
  QD_TRACE("entry");
  if (pModel->ulModel == 0) {
    QD_ERROR("Model is 0, probably because no iDeviceNameAndType");
    return FALSE;
  }
  char sPath[MAX_PATH];
  if (!XppModelFilePath(sPath)) return FALSE;
  // The sections so far and the new one replace the file whole: an append
  // cut midway (a crash, a full disk) would leave a section without its
  // later lines, which the repository would take for the model.
  std::string sText;
  if (GetFileAttributesA(sPath) == INVALID_FILE_ATTRIBUTES) {
    sText = std::string(INI_PLAIN_MARKER) + "\r\n";
  } else if (!filesave::ReadWhole(sPath, sText)) {
    QD_ERROR("Unable to open '%s'. Reason:%d", sPath, static_cast<int>(GetLastError()));
    return TRUE;
  }
  tIniWriter w = {sText};
  char sSection[16];
  snprintf(sSection, sizeof sSection, "[0x%08X]", static_cast<unsigned>(pModel->ulModel));
  w.Line(sSection);
  // The name comes from the device: no line of its own may start in it.
  char sName[sizeof pModel->sName];
  snprintf(sName, sizeof sName, "%s", pModel->sName);
  XppSanitizeName(sName);
  w.String("NAME", sName);
  w.Hex("QID", pModel->usWirelessId);
  w.Hex("PID", pModel->usProductId);
  w.Hex("BCDDEVICE", pModel->usBcdDevice);
  w.Hex("XPPCOL", pModel->usCollection);
  w.String("CAP", pModel->sCapabilities);
  w.String("CACHE", pModel->sCachePath);
  w.String("DEPTH", pModel->sDepth);
  w.String("MINTERM", pModel->sMinterm);
  for (const tKeySequenceNode* pNode = pModel->pKeySequences; pNode; pNode = pNode->pNext) w.String("KEY", pNode->sText);
  w.Line("");
  if (!filesave::SaveWhole(sPath, sText.data(), sText.size(), L"xmf"))
    QD_ERROR("Writing '%s' failed. Reason:%d", sPath, static_cast<int>(GetLastError()));
  QD_TRACE("exit");
  return TRUE;
}

// Model-compare callbacks of the model table walk.
#include "ModelCompare.h"

#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DevMgrApi.h"

// Each callback must fit the walk's callback type.
static_assert(std::is_same_v<decltype(&WndCompareDeviceModel), PFN_MODEL_COMPARE>);

namespace {

constexpr ULONG kModelTypeMask   = 0xFF000000;
constexpr ULONG kModelNumberMask = 0x00FFFFFF;

ULONG ContextValue(ULONG_PTR ulContext) { return static_cast<ULONG>(ulContext); }
ULONG DeviceType(const tModelInfo* pModel) { return pModel->Model >> 24; }

bool SameUsbIdentity(const tModelInfo* pModel, const HIDD_ATTRIBUTES* pAttributes) {
  if (pAttributes->VendorID != pModel->usVID || pAttributes->ProductID != pModel->usPID) return false;
  return pModel->usBcdDevice == 0 ||
         (pAttributes->VersionNumber & pModel->usBcdMask) == (pModel->usBcdDevice & pModel->usBcdMask);
}

}  // namespace

#define CHECK_MODEL(pIdent)   \
  if (!(pIdent)) {            \
    QD_ASSERT(NULL != pIdent); \
    return FALSE;             \
  }

BOOL WndCompareDeviceModel(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  return pIdent->Model == ContextValue(ulContext) &&
         pIdent->SubModel == static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(pContext));
}

BOOL WndGetNextModelID(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  auto* pulNext = static_cast<ULONG*>(pContext);
  if (!pulNext) {
    QD_ASSERT(NULL != pulNext);
    return FALSE;
  }
  if ((pIdent->Model & kModelTypeMask) == (*pulNext & kModelTypeMask) &&
      (pIdent->Model & kModelNumberMask) >= (*pulNext & kModelNumberMask))
    *pulNext = (*pulNext & kModelTypeMask) | ((pIdent->Model + 1) & kModelNumberMask);
  return FALSE;
}

BOOL WndCompareModelPID(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  return pIdent->usPID == ContextValue(ulContext);
}

BOOL WndCompareModelZWID(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  return pIdent->ulZWID == ContextValue(ulContext);
}

BOOL WndCompareModelSubID(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  return pIdent->ulSubId == ContextValue(ulContext);
}

BOOL WndCompareModelID(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  return pIdent->ulDevId == ContextValue(ulContext);
}

BOOL WndCompareWeaveID(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  if (pIdent->usQID != ContextValue(ulContext)) return FALSE;
  const char* sPath = static_cast<const char*>(pContext);
  if (!sPath || !*sPath || !pIdent->sFeatureCachePath) return TRUE;
  return strcmp(sPath, pIdent->sFeatureCachePath) == 0;
}

BOOL WndCompareModelPS2(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  const ULONG ulDevId = ContextValue(ulContext) & 0xFFFF;
  const ULONG ulSubId = ContextValue(ulContext) >> 16;
  if (pIdent->ulDevId != ulDevId) return FALSE;
  if (DeviceType(pIdent) == QD_DEVICETYPE_RECEIVER) return pIdent->ulDevId != 0;
  return DeviceType(pIdent) == QD_DEVICETYPE_KEYBOARD && pIdent->ulSubId == ulSubId + 0x100;
}

BOOL WndCompareModelUsbIdentity(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  if (ulContext != MODEL_IDENTITY_USB_SIZE || !pContext) return FALSE;
  return SameUsbIdentity(pIdent, static_cast<const HIDD_ATTRIBUTES*>(pContext));
}

BOOL WndCompareModelHidAttributes(const tModelInfo* pIdent, ULONG_PTR ulContext, void* pContext) {
  CHECK_MODEL(pIdent);
  if (ulContext != MODEL_IDENTITY_HID_PATH_SIZE || !pContext) return FALSE;
  const auto* pKey = static_cast<const tHidAttributesWithPath*>(pContext);
  if (!SameUsbIdentity(pIdent, &pKey->Attributes)) return FALSE;
  if (pKey->sCachePath[0] == '\0' || !pIdent->sFeatureCachePath || pIdent->sFeatureCachePath[0] == '\0')
    return TRUE;
  return strncmp(pKey->sCachePath, pIdent->sFeatureCachePath, sizeof pKey->sCachePath) == 0;
}

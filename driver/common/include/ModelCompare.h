// Compare callbacks for DeviceFindModelInfo: each decides from one or two
// identity values whether a model record describes the device at hand. All
// have the PFN_MODEL_COMPARE form (model, 32-bit context value in a
// ULONG_PTR, pointer context) and return TRUE for a match; a null model is a
// soft assertion and no match.
#pragma once

#include "QdTypes.h"

#include <hidsdi.h>

#include "IniDb.h"

// Selectors (context values) of the identity-record callbacks: the size of
// the record passed as pointer context.
constexpr ULONG MODEL_IDENTITY_USB_SIZE      = 12;
constexpr ULONG MODEL_IDENTITY_HID_PATH_SIZE = 272;

// The system's HID attributes record; the filter-module manager fills vendor,
// product and version from the instance identifier and leaves Size 0.
static_assert(sizeof(HIDD_ATTRIBUTES) == MODEL_IDENTITY_USB_SIZE);

// HID attributes followed by a feature-cache path, possibly empty.
struct tHidAttributesWithPath {
  HIDD_ATTRIBUTES Attributes;
  CHAR sCachePath[MAX_PATH];
};
static_assert(sizeof(tHidAttributesWithPath) == MODEL_IDENTITY_HID_PATH_SIZE);
static_assert(offsetof(tHidAttributesWithPath, sCachePath) == 12);

// Model and SubModel equal (context value, pointer context as a number).
BOOL WndCompareDeviceModel(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

// Never matches. *(ULONG*)pContext is raised past every model of the same
// device type (top byte) whose number (low 24 bits) is at or above it, so a
// walk over the table ends one above the highest such number.
BOOL WndGetNextModelID(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

BOOL WndCompareModelPID(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);
BOOL WndCompareModelZWID(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);
BOOL WndCompareModelSubID(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);
BOOL WndCompareModelID(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

// usQID equals the context value and, when pContext is a non-empty text and
// the model has a cache path, that path equals the text.
BOOL WndCompareWeaveID(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

// Context value: device identifier in the low 16 bits, sub identifier in the
// high 16 bits. A receiver model by a non-zero device identifier, or a
// keyboard model by device identifier and sub identifier + 0x100.
BOOL WndCompareModelPS2(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

// Selector 12 and a HIDD_ATTRIBUTES record: vendor and product equal and,
// unless the model's release is 0, the release equal under the model's mask.
BOOL WndCompareModelUsbIdentity(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

// Selector 272 and a tHidAttributesWithPath record: the USB identity test,
// then the cache paths equal when both are non-empty.
BOOL WndCompareModelHidAttributes(const tModelInfo* pModel, ULONG_PTR ulContext, void* pContext);

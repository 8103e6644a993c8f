// Interface and device classes registered by the outside keyboard and filter
// drivers. One constant table: the filter modules take their interface class
// from it and trace lines take the names from it.
#pragma once

#include "DbgNames.h"

#include <iterator>
#include <string_view>

// Ends with an entry without name, as LookupGuidName expects.
inline constexpr tGuidName g_DriverGuidTable[] = {
    {{0x78BB0AFC, 0x68EA, 0x4FC2, {0x84, 0x99, 0x9A, 0xE9, 0xD5, 0x4A, 0x3A, 0x0E}},
     "GUID_CLASS_TARVELLO_USB_KBD"},
    {{0x4C55B846, 0xB486, 0x4563, {0x9E, 0x67, 0x3D, 0xBF, 0xD5, 0xAB, 0x77, 0x84}},
     "GUID_CLASS_TARVELLO_USB_KEYBOARD"},
    {{0xD21A038A, 0x7762, 0x4451, {0xA5, 0x18, 0xD5, 0x71, 0xB1, 0xA7, 0xA2, 0x4A}},
     "GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE"},
    {{0xA977F711, 0x0C14, 0x45CB, {0xBD, 0x65, 0x36, 0xDA, 0x52, 0x2B, 0x18, 0x9A}},
     "GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD"},
    {{0xB5E864B5, 0x7ECA, 0x4CCF, {0xB2, 0xA0, 0x46, 0xB2, 0x94, 0x3F, 0xD5, 0xDF}},
     "GUID_INTERFACE_RAWPDO_THIDFILT_CC"},
    {{0x45D4F13C, 0xC265, 0x4BD3, {0xAC, 0x6C, 0x2F, 0xE6, 0xF6, 0x58, 0xDF, 0xCE}},
     "GUID_INTERFACE_RAWPDO_THIDFILT_POWER"},
    {{0x16EF6E55, 0x4DBC, 0x48B1, {0xB9, 0xE4, 0x4E, 0xDB, 0x13, 0x29, 0x2F, 0x0F}},
     "GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL"},
    {{0xF2133CE8, 0xAC86, 0x4BE0, {0x9F, 0x62, 0x7E, 0x2D, 0xDA, 0x8B, 0x14, 0xA1}},
     "GUID_INTERFACE_RAWPDO_THIDFILT_OTHER"},
    {{0xEFBBD94F, 0x3314, 0x42EF, {0xA4, 0x95, 0x43, 0x89, 0xF3, 0x71, 0x57, 0x04}},
     "GUID_INTERFACE_RAWPDO_TMOUFILT"},
    {{0x6DD417D2, 0x0190, 0x4B35, {0x91, 0x30, 0x39, 0x3E, 0x2B, 0xE6, 0x32, 0xD0}},
     "GUID_INTERFACE_RAWPDO_TUSBFILT"},
    {{0xF117B9B3, 0x6E65, 0x11D2, {0xA1, 0x48, 0x00, 0x00, 0x1C, 0x20, 0x53, 0xDE}},
     "GUID_CLASS_TARVELLO_LEGACY_MOUSE"},
    {{}, nullptr},
};

inline constexpr ULONG QD_DRIVER_GUID_COUNT = std::size(g_DriverGuidTable) - 1;
static_assert(QD_DRIVER_GUID_COUNT == 11);

// The classes by name; each refers to its table entry, so there is one copy.
#define QD_DRIVER_GUID(ref, index)                                   \
  inline constexpr const GUID& ref = g_DriverGuidTable[index].guid; \
  static_assert(std::string_view(g_DriverGuidTable[index].name) == #ref)
QD_DRIVER_GUID(GUID_CLASS_TARVELLO_USB_KBD, 0);
QD_DRIVER_GUID(GUID_CLASS_TARVELLO_USB_KEYBOARD, 1);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE, 2);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD, 3);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_THIDFILT_CC, 4);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_THIDFILT_POWER, 5);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL, 6);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_THIDFILT_OTHER, 7);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_TMOUFILT, 8);
QD_DRIVER_GUID(GUID_INTERFACE_RAWPDO_TUSBFILT, 9);
QD_DRIVER_GUID(GUID_CLASS_TARVELLO_LEGACY_MOUSE, 10);
#undef QD_DRIVER_GUID

// The keys under which the second display keyboard's library asks its
// localisation file for texts and bitmap file names, by row.
#pragma once

#include <windows.h>

#include "ResourceMgrBase.h"

namespace qk1500 {

extern const char* const kSoftKeys[12];
extern const char* const kFixedBitmaps[9];
extern const char* const kKeyBitmaps[44];
extern const char* const kVipTexts[9];
extern const char* const kVipTexts2[7];
extern const char* const kMonths[12];
extern const qk::KeyFeedbackRow kKeyFeedback[30];
extern const char* const kFavorites[4];
extern const char* const kCodePages[4];

// The ANSI code page of the keyboard's texts, from the name of its first
// character table: 1252, 1253, 1251 or 1250 as it names them, in that
// order, else 1252.
UINT CodePageOfTable(const wchar_t* tableName);

}  // namespace qk1500

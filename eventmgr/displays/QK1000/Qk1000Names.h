// The keys under which the first display keyboard's library asks its
// localisation file for texts and bitmap file names, by row.
#pragma once

#include "ResourceMgrBase.h"

namespace qk1000 {

extern const char* const kSoftKeys[12];
extern const char* const kFixedBitmaps[4];
extern const char* const kKeyBitmaps[27];
extern const char* const kVipTexts[12];
extern const char* const kMonths[12];
extern const qk::KeyFeedbackRow kKeyFeedback[30];

struct KeenkeyRow {
  long key;
  const char* label;
  unsigned char glyphs[2];
};
extern const KeenkeyRow kKeenkeys[4];

}  // namespace qk1000

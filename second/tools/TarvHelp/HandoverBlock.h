// The block through which a starting help viewer hands its page and title to
// the running one. A named mapping rather than a shared image section, so that
// a copy of the program in another folder reaches the running viewer too.
#pragma once

#include <cstddef>

namespace tarvhelp {

constexpr wchar_t kHandoverName[] = L"TARV__HELP_HANDOVER";
constexpr size_t kHandoverChars = 1024;

struct HandoverBlock {
  wchar_t target[kHandoverChars];
  wchar_t title[kHandoverChars];
};
static_assert(sizeof(HandoverBlock) == 4096);
static_assert(offsetof(HandoverBlock, title) == 2048);

}  // namespace tarvhelp

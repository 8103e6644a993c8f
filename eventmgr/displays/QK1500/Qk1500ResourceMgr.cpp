#include "Qk1500ResourceMgr.h"

#include "Qk1500Names.h"

namespace qk1500 {

cPellamResourceMgr::cPellamResourceMgr() : cResourceMgrBase(qk::kSecondKinds, false) {
  SetQuery(this);
}

qk::cMemoryBloc* cPellamResourceMgr::MakeBlock(uint64_t code) {
  if (code == 3) return new cVIPStrings(this);
  return cResourceMgrBase::MakeBlock(code);
}

bool cPellamResourceMgr::BuildFavorites() {
  cFavoriteStrings* favorites = CreateFavoriteStrings();
  favorites->Begin();
  favorites->BuildTexts();
  favorites->End();
  if (!PlaceResource(favorites, favorites->content.length, qk::kFlashKind, 10)) {
    delete favorites;
    return false;
  }
  return true;
}

bool cPellamResourceMgr::BuildResources() {
  ResetSectors();
  return BuildBitmaps(kFixedBitmaps, 9, kKeyBitmaps, 44) && BuildKeyFeedback(kKeyFeedback, 30, 16) &&
         BuildFavorites() && BuildVIPStrings(CreateVIPStrings()) && BuildCharacterTables();
}

}  // namespace qk1500

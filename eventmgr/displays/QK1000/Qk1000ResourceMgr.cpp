/*
 * Builds the keyboard's resources into the emptied sectors and finds menus among them.
 * BuildResources runs the builders in turn, MakeBlock turns a kind code into an object of this
 * keyboard's classes or leaves it to the base class, and the two searches walk the blocks sector
 * by sector.
 */
#include "Qk1000ResourceMgr.h"

#include "Qk1000Names.h"

namespace qk1000 {

cResourceMgr::cResourceMgr() : cResourceMgrBase(qk::kFirstKinds, true) { SetQuery(this); }

qk::cMemoryBloc* cResourceMgr::MakeBlock(uint64_t code) {
  if (code == 3) return new cVIPStrings(this);
  if (code == static_cast<uint64_t>(qk::kFirstKinds.menu)) return new cMenuResource(this);
  return cResourceMgrBase::MakeBlock(code);
}

// The first match wins and freed blocks are skipped. The key counts by its low byte, so 261 finds
// an entry with identifier 5.
cMenuResource* cResourceMgr::FindMenuByKey(int64_t key) {
  for (const qk::cMemorySector* s : Sectors())
    for (qk::cMemoryBloc* b : s->blocks)
      if (auto* menu = dynamic_cast<cMenuResource*>(b); menu && b->state != qk::kBlockFree && menu->HasKey(key))
        return menu;
  return nullptr;
}

cMenuResource* cResourceMgr::FindMenuByLink(const qk::cAddress& address) {
  for (const qk::cMemorySector* s : Sectors())
    for (qk::cMemoryBloc* b : s->blocks)
      if (auto* menu = dynamic_cast<cMenuResource*>(b); menu && b->state != qk::kBlockFree && menu->HasLink(address))
        return menu;
  return nullptr;
}

bool cResourceMgr::BuildMainMenu() {
  const qk::cNarrow playList = LoadLocalizedText(qk::cNarrow("MENU_PLAYLIST"));
  const qk::cNarrow radioList = LoadLocalizedText(qk::cNarrow("MENU_RADIOLIST"));
  const qk::cNarrow keenkey = LoadLocalizedText(qk::cNarrow("MENU_KEENKEY"));
  const qk::cNarrow back = LoadLocalizedText(qk::cNarrow("BTN_BACK"));
  const qk::cNarrow enter = LoadLocalizedText(qk::cNarrow("BTN_ENTER"));
  cMenuResource* menu = CreateMenuResource();
  menu->Begin();
  menu->SetMenuHeader(back, enter);
  qk::cIDGenerator ids;
  for (const qk::cNarrow* text : {&keenkey, &playList, &radioList}) menu->AddMenuEntry(*text, ids.Allocate(), true);
  menu->End();
  // Sector 5 is where kRootMenu looks for this menu. One that could not be placed is still owned
  // here, hence the delete.
  if (!PlaceResource(menu, 200, qk::kFlashKind, 5)) {
    menu->ReleaseReferences();
    delete menu;
    return false;
  }
  LockResource(menu);
  return true;
}

bool cResourceMgr::BuildResources() {
  ResetSectors();
  // The chain stops at the first builder that fails; the menu goes first, as kRootMenu expects it
  // at offset 0.
  return BuildMainMenu() && BuildBitmaps(kFixedBitmaps, 4, kKeyBitmaps, 27) && BuildKeyFeedback(kKeyFeedback, 30, 32) &&
         BuildVIPStrings(CreateVIPStrings()) && BuildCharacterTables();
}

}  // namespace qk1000

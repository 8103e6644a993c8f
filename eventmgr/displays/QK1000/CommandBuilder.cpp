#include "CommandBuilder.h"

#include "DeviceChannel.h"
#include "Localization.h"
#include "Qk1000Names.h"

namespace qk1000 {

using qk::cNarrow;

cNarrow Cut12(const cNarrow& text) {
  return text.size() > 12 ? cNarrow((std::string(text.c_str(), 11) + ".").c_str()) : text;
}

namespace {
// A menu keeps one byte of an identifier, so the 257th would read as the
// first: it stays taken and the next free one is used instead.
int MenuItemId() {
  qk::cIDGenerator ids;
  const int id = ids.Allocate();
  return id < qk::cIDGenerator::kFlags - 1 ? id : ids.Allocate();
}
}  // namespace

MenuItem::MenuItem(const cNarrow& text) : name(text), id(MenuItemId()) {}

cMenuResource* cCommandBuilder::GetRootMenu() const {
  return m_resources ? dynamic_cast<cMenuResource*>(m_resources->FindResourceAt(kRootMenu)) : nullptr;
}

cMenuResource* cCommandBuilder::GetSubmenu(int position) const {
  cMenuResource* root = GetRootMenu();
  if (!root || position < 0) return nullptr;
  std::vector<MenuEntryRecord> entries;
  root->ListEntries(entries);
  if (static_cast<size_t>(position) >= entries.size() || !entries[position].link.IsPresent()) return nullptr;
  return dynamic_cast<cMenuResource*>(m_resources->FindResourceAt(entries[position].link));
}

bool cCommandBuilder::IsRootItem(int64_t id, int position) const {
  cMenuResource* root = GetRootMenu();
  if (!root) return false;
  std::vector<MenuEntryRecord> entries;
  root->ListEntries(entries);
  return position >= 0 && static_cast<size_t>(position) < entries.size() &&
         entries[position].id == static_cast<uint8_t>(id);
}

bool cCommandBuilder::IsInSubmenu(int64_t id, int submenu) const {
  cMenuResource* menu = GetSubmenu(submenu);
  return menu && menu->HasKey(id);
}

cNarrow cCommandBuilder::KeenkeyText(int index, const cNarrow& name) const {
  const KeenkeyRow& row = kKeenkeys[index];
  return cNarrow(std::string{static_cast<char>(row.glyphs[0]), static_cast<char>(row.glyphs[1])} + name);
}

bool cCommandBuilder::InitMenus(IResourceMgr* resources) {
  Attach(resources);
  cMenuResource* root = GetRootMenu();
  if (!root) return false;
  std::vector<MenuEntryRecord> entries;
  root->ListEntries(entries);
  if (entries.empty()) return false;
  if (GetSubmenu(0)) return true;
  std::vector<MenuItem> items;
  for (int i = 0; i < 4; ++i) items.emplace_back(KeenkeyText(i, qk::LocalizedText(kKeenkeys[i].label)));
  cMenuResource* menu = BuildMenu(items, "BTN_BACK", nullptr);
  if (!menu) return false;
  if (!root->LinkMenuEntry(entries[0].id, menu)) return false;
  m_resources->LockResource(menu);
  return true;
}

cMenuResource* cCommandBuilder::BuildMenu(const std::vector<MenuItem>& items) {
  if (!m_resources || items.size() > static_cast<size_t>(cMenuResource::kMaxEntries)) return nullptr;
  cMenuResource* menu = m_resources->CreateMenuResource();
  menu->Begin();
  for (const MenuItem& item : items) menu->AddMenuEntry(item.name, item.id, false);
  menu->End();
  if (!m_resources->PlaceResource(menu, 200, qk::kFlashKind, -1)) {
    menu->ReleaseReferences();
    delete menu;
    return nullptr;
  }
  return menu;
}

cMenuResource* cCommandBuilder::BuildMenu(const std::vector<MenuItem>& items, const char* left, const char* right) {
  cMenuResource* menu = BuildMenu(items);
  if (menu) menu->SetMenuHeader(left ? qk::LocalizedText(left) : cNarrow(), right ? qk::LocalizedText(right) : cNarrow());
  return menu;
}

bool cCommandBuilder::ReplacePlayListMenu(int position, orn::MusicList& entries) {
  cMenuResource* root = GetRootMenu();
  if (!root) return false;
  bool result = true;
  if (cMenuResource* old = GetSubmenu(position)) {
    std::vector<MenuEntryRecord> replaced;
    old->ListEntries(replaced);
    const qk::cAddress where = old->address;
    if (cMenuResource* holder = m_resources->FindMenuByLink(where)) holder->UnlinkResource(old);
    // Unlinking drops the last reference, which already frees the menu.
    result = !m_resources->FindResourceAt(where) || m_resources->DeleteResource(old);
    // The replaced items' identifiers go back to the generator, or every
    // list change would take new ones until none are left. One still found
    // in a live menu (a menu keeps only the low byte) stays taken.
    if (result)
      for (const MenuEntryRecord& entry : replaced)
        if (!m_resources->FindMenuByKey(entry.id)) qk::cIDGenerator().Release(entry.id);
  }
  if (entries.empty()) return result;
  std::vector<MenuItem> items;
  for (orn::MusicListEntry& entry : entries) {
    items.emplace_back(qk::ToNarrow(entry.name.c_str(), entry.name.GetCodePage()));
    entry.id = static_cast<LONG>(items.back().id);
  }
  cMenuResource* menu = BuildMenu(items, "BTN_BACK", "BTN_PLAY");
  if (!menu) {
    // No menu holds the new identifiers: they go back, and the entries keep
    // none, or a later menu's item that takes one would play this entry.
    for (const MenuItem& item : items) qk::cIDGenerator().Release(item.id);
    for (orn::MusicListEntry& entry : entries) entry.id = -1;
    return false;
  }
  std::vector<MenuEntryRecord> rootEntries;
  root->ListEntries(rootEntries);
  if (static_cast<size_t>(position) >= rootEntries.size()) return true;
  return root->LinkMenuEntry(rootEntries[position].id, menu);
}

bool cCommandBuilder::RenameKeenkey(int64_t keyId, const cNarrow& name) {
  if (keyId < kKeenkeyFirst || keyId > kKeenkeyLast) return false;
  const int index = static_cast<int>(keyId - kKeenkeyFirst);
  cMenuResource* menu = GetSubmenu(0);
  if (!menu) return false;
  std::vector<MenuEntryRecord> entries;
  menu->ListEntries(entries);
  if (static_cast<size_t>(index) >= entries.size()) return false;
  return menu->SetEntryText(entries[index].id, KeenkeyText(index, name));
}

qk::cCommandSequence* cCommandBuilder::ComposeBlankScreen() {
  if (!m_resources) return nullptr;
  qk::cCommandSequence* sequence = m_resources->CreateCommandSequence();
  sequence->AppendStart(true, 3);
  sequence->ClearHeaderByte();
  sequence->End();
  // Into the screens' sector, the only one a screen's run uploads: when the
  // screen before left no room there, its resources go first.
  bool placed = m_resources->PlaceResource(sequence, sequence->content.length, qk::kScratchKind, kScreenSector);
  if (!placed) {
    m_resources->ClearScratchSectors();
    placed = m_resources->PlaceResource(sequence, sequence->content.length, qk::kScratchKind, kScreenSector);
  }
  if (!placed) {
    sequence->ReleaseReferences();
    delete sequence;
    return nullptr;
  }
  return sequence;
}

bool WriteResource(qk::cLCDDeviceChannel& channel, qk::cBaseResource* resource) {
  return resource && channel.WriteBytes(resource->address.sector, resource->address.offset, resource->content.data,
                                        resource->content.length);
}

bool ShowBlankScreen(qk::cLCDDeviceChannel& channel, cCommandBuilder& builder, IResourceMgr* resources) {
  if (!resources) return false;
  qk::cCommandSequence* blank = builder.ComposeBlankScreen();
  if (!blank) return false;
  const bool shown = channel.ShowScreen(blank->address);
  resources->ClearScratchSectors();
  return shown;
}

}  // namespace qk1000

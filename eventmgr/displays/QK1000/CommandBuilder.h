// The first display keyboard's command builder: the menu tree (the root
// menu at (5, 0), the Keenkey menu behind its first item, the play-list
// and radio-list menus behind the next two) and the screens it composes.
#pragma once

#include <vector>

#include "MediaManager.h"
#include "Qk1000ResourceMgr.h"

namespace qk {
class cLCDDeviceChannel;
}

namespace qk1000 {

struct MenuItem {
  MenuItem() = default;
  // A fresh identifier from the generator.
  explicit MenuItem(const qk::cNarrow& text);
  qk::cNarrow name;
  int64_t id = -1;
  qk::cAddress target;
};

class ICommandBuilder {
 public:
  virtual bool Attach(IResourceMgr* resources) = 0;

 protected:
  ~ICommandBuilder() = default;
};

constexpr int64_t kKeenkeyFirst = 589880, kKeenkeyLast = 589883;
inline const qk::cAddress kRootMenu{5, 0};

class cCommandBuilder : public ICommandBuilder {
 public:
  bool Attach(IResourceMgr* resources) override {
    m_resources = resources;
    return true;
  }

  bool InitMenus(IResourceMgr* resources);
  cMenuResource* GetRootMenu() const;
  cMenuResource* GetSubmenu(int position) const;
  bool IsRootItem(int64_t id, int position) const;
  bool IsInSubmenu(int64_t id, int submenu) const;
  // Null for 10 items or more, or when the menu cannot be placed.
  cMenuResource* BuildMenu(const std::vector<MenuItem>& items);
  cMenuResource* BuildMenu(const std::vector<MenuItem>& items, const char* leftKey, const char* rightKey);
  bool ReplacePlayListMenu(int position, orn::MusicList& entries);
  bool RenameKeenkey(int64_t keyId, const qk::cNarrow& name);

  // The blank screen: the leading command with its value byte 0, placed in
  // a scratch sector.
  qk::cCommandSequence* ComposeBlankScreen();

 private:
  qk::cNarrow KeenkeyText(int index, const qk::cNarrow& name) const;
  IResourceMgr* m_resources = nullptr;
};

// The display manager's writes of one resource and of the blank screen.
bool WriteResource(qk::cLCDDeviceChannel& channel, qk::cBaseResource* resource);
bool ShowBlankScreen(qk::cLCDDeviceChannel& channel, cCommandBuilder& builder, IResourceMgr* resources);

}  // namespace qk1000

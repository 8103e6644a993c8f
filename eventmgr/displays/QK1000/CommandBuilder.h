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

// What an information screen shows: a title (mail only), a body and the
// rows of the soft-key table (kSoftKeys) of its three labels, 0 for none.
struct InformationItem {
  qk::cNarrow title, body;
  int labels[3] = {0, 0, 0};
};

// The media screen's track: texts, length and position in seconds, the
// media manager's state (the position advances with each composition),
// and the soft-key rows of its left and right labels.
struct MediaTrack {
  CStdStr<wchar_t> title, artist;
  ULONG length = 0, position = 0;
  LONG state = 0;
  int labels[3] = {0, 0, 0};
};

constexpr int64_t kKeenkeyFirst = 589880, kKeenkeyLast = 589883;
inline const qk::cAddress kRootMenu{5, 0};
// A text in the keyboard's 12-character places (the text line, the
// zoom-complete text): a longer one is cut to 11 followed by ".".
qk::cNarrow Cut12(const qk::cNarrow& text);
// The scratch sector every screen is composed in: a run uploads only it.
constexpr uint8_t kScreenSector = 0;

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

  // The screens: each empties the scratch sectors, composes its texts and
  // sequence into sector 0 and answers the sequence, null when something
  // could not be composed or placed (a screen that does not fit sector 0 is
  // not shown: sector 1 is the flash writes' transfer area).
  qk::cCommandSequence* ComposePleaseWait();
  qk::cCommandSequence* ComposeClockSync();
  qk::cCommandSequence* ComposeLevel(bool zoom, int percent);
  // `hour` of the local time, -1 when unknown (the morning's text).
  qk::cCommandSequence* ComposeGreeting(const qk::cNarrow& name, int hour);
  qk::cCommandSequence* ComposePresetSaved();
  qk::cCommandSequence* ComposeMenuHelp(bool radio);
  qk::cCommandSequence* ComposeInfoKind1(const InformationItem& item);
  qk::cCommandSequence* ComposeInfoKind2(const InformationItem& item);
  // A full screen in `full`, or, when only the progress changed, the
  // progress line rewritten in place as the answer (`full` stays null).
  qk::cBaseResource* ComposeMedia(MediaTrack& track, bool forceFull, bool headerFour, qk::cCommandSequence** full);

  // The soft-key line of 17 characters as a string resource; null when
  // its parts do not fit.
  qk::cBaseResource* ComposeSoftKeyLine(const qk::cNarrow& left, const qk::cNarrow& middle, const qk::cNarrow& right,
                                        bool arrows);
  // Lines of `width` (0 centred, 1 left, 2 right), an odd width's lines one
  // blank longer, joined; the count of lines.
  static int WrapText(qk::cNarrow& text, int width, int alignment);
  // One to three lines of a wrapped text below each other.
  void PlaceTextLines(qk::cCommandSequence* sequence, uint8_t x, uint8_t y, qk::cBaseResource* text, int mode, int width);

 private:
  qk::cNarrow KeenkeyText(int index, const qk::cNarrow& name) const;
  // A string resource in sector 0; null (and nothing kept) when it does
  // not fit.
  qk::cBaseResource* PlaceText(const qk::cNarrow& text);
  qk::cBaseResource* PlaceBitmap(const char* key);
  qk::cCommandSequence* Begin(bool withMode, uint8_t value);
  // Begin with the value 3 and the key's bitmap at (0, 1); null when the
  // bitmap cannot be loaded or placed.
  qk::cCommandSequence* BeginWithBitmap(bool withMode, const char* key);
  qk::cBaseResource* Dropped(qk::cCommandSequence* sequence);
  // Closes and places a composed sequence; a failed one drops what it
  // points to and is deleted.
  qk::cCommandSequence* Finish(qk::cCommandSequence* sequence, bool composed);
  // A body of up to `most` lines at (0, y), scrolling rows beyond; whether
  // it scrolls.
  bool PlaceBody(qk::cCommandSequence* sequence, const qk::cNarrow& body, uint8_t y, int most, bool* scrolls);

  IResourceMgr* m_resources = nullptr;
  qk::cAddress m_progressLine;
  int m_glyphState = -1;
  CStdStr<wchar_t> m_title, m_artist;
};

// The display manager's writes of one resource and of the blank screen.
bool WriteResource(qk::cLCDDeviceChannel& channel, qk::cBaseResource* resource);
bool ShowBlankScreen(qk::cLCDDeviceChannel& channel, cCommandBuilder& builder, IResourceMgr* resources);

}  // namespace qk1000

// The second display keyboard's screens: the please-wait, media and inbox
// screens kept in its RAM sector 0 (the text picture in sector 1), built at
// every load of the resources and then updated in place, only what changed
// rewritten; and the device commands only this keyboard uses (display
// modes, the screen slots, the long write).
#pragma once

#include <string>

#include "DeviceChannel.h"
#include "DisplayStateMgr.h"
#include "Qk1500ResourceMgr.h"

namespace qk1500 {

// The keyboard's screen slots.
constexpr uint8_t kMediaSlot = 2, kInboxSlot = 6;
// Display modes 1 to 6; 7 is none.
constexpr int kNoMode = 7;

class ICommandBuilder {
 public:
  virtual bool Attach(IResourceMgr* resources) = 0;

 protected:
  ~ICommandBuilder() = default;
};

class cCommandBuilder : public ICommandBuilder {
 public:
  bool Attach(IResourceMgr* resources) override;
  // The character table's code page of the media texts, and the folder of
  // "Background.bmp".
  void SetCodePage(UINT codePage) { m_codePage = codePage; }
  UINT CodePage() const { return m_codePage; }
  void SetPictureFolder(const std::wstring& folder) { m_pictureFolder = folder; }
  // Forgets every placed resource and every remembered value, before the
  // memory is reloaded or its scratch sectors are emptied.
  void Forget();

  bool BuildPleaseWaitScreen();
  bool BuildInboxScreen();
  bool BuildMediaScreen();

  // Pieces of the media and inbox screens; each reports a change.
  bool SetStateSymbol(int type);
  bool UpdateArtist(const qk::cNarrow& text);
  bool UpdateTitle(const qk::cNarrow& text);
  bool UpdateTime(int level, int minutes, int seconds);
  bool SetUnreadCount(int count);
  void SetShownCount(int count) { m_unread = count; }
  // The media screen's sequence for a title and a state-symbol type.
  bool ComposeMediaSequence(qk::cCommandSequence& out, const qk::cNarrow& title, int type) const;
  bool ComposeInboxSequence(qk::cCommandSequence& out) const;

  // Renders the text into sector 1 as the media screen's picture; an empty
  // text, or one that renders to nothing, leaves the screen without one.
  qk::cBaseResource* PlaceTextBitmap(const std::wstring& text);

  bool UpdateMedia(orn::cMediaEventNotification& media, bool fullResend, bool scrollRestart, qk::cLCDDeviceChannel& channel);
  // The title's picture written into sector 1 again, where a flash update
  // passed its sectors; nothing without one.
  bool RestorePicture(qk::cLCDDeviceChannel& channel);
  bool UpdateInbox(int count, bool addressNeeded, qk::cLCDDeviceChannel& channel);
  bool HideScreens(qk::cLCDDeviceChannel& channel);

  qk::cCommandSequence* PleaseWait() const { return m_pleaseWait; }
  qk::cCommandSequence* MediaSequence() const { return m_mediaSequence; }
  qk::cCommandSequence* InboxSequence() const { return m_inboxSequence; }
  qk::cBaseResource* TextBitmap() const { return m_textBitmap; }

 private:
  // Places a composed resource in a scratch sector; deletes it on failure.
  template <class R>
  R* Place(R* resource, int sector);
  qk::cBaseResource* PlaceText(const qk::cNarrow& text, uint64_t size, int sector);
  qk::cBaseResource* Label(const CStdStr<wchar_t>& text, int width);
  bool WriteSmall(qk::cLCDDeviceChannel& channel, qk::cBaseResource* r);
  bool WriteLarge(qk::cLCDDeviceChannel& channel, qk::cBaseResource* r);
  bool Recompose(qk::cCommandSequence* placed, bool media, const qk::cNarrow& title, int type);

  IResourceMgr* m_resources = nullptr;
  UINT m_codePage = 1252;
  std::wstring m_pictureFolder;
  qk::cNarrow m_artist, m_title;
  int m_level = -1, m_minutes = -1, m_seconds = -1, m_stateType = -1;
  qk::cBaseResource *m_mediaLabel = nullptr, *m_state = nullptr, *m_artistLine = nullptr, *m_titleLine = nullptr,
                    *m_timeLine = nullptr, *m_textBitmap = nullptr;
  qk::cCommandSequence* m_mediaSequence = nullptr;
  qk::cBaseResource *m_inboxLabel = nullptr, *m_singular = nullptr, *m_plural = nullptr, *m_newMail = nullptr;
  qk::cCommandSequence* m_inboxSequence = nullptr;
  int m_unread = 0;
  qk::cAddress m_units, m_tens;
  qk::cCommandSequence* m_pleaseWait = nullptr;
  std::wstring m_rendered;
};

class IDisplayMgr {
 public:
  virtual bool Attach(orn::IEventMgr* eventMgr, IResourceMgr* resources, orn::IDisplayDevice* device) = 0;

 protected:
  ~IDisplayMgr() = default;
};

class cPellamLCDDisplayMgr : public IDisplayMgr {
 public:
  explicit cPellamLCDDisplayMgr(cPellamResourceMgr* memory) : m_memory(memory) {}
  bool Attach(orn::IEventMgr* eventMgr, IResourceMgr* resources, orn::IDisplayDevice* device) override;

  qk::cLCDDeviceChannel Channel() const { return qk::cLCDDeviceChannel(m_device, m_memory); }
  cCommandBuilder& Builder() { return m_builder; }

  // Modes 1 to 6 send the codes 2 and 4 to 8; any other sends nothing.
  bool SetDisplayMode(int mode);
  bool UpdateDateTime();
  bool IsDisplayAnswering();
  bool WriteRamSector(uint8_t sector);
  bool HideScreen(uint8_t slot);
  // The media screen; with `rememberMode` the display is switched to the
  // media mode and `currentMode` follows.
  bool ShowMedia(orn::cEventNotification* notification, LONG previous, int* currentMode, bool fullResend,
                 bool scrollRestart, bool rememberMode);

 private:
  orn::IEventMgr* m_eventMgr = nullptr;
  cCommandBuilder m_builder;
  orn::IDisplayDevice* m_device = nullptr;
  IResourceMgr* m_resources = nullptr;
  cPellamResourceMgr* m_memory;
};

}  // namespace qk1500

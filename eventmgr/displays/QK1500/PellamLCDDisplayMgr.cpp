/*
 * Builds three screens for a display keyboard in a host-side model of its RAM and sends the
 * changed bytes to the device. The build methods place texts, bitmaps and command sequences in
 * scratch sectors, and the sequences draw the other resources by address. An update compares new
 * values with the remembered ones, writes them into the placed resources, recomposes a sequence in
 * its old block where the layout depends on them, and sends the results between a begin and an end
 * command for the screen slot. The builder must be attached and its screens built before the
 * updates do anything. The display manager at the end adds the mode, clock and slot commands and
 * passes media notifications to the builder.
 */
#include "PellamLCDDisplayMgr.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "DeviceFamily.h"
#include "Localization.h"
#include "QdFunctions.h"
#include "StringCut.h"
#include "TextBitmap.h"

namespace qk1500 {

using qk::cAddress;
using qk::cBaseResource;
using qk::cCommandSequence;
using qk::cLCDDeviceChannel;
using qk::cNarrow;

namespace {

// Fixed byte sizes of the placed texts; updates overwrite them in place, so these also cap what a
// line can hold. The time line's 17 bytes are a 12-cell bar followed by five characters such as
// "03:20".
constexpr uint64_t kMediaLabelSize = 15, kStateSize = 2, kArtistSize = 17, kTitleSize = 34, kTimeSize = 17;
// Sequences shorter than 50 bytes are padded to this size, which leaves room in the block for a
// longer layout composed later.
constexpr uint64_t kSequenceSize = 50, kInboxLabelSize = 17, kNewMailSize = 10;
constexpr uint8_t kGlyphPlaying = 3, kGlyphPausedA = 9, kGlyphPausedB = 10, kGlyphStopped = 7;

// The scroll position of the text picture, for the whole process.
size_t g_scrollOffset = 0;

const cAddress kBlankDigit(24, 0);
// Each digit picture starts 20 after the one before, so 7 is at offset 140. The argument must be a
// single digit: 9 gives 180, while 13 would no longer fit the byte.
cAddress DigitAddress(int d) { return cAddress(23, static_cast<uint8_t>(20 * d)); }

// A text in the code page, every "?" (a character it lacks, or one of the
// text's own) a space.
cNarrow Convert(const CStdStr<wchar_t>& text, UINT codePage) {
  cNarrow out = qk::ToNarrowExact(text.c_str(), codePage);
  for (char& c : out)
    if (c == '?') c = ' ';
  return out;
}

// The sizes must match as well, and a difference in letter case alone counts as no change.
bool SameIgnoringCase(const cNarrow& a, const cNarrow& b) { return a.size() == b.size() && qk::EqualsIgnoringCase(a, b); }

// Cuts or fills to exactly `width` characters, so a shorter new text also wipes the tail of a
// longer old one.
cNarrow Padded(const cNarrow& text, size_t width, char fill = ' ') {
  std::string s = text.substr(0, std::min(text.size(), width));
  s.resize(width, fill);
  return cNarrow(s);
}

}  // namespace

// --- placing ---

bool cCommandBuilder::Attach(IResourceMgr* resources) {
  m_resources = resources;
  return resources != nullptr;
}

// Only the pointers are dropped here; nothing is freed, since the blocks go with the memory they
// live in. The -1 values match no real level, time or symbol, so the next update counts as new.
// The resource manager, code page and picture folder stay.
void cCommandBuilder::Forget() {
  m_artist = m_title = cNarrow();
  m_level = m_minutes = m_seconds = m_stateType = -1;
  m_mediaLabel = m_state = m_artistLine = m_titleLine = m_timeLine = m_textBitmap = nullptr;
  m_mediaSequence = m_inboxSequence = m_pleaseWait = nullptr;
  m_inboxLabel = m_singular = m_plural = m_newMail = nullptr;
  m_unread = 0;
  m_units = m_tens = cAddress();
  m_rendered.clear();
}

// Takes over the resource: on failure its references are given back and it is deleted, so a caller
// must not touch the old pointer after a null result. A null resource passes through as null.
template <class R>
R* cCommandBuilder::Place(R* resource, int sector) {
  if (!resource) return nullptr;
  if (!m_resources->PlaceResource(resource, resource->content.length, qk::kScratchKind, sector)) {
    resource->ReleaseReferences();
    delete resource;
    return nullptr;
  }
  // The builder's own reference: a sequence that stops drawing a line (the
  // picture in its place) must not free it.
  resource->AddRef();
  return resource;
}

// The text is padded to its full size before it is placed, because the block must already hold the
// longest value a later WriteAt puts there.
cBaseResource* cCommandBuilder::PlaceText(const cNarrow& text, uint64_t size, int sector) {
  qk::cStringResource* r = m_resources->CreateStringResource();
  r->Begin();
  r->SetText(Padded(text, static_cast<size_t>(size)));
  r->End();
  return Place(r, sector);
}

// Keeps just the first line of the cut text; a text that yields no lines becomes a blank label of
// the same width.
cBaseResource* cCommandBuilder::Label(const CStdStr<wchar_t>& text, int width) {
  const std::vector<CStdStr<wchar_t>> lines = StringCut(text, width);
  const cNarrow first = qk::ToNarrow(lines.empty() ? L"" : lines[0].c_str());
  return PlaceText(qk::PadText(first, width, true), static_cast<uint64_t>(width), 0);
}

// --- the screens at a load ---

bool cCommandBuilder::BuildPleaseWaitScreen() {
  if (!m_resources) return false;
  cBaseResource* hourglass = m_resources->CreateBitmapFromName(cNarrow("HOURGLASS_BMP"));
  if (!hourglass || !hourglass->content.length) {
    delete hourglass;
    return false;
  }
  // The bitmap and the texts are placed before the sequence is composed, since its drawing
  // commands refer to them by address.
  if (!(hourglass = Place(hourglass, 0))) return false;
  std::vector<cNarrow> lines;
  for (const cNarrow& part : qk::LocalizedLines(L"IDS_PLEASEWAIT", 2)) lines.push_back(qk::PadText(part, 12, true));
  std::vector<cBaseResource*> placed;
  for (const cNarrow& line : lines)
    if (!line.empty() && line.find_first_not_of(' ') != std::string::npos) {
      qk::cStringResource* r = m_resources->CreateStringResource();
      r->SetText(line);
      // On failure Place has already deleted this text, so only the ones placed earlier and the
      // hourglass remain to be removed.
      if (!(r = Place(r, 0))) {
        for (cBaseResource* p : placed) m_resources->DeleteResource(p);
        m_resources->DeleteResource(hourglass);
        return false;
      }
      placed.push_back(r);
    }
  cCommandSequence* s = m_resources->CreateCommandSequence();
  bool ok = s->AppendStart(true, 3, 0);
  const uint8_t all = 255;
  ok = ok && s->WriteAt(1, &all, 1) && s->AppendDrawBitmap(0, 1, hourglass);
  // Two lines are drawn at heights 14 and 32, a single one halfway between at 23. Blank lines were
  // left out above, so a translation with one real line gets the middle position.
  if (placed.size() == 2)
    ok = ok && s->AppendDrawText(30, 14, placed[0], 0, 12) && s->AppendDrawText(30, 32, placed[1], 0, 12);
  else if (placed.size() == 1)
    ok = ok && s->AppendDrawText(30, 23, placed[0], 0, 12);
  ok = ok && s->End();
  if (!ok || !(m_pleaseWait = Place(s, 0))) {
    // A sequence that failed to compose never reached Place and is freed here; one that Place
    // refused is already gone, and freeing it again would be a double delete.
    if (!ok) {
      s->ReleaseReferences();
      delete s;
    }
    for (cBaseResource* p : placed) m_resources->DeleteResource(p);
    m_resources->DeleteResource(hourglass);
    return false;
  }
  return true;
}

// Draws from the members that SetUnreadCount sets, so that must run first. From 10 upwards there
// are two digits and the label moves right; below 10 the single digit stands at 10 and the label
// at 30.
bool cCommandBuilder::ComposeInboxSequence(cCommandSequence& s) const {
  if (!m_inboxLabel || !m_newMail) return false;
  bool ok = s.AppendStart(true, 3, 6) && s.AppendDrawText(0, 7, m_inboxLabel, 0) && s.AppendSpan(0, 9, 101);
  if (m_unread >= 10)
    ok = ok && s.AppendDrawBitmapAt(3, 16, m_tens) && s.AppendDrawBitmapAt(19, 16, m_units) &&
         s.AppendDrawText(38, 33, m_newMail, 1);
  else
    ok = ok && s.AppendDrawBitmapAt(10, 16, m_units) && s.AppendDrawText(30, 33, m_newMail, 1);
  ok = ok && s.End();
  // The padding follows the end command, so it adds length without adding anything to draw. It
  // lets the one-digit sequence built at the load be replaced later by the longer two-digit one.
  if (ok && s.content.length < kSequenceSize) {
    const std::vector<uint8_t> pad(static_cast<size_t>(kSequenceSize - s.content.length), 0);
    ok = s.AppendBytes(pad.data(), pad.size());
  }
  return ok;
}

bool cCommandBuilder::BuildInboxScreen() {
  if (!m_resources) return false;
  m_inboxLabel = Label(qk::LocalizedWide(L"IDS_INBOX"), static_cast<int>(kInboxLabelSize));
  m_singular = Label(qk::LocalizedWide(L"IDS_NEWEMAILS_SINGULAR"), static_cast<int>(kNewMailSize));
  m_plural = Label(qk::LocalizedWide(L"IDS_NEWEMAILS_PLURAL"), static_cast<int>(kNewMailSize));
  m_newMail = m_singular;
  // With -1 as the remembered count, the call for 0 counts as a change and selects the singular
  // label. It also sets the digit addresses, which the sequence composed below needs.
  m_unread = -1;
  SetUnreadCount(0);
  cCommandSequence* s = m_resources->CreateCommandSequence();
  // Both labels must exist although the first sequence draws only one: a later switch to the
  // plural just points the sequence at the other label.
  const bool composed = m_inboxLabel && m_singular && m_plural && ComposeInboxSequence(*s);
  if (!composed) {
    s->ReleaseReferences();
    delete s;
  }
  if (!composed || !(m_inboxSequence = Place(s, 0))) {
    for (cBaseResource* r : {m_inboxLabel, m_singular, m_plural})
      if (r) m_resources->DeleteResource(r);
    m_inboxLabel = m_singular = m_plural = m_newMail = nullptr;
    return false;
  }
  return true;
}

// Needs the state, label and time line, and either a picture or both text lines. `title` must be
// the same text that UpdateTitle received, because the length drawn is worked out from it. The
// lines show 17 characters, so 18 or more make the title scroll.
bool cCommandBuilder::ComposeMediaSequence(cCommandSequence& s, const cNarrow& title, int type) const {
  if (!m_state || !m_mediaLabel || !m_timeLine || (!m_textBitmap && (!m_artistLine || !m_titleLine))) return false;
  const bool scrolls = title.size() >= 18;
  bool ok = s.AppendStart(true, 3, scrolls && type != 1 ? 2 : 3);
  ok = ok && (type == 1 ? s.AppendDrawTextFlagged(0, 7, m_state) : s.AppendDrawText(0, 7, m_state, 0));
  ok = ok && s.AppendDrawText(10, 7, m_mediaLabel, 0) && s.AppendSpan(0, 9, 101);
  if (m_textBitmap) {
    // The picture takes the place of both the artist and the title line. It is drawn by bare
    // address, which adds no reference; Recompose makes up for that.
    ok = ok && s.AppendDrawBitmapAt(0, 12, m_textBitmap->address);
  } else {
    ok = ok && s.AppendDrawText(0, 18, m_artistLine, 0);
    const int n = static_cast<int>(title.size());
    // The three extra characters are the " - " that UpdateTitle appends: 20 characters scroll over
    // 23, and 40 are capped at the 34 the line holds.
    ok = ok && (scrolls ? s.AppendScrollText(0, 27, m_titleLine, 0, std::min(n + 3, static_cast<int>(kTitleSize)))
                        : s.AppendDrawText(0, 27, m_titleLine, 0, n));
  }
  ok = ok && s.AppendDrawText(0, 36, m_timeLine, 0) && s.End();
  if (ok && s.content.length < kSequenceSize) {
    const std::vector<uint8_t> pad(static_cast<size_t>(kSequenceSize - s.content.length), 0);
    ok = s.AppendBytes(pad.data(), pad.size());
  }
  return ok;
}

bool cCommandBuilder::BuildMediaScreen() {
  if (!m_resources) return false;
  m_mediaLabel = Label(L"MEDIA", static_cast<int>(kMediaLabelSize));
  // These lines are placed blank at full size and filled by the update methods afterwards, so
  // their addresses stay the same while their contents change.
  m_state = PlaceText(cNarrow(), kStateSize, 0);
  m_artistLine = PlaceText(cNarrow(), kArtistSize, 0);
  m_titleLine = PlaceText(cNarrow(), kTitleSize, 0);
  m_timeLine = PlaceText(cNarrow(), kTimeSize, 0);
  // At 40 characters this sample takes the scrolling branch, so the first sequence is composed in
  // that form.
  const cNarrow sampleTitle("Favorite Song werwefwef werfweref werewf");
  bool ok = m_mediaLabel && m_state && m_artistLine && m_titleLine && m_timeLine;
  if (ok) {
    SetStateSymbol(0);
    UpdateArtist(cNarrow("John Doe"));
    UpdateTitle(sampleTitle);
    UpdateTime(9, 3, 20);
  }
  cCommandSequence* s = m_resources->CreateCommandSequence();
  const bool composed = ok && ComposeMediaSequence(*s, sampleTitle, 0);
  if (!composed) {
    s->ReleaseReferences();
    delete s;
  }
  if (!composed || !(m_mediaSequence = Place(s, 0))) {
    for (cBaseResource* r : {m_mediaLabel, m_state, m_artistLine, m_titleLine, m_timeLine})
      if (r) m_resources->DeleteResource(r);
    m_mediaLabel = m_state = m_artistLine = m_titleLine = m_timeLine = nullptr;
    return false;
  }
  return true;
}

// --- the pieces ---

bool cCommandBuilder::SetStateSymbol(int type) {
  // Type 0 is playing, 1 paused with a two-glyph symbol, 2 stopped. Any other type, such as the -1
  // for an unknown media state, leaves the symbol as it was and reports no change.
  if (!m_state || m_state->content.length < 2) return false;
  uint8_t glyphs[2] = {kGlyphPlaying, ' '};
  if (type == 1) glyphs[0] = kGlyphPausedA, glyphs[1] = kGlyphPausedB;
  else if (type == 2) glyphs[0] = kGlyphStopped;
  else if (type != 0) return false;
  // Compared before the write below, which would otherwise make the old and new glyph equal.
  const bool changed = type != m_stateType && m_state->content.data[0] != glyphs[0];
  m_state->WriteAt(0, glyphs, 2);
  m_stateType = type;
  return changed;
}

bool cCommandBuilder::UpdateArtist(const cNarrow& text) {
  if (!m_artistLine) return false;
  const cNarrow line = Padded(text, static_cast<size_t>(kArtistSize));
  // Both the whole text and the padded line must differ. Two artists that differ only in the 19th
  // character give the same 17 bytes, so nothing needs sending. The comparison has to come before
  // the write.
  const bool changed = !SameIgnoringCase(text, m_artist) && !SameIgnoringCase(line, m_artistLine->Text());
  m_artistLine->WriteAt(0, line.data(), kArtistSize);
  m_artist = text;
  return changed;
}

bool cCommandBuilder::UpdateTitle(const cNarrow& text) {
  if (!m_titleLine) return false;
  std::string t = text.substr(0, std::min<size_t>(text.size(), kTitleSize));
  // A scrolling title gets a separator between its end and its next start. A 40-character title is
  // first cut to 34, then to 31, and with " - " fills the 34 bytes exactly; one of 20 becomes 23
  // and is padded.
  if (t.size() >= 18) {
    if (t.size() > 30) t.resize(31);
    t += " - ";
  }
  const cNarrow line = Padded(cNarrow(t), static_cast<size_t>(kTitleSize));
  const bool changed = !SameIgnoringCase(text, m_title) && !SameIgnoringCase(line, m_titleLine->Text());
  m_titleLine->WriteAt(0, line.data(), kTitleSize);
  m_title = text;
  return changed;
}

// Returns false without writing when all three values are those of the last call. The values are
// remembered as given, before the digits are limited.
bool cCommandBuilder::UpdateTime(int level, int minutes, int seconds) {
  if (!m_timeLine || m_timeLine->content.length < kTimeSize) return false;
  if (level == m_level && minutes == m_minutes && seconds == m_seconds) return false;
  uint8_t line[kTimeSize];
  // Starts from the bytes already placed, so a level outside 0 to 12 changes the digits and leaves
  // the bar as it is.
  memcpy(line, m_timeLine->content.data, kTimeSize);
  if (level == 0) {
    line[0] = 25;
    memset(line + 1, 27, 10);
    line[11] = 29;
  } else if (level >= 1 && level <= 11) {
    line[0] = 24;
    // The ten middle cells hold level - 1 filled ones, then 11 - level empty ones. Level 5 fills
    // cells 1 to 4 and leaves 5 to 10 empty; at levels 1 and 11 one of the two runs has length
    // zero.
    memset(line + 1, 26, static_cast<size_t>(level - 1));
    memset(line + level, 27, static_cast<size_t>(11 - level));
    line[11] = 29;
  } else if (level == 12) {
    line[0] = 24;
    memset(line + 1, 26, 10);
    line[11] = 28;
  }
  // Each number has two digits, so 125 minutes shows as 99, and a negative value as 00.
  const int m = std::min(std::max(minutes, 0), 99), s = std::min(std::max(seconds, 0), 99);
  const uint8_t digits[5] = {static_cast<uint8_t>('0' + m / 10), static_cast<uint8_t>('0' + m % 10), ':',
                             static_cast<uint8_t>('0' + s / 10), static_cast<uint8_t>('0' + s % 10)};
  memcpy(line + 12, digits, 5);
  m_timeLine->WriteAt(0, line, kTimeSize);
  m_level = level;
  m_minutes = minutes;
  m_seconds = seconds;
  return true;
}

// Limits the count to 0 to 99; 42 takes its units at offset 40 and its tens at 80. The label
// changes where the remembered count crosses 2, or where it is negative; a count of 0 uses the
// singular. The sequence itself is not touched, so the caller must recompose it.
bool cCommandBuilder::SetUnreadCount(int count) {
  const int n = std::min(std::max(count, 0), 99);
  m_units = DigitAddress(n % 10);
  m_tens = n >= 10 ? DigitAddress(n / 10) : kBlankDigit;
  if (m_unread < 2 && n >= 2) m_newMail = m_plural;
  else if ((m_unread >= 2 || m_unread < 0) && n < 2) m_newMail = m_singular;
  const bool changed = n != m_unread;
  m_unread = n;
  return changed;
}

cBaseResource* cCommandBuilder::PlaceTextBitmap(const std::wstring& text) {
  if (!m_resources) return nullptr;
  // An empty text only takes the picture off the screen's layout; sector 1 is cleared when the
  // next picture is made.
  if (text.empty()) {
    m_textBitmap = nullptr;
    return nullptr;
  }
  // Sector 1 holds the picture alone.
  m_textBitmap = nullptr;
  // The member is already null here, so if rendering or placing fails below, no pointer into the
  // cleared sector remains.
  m_resources->ClearScratchSectors(1);
  cTextBitmapResource* rendered = m_resources->CreateTextBitmapResource();
  RenderTextBitmap(*rendered, m_pictureFolder + L"Background.bmp", text);
  if (!rendered->content.length) {
    delete rendered;
    return nullptr;
  }
  if (!(rendered = Place(rendered, 1))) return nullptr;
  m_textBitmap = rendered;
  m_rendered = text;
  return m_textBitmap;
}

// --- the updates ---

bool cCommandBuilder::WriteSmall(cLCDDeviceChannel& channel, cBaseResource* r) {
  return r && channel.WriteBytes(r->address.sector, r->address.offset, r->content.data, r->content.length);
}

// The long write, used for the 34-byte title and for the sequences, which are padded to 50 bytes
// or more.
bool cCommandBuilder::WriteLarge(cLCDDeviceChannel& channel, cBaseResource* r) {
  return r && channel.WriteLargeBytes(r->address.sector, r->address.offset, r->content.data, r->content.length);
}

// Composes into a temporary sequence first, so a failure leaves the placed one intact and the new
// references are taken before the old ones are given back. The bytes are then replaced in the same
// block, and the address a slot was given stays valid.
bool cCommandBuilder::Recompose(cCommandSequence* placed, bool media, const cNarrow& title, int type) {
  if (!placed) return false;
  cCommandSequence* s = m_resources->CreateCommandSequence();
  bool ok = media ? ComposeMediaSequence(*s, title, type) : ComposeInboxSequence(*s);
  // Only a sequence that fits its place is written over it.
  ok = ok && s->content.length <= placed->size;
  if (ok) {
    // The picture is drawn by its address, holding no reference, yet the
    // walk gives one back for it: taken here, so that the builder's own
    // stays and the picture on screen keeps its block.
    if (media && m_textBitmap) {
      bool drawn = false;
      placed->Walk([&](const cAddress& a) { drawn = drawn || a.Equals(m_textBitmap->address); });
      if (drawn) m_textBitmap->AddRef();
    }
    placed->ReleaseReferences();
    placed->ResizeData(0);
    placed->AppendBytes(s->content);
  }
  // The new sequence's references go with it: the placed one holds them.
  if (!ok) s->ReleaseReferences();
  delete s;
  return ok;
}

bool cCommandBuilder::UpdateMedia(orn::cMediaEventNotification& media, bool fullResend, bool scrollRestart,
                                  cLCDDeviceChannel& channel) {
  if (!m_mediaLabel || !m_state || !m_artistLine || !m_titleLine || !m_timeLine || !m_mediaSequence) return false;
  // Media state 1 becomes symbol type 0, state 2 type 1 and state 0 type 2.
  const int type = media.m_state == 1 ? 0 : media.m_state == 2 ? 1 : media.m_state == 0 ? 2 : -1;
  const unsigned length = media.m_length;
  unsigned divisor = length, position = media.m_position;
  // A title of unknown length would divide by zero below; a divisor of 1 with position 0 gives an
  // empty bar.
  if (length == 0) {
    divisor = 1;
    position = 0;
  } else {
    position += 4;
  }
  if (position > divisor) position = divisor;
  // One step per 8 percent, giving 0 to 12: position 100 of 200 is 10000 / 1600 = 6, and the end
  // is 12. The limit above keeps it within 12, and the 64-bit product cannot overflow.
  const int level = static_cast<int>(static_cast<uint64_t>(position) * 100 / (static_cast<uint64_t>(divisor) * 8));
  // The advanced position goes back into the caller's notification, so showing the same one again
  // moves the bar on by another 4, up to the length.
  media.m_position = position;

  const CStdStr<wchar_t>& title = media.m_first;
  const CStdStr<wchar_t>& artist = media.m_second;
  const std::wstring pictureText =
      artist.empty() ? std::wstring(title.c_str()) : L"(" + std::wstring(artist.c_str()) + L") - (" + title.c_str() + L")";

  const bool stateChanged = SetStateSymbol(type);
  const cNarrow artistText = Convert(artist, m_codePage), titleText = Convert(title, m_codePage);
  const bool artistChanged = UpdateArtist(artistText);
  const bool titleChanged = UpdateTitle(titleText);

  // Read before the picture is replaced or dropped, to tell below whether the screen switches
  // between text lines and picture.
  const bool hadPicture = m_textBitmap != nullptr;
  if (artistChanged || titleChanged || scrollRestart) g_scrollOffset = 0;
  // Starts the scroll over at the end of the text and keeps substr below from throwing on an
  // offset past it, as after a change to a shorter text.
  if (g_scrollOffset >= pictureText.size()) g_scrollOffset = 0;
  bool placedPicture = false;
  // One character missing from the code page, in either text, is enough to draw both as a picture.
  // Each call drops two more characters from the front: a 10-character text starts at 0, 2, 4, 6,
  // 8 and then 0 again.
  if (!CanEncode(title.c_str(), m_codePage) || !CanEncode(artist.c_str(), m_codePage))
    placedPicture = PlaceTextBitmap(pictureText.substr(g_scrollOffset)) != nullptr;
  else
    PlaceTextBitmap(std::wstring());
  g_scrollOffset += 2;

  // The digits show the total length, 200 seconds as 03:20; only the bar follows the position.
  const bool timeChanged = UpdateTime(level, static_cast<int>(length / 60), static_cast<int>(length % 60));
  const bool layoutChanged = hadPicture != (m_textBitmap != nullptr);

  if (stateChanged || artistChanged || titleChanged || fullResend || placedPicture || layoutChanged) {
    if (!channel.ScreenSlotCommand(qk::kBeginScreenUpdate, kMediaSlot)) return false;
    bool ok = true;
    // The write stands before `&& ok` in each of these lines, so a failed piece does not keep the
    // later ones from being sent.
    if (stateChanged) ok = WriteSmall(channel, m_state) && ok;
    if (artistChanged) ok = WriteSmall(channel, m_artistLine) && ok;
    if (titleChanged) ok = WriteLarge(channel, m_titleLine) && ok;
    if (timeChanged) ok = WriteSmall(channel, m_timeLine) && ok;
    // The sequence depends on the symbol type, the title's length and the choice of picture or
    // text. A new artist or time alone changes bytes it already points to and needs no new
    // sequence.
    if ((stateChanged || titleChanged || layoutChanged) && Recompose(m_mediaSequence, true, titleText, type))
      ok = WriteLarge(channel, m_mediaSequence) && ok;
    if (placedPicture) {
      uint8_t image[512];
      ok = m_resources->GetSectorImage(1, image) && channel.UploadSector(1, image) && ok;
    }
    // The slot is given its sequence only after every write succeeded. The end command below is
    // sent either way, so the update that was begun gets closed.
    if (ok && fullResend) ok = channel.ScreenSlotCommand(qk::kShowSequence, kMediaSlot, m_mediaSequence->address);
    return channel.ScreenSlotCommand(qk::kEndScreenUpdate, kMediaSlot) && ok;
  }
  // A tick of the time line alone is written directly, without the begin and end commands.
  if (timeChanged) return WriteSmall(channel, m_timeLine);
  return true;
}

bool cCommandBuilder::RestorePicture(cLCDDeviceChannel& channel) {
  if (!m_textBitmap) return true;
  uint8_t image[512];
  // The image is fetched before the begin command, so a failure there leaves no update open on the
  // slot.
  if (!m_resources->GetSectorImage(1, image) || !channel.ScreenSlotCommand(qk::kBeginScreenUpdate, kMediaSlot))
    return false;
  const bool ok = channel.UploadSector(1, image);
  return channel.ScreenSlotCommand(qk::kEndScreenUpdate, kMediaSlot) && ok;
}

bool cCommandBuilder::UpdateInbox(int count, bool addressNeeded, cLCDDeviceChannel& channel) {
  if (!m_newMail || !m_inboxSequence) return false;
  const bool changed = SetUnreadCount(count);
  // Same count and a slot that already has its sequence: success without any traffic.
  if (!changed && !addressNeeded) return true;
  if (!channel.ScreenSlotCommand(qk::kBeginScreenUpdate, kInboxSlot)) return false;
  bool ok = true;
  // Only the sequence is sent, since digits and labels are already in memory and a new count
  // merely selects other addresses.
  if (changed && Recompose(m_inboxSequence, false, cNarrow(), 0)) ok = WriteLarge(channel, m_inboxSequence);
  // A slot hidden at the load shows nothing until it is given its sequence
  // again, whether the count changed or not.
  if (ok && addressNeeded) ok = channel.ScreenSlotCommand(qk::kShowSequence, kInboxSlot, m_inboxSequence->address);
  return channel.ScreenSlotCommand(qk::kEndScreenUpdate, kInboxSlot) && ok;
}

bool cCommandBuilder::HideScreens(cLCDDeviceChannel& channel) {
  // The first result is kept aside so that the media screen is hidden even when hiding the inbox
  // failed.
  const bool inbox = channel.ScreenSlotCommand(qk::kHideScreen, kInboxSlot);
  return channel.ScreenSlotCommand(qk::kHideScreen, kMediaSlot) && inbox;
}

// --- the display manager ---

bool cPellamLCDDisplayMgr::Attach(orn::IEventMgr* eventMgr, IResourceMgr* resources, orn::IDisplayDevice* device) {
  m_eventMgr = eventMgr;
  if (!m_builder.Attach(resources)) return false;
  m_device = device;
  m_resources = resources;
  return true;
}

bool cPellamLCDDisplayMgr::SetDisplayMode(int mode) {
  static const ULONG kCodes[6] = {2, 4, 5, 6, 7, 8};
  // Checked before the table is indexed by mode - 1; mode 3, for example, sends code 5.
  if (mode < 1 || mode > 6 || !m_eventMgr || !m_device) return false;
  // The third value means nothing to this keyboard.
  ULONG record[3] = {12, kCodes[mode - 1], 0};
  return m_eventMgr->DeviceControl(m_device->GetHandle(), QD_SET_DISPLAY_MODE, record) == QD_SUCCESS;
}

bool cPellamLCDDisplayMgr::UpdateDateTime() { return Channel().SetClock(qk::ClockStyle::SundayFirst); }

bool cPellamLCDDisplayMgr::IsDisplayAnswering() { return m_device && Channel().IsAnswering(); }

// Sends the model's whole 512-byte sector, so the screens must have been built in it beforehand.
bool cPellamLCDDisplayMgr::WriteRamSector(uint8_t sector) {
  uint8_t image[512];
  return m_resources && m_resources->GetSectorImage(sector, image) && Channel().UploadSector(sector, image);
}

bool cPellamLCDDisplayMgr::HideScreen(uint8_t slot) { return Channel().ScreenSlotCommand(qk::kHideScreen, slot); }

bool cPellamLCDDisplayMgr::ShowMedia(orn::cEventNotification* notification, LONG, int* currentMode, bool fullResend,
                                     bool scrollRestart, bool rememberMode) {
  auto* media = dynamic_cast<orn::cMediaEventNotification*>(notification);
  // Both the class and the kind must match; a notification of another type is refused before
  // anything is sent.
  if (!media || notification->m_kind != orn::kMediaNotification) return false;
  cLCDDeviceChannel channel = Channel();
  if (!m_builder.UpdateMedia(*media, fullResend, scrollRestart, channel)) return false;
  if (rememberMode) {
    // The mode is switched after the screen has been updated, and `currentMode` is written only
    // when the switch succeeded. It must not be null when `rememberMode` is set.
    if (!SetDisplayMode(2)) return false;
    *currentMode = 2;
  }
  return true;
}

}  // namespace qk1500

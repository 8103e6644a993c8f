// The first display keyboard's screens: each a command sequence composed
// with its texts and bitmaps into the scratch sector 0.
#include <algorithm>
#include <string>

#include "CommandBuilder.h"
#include "Localization.h"
#include "Qk1000Names.h"
#include "StringCut.h"

namespace qk1000 {

using qk::cBaseResource;
using qk::cCommandSequence;
using qk::cNarrow;

namespace {

// Glyphs of the keyboard's character set.
constexpr char kOpenMark = 3, kCloseMark = 4, kArrowLeft = 5, kArrowRight = 6;

// An index of 0 or outside the table gives an empty label, which the soft-key lines show as
// blanks.
cNarrow Label(int index) {
  return index > 0 && index < static_cast<int>(std::size(kSoftKeys)) ? qk::LocalizedText(kSoftKeys[index]) : cNarrow();
}

// An x that places a text; a negative one is refused like one beyond 96.
uint8_t Column(int x) { return x < 0 ? 255 : static_cast<uint8_t>(std::min(x, 255)); }

}  // namespace

// --- pieces ---

int cCommandBuilder::WrapText(cNarrow& text, int width, int alignment) {
  if (width <= 0) return 0;
  // The text is replaced by its lines joined without separators, so a reader finds line i by its
  // fixed length alone.
  const std::vector<CStdStr<wchar_t>> lines = StringCut(qk::ToWide(text), width);
  std::string joined;
  for (const CStdStr<wchar_t>& wide : lines) {
    std::string line = qk::ToNarrow(wide.c_str()).c_str();
    if (static_cast<int>(line.size()) < width) {
      const size_t d = static_cast<size_t>(width) - line.size();
      // When centring leaves an odd number of blanks, the extra one goes behind: 5 characters in a
      // width of 12 get 3 in front and 4 behind.
      const size_t front = alignment == 0 ? d / 2 : alignment == 2 ? d : 0;
      line = std::string(front, ' ') + line + std::string(d - front, ' ');
    }
    // An odd width's lines start on the resource's word boundaries.
    if (width % 2) line += ' ';
    joined += line;
  }
  text = cNarrow(joined.c_str());
  return static_cast<int>(lines.size());
}

void cCommandBuilder::PlaceTextLines(cCommandSequence* sequence, uint8_t x, uint8_t y, cBaseResource* text, int mode,
                                     int width) {
  if (!sequence || !text || width <= 0) return;
  const uint64_t lines = text->content.length / static_cast<uint64_t>(width);
  const int gap = mode == 1 ? 16 : 10, words = (width + width % 2) / 2;
  // Lines after the third are not drawn, and a text shorter than one line still gets its one
  // command.
  const int count = lines <= 1 ? 1 : lines == 2 ? 2 : 3;
  // A line below the screen is refused and simply missing.
  for (int i = 0; i < count; ++i)
    sequence->AppendDrawText(x, Column(y + i * gap), text, mode, width, i * words);
}

// Places the text at once, before a command refers to it. If the screen fails later, a text that
// no command points to yet stays in the sector until the next Begin clears it.
cBaseResource* cCommandBuilder::PlaceText(const cNarrow& text) {
  if (!m_resources) return nullptr;
  qk::cStringResource* r = m_resources->CreateStringResource();
  r->SetText(text);
  if (!m_resources->PlaceResource(r, r->content.length, qk::kScratchKind, kScreenSector)) {
    delete r;
    return nullptr;
  }
  return r;
}

cBaseResource* cCommandBuilder::PlaceBitmap(const char* key) {
  if (!m_resources) return nullptr;
  cBaseResource* bitmap = m_resources->CreateBitmapFromName(m_resources->LoadLocalizedText(cNarrow(key)));
  if (!bitmap) return nullptr;
  // A bitmap without content is refused like one that does not fit, so the caller has a single
  // failure to handle.
  if (!bitmap->content.length ||
      !m_resources->PlaceResource(bitmap, bitmap->content.length, qk::kScratchKind, kScreenSector)) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

cCommandSequence* cCommandBuilder::Begin(bool withMode, uint8_t value) {
  if (!m_resources) return nullptr;
  // Clearing comes first, so that the new screen has the whole sector. Resources of the previous
  // screen must not be used after this.
  m_resources->ClearScratchSectors();
  cCommandSequence* sequence = m_resources->CreateCommandSequence();
  sequence->AppendStart(withMode, value);
  return sequence;
}

cCommandSequence* cCommandBuilder::BeginWithBitmap(bool withMode, const char* key) {
  cCommandSequence* s = Begin(withMode, 3);
  if (!s) return nullptr;
  cBaseResource* bitmap = PlaceBitmap(key);
  if (!bitmap) return Finish(s, false);
  s->AppendDrawBitmap(0, 1, bitmap);
  return s;
}

cCommandSequence* cCommandBuilder::Finish(cCommandSequence* sequence, bool composed) {
  if (!sequence) return nullptr;
  // The order matters: End closes the sequence before its length is taken for the placing. The
  // sequence goes in after the texts and bitmaps it refers to, so a screen that is too large may
  // fail only here.
  if (composed && sequence->End() &&
      m_resources->PlaceResource(sequence, sequence->content.length, qk::kScratchKind, kScreenSector))
    return sequence;
  // The references go back before the delete, while the sequence still knows what it points to.
  sequence->ReleaseReferences();
  delete sequence;
  return nullptr;
}

cBaseResource* cCommandBuilder::ComposeSoftKeyLine(const cNarrow& left, const cNarrow& middle, const cNarrow& right,
                                                   bool arrows) {
  const std::string centre = middle.empty() ? std::string(" ") : std::string(middle.c_str());
  // Without arrows the middle part is empty, so a middle label appears only on a line with arrows.
  // With arrows and no middle label, a blank keeps them apart.
  const std::string part = arrows ? std::string(1, kArrowLeft) + centre + std::string(1, kArrowRight) : std::string();
  // The middle part starts at column 7, so more than 10 characters would lengthen the line; the
  // sum also keeps 17 - right.size() from going below zero. Labels of 4 and 5 characters with bare
  // arrows make 12 and fit.
  if (left.size() + part.size() + right.size() > 17 || part.size() > 10) return nullptr;
  std::string line(17, ' ');
  line.replace(0, left.size(), left.c_str());
  line.replace(7, part.size(), part);
  line.replace(17 - right.size(), right.size(), right.c_str());
  return PlaceText(cNarrow(line.c_str()));
}

bool cCommandBuilder::PlaceBody(cCommandSequence* sequence, const cNarrow& body, uint8_t y, int most, bool* scrolls) {
  cNarrow wrapped = body;
  *scrolls = WrapText(wrapped, 17, 1) > most;
  if (*scrolls) {
    // Starts again from the body, because the first wrapping has already put padding into the
    // text. The rows are 16 wide when scrolling, an even width that needs no extra blank, and the
    // caller uses the flag to show the arrows.
    wrapped = body;
    WrapText(wrapped, 16, 1);
  }
  cBaseResource* text = PlaceText(wrapped);
  if (!text) return false;
  if (*scrolls) sequence->AppendTextRows(0, y, most, most, text);
  else PlaceTextLines(sequence, 0, y, text, 0, 17);
  return true;
}

// --- the screens ---

cCommandSequence* cCommandBuilder::ComposePleaseWait() {
  cCommandSequence* s = BeginWithBitmap(true, "HOURGLASS_BMP");
  if (!s) return nullptr;
  const uint8_t all = 255;
  // Overwrites a byte of the start command, so it has to follow BeginWithBitmap, which appends
  // that command.
  s->WriteAt(1, &all, 1);
  std::vector<cBaseResource*> lines;
  for (const cNarrow& part : qk::LocalizedLines(L"IDS_PLEASEWAIT", 2)) {
    cNarrow line = part;
    // Short lines are padded to the 12 characters that the draw commands below take; of a longer
    // line they still take 12.
    if (line.size() <= 12) line = qk::PadText(line, 12, true);
    cBaseResource* text = PlaceText(line);
    if (!text) return Finish(s, false);
    lines.push_back(text);
  }
  // A single line goes to 23, midway between the two rows at 14 and 32. Without any line the
  // bitmap is shown alone.
  if (lines.size() == 2) {
    s->AppendDrawText(30, 14, lines[0], 0, 12);
    s->AppendDrawText(30, 32, lines[1], 0, 12);
  } else if (lines.size() == 1) {
    s->AppendDrawText(30, 23, lines[0], 0, 12);
  }
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposeClockSync() {
  cCommandSequence* s = BeginWithBitmap(false, "SIMPLESYNC_BMP");
  if (!s) return nullptr;
  s->AppendSpan(30, 31, 101);
  const cNarrow label = qk::LocalizedText("KFB_SIMPLESYNC");
  cBaseResource* text = PlaceText(label);
  if (!text) return Finish(s, false);
  // Characters are 6 wide and the label ends at 102: 10 characters start at 42. 17 characters
  // start at 0, and a longer label gets a negative column, so it is missing while the rest of the
  // screen is still shown.
  s->AppendDrawText(Column(102 - 6 * static_cast<int>(label.size())), 27, text, 0);
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposeLevel(bool zoom, int percent) {
  cCommandSequence* s = Begin(true, 3);
  if (!s) return nullptr;
  const cNarrow title = qk::LocalizedText(zoom ? "IDS_ZOOM" : "IDS_VOLUME");
  // A zoom of 0 shows the completion text instead of a number; a volume of 0 is shown as 0%.
  const bool complete = zoom && percent == 0;
  const cNarrow value =
      complete ? Cut12(qk::LocalizedText("IDS_ZOOMCOMPLETE")) : cNarrow((std::to_string(percent) + "%").c_str());
  cBaseResource* titleText = PlaceText(title);
  cBaseResource* valueText = titleText ? PlaceText(value) : nullptr;
  if (!valueText) return Finish(s, false);
  const int length = static_cast<int>(title.size());
  // Centres the title around 51, the middle of 17 characters of width 6: a title of 6 starts at
  // 33. A length of 5 has its own column, 30, where the formula would give 39.
  s->AppendDrawText(Column(length == 5 ? 30 : 51 - 6 * (length / 2)), 13, titleText, 0);
  const int n = static_cast<int>(value.size());
  // The text ends at 75 and starts at 3 with the 12 characters Cut12 allows; one more would give a
  // negative column and no text.
  if (complete) s->AppendDrawText(Column(75 - 6 * n), 36, valueText, 0);
  else s->AppendDrawText(Column(63 - 6 * n), 36, valueText, 1);
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposeGreeting(const cNarrow& name, int hour) {
  cCommandSequence* s = Begin(true, 3);
  if (!s) return nullptr;
  std::string who = name.c_str();
  // A name of 12 characters or more becomes 10 and a full stop, 11 in all. With the blank and the
  // comma, that leaves 4 of the 17 characters for the greeting word.
  if (who.size() > 11) who = who.substr(0, 10) + ".";
  cNarrow first((std::string(qk::LocalizedText("IDS_HI").c_str()) + " " + who + ",").c_str());
  // Hours 12 to 17 are the afternoon and 18 onwards the evening.
  cNarrow second = qk::LocalizedText(hour >= 18 ? "IDS_GOODEVENING" : hour >= 12 ? "IDS_GOODAFTERNOON" : "IDS_GOODMORNING");
  WrapText(first, 17, 0);
  WrapText(second, 17, 0);
  cBaseResource* one = PlaceText(first);
  cBaseResource* two = one ? PlaceText(second) : nullptr;
  if (!two) return Finish(s, false);
  // One command of width 17 draws the first line of the text; further lines from the wrapping are
  // not shown.
  s->AppendDrawText(0, 10, one, 0, 17);
  s->AppendDrawText(0, 30, two, 1, 17);
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposePresetSaved() {
  cCommandSequence* s = BeginWithBitmap(true, "MY_MUSIC_BMP");
  if (!s) return nullptr;
  cNarrow text = qk::LocalizedText("IDS_PRESETSAVED");
  WrapText(text, 12, 0);
  // Two lines of 12 remain, at 18 and 34. Without the cut, PlaceTextLines would add a third at 50.
  if (text.size() > 24) text = cNarrow(std::string(text.c_str(), 24).c_str());
  cBaseResource* lines = PlaceText(text);
  if (!lines) return Finish(s, false);
  PlaceTextLines(s, 28, 18, lines, 1, 12);
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposeMenuHelp(bool radio) {
  cCommandSequence* s = Begin(true, 3);
  if (!s) return nullptr;
  bool scrolls = false;
  // The body comes before the soft keys because only its wrapping tells whether the line needs
  // arrows.
  if (!PlaceBody(s, qk::LocalizedText(radio ? "IDS_MENUHELPRADIO" : "IDS_MENUHELPPLAYLIST"), 7, 3, &scrolls))
    return Finish(s, false);
  cBaseResource* keys = ComposeSoftKeyLine(Label(4), cNarrow(), Label(10), scrolls);
  if (!keys) return Finish(s, false);
  s->AppendDrawText(0, 41, keys, 0);
  s->AppendSpan(0, 30, 101);
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposeInfoKind1(const InformationItem& item) {
  cCommandSequence* s = Begin(true, 3);
  if (!s) return nullptr;
  // Upper case is made before wrapping, so that the lines are cut from the text as it will be
  // shown. One line of the title is drawn.
  cNarrow title = qk::Upper(item.title);
  WrapText(title, 17, 1);
  cBaseResource* titleText = PlaceText(title);
  if (!titleText) return Finish(s, false);
  s->AppendDrawText(0, 7, titleText, 0, 17);
  // The opening mark cannot go in front of nothing.
  const std::string body = item.body.empty() ? std::string(1, kCloseMark)
                                             : std::string(1, kOpenMark) + item.body.c_str() + std::string(1, kCloseMark);
  bool scrolls = false;
  if (!PlaceBody(s, cNarrow(body.c_str()), 17, 2, &scrolls)) return Finish(s, false);
  // The label order differs from the line's: label 1 is the right key and label 2 the middle one,
  // which shows only when the body scrolls.
  cBaseResource* keys = ComposeSoftKeyLine(Label(item.labels[0]), Label(item.labels[2]), Label(item.labels[1]), scrolls);
  if (!keys) return Finish(s, false);
  s->AppendDrawText(0, 41, keys, 0, 17);
  s->AppendSpan(0, 30, 101);
  return Finish(s, true);
}

cCommandSequence* cCommandBuilder::ComposeInfoKind2(const InformationItem& item) {
  cCommandSequence* s = Begin(true, 3);
  if (!s) return nullptr;
  const std::string body = item.body.empty() ? std::string(1, kCloseMark)
                                             : std::string(1, kOpenMark) + item.body.c_str() + std::string(1, kCloseMark);
  bool scrolls = false;
  // Without a title the body starts at 7 and has room for three rows, where the other kind has two
  // from 17.
  if (!PlaceBody(s, cNarrow(body.c_str()), 7, 3, &scrolls)) return Finish(s, false);
  cBaseResource* keys = ComposeSoftKeyLine(Label(item.labels[0]), Label(item.labels[2]), Label(item.labels[1]), scrolls);
  if (!keys) return Finish(s, false);
  s->AppendDrawText(0, 40, keys, 0, 17);
  s->AppendSpan(0, 30, 101);
  return Finish(s, true);
}

// A media screen that could not be composed: no resource to rewrite.
cBaseResource* cCommandBuilder::Dropped(cCommandSequence* sequence) {
  // Finish releases and deletes the sequence; the null answer together with an empty `full` tells
  // the caller that there is nothing to show.
  Finish(sequence, false);
  return nullptr;
}

cBaseResource* cCommandBuilder::ComposeMedia(MediaTrack& track, bool forceFull, bool headerFour, cCommandSequence** full) {
  *full = nullptr;
  if (!m_resources) return nullptr;
  const int glyph = track.state == 0 ? 2 : track.state == 2 ? 1 : 0;
  // The two places of the state glyphs and 15 characters of title fill the 17 of the line.
  CStdStr<wchar_t> title = track.title.size() > 15 ? CStdStr<wchar_t>(track.title.substr(0, 15).c_str()) : track.title;
  CStdStr<wchar_t> artist = track.artist;
  // The separator keeps the end of a scrolling name apart from its beginning. 18 characters become
  // 21, so the test for 17 further down still chooses scrolling.
  if (artist.size() > 17) artist += L" - ";
  if (track.length) {
    // Each call counts as 4 seconds and changes the caller's track, so composing more often makes
    // the position run ahead; it stops at the length.
    track.position = std::min(track.position + 4, track.length);
  } else {
    // An unknown length becomes 1, which keeps the division below from dividing by zero.
    track.length = 1;
    track.position = 0;
  }
  // One step for each 8 percent: position 50 of 200 gives 5000 / 1600 = 3, and 12 is reached at 96
  // percent. The wider type keeps the products from overflowing.
  const unsigned p = static_cast<unsigned>(std::min<unsigned long long>(
      12, static_cast<unsigned long long>(track.position) * 100 / (static_cast<unsigned long long>(track.length) * 8)));
  // Each form is 12 characters long, which the rewriting in place relies on. For p = 3 it is one
  // 24, two 26, eight 27 and one 29.
  std::string bar;
  if (p == 0) bar = std::string(1, 25) + std::string(10, 27) + std::string(1, 29);
  else if (p == 12) bar = std::string(1, 24) + std::string(10, 26) + std::string(1, 28);
  else bar = std::string(1, 24) + std::string(p - 1, 26) + std::string(11 - p, 27) + std::string(1, 29);

  // Has to come before Begin, which would clear the progress line. Title and artist are compared
  // in their shortened or extended form, as they were stored. Changed labels or a changed length
  // are not noticed here, and other screens use the same sector without resetting the address;
  // both cases need `forceFull`.
  if (!forceFull && title == m_title && artist == m_artist && glyph == m_glyphState && m_progressLine.IsPresent()) {
    cBaseResource* line = m_resources->FindResourceAt(m_progressLine);
    // Checks that the address still holds a text long enough, then replaces the 12 characters of
    // the bar and leaves the time behind it.
    if (dynamic_cast<qk::cStringResource*>(line) && line->content.length >= 12 && line->WriteAt(0, bar.data(), 12))
      return line;
  }

  cCommandSequence* s = Begin(true, headerFour ? 4 : 3);
  // Forgotten until the new screen is placed, so that after a failure the next call composes a
  // full screen again.
  m_progressLine = qk::cAddress();
  m_title = title;
  m_artist = artist;
  m_glyphState = glyph;
  const cNarrow blank(" ");
  // Both branches fill the two places before the title, either with one text of two glyphs or with
  // a mark and a blank at 6.
  if (glyph == 1) {
    cBaseResource* pause = PlaceText(cNarrow("\x09\x0a"));
    if (!pause) return Dropped(s);
    s->AppendDrawTextFlagged(0, 7, pause);
  } else {
    cBaseResource* mark = PlaceText(cNarrow(std::string(1, glyph == 2 ? 7 : 3).c_str()));
    cBaseResource* space = mark ? PlaceText(blank) : nullptr;
    if (!space) return Dropped(s);
    s->AppendDrawText(0, 7, mark, 0);
    s->AppendDrawTextFlagged(6, 7, space);
  }
  cBaseResource* titleText = PlaceText(title.empty() ? blank : qk::ToNarrow(title.c_str()));
  cBaseResource* artistText = titleText ? PlaceText(artist.empty() ? blank : qk::ToNarrow(artist.c_str())) : nullptr;
  if (!artistText) return Dropped(s);
  s->AppendDrawText(12, 7, titleText, 0);
  if (artist.size() <= 17) s->AppendDrawText(0, 17, artistText, 0);
  else s->AppendScrollText(0, 17, artistText, 0);
  char length[16];
  // Minutes are not turned into hours: 3725 seconds give 62:05.
  snprintf(length, sizeof length, "%02lu:%02lu", static_cast<unsigned long>(track.length / 60),
           static_cast<unsigned long>(track.length % 60));
  // The bar goes first, so that it can be rewritten from position 0. With a time of five
  // characters the line has its full 17.
  cBaseResource* progress = PlaceText(cNarrow((bar + length).c_str()));
  if (!progress) return Dropped(s);
  s->AppendDrawText(0, 27, progress, 0);
  const cNarrow left = Label(track.labels[0]), right = Label(track.labels[1]);
  std::string labels(17, ' ');
  // Unlike ComposeSoftKeyLine, this line does not refuse long labels: the left one is cut at 17,
  // and the right one is written over it where they meet.
  labels.replace(0, std::min<size_t>(left.size(), 17), left.c_str(), std::min<size_t>(left.size(), 17));
  if (right.size() <= 17) labels.replace(17 - right.size(), right.size(), right.c_str());
  cBaseResource* labelText = PlaceText(cNarrow(labels.c_str()));
  if (!labelText) return Dropped(s);
  s->AppendDrawText(0, 41, labelText, 0);
  *full = Finish(s, true);
  // Kept only for a screen that was placed, because the next call may rewrite the line at this
  // address.
  if (*full) m_progressLine = progress->address;
  return nullptr;
}

}  // namespace qk1000

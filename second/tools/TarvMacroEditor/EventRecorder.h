// The editor's side of a recording: each raw-input report the listener
// passes on becomes, by the recording options, a row of the event list
// (with a delay row before it when pauses are recorded) and an event of the
// focused macro. Runs on the window thread, which alone owns the lists and
// the document.
#pragma once

#include <windows.h>

#include <string>

#include "MacroDocument.h"

namespace tarvmacro {

struct RecordOptions {
  bool keyboard = true;
  bool mouse = true;
  bool delay = true;
  bool singleKeystroke = false;
};

// The event list as the recorder changes it.
class IEventRows {
 public:
  virtual int Count() const = 0;
  virtual void Insert(int row, const EventRow& shown) = 0;
  // Selects, focuses and shows the row.
  virtual void Focus(int row) = 0;

 protected:
  ~IEventRows() = default;
};

// Longest pause recorded, in milliseconds.
inline constexpr int kMaxDelayMs = 32500;

// Whole milliseconds of a pause measured in counter ticks, at most 32500.
int DelayFromTicks(LONGLONG ticks, LONGLONG frequency);

class EventRecorder {
 public:
  EventRecorder(MacroDocument& document, const EditorStrings& strings, IEventRows& rows)
      : document_(document), strings_(strings), rows_(rows) {}

  // A recording starts: rows go at `insertAt` on (-1: at the end), the
  // first `skip` reports are dropped, the pause clock starts.
  void Start(int insertAt, int skip);
  // A recording ends: the next one appends and drops nothing.
  void Stop();

  // One report: kind 0 keyboard (scan code, key flags, virtual key, the
  // keyboard message), 1 mouse (button-transition flags in `third`, wheel
  // data in `data`).
  void OnRecordedEvent(int kind, USHORT first, USHORT second, USHORT third, ULONG data, const std::wstring& text,
                       int macro, const RecordOptions& options);

  // The row for the next recorded row; each call uses up one position.
  int NextInsertPosition();
  // Reports still to be dropped.
  int SkipCount() const { return skip_; }

 private:
  MacroDocument& document_;
  const EditorStrings& strings_;
  IEventRows& rows_;
  int insertionBase_ = -1;
  int insertionCount_ = -1;
  int skip_ = 0;
  LARGE_INTEGER pauseStart_{};
};

}  // namespace tarvmacro

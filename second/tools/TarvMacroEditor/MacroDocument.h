// "Macros.xml" as the macro editor keeps it: the whole document in memory,
// changed with each edit of the two lists and written back on Save.
// Macros are addressed by their row in the macro list (their place among
// the root's `macro` children), events by their row in the event list: the
// place among their macro's events of the six known types (others keep
// their place and get no row).
#pragma once

#include <string>
#include <vector>

#include "EditorStrings.h"
#include "XmlCursor.h"

namespace tarvmacro {

// Event row kinds, which are also the rows' image indexes.
enum EventImage { kKeyDown = 0, kKeyUp = 1, kMouseDown = 2, kMouseUp = 3, kMouseWheel = 4, kDelay = 5 };

struct EventRow {
  int image = 0;
  std::wstring text;
};

class MacroDocument {
 public:
  enum class LoadResult { Loaded, NotLoaded, NoFolder };

  // The macro file, its folder (for the probe "tmp.xml") and the name of the
  // default file's macro.
  MacroDocument(std::wstring path, std::wstring folder, std::wstring defaultName);

  // Loads the file; a missing or broken one is replaced by the default file
  // after a probe through "tmp.xml" in the folder. NoFolder when the folder
  // is empty (the editor then ends).
  LoadResult Load();
  bool Loaded() const { return loaded_; }

  // The macros' names in file order. A document without macros is replaced
  // by the default file at once (the names stay empty; ask again).
  std::vector<std::wstring> MacroNames();
  bool IsSingleKeystroke(int macro) const;
  std::vector<EventRow> Events(int macro, const EditorStrings& strings) const;

  // A new macro after the one before row `row` (the row just appended at
  // the end); without any macro the default file is written at once.
  void AddMacro(int row, const std::wstring& name, bool singleKeystroke);
  void RenameMacro(int macro, const std::wstring& name);
  void DeleteMacro(int macro);
  void SetMacroType(int macro, bool singleKeystroke);
  void ClearMacroEvents(int macro);
  bool MacroNameExists(const std::wstring& name) const;

  // An event for a row just inserted at `row`: before the event of that row,
  // or after the last. Key rows take scan code, key flags and virtual key;
  // button rows the transition value; wheel rows the wheel data (second);
  // delay rows their text without its unit.
  void StoreEvent(int macro, int row, const EventRow& shown, USHORT first, USHORT second, USHORT third);
  // The event of a delay row gets the row's text without its unit.
  void UpdateDelayEvent(int macro, int row, const std::wstring& text);
  void DeleteEvent(int macro, int row);

  // Writes the document; the outcome is not reported.
  void Save(const std::wstring& path) const { doc_.Save(path); }

 private:
  bool ToMacro(CXmlCursor& doc, int macro) const;
  bool ToEvent(CXmlCursor& doc, int macro, int row) const;
  void WriteDefaultAndLoad();

  std::wstring path_, folder_, defaultName_;
  CXmlCursor doc_;
  bool loaded_ = false;
};

}  // namespace tarvmacro

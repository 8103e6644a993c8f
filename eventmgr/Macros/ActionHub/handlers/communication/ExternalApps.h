// "externalapps.xml" of the program folder: the candidate picture and VoIP
// programs, each with the place where its installation is recorded. Each
// reader reads the file into a parser of its own.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "StdStr.h"

namespace orn {

// One entry as the VoIP reader keeps it. Set when Name is not empty.
struct CVOIPClientData {
  CStdStr<wchar_t> Name, path, LookIn, key, text;  // text: HELP_STRING's
  bool IsSet() const { return !Name.empty(); }
};

// The picture reader's entry: the same and two attributes of its own.
struct CPictureClientData : CVOIPClientData {
  CStdStr<wchar_t> exeName, commandLineArgs;  // EXE_NAME, COMMANDLINE_ARGS
};

// The application launcher reads a device's "otherapps.xml", of the same
// form as the picture reader's entries.
enum class ExternalAppsReader { Picture, VoIP, Applications };

// Appends the direct children of the first listTag element whose tag is
// entryTag (case ignored) and that hold "Name", "LookIn" and "key"; false,
// with nothing appended, when the file or the list element is missing.
// The file is the program folder's "externalapps.xml" unless one is given.
bool ReadExternalApps(const CStdStr<wchar_t>& listTag, const CStdStr<wchar_t>& entryTag, ExternalAppsReader reader,
                      std::vector<CPictureClientData>& entries, const CStdStr<wchar_t>& file = CStdStr<wchar_t>());

// The entry's program and arguments, or false: a registry value ("path"
// key, "key" value, with EXE_NAME appended for the picture and application
// readers; the VoIP reader also takes REGISTRY_CLASSES_ROOT and splits the
// value) or "FILE"'s command line, its path macros expanded for the picture
// reader and split by ExtractProgram alone for the application reader.
bool ResolveExternalApp(const CPictureClientData& entry, ExternalAppsReader reader, CStdStr<wchar_t>& program,
                        CStdStr<wchar_t>& arguments);

// Splits a registry command into program and arguments: a value that as a
// whole names an existing file is the program (an unquoted path with
// blanks is not cut at an existing prefix); otherwise ExtractProgram's
// split. False for an empty value.
bool SplitRegisteredCommand(const CStdStr<wchar_t>& value, CStdStr<wchar_t>& program, CStdStr<wchar_t>& arguments);

// The index of the available entry to choose: the one named by the user's
// choice; else the first name of the preferences (longer than one
// character) naming one; else the first; -1 when none is available.
int ChooseExternalApp(const std::vector<CPictureClientData>& available, const CStdStr<wchar_t>& choice,
                      const CStdStr<wchar_t>& preferences, bool commaRuns);

// The working state of a program list over the file, kept by a panel
// object for the handler's life: every entry (read once), the available
// ones, the chosen one.
struct ExternalAppsList {
  // Reads the file the first time (a failed reading leaves nothing
  // available and is tried again next time); the entries that `allowed`
  // accepts and that resolve become the available ones; ChooseExternalApp
  // picks the chosen one, which otherwise stays.
  void BuildAvailable(const CStdStr<wchar_t>& listTag, const CStdStr<wchar_t>& entryTag, ExternalAppsReader reader,
                      const std::function<bool(const CPictureClientData&)>& allowed, const CStdStr<wchar_t>& choice,
                      const CStdStr<wchar_t>& preferences, bool commaRuns);
  // The available entry named by the data of the list's selected item
  // becomes the chosen one; false without a selection.
  bool ChooseSelected(HWND list);

  CPictureClientData m_chosen;
  std::vector<CPictureClientData> m_entries;
  std::vector<CPictureClientData> m_available;
  bool m_notRead = true;
};

}  // namespace orn

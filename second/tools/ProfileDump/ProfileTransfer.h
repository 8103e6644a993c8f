// The profile tool's steps: which macros a profile's buttons use, the
// profile map entry, the macro file, the transfer of macros with a profile
// and the conversion between the two related gaming mice.
#pragma once

#include <map>
#include <string>

#include "XmlCursor.h"

namespace profiledump {

// Button number to the identifier of its macro, ascending.
using MacroAssignments = std::map<int, std::wstring>;

// 0 no button has an action, 1 actions but no macro, 2 at least one macro.
int CollectMacroAssignments(const std::wstring& profile, MacroAssignments& assignments);
bool RegisterInProfileMap(const std::wstring& profile);
// Creates the default macro file when there is none.
bool EnsureMacroFile(const std::wstring& macroFile);
// Whether a profile of `profileModel` may be imported for `targetModel`
// (both hexadecimal text).
bool ModelsFit(const std::wstring& profileModel, const std::wstring& targetModel);

// The profile with the macros its buttons use spliced in before the end
// tag of its root; false when nothing was written.
bool ExportWithMacros(const std::wstring& source, const std::wstring& destination, const std::wstring& macroFile,
                      const MacroAssignments& assignments);
// The profile without its macro block at the destination, converted for the
// target model, and the block's macros merged into the macro file. `code`
// is what the conversion reported (0 for nothing).
bool ImportWithMacros(const std::wstring& source, const std::wstring& destination, const std::wstring& macroFile,
                      const std::wstring& targetModel, const MacroAssignments& assignments, int& code);
// False when the merged macro file could not be written (it then stays as
// it was); a macro file that does not load is left alone.
bool MergeMacros(const std::wstring& macroFile, const std::wstring& transferFile,
                 const MacroAssignments& assignments);

// Model conversion on import.
class IProfileImportAdapter {
 public:
  virtual bool Import(CXmlCursor& profile, bool& presetsChanged, int& code) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IProfileImportAdapter() = default;
};

IProfileImportAdapter* CreateProfileImportAdapter(const std::wstring& profileModel, const std::wstring& targetModel);
bool ConvertProfileForModel(const std::wstring& targetModel, const std::wstring& profile, bool& presetsChanged,
                            int& code);

struct DpiPresets {
  std::wstring list;
  int count = 0;
  bool usedDefault = false;
};
DpiPresets LimitDpiPresets(const std::wstring& list);
bool HasPresetAbove3200(const std::wstring& list);

// The whole run over the four arguments; the result is the exit code.
int RunProfileDump(int argc, const wchar_t* const* argv);

}  // namespace profiledump

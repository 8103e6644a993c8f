// TarvSearchHelper: the text the user has selected in the program in front,
// as a piece of a web address. The program is sent the copy key and the
// clipboard read; the user's clipboard is kept aside and put back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "StdStr.h"

namespace orn {

class TarvSearchHelper {
 public:
  TarvSearchHelper() = default;
  virtual ~TarvSearchHelper();
  TarvSearchHelper(const TarvSearchHelper&) = delete;
  TarvSearchHelper& operator=(const TarvSearchHelper&) = delete;

  // The whole capture: the escaped selection, empty when there is none.
  void GetSearchText(CStdStr<wchar_t>& text);
  void Clear();

  // UTF-8 bytes of the text with every byte an address may not hold raw
  // written as %XX (letters, digits and - . _ * ( ) stay as they are).
  static CStdStr<wchar_t> Escape(const std::wstring& text);

 private:
  struct SavedFormat {
    UINT format;
    std::vector<BYTE> bytes;
  };

  void SaveClipboard();
  void CopySelection();
  void RestoreClipboard();

  HANDLE m_clipboardData = nullptr;
  // Every format of the user's clipboard whose data is global memory.
  std::vector<SavedFormat> m_saved;
  CStdStr<wchar_t> m_result;
};

}  // namespace orn

// Text on the platform clipboard. The object that opened the clipboard
// closes it again when it goes; it belongs to the thread that opened it.
#pragma once

#include <windows.h>

#include "OrnUtilApi.h"
#include "StdStr.h"

class ORNUTIL_API Clipboard {
 public:
  virtual ~Clipboard();
  virtual bool open(HWND window) = 0;
  virtual bool close() = 0;
  virtual bool empty() = 0;
  virtual bool isAccessible() const = 0;
  virtual CStdStr<wchar_t> getText(UINT format) = 0;
  virtual bool setText(const CStdStr<wchar_t>& text, UINT format) = 0;

  static bool isFormatAvailable(UINT format);
};

class ORNUTIL_API ClipboardBase : public Clipboard {
 public:
  ClipboardBase();
  // A null window opens the clipboard for the calling task.
  ClipboardBase(bool openNow, HWND window);
  ~ClipboardBase() override;
  ClipboardBase(const ClipboardBase&) = delete;
  ClipboardBase& operator=(const ClipboardBase&) = delete;

  bool open(HWND window) override;
  bool close() override;
  bool empty() override;
  bool isAccessible() const override { return open_; }

 private:
  bool open_ = false;
};

class ORNUTIL_API ClassicClipboard : public ClipboardBase {
 public:
  ClassicClipboard();
  ClassicClipboard(bool openNow, HWND window);

  // The Unicode text, whatever format is asked for; empty when there is none.
  CStdStr<wchar_t> getText(UINT format) override;
  // Replaces the clipboard's contents with the text (and its terminator)
  // under the format.
  bool setText(const CStdStr<wchar_t>& text, UINT format) override;
};

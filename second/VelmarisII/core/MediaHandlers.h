// "VolumeMonitor" and "MMPlayer": application commands at the window under
// the cursor, the volume keys repeating while held (one repeat per class at
// a time, shared by all its objects), and the media player's shuffle.
#pragma once

#include "Handler.h"

namespace velmarisii {

// The repeat of one handler class: its thread timer and command.
class CAppCommandRepeat {
 public:
  // Sends the command once; a repeating one, when no repeat runs, is then
  // sent every 150 ms until Stop. While a repeat runs a repeating command
  // does nothing at all.
  void Press(UINT command, bool repeats);
  void Stop();
  bool Running() const { return m_timer != 0; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD);

  UINT_PTR m_timer = 0;
  UINT m_command = 0;
};

// WM_APPCOMMAND posted to the window under the cursor.
void PostAppCommand(UINT command);

// One command per parameter value, some repeating with the class's repeat.
struct AppCommandRow {
  const wchar_t* name;
  UINT command;
  bool repeats;
};

class CAppCommandHandler : public CHandler {
 public:
  // A held key stops repeating when its handler goes.
  ~CAppCommandHandler() override;
  // The row of the parameter's value (ignoring case); none: nothing. 1.
  int Execute(ActionContext* context) override;
  // Ends the class's repeat; 1.
  int Stop(ActionContext* context) override;

 protected:
  template <size_t N>
  CAppCommandHandler(CAppCommandRepeat& repeat, const wchar_t* parameter, const AppCommandRow (&rows)[N])
      : m_repeat(repeat), m_parameter(parameter), m_rows(rows), m_rowCount(N) {}

 private:
  CAppCommandRepeat& m_repeat;
  const wchar_t* m_parameter;
  const AppCommandRow* m_rows;
  size_t m_rowCount;
};

// "AppCommand": the volume keys.
class CVolumeMonitorHandler : public CAppCommandHandler {
 public:
  CVolumeMonitorHandler();
};

// "Action": the media keys, the volume keys with a repeat of their own,
// and the shuffle toggle of the player in front.
class CMediaHandler : public CAppCommandHandler {
 public:
  CMediaHandler();
  int Execute(ActionContext* context) override;

 private:
  static void Shuffle(const std::wstring& program);
};

}  // namespace velmarisii

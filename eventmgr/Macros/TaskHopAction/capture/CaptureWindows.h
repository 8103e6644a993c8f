// The background capture service of the software switcher: a worker thread
// that keeps a picture of every switchable window, minimised ones included,
// so that the canvas takes ready pictures when it opens. A window is
// captured again only when its title or its normal position changed.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "StdStr.h"
#include "Timer.h"

namespace taskhop {

class AnimationOff;
class PlaceHolderWindow;
class WindowPicture;

class CaptureWindows : public Timer {
 public:
  struct Record {
    HWND window = nullptr;
    HBITMAP picture = nullptr;  // owned by the cache's record
    int width = 0, height = 0;
    CStdStr<wchar_t> title;
    RECT normal{};
    int elevated = 0;
  };

  // Built on first use, on the host's window thread.
  static CaptureWindows* Instance();
  // The service when it runs, else null.
  static CaptureWindows* Existing();
  // With the last handler: stops the worker, waiting a bounded time for a
  // pass to end; a pass stuck in a hung program is left to end the service
  // by itself, the user's animation setting given back at once.
  static void Destroy();
  ~CaptureWindows() override;

  bool HasCapture(HWND window);
  bool HasFailed(HWND window);
  bool IsElevatedWindow(HWND window);
  // A copy of the record while the window exists; its picture is not the
  // caller's to keep or free, and may go at the next pass.
  Record GetCapture(HWND window);
  // The cached picture copied into the picture (sized to it) and its
  // rectangle; false without one.
  bool CopyCapture(HWND window, WindowPicture& picture, RECT& rect);
  void MarkFailed(HWND window);
  void StoreCapture(HWND window, int width, int height, HBITMAP picture, const CStdStr<wchar_t>& title,
                    const RECT& normal, int elevated, bool replace);

  void SetCollecting(bool collecting) { m_collecting = collecting; }
  bool IsCollecting() const { return m_collecting; }

  void CaptureWindow(HWND window);
  HBITMAP CaptureBitmap(HWND window, int width, int height, const CStdStr<wchar_t>& title);

  // Observations for tests: passes run and passes skipped while collecting.
  long Passes() const { return m_passes; }
  long SkippedPasses() const { return m_skipped; }
  // Milliseconds from the worker's start to the service's first pass; -1
  // before it.
  double FirstPassDelayMs() const { return m_firstPassDelayMs; }
  PlaceHolderWindow* Placeholder() const { return m_placeholder; }

 protected:
  void Tick() override;

 private:
  CaptureWindows();
  void Sweep();

  std::mutex m_lock;  // the cache and the failed map
  std::map<HWND, Record> m_captures;
  std::set<HWND> m_windows;
  std::map<HWND, int> m_failed;
  // The running pass's hold on the animation setting, under m_lock: a
  // pass left stuck in a hung window gives the setting back through it.
  std::shared_ptr<AnimationOff> m_animation;
  std::atomic<bool> m_collecting{false};
  std::atomic<bool> m_inPass{false};
  int m_screenDepth = 0;
  PlaceHolderWindow* m_placeholder = nullptr;
  bool m_abandoned = false;  // Destroy left the service to its worker
  std::atomic<long> m_passes{0}, m_skipped{0};
  LARGE_INTEGER m_startedAt{};
  std::atomic<double> m_firstPassDelayMs{-1};
};

}  // namespace taskhop

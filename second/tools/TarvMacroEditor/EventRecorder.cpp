#include "EventRecorder.h"

#include <cwchar>
#include <cwctype>

#include "KeyNames.h"

namespace tarvmacro {

namespace {

bool IsButtonDown(USHORT flags) { return flags == 1 || flags == 4 || flags == 16 || flags == 64 || flags == 256; }
bool IsButtonUp(USHORT flags) { return flags == 2 || flags == 8 || flags == 32 || flags == 128 || flags == 512; }
constexpr USHORT kWheelTurn = 1024;

}  // namespace

int DelayFromTicks(LONGLONG ticks, LONGLONG frequency) {
  if (frequency < 1000000) return 0;
  LONGLONG micro = (ticks < 0 ? -ticks : ticks) / (frequency / 1000000);
  LONGLONG ms = micro / 1000;
  return ms > kMaxDelayMs ? kMaxDelayMs : static_cast<int>(ms);
}

void EventRecorder::Start(int insertAt, int skip) {
  insertionBase_ = insertAt;
  insertionCount_ = -1;
  skip_ = skip;
  QueryPerformanceCounter(&pauseStart_);
}

void EventRecorder::Stop() {
  insertionBase_ = -1;
  insertionCount_ = -1;
  skip_ = 0;  // a recording the hotkey starts later drops only its own
}

int EventRecorder::NextInsertPosition() {
  if (insertionBase_ == -1) return rows_.Count();
  if (insertionCount_ == -1) {
    insertionCount_ = 0;
    return insertionBase_;
  }
  return insertionBase_ + ++insertionCount_;
}

void EventRecorder::OnRecordedEvent(int kind, USHORT first, USHORT second, USHORT third, ULONG data,
                                    const std::wstring& text, int macro, const RecordOptions& options) {
  if (kind == 0 && !options.keyboard && !options.singleKeystroke) return;
  if (kind == 1 && !options.mouse && !options.singleKeystroke) return;
  if (skip_ > 0) {
    --skip_;
    return;
  }
  if (_wcsicmp(text.c_str(), L"0x0") == 0) return;

  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  const int delay = DelayFromTicks(now.QuadPart - pauseStart_.QuadPart, frequency.QuadPart);
  int position = NextInsertPosition();

  // The row this report gives, if any.
  EventRow shown;
  shown.image = -1;
  USHORT a = 0, b = 0, c = 0;
  if (kind == 0 && options.keyboard) {
    if (data == WM_KEYDOWN || data == WM_SYSKEYDOWN) shown.image = kKeyDown;
    if (data == WM_KEYUP || data == WM_SYSKEYUP) shown.image = kKeyUp;
    shown.text = text;
    for (wchar_t& ch : shown.text) ch = static_cast<wchar_t>(std::towupper(ch));
    a = first, b = second, c = third;
  } else if (kind == 1 && options.mouse) {
    if (IsButtonDown(third)) shown.image = kMouseDown;
    if (IsButtonUp(third)) shown.image = kMouseUp;
    if (IsButtonDown(third) || IsButtonUp(third)) shown.text = GetMouseEventName(third, strings_);
    if (third == kWheelTurn && !options.singleKeystroke) {
      shown.image = kMouseWheel;
      shown.text =
          GetMouseEventName(static_cast<USHORT>(data) <= 32768 ? kWheelForwardName : kWheelBackwardName, strings_);
    }
    a = third, b = static_cast<USHORT>(data);
  }

  // A report that gives no row (several buttons, a horizontal wheel, an
  // unknown message) records nothing, not even its pause.
  if (shown.image >= 0) {
    if (options.delay && !options.singleKeystroke) {
      EventRow pause{kDelay, std::to_wstring(delay) + L" ms"};
      rows_.Insert(position, pause);
      document_.StoreEvent(macro, position, pause, 0, 0, 0);
      ++position;
      NextInsertPosition();
    }
    rows_.Insert(position, shown);
    document_.StoreEvent(macro, position, shown, a, b, c);
    ++position;
  }
  rows_.Focus(position - 1);
  if (shown.image >= 0) QueryPerformanceCounter(&pauseStart_);
}

}  // namespace tarvmacro

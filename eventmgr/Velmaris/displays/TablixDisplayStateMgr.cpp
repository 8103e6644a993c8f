/*
 * Turns notifications into text and lamp settings on a small screen. OnEvent stores what arrived
 * in the member strings, Choose picks which of them to show, and a Show method lays out the lines
 * and queues them. Work, on its own thread, empties the queues into the device, while time, mode
 * and start-up records go out directly on the calling thread. Attach must store the device handle
 * before it starts that thread, and the destructor ends the alert thread before the worker. One
 * lock guards the two queues, another the decision to restart or end the alert.
 */
#include "TablixDisplayStateMgr.h"

#include <algorithm>

#include "EventMgr.h"
#include "Format.h"
#include "HandlerVolumeMonitor.h"
#include "OrnApp.h"
#include "OrnXML.h"
#include "StringCut.h"
#include "ZephWrapper.h"

namespace velmaris {

namespace {

constexpr ULONG kAllLines = 0xFFFFFFFF;
constexpr ULONG kClear = 1, kShort = 2, kLong = 3, kTwo = 4;
constexpr ULONG kClock = 2;
constexpr DWORD kAlertTime = 900000;
constexpr DWORD kGreetingTime = 10000;
constexpr wchar_t kStart = 0x10, kEnd = 0x11, kMark = 0x16;

LANGID g_userLanguage = 0;

struct TextRecord {  // QD_SET_DISPLAY_LINES, QD_SET_LOCAL_MESSAGES and QD_GET_LOCAL_MESSAGES
  ULONG size = 32;
  ULONG a = 0, b = 0, c = 0;
  const wchar_t* text = nullptr;
  ULONGLONG zero = 0;
};
// The record states its size as 32, so a changed member that breaks this stops the build instead
// of sending a wrong size.
static_assert(sizeof(TextRecord) == 32);

// Counts the terminating zero too: "abc" gives (3 + 1) * 2 = 8 bytes.
ULONG ByteLength(const std::wstring& text) { return static_cast<ULONG>((text.size() + 1) * sizeof(wchar_t)); }

// Pads only on the left, for a 16-column line: five characters get (16 - 5) / 2 = 5 spaces. Texts
// of 16 or more come back unchanged, so callers cut first where the width matters.
std::wstring Centred(const std::wstring& text) {
  if (text.size() > 15) return text;
  return std::wstring((16 - text.size()) / 2, L' ') + text;
}

std::wstring Left(const std::wstring& text, size_t n) { return text.substr(0, std::min(n, text.size())); }

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Breaks the text into screen lines and fills lines first.. of the page;
// answers whether the page's last line was filled.
template <size_t N>
bool FillLines(std::wstring (&lines)[N], size_t first, const std::wstring& text) {
  // Pieces go to consecutive lines from `first`, and those beyond the page are dropped.
  const auto pieces = StringCut(CStdStr<wchar_t>(text), 16);
  size_t line = first;
  for (const auto& piece : pieces) {
    if (line >= N) break;
    lines[line++] = piece;
  }
  if (line < N) return false;
  // Reaching the last line always ends it in dots. Its own end mark goes first so that exactly one
  // remains, and 12 characters, three dots and the mark make 16.
  std::wstring& last = lines[N - 1];
  last.erase(std::remove(last.begin(), last.end(), kEnd), last.end());
  last = Left(last, 12) + L"..." + kEnd;
  return true;
}

}  // namespace

void CTablixDisplayStateMgr::SetUserLanguage(LANGID language) { g_userLanguage = language; }

// Tests the primary and sub-language parts of the id: 0x0804 splits into primary 4 and sub 2 and
// answers false, while 0x0C04 has sub 3 and answers true. On false, OnEvent shows a general notice
// instead of the sender and text.
bool CTablixDisplayStateMgr::CanShowUserLanguage() {
  const LANGID language = g_userLanguage ? g_userLanguage : GetUserDefaultLangID();
  const int primary = PRIMARYLANGID(language), sub = SUBLANGID(language);
  switch (primary) {
    case 8: case 17: case 18: case 21: case 25: return false;
    case 4: return sub != 1 && sub != 2;
    case 22: return sub != 2;
    default: return true;
  }
}

// Only the locks exist from here on; the events and the worker come with StartWorker.
CTablixDisplayStateMgr::CTablixDisplayStateMgr() {
  InitializeCriticalSection(&m_queueLock);
  InitializeCriticalSection(&m_alertLock);
}

CTablixDisplayStateMgr::~CTablixDisplayStateMgr() {
  if (m_device) {
    for (ULONG line = 0; line < 3; ++line) SendLine(line, kClear, {});
    m_lastShown = 0;
    for (int field = 0; field < 3; ++field) QueueLamp(field, 1);
    SendControl(1, 0x100);
    SendTime();
    SendMode(kClock);
    EndGreeting();
  }
  // The worker must still be running here: the alert thread's last act is to queue the control
  // that ends the blinking.
  StopAlert();
  if (m_workerStarted) {
    SetEvent(m_stop);
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_workerStarted = false;
  }
  // Both threads wait on these handles and use the locks, so closing and deleting come after both
  // have ended.
  for (HANDLE event : {m_work, m_stop, m_alertStop, m_alertRestart})
    if (event) CloseHandle(event);
  DeleteCriticalSection(&m_alertLock);
  DeleteCriticalSection(&m_queueLock);
}

// ---------------------------------------------------------------------------
// Sends.
void CTablixDisplayStateMgr::SendMode(ULONG mode) {
  // Each device record opens with its own size in bytes, here three ULONGs of four.
  ULONG record[3] = {12, mode, 0};
  PQD_DeviceControl(m_handle, QD_SET_DISPLAY_MODE, record);
}

void CTablixDisplayStateMgr::SendLine(ULONG index, ULONG mode, const Line& text) {
  TextRecord record;
  record.a = index;
  record.b = mode;
  // Only an empty text in clear mode goes out as a null pointer with length 0. In the other modes
  // an empty text still has its terminator, so the length is 2.
  record.c = text.empty() && mode == kClear ? 0 : ByteLength(text);
  record.text = text.empty() && mode == kClear ? nullptr : text.c_str();
  PQD_DeviceControl(m_handle, QD_SET_DISPLAY_LINES, &record);
}

void CTablixDisplayStateMgr::SendControl(ULONG kind, ULONG value) {
  ULONG record[4] = {16, kind, value, 0};
  PQD_DeviceControl(m_handle, QD_SET_DISPLAY_CONTROL, record);
}

void CTablixDisplayStateMgr::SendTime() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  // The device gets a two-digit year and months counted from 0: March 2024 is sent as 24 and 2.
  ULONG record[8] = {32, static_cast<ULONG>(now.wYear % 100), static_cast<ULONG>(now.wMonth - 1), now.wDay,
                     now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond};
  PQD_DeviceControl(m_handle, QD_SET_DISPLAY_TIME, record);
}

void CTablixDisplayStateMgr::SendLocalMessage(ULONG index, const Line& text) {
  TextRecord record;
  record.a = index;
  // The byte length goes in the second field here, but in the third for SendLine, where the second
  // holds the mode.
  record.b = ByteLength(text);
  record.text = text.c_str();
  PQD_DeviceControl(m_handle, QD_SET_LOCAL_MESSAGES, &record);
}

void CTablixDisplayStateMgr::QueueLine(ULONG index, ULONG mode, const Line& text) {
  EnterCriticalSection(&m_queueLock);
  m_lines.push_back({index, mode, text});
  LeaveCriticalSection(&m_queueLock);
  // The event remembers a single signal however many records were queued before the worker wakes,
  // which is why Work empties both queues each time.
  SetEvent(m_work);
}

void CTablixDisplayStateMgr::QueueControl(ULONG kind, ULONG value) {
  EnterCriticalSection(&m_queueLock);
  m_controls.push_back({kind, value});
  LeaveCriticalSection(&m_queueLock);
  SetEvent(m_work);
}

void CTablixDisplayStateMgr::StartWorker() {
  // A second call must not replace the events the running worker waits on.
  if (m_workerStarted) return;
  m_work = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_alertStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_alertRestart = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Set before the thread exists, so that a worker ending early cannot have its own `false`
  // overwritten.
  m_workerRunning = true;
  m_worker = CreateThread(nullptr, 0, &WorkerMain, this, 0, nullptr);
  m_workerStarted = m_worker != nullptr;
  if (!m_workerStarted) m_workerRunning = false;
}

DWORD WINAPI CTablixDisplayStateMgr::WorkerMain(void* self) {
  static_cast<CTablixDisplayStateMgr*>(self)->Work();
  return 1;
}

// Alternates between emptying the queues and sleeping. Each record is taken under the lock but
// sent after its release, so a slow device does not hold up the threads that queue. This is the
// sole place that removes records.
void CTablixDisplayStateMgr::Work() {
  for (;;) {
    for (;;) {  // lines first, then the lamps
      EnterCriticalSection(&m_queueLock);
      // A control is taken only when no line waits: line, control, line in the queues goes out as
      // line, line, control.
      const bool line = !m_lines.empty(), control = !line && !m_controls.empty();
      LineRecord lineRecord;
      ControlRecord controlRecord = {};
      if (line) {
        lineRecord = std::move(m_lines.front());
        m_lines.pop_front();
      } else if (control) {
        controlRecord = m_controls.front();
        m_controls.pop_front();
      }
      LeaveCriticalSection(&m_queueLock);
      if (line) {
        SendLine(lineRecord.index, lineRecord.mode, lineRecord.text);
      } else if (control) {
        SendControl(controlRecord.kind, controlRecord.value);
      } else {
        break;
      }
    }
    // The work event first: what was queued before the stop is still sent.
    const HANDLE events[2] = {m_work, m_stop};
    // Any result other than the work event, a failed wait included, ends the thread.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
      m_workerRunning = false;
      return;
    }
    EnterCriticalSection(&m_queueLock);
    const bool lines = !m_lines.empty();
    LeaveCriticalSection(&m_queueLock);
    if (lines) {
      ULONG record[3] = {12, 0, 0};
      // Lines need mode 0. If the clock is up (mode 2), the old lines are cleared and the mode is
      // switched before the loop returns to sending the new ones.
      if (PQD_DeviceControl(m_handle, QD_GET_DISPLAY_MODE, record) == QD_SUCCESS && record[1] != 0) {
        SendLine(kAllLines, kClear, {});
        SendMode(0);
      }
    }
  }
}

// ---------------------------------------------------------------------------
CStdStr<wchar_t> CTablixDisplayStateMgr::Customized(const wchar_t* id) {
  auto* manager = dynamic_cast<CEventMgr*>(m_eventMgr);
  ornxml::CXMLParser* document = manager ? manager->GetCustomization() : nullptr;
  const wchar_t* text = document ? document->LoadStringW(id) : nullptr;
  // An answer equal to the id counts as no text, so callers get an empty string and the id does
  // not reach the screen.
  return text && wcscmp(text, id) != 0 ? CStdStr<wchar_t>(text) : CStdStr<wchar_t>();
}

CStdStr<wchar_t> CTablixDisplayStateMgr::Param(const wchar_t* name) {
  CStdStr<wchar_t> text;
  m_device->GetParam(name, text);
  return text;
}

bool CTablixDisplayStateMgr::BoolParam(const wchar_t* name) {
  // Stays the answer if the device leaves the value untouched.
  bool value = false;
  m_device->GetParamBool(name, value);
  return value;
}

bool CTablixDisplayStateMgr::Attach(IDisplayDevice* device) {
  if (!Store(device)) return false;
  // A failed Initialize does not stop the set-up; its result is only passed back at the end.
  const bool attached = Initialize();
  for (LONG number : {kMediaNotification, kDismissNotification, kMediaStoppedNotification, kClockNotification})
    Subscribe(number);
  m_timerId = 0;
  // Must precede StartWorker, because the worker reads the handle for each send.
  m_handle = device->GetHandle();
  StartWorker();
  SendTime();
  SendMode(kClock);
  for (ULONG line = 0; line < 3; ++line) SendLine(line, kClear, {});
  m_lastShown = 0;
  QueueLamp(0, 1);
  QueueLamp(1, 1);

  m_connecting = Param(L"connecting");
  m_noNetwork = Param(L"nonetwork");
  m_failed = Param(L"failed");
  m_connected = Param(L"connected");
  m_months = Param(L"months");
  m_lead0 = BoolParam(L"Lead_0_Time");
  m_timeFormat = BoolParam(L"Time_Format");
  m_hourBlinkDots = BoolParam(L"HourBlinkDots");
  m_playing = Customized(L"IDS_MEDIA_STATE_PLAYING");
  m_paused = Customized(L"IDS_MEDIA_STATE_PAUSED");
  if (ornxml::CXMLParser* config = m_eventMgr ? m_eventMgr->GetXMLParser() : nullptr) {
    const wchar_t* country = config->LoadStringW(L"LCD_COUNTRY_ID");
    // As in Customized, getting the id back means that no country is set.
    m_country = country && wcscmp(country, L"LCD_COUNTRY_ID") != 0 ? country : L"";
  }
  device->HideParam(L"LCDStartPos");

  wchar_t buffer[8] = {};
  TextRecord question;
  question.a = 6;
  question.b = sizeof buffer;
  question.text = buffer;
  PQD_DeviceControl(m_handle, QD_GET_LOCAL_MESSAGES, &question);
  // Messages 2 to 5 are connecting, no network, connected and failed, so the order of this list
  // fixes their numbers. Number 1 carries the month names and the country.
  ULONG index = 2;
  for (const auto* text : {&m_connecting, &m_noNetwork, &m_connected, &m_failed})
    SendLocalMessage(index++, Centred(*text));
  std::wstring months = m_months;
  if (months.empty() || months[0] != L'\n') months += L'\n';
  SendLocalMessage(1, months + m_country);
  // Finds the longest month name between line breaks. A missing final break is handled by taking
  // the end of the text: "Jan\nFebr\nMay" gives 3, 4, 3, so 4, and the format record below gets 4
  // and 6 - 4 = 2.
  size_t longest = 0;
  for (size_t at = 0; at <= m_months.size();) {
    const size_t end = std::min(m_months.find(L'\n', at), m_months.size());
    longest = std::max(longest, end - at);
    at = end + 1;
  }
  ULONG format[9] = {36, m_country == L"1" ? 1u : 0u, m_timeFormat, m_lead0, m_hourBlinkDots, 0,
                     static_cast<ULONG>(longest), static_cast<ULONG>(6 - static_cast<LONG>(longest)), 0};
  PQD_DeviceControl(m_handle, QD_SET_DISPLAY_TIME_FORMAT, format);
  SendNumberFormat();
  Greet();
  SendTime();
  IMacro* macro = m_eventMgr ? m_eventMgr->CreateMacro(L"VolumeMonitor") : nullptr;
  if (auto* volume = dynamic_cast<IHandlerVolumeMonitor*>(macro)) device->SetDisplayControlEx(2, volume->IsMuted() ? 2 : 1);
  // Released whether or not it offers the volume interface, since the cast adds no reference.
  if (macro) macro->Release();
  return attached;
}

void CTablixDisplayStateMgr::SendNumberFormat() {
  if (!m_device || !m_device->HasCalculatorFormat()) return;
  DisplayCalcFormatRecord record;
  ReadLocaleSeparators(record.thousands, record.decimal);
  // Separators outside ASCII are replaced by a space: 0xA0 becomes 0x20.
  for (BYTE* separator : {&record.thousands, &record.decimal})
    if (*separator >= 0x80) *separator = ' ';
  PQD_DeviceControl(m_handle, QD_SET_DISPLAY_CALC_FORMAT, &record);
}

// Ignores its arguments and queues the same control that Alert uses for its sound.
void CTablixDisplayStateMgr::SendModeCommand(int, int, int) { QueueControl(3, 2); }

// ---------------------------------------------------------------------------
// What the screen shows.
void CTablixDisplayStateMgr::SendPage(const Page& page) {
  if (!page.lines[3].empty()) {
    for (ULONG k = 0; k < 3; ++k) QueueLine(k, kTwo, page.lines[k] + L'\n' + page.lines[k + 3]);
    return;
  }
  for (ULONG k = 0; k < 3; ++k) QueueLine(k, page.lines[k].size() > 16 ? kLong : kShort, page.lines[k]);
}

void CTablixDisplayStateMgr::ShowEmail() {
  // The mail overwrites the title's lines, so forgetting them makes ShowMedia send all three
  // again.
  for (auto& line : m_lastMedia) line.clear();
  Page page;
  std::wstring sender = m_sender;
  // 13 characters and three dots fill the 16 columns exactly.
  if (sender.size() > 16) sender = Left(sender, 13) + L"...";
  page.lines[0] = Upper(sender);
  FillLines(page.lines, 1, kStart + std::wstring(m_mail) + kEnd);
  SendPage(page);
}

void CTablixDisplayStateMgr::ShowMessage() {
  Page page;
  FillLines(page.lines, 0, kStart + std::wstring(m_message) + kEnd);
  SendPage(page);
}

// Builds title, progress bar and status, then queues only the lines that differ from the last ones
// sent, so that frequent position updates cost little.
void CTablixDisplayStateMgr::ShowMedia() {
  std::wstring lines[3];
  lines[0] = m_track ? cFormat(L"%d%c%s -- %s    ", m_track, kStart, m_first.c_str(), m_second.c_str()).Text()
                     : cFormat(L"%c%s -- %s    ", kStart, m_first.c_str(), m_second.c_str()).Text();
  if (lines[0].size() > 48) {
    lines[0] = Left(lines[0], 45) + L"...";
  } else {
    lines[0] += L' ';
  }
  lines[1] = std::wstring(16, L'-');
  // Position 60 of 240 gives 16 * 60 / 240 = 4. At the very end the result would be 16, one past
  // the bar, hence the limit of 15. The 64-bit product cannot overflow, and an unknown length of 0
  // puts the mark at the start.
  const ULONG mark = m_length ? std::min<ULONGLONG>(16ull * m_position / m_length, 15) : 0;
  lines[1][mark] = kMark;
  if (m_state == 1 || m_state == 2)
    lines[2] = cFormat(L"%-10s", (m_state == 1 ? m_playing : m_paused).c_str()).Text();
  // Ten columns of state and six of time fill the line: 245 seconds is written as "  4:05". In
  // other states the time stands alone.
  lines[2] += cFormat(L" %2d:%02d", static_cast<int>(m_length / 60), static_cast<int>(m_length % 60)).Text();
  for (ULONG k = 0; k < 3; ++k) {
    if (lines[k] == m_lastMedia[k] && !m_lastMedia[k].empty()) continue;
    QueueLine(k, k == 0 ? kLong : kShort, lines[k]);
    m_lastMedia[k] = lines[k];
  }
}

void CTablixDisplayStateMgr::ShowGreeting() {
  Page page;
  page.lines[0] = Centred(Left(m_greeting, 16));
  page.lines[1] = Centred(Left(m_greetingName, 16));
  SendPage(page);
}

// Picks by priority. Media wins outright unless the device lets messages interrupt it. Then comes
// the kind shown last, if still held, then message, mail, media, greeting and finally the clock.
void CTablixDisplayStateMgr::Choose() {
  const bool mail = !m_sender.empty() || !m_mail.empty(), message = !m_message.empty();
  const bool media = !m_first.empty() || !m_second.empty();
  // Setting 1 means nothing is held, 3 that the item is the last shown or the only one, 2 that
  // another kind is held as well. With both held and a message shown last, mail gets 2 and message
  // gets 3.
  QueueLamp(0, mail ? (m_lastShown == 1 || !message ? 3 : 2) : 1);
  QueueLamp(1, message ? (m_lastShown == 2 || !mail ? 3 : 2) : 1);
  if (media && !m_device->GetInterruptMedia(false)) return ShowMedia();
  if (m_lastShown != 2 || !message) {
    if (m_lastShown == 1 && mail) return ShowEmail();
    if (!message) {
      if (mail) return ShowEmail();
      if (media) return ShowMedia();
      if (!m_greeting.empty() || !m_greetingName.empty()) return ShowGreeting();
      return SendMode(kClock);
    }
  }
  ShowMessage();
}

// Empties both title strings, which is how Choose knows that there is no media. It does not
// redraw; that is left to the caller.
void CTablixDisplayStateMgr::ClearMedia() {
  m_track = 0;
  m_first.clear();
  m_second.clear();
  m_length = m_position = 0;
  m_state = 0;
  for (auto& line : m_lastMedia) line.clear();
}

// ---------------------------------------------------------------------------
void CTablixDisplayStateMgr::Greet() {
  // Runs inside Attach and holds it up for the wait below.
  if (!m_eventMgr || !m_device->GetDisplayGreetings(false)) return;
  Sleep(ScaledWait(500));
  m_greetingName = m_device->GetGreetingName(false);
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  // Hours 0 to 11 are morning, 12 to 17 afternoon, 18 to 23 evening.
  const wchar_t* which = now.wHour <= 11 ? L"MorningGreeting" : now.wHour >= 18 ? L"EveningGreeting" : L"AfternoonGreeting";
  m_greeting = Param(which);
  Choose();
  if (!m_timerId) {
    StartTimer(ScaledWait(kGreetingTime));
    SetEvent(m_work);
  }
}

// Reached from the timer and from the destructor. With both greeting strings empty, Choose falls
// through to whatever comes next.
void CTablixDisplayStateMgr::EndGreeting() {
  StopTimer();
  m_timerId = 0;
  m_greeting.clear();
  m_greetingName.clear();
  Choose();
}

void CTablixDisplayStateMgr::TimerProc(UINT, UINT) { EndGreeting(); }

// ---------------------------------------------------------------------------
// The alert: one thread blinks for up to 15 minutes; a new alert while it
// runs restarts its time instead of starting a second thread.
void CTablixDisplayStateMgr::Alert() {
  if (m_device->GetAlertBlinkLED(false)) {
    // AlertMain clears the running flag under this same lock, so a restart cannot be signalled to
    // a thread that has already decided to end.
    EnterCriticalSection(&m_alertLock);
    const bool stopping = WaitForSingleObject(m_alertStop, 0) == WAIT_OBJECT_0;
    if (m_alertRunning && !stopping) {
      SetEvent(m_alertRestart);
      LeaveCriticalSection(&m_alertLock);
    } else {
      // StopAlert waits for a thread that may need this lock to finish; keeping it here would
      // block both for good.
      LeaveCriticalSection(&m_alertLock);
      StopAlert();  // the old thread ends before the new one starts
      // The stop event stays set until reset by hand, so a new thread would otherwise end at once.
      ResetEvent(m_alertStop);
      ResetEvent(m_alertRestart);
      m_alertRunning = true;
      m_alertThread = CreateThread(nullptr, 0, &AlertMain, this, 0, nullptr);
      if (!m_alertThread) m_alertRunning = false;
    }
  }
  if (m_device->GetAlertPlaySound(false)) QueueControl(3, 2);
}

DWORD WINAPI CTablixDisplayStateMgr::AlertMain(void* self) {
  auto* manager = static_cast<CTablixDisplayStateMgr*>(self);
  manager->QueueControl(2, 1);
  const HANDLE events[2] = {manager->m_alertStop, manager->m_alertRestart};
  for (;;) {
    const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kAlertTime);
    // Waiting again starts a fresh 900000 ms, the full 15 minutes.
    if (woke == WAIT_OBJECT_0 + 1) continue;
    EnterCriticalSection(&manager->m_alertLock);
    // A restart may arrive between the timeout and taking the lock. This zero-length wait picks it
    // up and uses up the signal, so the alert goes on.
    if (woke == WAIT_TIMEOUT && WaitForSingleObject(manager->m_alertRestart, 0) == WAIT_OBJECT_0) {
      LeaveCriticalSection(&manager->m_alertLock);
      continue;
    }
    manager->QueueControl(2, 0);
    manager->m_alertRunning = false;
    LeaveCriticalSection(&manager->m_alertLock);
    return 1;
  }
}

// Also needed after the thread has ended by timeout, to close its handle. The caller must not hold
// the alert lock.
void CTablixDisplayStateMgr::StopAlert() {
  if (!m_alertThread) return;
  SetEvent(m_alertStop);
  WaitForSingleObject(m_alertThread, INFINITE);
  CloseHandle(m_alertThread);
  m_alertThread = nullptr;
}

// ---------------------------------------------------------------------------
void CTablixDisplayStateMgr::OnEvent(cEventNotificationHolder* holder) {
  cEventNotification* notification = holder ? holder->notification : nullptr;
  if (!notification || !m_device) return;
  switch (notification->m_kind) {
    case kEmailNotification: {
      auto* mail = dynamic_cast<cEmailEventNotification*>(notification);
      // A filtered sender suppresses the alert as well as the text, whereas switching off the
      // notification below still leaves the alert.
      if (!mail || IsFilteredOut(mail->m_sender)) return;
      if (m_device->GetEnableEmailNotification(false)) {
        m_lastShown = 1;
        const bool shown = CanShowUserLanguage();
        m_sender = shown ? mail->m_sender : CStdStr<wchar_t>();
        m_mail = shown ? mail->m_message : Customized(L"IDS_ONE_NEW_EMAIL_MESSAGE");
        Choose();
      }
      return Alert();
    }
    case kInstantMessageNotification:
      if (IsFilteredOut(notification->m_text)) return;
      if (m_device->GetEnableIMNotification(false)) {
        m_lastShown = 2;
        m_message = CanShowUserLanguage() ? notification->m_text : Customized(L"IDS_ONE_NEW_MESSAGE");
        Choose();
      }
      return Alert();
    case kMediaNotification: {
      auto* media = dynamic_cast<cMediaEventNotification*>(notification);
      if (!media) return;
      if (media->m_state == 0) {
        ClearMedia();
      } else {
        m_track = media->m_track;
        m_first = media->m_first;
        m_second = media->m_second;
        m_length = media->m_length;
        m_position = media->m_position;
        m_state = media->m_state;
      }
      // The new media state is stored but not drawn while a mail or message has the screen.
      if ((m_lastShown == 1 || m_lastShown == 2) && m_device->GetInterruptMedia(false)) return;
      return Choose();
    }
    case kDismissNotification: {
      // Signals without waiting; the thread's handle is closed by a later StopAlert.
      if (m_alertStop) SetEvent(m_alertStop);
      const bool mail = !m_sender.empty() || !m_mail.empty(), message = !m_message.empty();
      auto clearMail = [&] { m_sender.clear(), m_mail.clear(); };
      // Removes one item per call. With both held and a message shown last, the first call drops
      // the message and Choose brings up the mail; the next call drops the mail. The greeting goes
      // only when neither is held.
      if (m_lastShown == 2 ? message : !mail && message) {
        m_message.clear();
      } else if (mail) {
        clearMail();
      } else {
        m_greeting.clear();
        m_greetingName.clear();
      }
      Choose();
      // Reset after Choose, which still needs the old value; from then on media updates may draw
      // again.
      m_lastShown = 0;
      return;
    }
    case kMediaStoppedNotification:
      SendTime();
      return ClearMedia();
    case kMuteNotification:
      // The mute lamp is field 2, so settings 2 and 1 are shifted by 8 bits, as QueueLamp would
      // do.
      return SendControl(1, _wcsicmp(notification->m_text.c_str(), L"TRUE") == 0 ? 0x200 : 0x100);
    case kClockNotification:
      SendTime();
      return SendMode(kClock);
    default:
      return;
  }
}

}  // namespace velmaris

#include "ZoomSupport.h"

#include <cwchar>
#include <list>
#include <mutex>
#include <new>

#include "ProcessFinder.h"

namespace orn {

namespace {

const wchar_t* const kKnownNames[] = {
    L"winword.exe", L"powerpnt.exe", L"excel.exe", L"photoshopalbum.exe", L"photoshop album starter edition.exe",
    L"ComponentLauncher.exe", L"photoshopelementsorganizer.exe", L"medivane.exe", L"acrord32.exe", L"iexplore.exe",
    L"acrobat.exe", L"firefox.exe", L"mozilla.exe", L"netscp.exe", L"chrome.exe", L"netscp6.exe", L"netscape.exe",
    L"imageready.exe", L"safari.exe", L"photoshop.exe", L"photoshopelements.exe", L"photoshopelementseditor.exe",
    L"explorer.exe", L"rundll32.exe", L"ois.exe", L"bridge.exe", L"wpwin12.exe", L"wpwin13.exe", L"prwin12.exe",
    L"prwin13.exe", L"qpw.exe", L"opera.exe", L"acdsee7.exe", L"acdsee8pro.exe", L"acdsee8.exe", L"acdsee9pro.exe",
    L"acdsee9.exe", L"acdseeqv.exe", L"illustrator.exe", L"indesign.exe", L"quarkxpress.exe", L"velmaris.exe",
    L"pi.exe", L"photogallery.exe", L"picasa2.exe", L"picasa3.exe", L"paint shop pro x.exe",
    L"windowsphotogallery.exe", L"googleearth.exe", L"hpqimzone.exe"};

struct OfficeId {
  const wchar_t* progId;
  CLSID clsid;
  bool resolved;
};

struct SupportState {
  bool started = false;
  CProcessFinder* finder = nullptr;
  CZoomBtnsWnd* window = nullptr;
  bool english = false;
  OfficeId office[3] = {{L"Word.Application", {}, false},
                        {L"Excel.Application", {}, false},
                        {L"PowerPoint.Application", {}, false}};
  std::recursive_mutex lock;  // the record list
  std::list<CZoomedApp> records;
  KeyboardLayoutNameSource layoutName = &GetKeyboardLayoutNameW;
};

SupportState& State() {
  static SupportState* state = new SupportState;  // outlives the handlers of any thread
  return *state;
}

bool ParseEnglish(const wchar_t* name) {
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(name, &end, 16);
  return end != name && *end == L'\0' && (value & 0x3FF) == LANG_ENGLISH;
}

}  // namespace

BEGIN_MESSAGE_MAP(CZoomBtnsWnd, CHiddenWnd)
  ON_MESSAGE(CZoomBtnsWnd::kAdjustZoomLevel, OnAdjustZoomLevel)
END_MESSAGE_MAP()

LRESULT CZoomBtnsWnd::OnAdjustZoomLevel(WPARAM, LPARAM lParam) {
  CZoomedApp record;
  std::lock_guard<std::recursive_mutex> hold(State().lock);
  if (LookupZoomedApp(record)) {
    record.m_zoomLevel += static_cast<LONG>(lParam);
    WriteBackZoomedApp(record);
  }
  return 0;
}

int StartZoomSupport() {
  SupportState& s = State();
  if (!s.started) {
    s.started = true;
    if (!s.finder) s.finder = CProcessFinder::Instance(false);
    s.window = new (std::nothrow) CZoomBtnsWnd;
    if (s.window && !s.window->Create(nullptr, nullptr)) {
      delete s.window;
      s.window = nullptr;
    }
    wchar_t name[KL_NAMELENGTH] = {};
    s.english = s.layoutName && s.layoutName(name) && ParseEnglish(name);
  }
  for (OfficeId& id : s.office)
    if (!id.resolved) id.resolved = SUCCEEDED(CLSIDFromProgID(id.progId, &id.clsid));
  return 1;
}

int EndZoomSupport() {
  SupportState& s = State();
  if (!s.started) return 1;
  s.started = false;
  if (s.window) {
    s.window->Shutdown();
    delete s.window;
    s.window = nullptr;
  }
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  s.records.clear();
  return 1;
}

bool LookupZoomedApp(CZoomedApp& record) {
  SupportState& s = State();
  if (!s.finder) return false;
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  record.m_window = GetForegroundWindow();
  for (CZoomedApp& entry : s.records)
    if (entry.m_window == record.m_window) {
      record = entry;
      return true;
    }
  CProcessFinder::WaitForegroundWindow();
  record.m_processName = s.finder->GetForegroundProcessName(0);
  record.m_known = IsKnownZoomProgram(record.m_processName.c_str()) ? 1 : 0;
  s.records.remove_if([](const CZoomedApp& entry) { return !IsWindow(entry.m_window); });
  s.records.push_front(record);
  return true;
}

void WriteBackZoomedApp(const CZoomedApp& record) {
  SupportState& s = State();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  for (CZoomedApp& entry : s.records)
    if (entry.m_window == record.m_window) {
      entry = record;
      return;
    }
}

bool ZoomSupportStarted() { return State().started; }
CProcessFinder* ZoomProcessFinder() { return State().finder; }
bool ZoomEnglishLayout() { return State().english; }

bool ZoomOfficeClassId(OfficeProgram program, CLSID& out) {
  const OfficeId& id = State().office[static_cast<int>(program)];
  if (id.resolved) out = id.clsid;
  return id.resolved;
}

bool IsKnownZoomProgram(const wchar_t* processName) {
  if (!processName) return false;
  for (const wchar_t* name : kKnownNames)
    if (_wcsicmp(name, processName) == 0) return true;
  return false;
}

KeyboardLayoutNameSource SetKeyboardLayoutNameSource(KeyboardLayoutNameSource source) {
  const KeyboardLayoutNameSource previous = State().layoutName;
  State().layoutName = source;
  return previous;
}

size_t ZoomedAppCount() {
  std::lock_guard<std::recursive_mutex> hold(State().lock);
  return State().records.size();
}

CZoomBtnsWnd* ZoomSupportWindow() { return State().window; }

}  // namespace orn

/*
 * Sends back or forward to the program in front in the form that program understands. Execute
 * reads the direction and Route picks the way by file name: a posted command, keystrokes,
 * automation calls, or WM_APPCOMMAND for browsers and unlisted programs. The two office programs
 * are driven through their running instances, by dispatch ids. A failure there is thrown as a
 * pointer to a heap object and ends in Execute, which deletes it and still returns 1.
 */
#include "BrowserCommands.h"

#include <objbase.h>

#include "BuiltinHandlers.h"
#include "DotDispatch.h"
#include "ForegroundServices.h"
#include "KeyStrokes.h"

namespace velmarisii {

namespace {

std::wstring ClassOf(HWND window, int maximum) {
  // GetClassNameW counts the terminator in the buffer size, hence the extra character. The resize
  // cuts the text to the copied length; on failure that is 0, and the empty name matches no class.
  std::wstring name(static_cast<size_t>(maximum) + 1, L'\0');
  name.resize(static_cast<size_t>(GetClassNameW(window, name.data(), maximum + 1)));
  return name;
}

bool Same(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// The running program's application object; throws when it is not running.
void AttachRunning(DotDispatchDriver& driver, const CLSID& classId) {
  IUnknown* running = nullptr;
  HRESULT hr = datalib::GetActiveObjectWithRetry(classId, nullptr, &running);
  // Success with a null pointer counts as failure too, so a substitute error code is needed.
  if (FAILED(hr) || !running) throw new DotOleException(FAILED(hr) ? hr : E_POINTER);
  IDispatch* dispatch = nullptr;
  hr = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  // The dispatch pointer holds its own reference, so this one goes before the check and is
  // released on both paths.
  running->Release();
  if (FAILED(hr) || !dispatch) throw new DotOleException(FAILED(hr) ? hr : E_NOINTERFACE);
  driver.AttachDispatch(dispatch, true);
}

// WM_APPCOMMAND sent to the window under the cursor; its answer.
LRESULT SendBrowserCommand(bool forward) {
  POINT cursor{};
  GetCursorPos(&cursor);
  const HWND window = WindowFromPoint(cursor);
  const LPARAM command = static_cast<LPARAM>(forward ? APPCOMMAND_BROWSER_FORWARD : APPCOMMAND_BROWSER_BACKWARD);
  // The command belongs in the high word: backward is 1 and becomes 0x10000, forward is 2 and
  // becomes 0x20000. SendMessageW waits for the window, and a result of 0 means that it did not
  // handle the command.
  return SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), command << 16);
}

void MessageList(HWND foreground, bool forward) {
  // Climbs to the topmost window, then goes down by class name to the message list. If a level is
  // missing, nothing is sent.
  HWND top = foreground;
  while (HWND parent = GetParent(top)) top = parent;
  const HWND pane = FindWindowExW(top, nullptr, L"rctrl_renwnd32", nullptr);
  if (!pane) return;
  HWND frame = nullptr;
  for (const wchar_t* cls : {L"AfxWnd", L"AfxWnd32", L"AfxWndW", L"AfxWndA"})
    if ((frame = FindWindowExW(pane, nullptr, cls, nullptr))) break;
  const HWND grid = frame ? FindWindowExW(frame, nullptr, L"SUPERGRID", nullptr) : nullptr;
  if (!grid) return;
  // Keystrokes go to the foreground window, so the list has to come forward before the arrow is
  // sent.
  SetForegroundWindow(grid);
  datalib::SendKeys(forward ? L"{DOWN}" : L"{UP}");
}

}  // namespace

CBrowserCommandsHandler::CBrowserCommandsHandler() {
  // Looked up once per handler: a program registered later is not noticed by this object.
  if (FAILED(CLSIDFromProgID(L"Word.Application", &m_wordClass))) m_wordClass = CLSID{};
  if (FAILED(CLSIDFromProgID(L"PowerPoint.Application", &m_presentationClass))) m_presentationClass = CLSID{};
}

int CBrowserCommandsHandler::Execute(ActionContext* context) {
  if (!context) return 1;
  std::wstring action;
  GetParamString(context->parameters, L"ActionName", action);
  try {
    Route(*context, !Same(action, L"BACK"));
  } catch (DotOleDispatchException* e) {
    // The handler that catches the pointer has to delete it; nobody else holds it.
    delete e;
  } catch (DotOleException* e) {
    delete e;
  } catch (...) {
  }
  return 1;
}

void CBrowserCommandsHandler::Route(const ActionContext& context, bool forward) {
  const std::wstring& program = context.foregroundProgram;
  const HWND foreground = context.foregroundWindow;
  if (Same(program, L"msimn.exe")) {
    const std::wstring cls = ClassOf(foreground, 100);
    if (Same(cls, L"Outlook Express Browser Class") || Same(cls, L"ATH_Note"))
      PostMessageW(foreground, WM_COMMAND, forward ? 40145 : 40146, 0);
  } else if (Same(program, L"winword.exe")) {
    WordProcessor(foreground, forward);
  } else if (Same(program, L"outlook.exe")) {
    MessageList(foreground, forward);
  } else if (Same(program, L"powerpnt.exe")) {
    Presentation(foreground, forward);
  } else if (Same(program, L"nlnotes.exe")) {
    datalib::SendKeys(forward ? L"^{TAB}" : L"+^{TAB}");
  } else if (Same(program, L"excel.exe")) {
    datalib::SendKeys(forward ? L"^{PGDN}" : L"^{PGUP}");
  } else if (Same(program, L"mm.exe")) {
    datalib::SendKeys(forward ? L"^{RIGHT}" : L"^{LEFT}");
  } else if (Same(program, L"Picasa2.exe")) {
    TapKey(forward ? VK_RIGHT : VK_LEFT);
  } else if (Same(program, L"iexplore.exe") || Same(program, L"chrome.exe")) {
    // The answer is ignored for these two. For unlisted programs the next condition sends the same
    // command and falls back to arrow keys when the answer is 0.
    SendBrowserCommand(forward);
  } else if (SendBrowserCommand(forward) == 0) {
    // Not handled: the picture preview takes the plain arrow, others Alt+arrow.
    if (ClassOf(foreground, 254) == L"ShImgVw:CPreviewWnd")
      TapKey(forward ? VK_RIGHT : VK_LEFT);
    else
      TapKey(forward ? VK_RIGHT : VK_LEFT, VK_MENU);
  }
}

void CBrowserCommandsHandler::WordProcessor(HWND foreground, bool forward) {
  // Other windows of the program, such as dialogs, have another class and are left alone.
  if (!Same(ClassOf(foreground, 254), L"OpusApp")) return;
  DotDispatchDriver application;
  AttachRunning(application, m_wordClass);
  IDispatch* browser = nullptr;
  application.InvokeHelper(5, DISPATCH_PROPERTYGET, VT_DISPATCH, &browser, nullptr);
  if (!browser) return;
  DotDispatchDriver w;
  w.AttachDispatch(browser, true);
  IDispatch* moved = nullptr;
  w.InvokeHelper(forward ? 175 : 174, DISPATCH_METHOD, VT_DISPATCH, &moved, "\x03", 1L);
  // The returned object is not used, but its reference still has to be given back.
  if (moved) moved->Release();
}

void CBrowserCommandsHandler::Presentation(HWND foreground, bool forward) {
  const std::wstring cls = ClassOf(foreground, 254);
  // Accepts "screenClass" or any class starting with "PP", ignoring case; "PPTFrameClass" passes.
  if (!Same(cls, L"screenClass") && _wcsnicmp(cls.c_str(), L"PP", 2) != 0) return;
  DotDispatchDriver application;
  // Outside the try block below: if the program cannot be reached, the exception goes to Execute
  // and no key is sent. Only a failure to get the object below falls back to the plain arrow.
  AttachRunning(application, m_presentationClass);
  const wchar_t* arrow = forward ? L"{RIGHT}" : L"{LEFT}";
  DotDispatchDriver p;
  try {
    IDispatch* show = nullptr;
    application.InvokeHelper(2004, DISPATCH_PROPERTYGET, VT_DISPATCH, &show, nullptr);
    p.AttachDispatch(show, true);
  } catch (DotOleDispatchException* e) {
    delete e;
    datalib::SendKeys(arrow);
    return;
  } catch (DotOleException* e) {
    delete e;
    datalib::SendKeys(arrow);
    return;
  }
  // Modes other than 7 and 9 do nothing, and so does the initial 0.
  LONG mode = 0;
  p.InvokeHelper(2006, DISPATCH_PROPERTYGET, VT_I4, &mode, nullptr);
  if (mode == 7) {
    datalib::SendKeys(arrow);
  } else if (mode == 9) {
    IDispatch* slides = nullptr;
    p.InvokeHelper(2022, DISPATCH_PROPERTYGET, VT_DISPATCH, &slides, nullptr);
    DotDispatchDriver q;
    q.AttachDispatch(slides, true);
    IDispatch* item = nullptr;
    q.InvokeHelper(DISPID_VALUE, DISPATCH_METHOD, VT_DISPATCH, &item, "\x03", 2L);
    DotDispatchDriver r;
    r.AttachDispatch(item, true);
    r.InvokeHelper(2001, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    // Sent only after all the calls above succeeded, since an exception from them leaves the
    // method first.
    datalib::SendKeys(forward ? L"^{PGDN}" : L"^{PGUP}");
  }
}

}  // namespace velmarisii

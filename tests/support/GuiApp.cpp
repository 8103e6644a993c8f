#include "GuiApp.h"

#include <sstream>

namespace zephtest {

namespace {

// One argument as CommandLineToArgvW reads it back: quotes escaped, and the
// backslashes before them and before the closing quote doubled.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

GuiApp::~GuiApp() { Stop(); }

std::wstring GuiApp::Copy(const std::wstring& name) { return TestDir() + L"apps\\" + name; }

bool GuiApp::Start(const std::wstring& name, const std::vector<std::wstring>& options) {
  Stop();
  static unsigned runs = 0;
  log_ = dir_.Path() + L"app" + std::to_wstring(++runs) + L".log";
  const std::wstring program = Copy(name);
  std::wstring commandLine = Quoted(program) + L" --log " + Quoted(log_);
  for (const std::wstring& o : options) commandLine += L" " + Quoted(o);
  drained_ = 0;
  if (!child_.Start(program, commandLine)) return false;
  if (!WaitFor([&] {
        for (const std::string& line : Lines())
          if (line.rfind("ready ", 0) == 0 || line.rfind("failed ", 0) == 0) return true;
        return child_.Wait(0).has_value();  // ended before it was ready
      }))
    return false;
  for (const std::string& line : Lines()) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "failed") return false;
    if (kind == "window") {
      int index = 0;
      long long handle = 0;
      in >> index >> handle;
      windows_.push_back(reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle)));
    }
    if (kind == "ready") return true;
  }
  return false;
}

void GuiApp::Stop() {
  child_.Kill();
  windows_.clear();
}

bool GuiApp::Activate(size_t index) const {
  HWND window = Window(index);
  if (!window) return false;
  // A window of the calling thread that the program took the foreground
  // from (at its own first show) stays active in this thread's input until
  // this thread reads the notice Wine sent it. Left unread, the notice is
  // taken at this thread's next message wait: inside an AttachThreadInput
  // to the program (SetFocus there waits for its answers) it deactivates
  // the program's window instead, and keys then reach no window at all.
  // So the wait also lasts until this thread holds no active window of its
  // own; peeking without removing handles sent messages only.
  return WaitFor([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (GetForegroundWindow() == window) {
      const HWND own = GetActiveWindow();
      return own == nullptr || own == window;
    }
    SetForegroundWindow(window);
    return false;
  });
}

std::vector<std::string> GuiApp::Lines() const {
  const std::string text = ReadFileBytes(log_);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool GuiApp::HasLine(const std::string& line) const {
  for (const std::string& l : Lines())
    if (l == line) return true;
  return false;
}

bool GuiApp::WaitForLine(const std::string& line, DWORD timeoutMs) const {
  return WaitFor([&] { return HasLine(line); }, timeoutMs);
}

std::vector<AppMessage> GuiApp::Messages(UINT message) const {
  std::vector<AppMessage> out;
  for (const std::string& line : Lines()) {
    if (line.rfind("msg ", 0) != 0) continue;
    AppMessage m = {};
    unsigned long long w = 0, l = 0;
    unsigned number = 0;
    if (sscanf(line.c_str(), "msg %d %x %llx %llx", &m.window, &number, &w, &l) != 4) continue;
    m.message = number;
    m.wParam = static_cast<WPARAM>(w);
    m.lParam = static_cast<LPARAM>(l);
    if (message == 0 || m.message == message) out.push_back(m);
  }
  return out;
}

bool GuiApp::Settle(size_t index) const {
  auto nulls = [&] {
    size_t n = 0;
    for (const AppMessage& m : Messages())
      n += m.message == WM_NULL && m.window == static_cast<int>(index);
    return n;
  };
  const size_t before = nulls();
  if (!PostMessageW(Window(index), WM_NULL, 0, 0)) return false;
  return WaitFor([&] { return nulls() > before; });
}

std::vector<KeyRecord> GuiApp::Keys() const {
  std::vector<KeyRecord> keys;
  for (const AppMessage& m : Messages()) {
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    if (down || up) keys.push_back({static_cast<DWORD>(m.wParam), 0, up, true});
  }
  return keys;
}

std::vector<KeyRecord> GuiApp::DrainKeys() {
  keybd_event(KeyHook::kMarkerKey, 0, 0, 0);
  keybd_event(KeyHook::kMarkerKey, 0, KEYEVENTF_KEYUP, 0);
  std::vector<KeyRecord> taken;
  WaitFor([&] {
    const std::vector<KeyRecord> keys = Keys();
    for (size_t i = drained_; i < keys.size(); ++i) {
      if (keys[i].vk == KeyHook::kMarkerKey && keys[i].up) {
        for (size_t j = drained_; j < i; ++j)
          if (keys[j].vk != KeyHook::kMarkerKey) taken.push_back(keys[j]);
        drained_ = i + 1;
        return true;
      }
    }
    return false;
  });
  return taken;
}

}  // namespace zephtest

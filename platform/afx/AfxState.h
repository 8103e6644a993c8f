// The framework's per-thread state: the message being handled, the depth
// of nested window messages, the window being created, and the passing
// objects that FromHandle made for handles no object owns.
#pragma once

#include <memory>
#include <unordered_map>

#include "Afx.h"

namespace afx_state {

template <class T>
struct Passing {
  std::unique_ptr<T> object;
  bool madeInMessage;  // freed when the thread's outermost message is done
};

struct ThreadState {
  ThreadState() = default;
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;
  ~ThreadState();

  MSG current{};
  int depth = 0;

  CWnd* creating = nullptr;
  const wchar_t* creatingClass = nullptr;
  HHOOK createHook = nullptr;
  int createNesting = 0;

  CWinThread* thread = nullptr;
  AFX_MODULE_STATE* moduleState = nullptr;  // AFX_MANAGE_STATE's

  std::unordered_map<HWND, Passing<CWnd>> windows;
  std::unordered_map<HDC, Passing<CDC>> dcs;
  std::unordered_map<HGDIOBJ, Passing<CGdiObject>> gdiObjects;
};

ThreadState& State();
// The application object made in that module, or null.
CWinApp* OwnApp(HMODULE module);
// Makes the object's window from a dialog template of the resource chain,
// the object handling its messages from the first; FALSE when no module
// holds the template or the window is not made.
BOOL CreateFromTemplate(CWnd* object, UINT templateId, HWND parent);
// Frees the passing objects: those made during a message, or all.
void FreePassing(bool all);

// The passing object of a GDI handle, made as T when there is none.
template <class T>
T* PassingGdi(HGDIOBJ handle) {
  if (!handle) return nullptr;
  ThreadState& state = State();
  auto it = state.gdiObjects.find(handle);
  if (it != state.gdiObjects.end()) {
    if (T* typed = dynamic_cast<T*>(it->second.object.get())) return typed;
    it->second.object->m_hObject = nullptr;
    state.gdiObjects.erase(it);
  }
  auto object = std::make_unique<T>();
  object->m_hObject = handle;
  T* result = object.get();
  state.gdiObjects[handle] = Passing<CGdiObject>{std::move(object), state.depth > 0};
  return result;
}

}  // namespace afx_state

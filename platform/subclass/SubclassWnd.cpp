#include "SubclassWnd.h"

#include <map>

// The hooks of each hooked window, with its procedure before the first.
struct SubclassChains {
  struct Chain {
    WNDPROC original = nullptr;
    CSubclassWnd* first = nullptr;
  };

  static std::map<HWND, Chain>& All() {
    static std::map<HWND, Chain> chains;
    return chains;
  }
  static Chain* Find(HWND window) {
    auto it = All().find(window);
    return it == All().end() ? nullptr : &it->second;
  }

  static LRESULT Call(CSubclassWnd* hook, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG saved = hook->m_current;
    hook->m_current = MSG{window, message, wParam, lParam, 0, {}};
    const LRESULT result = hook->WindowProc(message, wParam, lParam);
    hook->m_current = saved;
    return result;
  }

  // Where the message goes after the hook (null: before the first).
  static LRESULT Next(CSubclassWnd* after, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Chain* chain = Find(window);
    if (!chain) return DefWindowProcW(window, message, wParam, lParam);
    CSubclassWnd* next = after ? after->m_next : chain->first;
    if (next) return Call(next, window, message, wParam, lParam);
    return CallWindowProcW(chain->original, window, message, wParam, lParam);
  }

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Chain* chain = Find(window);
    if (!chain) return DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC original = chain->original;
    const LRESULT result = Next(nullptr, window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      if (Chain* left = Find(window)) {
        for (CSubclassWnd* hook = left->first; hook;) {
          CSubclassWnd* next = hook->m_next;
          hook->m_hWnd = nullptr;
          hook->m_next = nullptr;
          hook = next;
        }
        All().erase(window);
      }
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &Proc)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
    return result;
  }

  static void Attach(CSubclassWnd* hook, HWND window) {
    Chain* chain = Find(window);
    if (!chain) {
      Chain fresh;
      fresh.original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
      chain = &(All()[window] = fresh);
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
    }
    hook->m_next = chain->first;
    chain->first = hook;
    hook->m_hWnd = window;
  }

  static void Detach(CSubclassWnd* hook) {
    HWND window = hook->m_hWnd;
    hook->m_hWnd = nullptr;
    Chain* chain = Find(window);
    if (!chain) return;
    for (CSubclassWnd** link = &chain->first; *link; link = &(*link)->m_next)
      if (*link == hook) {
        *link = hook->m_next;
        break;
      }
    hook->m_next = nullptr;
    // The window's procedure comes back unless another subclasser came
    // after: then the empty chain stays and only passes messages on.
    if (!chain->first && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &Proc) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(chain->original));
      All().erase(window);
    }
  }
};

CSubclassWnd::~CSubclassWnd() { Unhook(); }

BOOL CSubclassWnd::HookWindow(HWND window) {
  if (m_hWnd) SubclassChains::Detach(this);
  if (!window) return TRUE;
  if (!IsWindow(window)) return FALSE;
  SubclassChains::Attach(this, window);
  return TRUE;
}

LRESULT CSubclassWnd::WindowProc(UINT, WPARAM, LPARAM) { return Default(); }

LRESULT CSubclassWnd::Default() {
  return SubclassChains::Next(this, m_current.hwnd, m_current.message, m_current.wParam, m_current.lParam);
}

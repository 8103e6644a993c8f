/*
 * Fills one table of device entry points from the system libraries, once, and returns it from
 * DevPort() until DevPortBind installs another table, which then takes its place.
 */
#include "DevPort.h"

#include "BindByName.h"

#include <atomic>
#include <mutex>

namespace {

tDevPort g_systemPort;
std::once_flag g_systemOnce;
std::atomic<const tDevPort*> g_pPort{nullptr};

void BindSystem() {
  tDevPort& p = g_systemPort;
  // Loaded from the system folder only, and kept for the life of the process.
  HMODULE setupapi = LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE cfgmgr = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE hid = LoadLibraryExW(L"hid.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  HMODULE user = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

#define BIND(library, name, slot) BindByName(p.p##name, library, #name);
  DEVPORT_ENTRIES(BIND)
#undef BIND
}

}  // namespace

const tDevPort* DevPortSystem() {
  // Concurrent first callers wait here until the table is filled.
  std::call_once(g_systemOnce, BindSystem);
  return &g_systemPort;
}

const tDevPort* DevPort() {
  const tDevPort* p = g_pPort.load(std::memory_order_acquire);
  return p ? p : DevPortSystem();
}

// Only the address is kept, so the table must outlive its use; null brings the system binding
// back.
void DevPortBind(const tDevPort* pPort) { g_pPort.store(pPort, std::memory_order_release); }

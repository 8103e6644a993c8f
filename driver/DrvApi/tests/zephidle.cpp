// zephidle: a process that does nothing until it is ended. Tests use it as
// a stand-in for the driver main process whose death a client must notice.
#include <windows.h>

int main() {
  Sleep(INFINITE);
  return 0;
}

// The program's entry: the one application object and the framework's run.
#include "OrnApp.h"

namespace {
// Registered before start-up, as every handler of the main window expects.
const velmaris::RegisteredMessages& g_messages = velmaris::Messages();
velmaris::CORNApp g_app;
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)g_messages;
  return AfxWinMain(instance, previous, commandLine, show);
}

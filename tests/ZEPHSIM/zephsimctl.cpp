// zephsimctl.exe: one request to a ZEPHSIM world, its answer on standard
// output; exit code 0 only when the world answered "ok".
//
//   zephsimctl.exe [--world NAME] <verb> [arguments...]
//
// Without --world the world is taken from the environment variable
// ZEPHSIM_WORLD.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SimClient.h"

int main(int argc, char** argv) {
  std::string world;
  if (const char* env = getenv("ZEPHSIM_WORLD")) world = env;
  int i = 1;
  if (i + 1 < argc && std::string(argv[i]) == "--world") {
    world = argv[i + 1];
    i += 2;
  }
  if (i >= argc || !zephsim::ValidWorldName(world)) {
    fprintf(stderr, "usage: zephsimctl.exe [--world NAME] <verb> [arguments...]\n");
    return 2;
  }
  std::string line;
  for (; i < argc; ++i) line += (line.empty() ? "" : " ") + std::string(argv[i]);
  const zephsim::Answer answer = zephsim::Client(world).Request(line);
  // Lines end with a bare new line, as the world wrote them.
  _setmode(_fileno(stdout), _O_BINARY);
  fputs(answer.Text().c_str(), stdout);
  fflush(stdout);
  return answer.ok ? 0 : 1;
}

// The main process's F-Lock broadcasts as its trace log shows them, for the
// end-to-end tests of F-Lock.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "QdTypes.h"

namespace zephtest::e2e {

// One broadcast of the F-Lock thread as its trace lines show it: the source
// it names and the devices it set, in its order.
struct FLockWalk {
  int state = -1;  // as the broadcast read it
  std::string source;
  std::vector<std::string> set;
};
// The broadcasts whose lines stand in the trace log from `offset` on.
inline std::vector<FLockWalk> FLockWalks(const std::string& trace, size_t offset) {
  std::vector<FLockWalk> out;
  std::istringstream lines(trace.substr(std::min(offset, trace.size())));
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("KeyboardFLockThread - F-Lock Change:");
    if (at != std::string::npos && line.find("(Source ", at) != std::string::npos) {
      out.push_back({atoi(line.c_str() + at + 36), line.substr(line.find("(Source ", at) + 8, 8), {}});
      continue;
    }
    at = line.find("KeyboardSetFLockCallback - SetFLock DUID:0x");
    if (at != std::string::npos && !out.empty()) out.back().set.push_back(line.substr(at + 43, 8));
  }
  return out;
}

// The F-Lock lines of a trace, for a failure's message.
inline std::string FLockLines(const std::string& trace) {
  std::istringstream lines(trace);
  std::string line, out;
  while (std::getline(lines, line))
    if (line.find("FLock") != std::string::npos || line.find("F-Lock") != std::string::npos) out += line + "\n";
  return out;
}

inline std::string Duid8(QD_DUID duid) {
  char text[16];
  snprintf(text, sizeof text, "%08X", static_cast<unsigned>(duid));
  return text;
}

// The first broadcast from `offset` on that spread `state` (-1: any), names
// the source and has set every device of `devices`.
inline bool FindFLockWalk(const std::string& trace, size_t offset, int state, QD_DUID source,
                          const std::vector<QD_DUID>& devices, FLockWalk* pFound) {
  for (const FLockWalk& walk : FLockWalks(trace, offset)) {
    if (walk.source != Duid8(source) || (state != -1 && walk.state != state)) continue;
    if (std::all_of(devices.begin(), devices.end(), [&](QD_DUID d) {
          return std::find(walk.set.begin(), walk.set.end(), Duid8(d)) != walk.set.end();
        })) {
      *pFound = walk;
      return true;
    }
  }
  return false;
}

}  // namespace zephtest::e2e

// The test plug-in's recorders as a handler set ran them: each Go since
// the last call, as the recorder's "Label" and the argument, in order.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The Go lines are taken out of the log; the rest stays.
inline std::vector<std::wstring> TakeRecorderRuns(std::vector<std::wstring>& log) {
  std::map<std::wstring, std::wstring> labels;  // "Recorder#N" -> label
  std::vector<std::wstring> runs;
  for (const std::wstring& line : log) {
    const size_t blank = line.find(L' ');
    const std::wstring object = line.substr(0, blank), what = line.substr(blank + 1);
    if (what.rfind(L"SetParam Label=", 0) == 0) labels[object] = what.substr(15);
    if (what.rfind(L"Go ", 0) == 0) runs.push_back(labels[object] + L" " + what.substr(3));
  }
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::wstring& l) { return l.find(L" Go ") != std::wstring::npos; }),
            log.end());
  return runs;
}

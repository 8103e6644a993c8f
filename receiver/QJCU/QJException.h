// A failed receiver API call, with its status. Every call counts 0 and 14
// ("A DFU is in progress") as success.
#pragma once

#include "QJAPI.h"

namespace qjcu {

class QJException {
 public:
  explicit QJException(QJSTATUS status) : status_(status) {}
  QJSTATUS Status() const { return status_; }

 private:
  QJSTATUS status_;
};

inline bool Succeeded(QJSTATUS status) { return status == QJ_SUCCESS || status == QJ_DFU_IN_PROGRESS; }

// Raises QJException for any other status.
inline void Check(QJSTATUS status) {
  if (!Succeeded(status)) throw QJException(status);
}

}  // namespace qjcu

// The library's process-wide objects: each made on its first use and never
// freed while a thread of the library may still reach it.
#pragma once

#include <atomic>

namespace qj {

template <class T>
class Singleton {
 public:
  static T& Get() {
    static T* instance = Make();
    return *instance;
  }
  // The object when it was made, else null (for the unload).
  static T* IfMade() { return made_.load(); }

 private:
  static T* Make() {
    T* t = new T;
    made_ = t;
    return t;
  }
  static inline std::atomic<T*> made_{nullptr};
};

}  // namespace qj

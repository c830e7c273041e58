// NoDestructor: the one way a package holds process-wide state that owns
// memory (a text, a table, the configuration cache, a queue).
//
// The rule: such state is a function-local `static NoDestructor<T>`, made
// when first used and never destroyed. Nothing runs for it before main (no
// static constructor) and nothing at exit (no exit handler, since the holder
// is trivially destructible), and it stays valid for every caller up to the
// process's last instruction, threads still blocked in it included. Plain
// values (integers, views of static text, pointers) need no holder: they are
// constant-initialised package variables.
//
//   std::string& ConfigFile() {
//     static platform::NoDestructor<std::string> path(KS_CONFIG_FILE);
//     return *path;
//   }
//
// What T holds is never freed; that is the point, and leak checkers that run
// at exit still reach it through the holder's static storage.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

namespace platform {

template <class T>
class NoDestructor {
 public:
  // Makes the held object from `args`, in the holder's own storage.
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }

  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  // Trivial: the held object's destructor never runs.
  ~NoDestructor() = default;

  [[nodiscard]] T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  [[nodiscard]] const T* get() const { return std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform

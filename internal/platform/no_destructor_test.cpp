#include "internal/platform/no_destructor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

namespace platform {
namespace {

// Counts its constructions and destructions.
struct Counted {
  static inline int made = 0;
  static inline int destroyed = 0;
  Counted(std::string t, int n) : text(std::move(t)), number(n) { ++made; }
  Counted(const Counted&) = delete;
  ~Counted() { ++destroyed; }
  std::string text;
  int number;
};

// An exit handler is registered only for a static with a non-trivial
// destructor, so this is what keeps the holder from costing one.
static_assert(!std::is_trivially_destructible_v<std::string>);
static_assert(std::is_trivially_destructible_v<NoDestructor<std::string>>);
static_assert(std::is_trivially_destructible_v<NoDestructor<Counted>>);

Counted& Shared() {
  static NoDestructor<Counted> shared("first", 1);
  return *shared;
}

TEST(NoDestructorTest, HoldsTheObjectMadeFromItsArgumentsAndNeverDestroysIt) {
  Counted::made = 0;
  Counted::destroyed = 0;
  {
    NoDestructor<Counted> held("text", 7);
    EXPECT_EQ(Counted::made, 1);
    EXPECT_EQ(held->text, "text");
    EXPECT_EQ((*held).number, 7);
    EXPECT_EQ(held.get(), &*held);
    held->text += " changed";
    const NoDestructor<Counted>& same = held;
    EXPECT_EQ(same->text, "text changed");
  }
  EXPECT_EQ(Counted::destroyed, 0);
}

TEST(NoDestructorTest, FunctionLocalStateIsMadeOnceOnFirstUse) {
  const int before = Counted::made;
  Counted& first = Shared();
  EXPECT_EQ(Counted::made, before + 1);
  first.number = 2;
  Counted& again = Shared();
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.number, 2);
  EXPECT_EQ(Counted::made, before + 1);
}

}  // namespace
}  // namespace platform

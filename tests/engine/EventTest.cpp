/*
 * Checks how engine::Event handles its list of subscriptions: the order in which raise calls them,
 * which entry unsubscribe takes out, and what happens when a subscriber leaves or is destroyed.
 * The small subscriber types record their calls in a string or a counter, which the test compares
 * once raise has returned.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Event.h"

namespace {

struct Listener {
  std::string* out;
  char tag;
  void a() { *out += tag; }
  // Subtracting 32 turns a lower-case ASCII letter into its capital, so 'x' is written as 'X' and
  // calls to b stand out from calls to a.
  void b() { *out += static_cast<char>(tag - 32); }
};

TEST(Event, RaisesInSubscriptionOrder) {
  std::string out;
  Listener x{&out, 'x'}, y{&out, 'y'};
  engine::Event e;
  e.subscribe(&x, &Listener::a);
  e.subscribe(&y, &Listener::a);
  e.subscribe(&x, &Listener::b);
  e.raise();
  EXPECT_EQ(out, "xyX");
}

TEST(Event, UnsubscribeRemovesTheLastMatchingSubscriptionOnly) {
  std::string out;
  Listener x{&out, 'x'}, y{&out, 'y'};
  engine::Event e;
  e.subscribe(&x, &Listener::a);
  e.subscribe(&y, &Listener::a);
  e.subscribe(&x, &Listener::a);
  e.unsubscribe(&x, &Listener::a);  // the third entry goes, the first stays
  e.unsubscribe(&y, &Listener::b);  // never subscribed: nothing changes
  e.raise();
  EXPECT_EQ(out, "xy");
  EXPECT_EQ(e.count(), 2);
}

struct SelfRemover {
  engine::Event* event;
  int calls = 0;
  void once() {
    ++calls;
    event->unsubscribe(this, &SelfRemover::once);
  }
};

TEST(Event, SubscriberMayUnsubscribeWhileBeingRaised) {
  engine::Event e;
  SelfRemover r{&e};
  e.subscribe(&r, &SelfRemover::once);
  e.subscribe(&r, &SelfRemover::once);
  e.raise();  // both run from the snapshot; each removes one subscription
  EXPECT_EQ(r.calls, 2);
  EXPECT_TRUE(e.empty());
}

}  // namespace

namespace {

struct Watcher : engine::Object {
  // The counter lives outside the object, so it can still be read after the Watcher is gone.
  int* calls;
  explicit Watcher(int* c) : calls(c) {}
  void hit() { ++*calls; }
};

TEST(Event, DestroyedObjectSubscriberIsSkipped) {
  int calls = 0;
  engine::Event e;
  auto w = std::make_unique<Watcher>(&calls);
  e.subscribe(w.get(), &Watcher::hit);
  e.raise();
  w.reset();
  e.raise();  // would call freed memory if the event kept calling it
  EXPECT_EQ(calls, 1);
}

}  // namespace

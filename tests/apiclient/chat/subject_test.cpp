/*
 * Checks Subject, which hands each published item to its subscribers in the order they subscribed.
 * A subscription detaches when it is disposed or destroyed, so the tests keep it in a variable
 * even where they never use it again. Disposing the subject ends delivery for all and waits for a
 * handler still running on another thread.
 */
#include "apiclient/chat/subject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace velorin::apiclient::chat {
namespace {

using namespace std::chrono_literals;

TEST(Subject, HandsEachItemToEverySubscriberInTurn) {
  Subject<int> subject;
  std::vector<std::string> calls;
  auto first = subject.subscribe([&](int item) { calls.push_back("a" + std::to_string(item)); });
  auto second = subject.subscribe([&](int item) { calls.push_back("b" + std::to_string(item)); });
  subject.publish(1);
  subject.publish(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST(Subject, DisposedSubscriptionReceivesNothingMore) {
  Subject<int> subject;
  int firstCount = 0;
  int secondCount = 0;
  auto first = subject.subscribe([&](int) { ++firstCount; });
  {
    auto second = subject.subscribe([&](int) { ++secondCount; });
    subject.publish(1);
  }  // destroying the subscription detaches it
  // Both ways to detach are covered: the second subscriber left by its destructor, the first
  // leaves by dispose(). Each has seen only item 1.
  first.dispose();
  subject.publish(2);
  EXPECT_EQ(firstCount, 1);
  EXPECT_EQ(secondCount, 1);
}

TEST(Subject, DisposedSubjectDeliversNothingAndAcceptsNoSubscriber) {
  Subject<int> subject;
  int count = 0;
  auto subscription = subject.subscribe([&](int) { ++count; });
  subject.dispose();
  // Subscribing to a disposed subject does not throw, but the handler is never called.
  auto late = subject.subscribe([&](int) { ++count; });
  subject.publish(1);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(subject.disposed());
}

TEST(Subject, HandlerMayDisposeDuringDelivery) {
  Subject<int> subject;
  int laterCount = 0;
  // dispose() is called from within the delivery it would otherwise wait for, so it must not block
  // here. It also has to keep the current item from the subscribers still to come.
  auto first = subject.subscribe([&](int) { subject.dispose(); });
  auto later = subject.subscribe([&](int) { ++laterCount; });
  subject.publish(1);
  EXPECT_EQ(laterCount, 0);
}

TEST(Subject, SubscriptionMayOutliveItsSubject) {
  auto subject = std::make_unique<Subject<int>>();
  const auto handlerState = std::make_shared<int>(0);
  auto subscription = subject->subscribe([handlerState](int) {});
  // One owner is the test, the other the copy inside the handler. The count thus shows when the
  // handler is destroyed.
  ASSERT_EQ(handlerState.use_count(), 2);
  // The subject's end drops its handlers and its state: the subscription keeps neither
  // alive, and disposing of it afterwards finds nothing to detach. (Were it to touch the
  // freed state, AddressSanitizer would report it; this test alone cannot see that.)
  subject.reset();
  EXPECT_EQ(handlerState.use_count(), 1);
  subscription.dispose();
  EXPECT_EQ(handlerState.use_count(), 1);
}

TEST(Subject, DisposeWaitsForADeliveryOnAnotherThread) {
  Subject<int> subject;
  // entered reports that the handler is running, and release holds it there until the test lets
  // go.
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> handlerDone{false};
  auto subscription = subject.subscribe([&](int) {
    entered.set_value();
    release.get_future().wait();
    handlerDone = true;
  });
  auto publisher = std::async(std::launch::async, [&] { subject.publish(1); });
  // Without this wait dispose() could run before the delivery began and would have nothing to wait
  // for.
  entered.get_future().wait();
  auto disposer = std::async(std::launch::async, [&] {
    subject.dispose();
    // Read right after dispose() returns: true means that the handler had finished by then.
    return handlerDone.load();
  });
  EXPECT_EQ(disposer.wait_for(20ms), std::future_status::timeout);
  // Must come before both get() calls, which would otherwise wait forever for the held handler.
  release.set_value();
  EXPECT_TRUE(disposer.get());
  publisher.get();
}

TEST(Subject, ExceptionFromHandlerReachesThePublisherAfterTheOtherSubscribers) {
  Subject<int> subject;
  int laterCount = 0;
  auto failing = subject.subscribe([](int) { throw std::runtime_error("handler failed"); });
  auto later = subject.subscribe([&](int) { ++laterCount; });
  // The exception is held back until the later subscriber has had the item, then reaches the
  // caller of publish().
  EXPECT_THROW(subject.publish(1), std::runtime_error);
  EXPECT_EQ(laterCount, 1);
  subject.dispose();  // the failed delivery is over: nothing to wait for
}

}  // namespace
}  // namespace velorin::apiclient::chat

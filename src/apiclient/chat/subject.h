#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velorin::apiclient::chat {

// An observable subject: subscribers register a handler, and every item published is
// handed to each of them in turn, on the publishing thread, before `publish` returns.
//
// Detaching is safe against delivery on another thread: once `dispose` (of the subject or
// of one subscription) has returned, the handlers concerned are never called again, and any
// call already running on another thread has finished. Called from inside a handler, it
// does not wait for the delivery it is part of. A handler must therefore not wait for a
// thread that is disposing of the subject it is called from.
template <typename T>
class Subject {
  struct Entry {
    std::uint64_t id;
    std::function<void(const T&)> handler;
    std::atomic<bool> active = true;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;

  struct State {
    std::mutex mutex;
    std::condition_variable deliveryEnded;
    // Replaced whole on every change, so that a delivery takes the list without copying it.
    std::shared_ptr<const Entries> entries = std::make_shared<const Entries>();
    std::vector<std::thread::id> delivering;  // one element per publish in progress
    std::uint64_t nextId = 1;
    bool disposed = false;

    // Waits until no other thread is delivering. Called with `lock` held on `mutex`.
    void awaitOtherDeliveries(std::unique_lock<std::mutex>& lock) {
      const auto self = std::this_thread::get_id();
      deliveryEnded.wait(lock, [&] {
        return std::all_of(delivering.begin(), delivering.end(),
                           [&](std::thread::id id) { return id == self; });
      });
    }
  };

 public:
  using Handler = std::function<void(const T&)>;

  // One subscriber's registration. Disposing of it (explicitly or by destroying it)
  // detaches the handler; it never outlives its subject's state.
  class [[nodiscard]] Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept
        : _state(std::move(other._state)), _id(std::exchange(other._id, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        dispose();
        _state = std::move(other._state);
        _id = std::exchange(other._id, 0);
      }
      return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { dispose(); }

    void dispose() {
      const auto state = std::exchange(_state, {}).lock();
      if (!state) return;
      std::shared_ptr<const Entries> released;  // the handler is destroyed outside the lock
      std::unique_lock lock(state->mutex);
      auto entries = *state->entries;
      const auto found = std::find_if(entries.begin(), entries.end(),
                                      [&](const auto& entry) { return entry->id == _id; });
      if (found != entries.end()) {
        (*found)->active = false;
        entries.erase(found);
        released =
            std::exchange(state->entries, std::make_shared<const Entries>(std::move(entries)));
      }
      state->awaitOtherDeliveries(lock);
    }

   private:
    friend class Subject;
    Subscription(const std::shared_ptr<State>& state, std::uint64_t id) : _state(state), _id(id) {}

    std::weak_ptr<State> _state;
    std::uint64_t _id = 0;
  };

  Subject() = default;
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;
  ~Subject() { dispose(); }

  // Registers `handler`; after disposal of the subject the handler is dropped unused.
  Subscription subscribe(Handler handler) {
    const std::lock_guard lock(_state->mutex);
    if (_state->disposed) return {};
    const auto id = _state->nextId++;
    auto entries = *_state->entries;
    auto entry = std::make_shared<Entry>();
    entry->id = id;
    entry->handler = std::move(handler);
    entries.push_back(std::move(entry));
    _state->entries = std::make_shared<const Entries>(std::move(entries));
    return Subscription(_state, id);
  }

  // Hands `item` to every subscriber in turn. A handler that throws does not keep the item
  // from the later ones; the first exception is then passed on to the caller.
  void publish(const T& item) {
    // A handler may destroy the object that owns this subject, so the delivery keeps
    // its own reference to the state and touches nothing else afterwards.
    const std::shared_ptr<State> state = _state;
    std::shared_ptr<const Entries> entries;
    {
      const std::lock_guard lock(state->mutex);
      if (state->disposed) return;
      entries = state->entries;
      state->delivering.push_back(std::this_thread::get_id());
    }
    const DeliveryEnd end{*state};
    std::exception_ptr failure;
    for (const auto& entry : *entries) {
      // A subscriber disposed of meanwhile is skipped; one disposed of during its call
      // waits for it to end, as this delivery is listed.
      if (!entry->active) continue;
      try {
        entry->handler(item);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  // Releases every subscriber; nothing is delivered afterwards. Safe to call repeatedly.
  void dispose() {
    std::shared_ptr<const Entries> released;  // handlers are destroyed outside the lock
    std::unique_lock lock(_state->mutex);
    _state->disposed = true;
    for (const auto& entry : *_state->entries)
      entry->active = false;
    released = std::exchange(_state->entries, std::make_shared<const Entries>());
    _state->awaitOtherDeliveries(lock);
  }

  bool disposed() const {
    const std::lock_guard lock(_state->mutex);
    return _state->disposed;
  }

 private:
  // Marks the end of one delivery of the calling thread, also when a handler throws.
  struct DeliveryEnd {
    State& state;
    ~DeliveryEnd() {
      {
        const std::lock_guard lock(state.mutex);
        auto& delivering = state.delivering;
        delivering.erase(
            std::find(delivering.begin(), delivering.end(), std::this_thread::get_id()));
      }
      state.deliveryEnded.notify_all();
    }
  };

  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace velorin::apiclient::chat

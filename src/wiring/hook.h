#pragma once
// How parts tell others that something happened: a hook is a list of listeners, and subscribing
// gives a subscription that takes the listener off the list when it is destroyed. A part that
// listens keeps its subscriptions as members, so its listeners go with it.
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <utility>

namespace wiring {

// Takes a listener off its hook when destroyed or reset; empty when default-made or moved from.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
  Subscription(Subscription&& other) noexcept
      : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      unsubscribe_ = std::exchange(other.unsubscribe_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset() {
    if (unsubscribe_) std::exchange(unsubscribe_, {})();
  }
  bool active() const { return static_cast<bool>(unsubscribe_); }

 private:
  std::function<void()> unsubscribe_;
};

template <class... Args>
class Hook {
 public:
  using Listener = std::function<void(Args...)>;

  Hook() = default;
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  // Listeners are called in the order they subscribed. A subscription may outlive its hook.
  [[nodiscard]] Subscription Subscribe(Listener listener) {
    Entry& entry = state_->entries.emplace_back(Entry{std::move(listener)});
    Entry* const subscribed = &entry;
    return Subscription([weak = std::weak_ptr<State>(state_), subscribed] {
      if (const std::shared_ptr<State> state = weak.lock()) state->Remove(subscribed);
    });
  }

  // A listener that subscribes during a call is called from the next one on; one taken off is
  // not called again.
  void Raise(Args... args) const {
    State& state = *state_;
    if (state.entries.empty()) return;
    RaisingGuard guard(state);
    // Entries are only marked while raising, so the last one stays where it is.
    const auto last = std::prev(state.entries.end());
    for (auto entry = state.entries.begin();; ++entry) {
      if (entry->subscribed) entry->listener(args...);
      if (entry == last) break;
    }
  }

  bool empty() const { return state_->entries.empty(); }

 private:
  struct Entry {
    Listener listener;
    bool subscribed = true;
  };
  struct State {
    std::list<Entry> entries;
    int raising = 0;
    bool has_removed = false;

    // During a call the entry is only marked, so the listener being called stays alive.
    void Remove(Entry* entry) {
      entry->subscribed = false;
      has_removed = true;
      if (raising == 0) DropRemoved();
    }
    void DropRemoved() {
      entries.remove_if([](const Entry& entry) { return !entry.subscribed; });
      has_removed = false;
    }
  };

  // A listener may throw (a run ended by the host); the list is tidied all the same.
  class RaisingGuard {
   public:
    explicit RaisingGuard(State& state) : state_(state) { ++state_.raising; }
    ~RaisingGuard() {
      if (--state_.raising == 0 && state_.has_removed) state_.DropRemoved();
    }
    RaisingGuard(const RaisingGuard&) = delete;
    RaisingGuard& operator=(const RaisingGuard&) = delete;

   private:
    State& state_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace wiring

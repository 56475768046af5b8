// AdEvent: an event the ad layer raises with (sender, empty arguments), whose handler list may
// change from any thread while the main thread raises it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime.h"

// The empty arguments the manager's events carry.
struct AdEventArgs {};

// An event raised with (sender, empty arguments). Subscribing and unsubscribing replace the
// handler list with a compare-and-swap, so an adapter thread may subscribe while the main
// thread raises; raising reads the list once and calls that snapshot.
class AdEvent {
 public:
  using Handler = std::function<void(ql::Object* sender, const AdEventArgs& args)>;
  using Token = std::uint64_t;

  AdEvent();
  AdEvent(const AdEvent&) = delete;
  AdEvent& operator=(const AdEvent&) = delete;

  // Adds a handler; owner (optional) lets a component drop all of its handlers at once.
  Token subscribe(Handler handler, const void* owner = nullptr);
  // Removes the handler of that token; unknown tokens are ignored.
  void unsubscribe(Token token);
  // Removes every handler subscribed with that owner.
  void unsubscribeOwner(const void* owner);
  void clear();
  // Calls every handler of the list as it is now; no handler is removed.
  void raise(ql::Object* sender = nullptr) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }

 private:
  struct Entry {
    Token token;
    const void* owner;
    Handler handler;
  };
  using List = std::vector<Entry>;
  void update(const std::function<void(List&)>& change);
  std::shared_ptr<const List> snapshot() const;
  // The list is replaced whole on every change under the mutex; a raise calls the snapshot it
  // took, so handlers may subscribe and unsubscribe while it runs, from any thread.
  mutable std::mutex mutex_;
  std::shared_ptr<const List> list_;
  std::atomic<Token> next_{1};
};

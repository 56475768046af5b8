// AdEvent: the handler list replaced whole under a mutex, raised from a snapshot.
#include "sdk/ad_event.h"

// Starts with an empty list, never null, because size(), raise() and update() dereference it
// unchecked.
AdEvent::AdEvent() : list_(std::make_shared<const List>()) {}

AdEvent::Token AdEvent::subscribe(Handler handler, const void* owner) {
  const Token t = next_.fetch_add(1);
  update([&](List& l) { l.push_back({t, owner, handler}); });
  return t;
}

void AdEvent::unsubscribe(Token token) {
  update([&](List& l) { std::erase_if(l, [&](const Entry& e) { return e.token == token; }); });
}

void AdEvent::unsubscribeOwner(const void* owner) {
  // A null owner matches every handler subscribed without one, since null is the default.
  update([&](List& l) { std::erase_if(l, [&](const Entry& e) { return e.owner == owner; }); });
}

void AdEvent::clear() {
  std::lock_guard lock(mutex_);
  list_ = std::make_shared<const List>();
}

void AdEvent::raise(ql::Object* sender) const {
  const auto list = snapshot();
  // The mutex is already released, so a handler may subscribe or unsubscribe; one removed
  // mid-raise still runs this time, one added waits for the next raise.
  for (const Entry& e : *list) e.handler(sender, AdEventArgs{});
}

std::size_t AdEvent::size() const { return snapshot()->size(); }

std::shared_ptr<const AdEvent::List> AdEvent::snapshot() const {
  std::lock_guard lock(mutex_);
  return list_;
}

void AdEvent::update(const std::function<void(List&)>& change) {
  std::lock_guard lock(mutex_);
  // Changes go into a copy, so a list held by a running raise stays intact.
  auto next = std::make_shared<List>(*list_);
  change(*next);
  list_ = std::move(next);
}

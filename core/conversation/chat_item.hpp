#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/execution/executor_types.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/summary_result.hpp"
#include "mail/email_record.hpp"

namespace velmora {

// One entry of the transcript. Which members are set depends on the kind: user, assistant,
// working, emails, count, summary, note, result, confirmation, drafts or undo.
struct ChatItem {
  int id = 0;
  // Raised by the controller whenever it adds or changes the item, so a front end finds the
  // changed items of a snapshot without comparing their contents. Not part of the JSON.
  std::uint64_t revision = 0;
  std::string kind;
  std::string text;                                 // user, assistant, working, note
  std::optional<std::string> tone;                  // assistant: "error" or "warning"
  std::optional<std::vector<std::string>> details;  // assistant
  std::vector<EmailRecord> emails;                  // emails
  std::size_t count = 0;                            // count
  std::optional<SummaryResult> result;              // summary
  std::string dataDestination;                      // summary, drafts
  std::optional<StepReport> report;                 // result
  std::optional<ConfirmationRequest> card;          // confirmation
  int round = 1;                                    // confirmation
  std::string status;  // confirmation: pending|approved|declined; drafts: pending|saved|discarded;
                       // undo: available|used|expired
  std::optional<std::size_t> selectedCount;  // confirmation
  std::vector<DraftProposal> drafts;         // drafts
  std::vector<std::string> warnings;         // drafts
  std::optional<std::size_t> savedCount;     // drafts
  std::string description;                   // undo
};

// The transcript's items in order. A copy shares the items themselves, so a new snapshot costs
// the items it changes, whatever the length of the conversation; items are never changed in
// place, a change replaces the one item.
class ChatItems {
  using Shared = std::vector<std::shared_ptr<const ChatItem>>;

 public:
  // Reads the items as `const ChatItem&`, in order.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ChatItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const ChatItem*;
    using reference = const ChatItem&;

    const_iterator() = default;
    explicit const_iterator(Shared::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return at_->get(); }
    reference operator[](difference_type n) const { return *at_[n]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(at_--); }
    const_iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
    friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

   private:
    friend class ChatItems;
    Shared::const_iterator at_;
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using value_type = ChatItem;
  using size_type = std::size_t;

  ChatItems() = default;
  ChatItems(std::initializer_list<ChatItem> items) {
    for (const ChatItem& item : items) push_back(item);
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const ChatItem& operator[](std::size_t index) const { return *items_[index]; }
  const ChatItem& front() const { return *items_.front(); }
  const ChatItem& back() const { return *items_.back(); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  // True when both hold the very same item object at this place (so it did not change).
  bool sharesItemAt(std::size_t index, const ChatItems& other, std::size_t otherIndex) const {
    return items_[index] == other.items_[otherIndex];
  }

  void push_back(ChatItem item) {
    items_.push_back(std::make_shared<const ChatItem>(std::move(item)));
  }
  void insert(const_iterator before, ChatItem item) {
    items_.insert(before.at_, std::make_shared<const ChatItem>(std::move(item)));
  }
  // Replaces the item at the index by a changed copy.
  template <typename Change>
  void change(std::size_t index, Change&& change) {
    auto changed = std::make_shared<ChatItem>(*items_[index]);
    change(*changed);
    items_[index] = std::move(changed);
  }
  template <typename Predicate>
  std::size_t eraseIf(Predicate&& matches) {
    return std::erase_if(items_, [&](const auto& item) { return matches(*item); });
  }

 private:
  Shared items_;
};

struct ConnectionState {
  std::string state = "checking";  // checking, ok or error
  std::string detail = "Checking the AI connection\u2026";
};

// The controller's snapshot: replaced as a whole, never changed in place.
struct ControllerState {
  ChatItems items;
  bool busy = false;
  std::vector<std::string> documents;
  ConnectionState connection;
  std::string dataDestination;
};

// Only the members of the item's kind are written.
void to_json(Json& json, const ChatItem& item);
void to_json(Json& json, const ChatItems& items);
void to_json(Json& json, const ControllerState& state);

}  // namespace velmora

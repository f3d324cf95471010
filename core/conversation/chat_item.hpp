#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "core/execution/executor_types.hpp"
#include "intelligence/draft_proposal.hpp"
#include "intelligence/summary_result.hpp"
#include "mail/model/email_record.hpp"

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
  std::optional<std::string> progress;              // working: what the model is doing now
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

// The transcript's items in order. A copy shares the items themselves, in chunks, so a new
// snapshot costs the items it changes (and a chunk of pointers), whatever the length of the
// conversation. Items are never changed in place: a change replaces the one item. Insertions
// and removals are cheap near the end, where the controller makes them.
class ChatItems {
  using Item = std::shared_ptr<const ChatItem>;
  using Chunk = std::vector<Item>;
  static constexpr std::size_t kChunkSize = 64;  // every chunk is full but the last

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
    const_iterator(const ChatItems* items, std::size_t index) : items_(items), index_(index) {}
    reference operator*() const { return (*items_)[index_]; }
    pointer operator->() const { return &(*items_)[index_]; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { return *this += 1; }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() { return *this -= 1; }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    const_iterator& operator+=(difference_type n) {
      index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }
    std::size_t index() const { return index_; }

   private:
    const ChatItems* items_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using value_type = ChatItem;
  using size_type = std::size_t;

  ChatItems() = default;
  ChatItems(std::initializer_list<ChatItem> items);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ChatItem& operator[](std::size_t index) const { return *at(index); }
  const ChatItem& front() const { return (*this)[0]; }
  const ChatItem& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  // True when both hold the very same item object at these places (so it did not change).
  bool sharesItemAt(std::size_t index, const ChatItems& other, std::size_t otherIndex) const {
    return at(index) == other.at(otherIndex);
  }

  void push_back(ChatItem item);
  void insert(const_iterator before, ChatItem item);
  void erase(const_iterator item);
  // Replaces the item at the index by a changed copy.
  template <typename Change>
  void change(std::size_t index, Change&& change) {
    auto changed = std::make_shared<ChatItem>(*at(index));
    change(*changed);
    replace(index, std::move(changed));
  }

 private:
  const Item& at(std::size_t index) const {
    return (*chunks_[index / kChunkSize])[index % kChunkSize];
  }
  void replace(std::size_t index, Item item);
  // Makes the change to the items from the chunk of this index on (given with the index's
  // offset among them) and puts them into fresh chunks.
  void rebuildFrom(std::size_t index, const std::function<void(Chunk&, std::size_t)>& change);

  std::vector<std::shared_ptr<const Chunk>> chunks_;
  std::size_t size_ = 0;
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

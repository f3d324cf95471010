/*
 * ChatItems keeps a transcript as a list of fixed-size chunks, each holding shared, immutable
 * items, so copying the list only copies chunk pointers. Each change copies only the chunks it
 * touches and leaves the rest shared, so copies taken earlier never see later edits. The to_json
 * functions turn items, item lists and controller state into JSON, writing for each item only the
 * fields its kind uses.
 */
#include "core/conversation/chat_item.hpp"

#include <algorithm>

#include "base/json_members.hpp"

namespace velmora {

ChatItems::ChatItems(std::initializer_list<ChatItem> items) {
  for (const ChatItem& item : items) push_back(item);
}

void ChatItems::push_back(ChatItem item) {
  auto shared = std::make_shared<const ChatItem>(std::move(item));
  // A size that is a multiple of kChunkSize means the last chunk is full (or none exists), so a
  // new one-item chunk is started; with a chunk size of 4, the fifth push opens the second chunk.
  if (size_ % kChunkSize == 0) {
    chunks_.push_back(std::make_shared<const Chunk>(Chunk{std::move(shared)}));
  } else {
    // The last chunk may be shared with other copies of the list, so it is copied, extended and
    // swapped in rather than changed in place.
    auto last = std::make_shared<Chunk>(*chunks_.back());
    last->push_back(std::move(shared));
    chunks_.back() = std::move(last);
  }
  ++size_;
}

void ChatItems::insert(const_iterator before, ChatItem item) {
  auto shared = std::make_shared<const ChatItem>(std::move(item));
  rebuildFrom(before.index(), [&](Chunk& items, std::size_t offset) {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(offset), std::move(shared));
  });
}

void ChatItems::erase(const_iterator item) {
  rebuildFrom(item.index(), [](Chunk& items, std::size_t offset) {
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(offset));
  });
}

void ChatItems::replace(std::size_t index, Item item) {
  std::shared_ptr<const Chunk>& chunk = chunks_[index / kChunkSize];
  auto changed = std::make_shared<Chunk>(*chunk);
  (*changed)[index % kChunkSize] = std::move(item);
  chunk = std::move(changed);
}

void ChatItems::rebuildFrom(std::size_t index,
                            const std::function<void(Chunk&, std::size_t)>& change) {
  // Rounds index down to its chunk's start: with a chunk size of 4 and index 6, first is 4, items
  // 4 to the end are gathered, the change applies at offset 2, and only chunks from the second
  // onward are rebuilt.
  const std::size_t first = index / kChunkSize * kChunkSize;
  Chunk items;
  for (std::size_t i = first; i < size_; ++i) items.push_back(at(i));
  change(items, index - first);
  chunks_.resize(first / kChunkSize);
  for (std::size_t start = 0; start < items.size(); start += kChunkSize) {
    const auto from = items.begin() + static_cast<std::ptrdiff_t>(start);
    const auto to =
        items.begin() + static_cast<std::ptrdiff_t>(std::min(start + kChunkSize, items.size()));
    chunks_.push_back(std::make_shared<const Chunk>(from, to));
  }
  // Recomputed from the rebuilt tail, so an insert grows the size by one and an erase shrinks it
  // by one.
  size_ = first + items.size();
}

void to_json(Json& json, const ChatItem& item) {
  json = {{"id", item.id}, {"kind", item.kind}};
  const std::string& kind = item.kind;
  // Kinds not listed here are written with only their id and kind.
  if (kind == "user" || kind == "note") {
    json["text"] = item.text;
  } else if (kind == "working") {
    json["text"] = item.text;
    json_members::putOptional(json, "progress", item.progress);
  } else if (kind == "assistant") {
    json["text"] = item.text;
    json_members::putOptional(json, "tone", item.tone);
    json_members::putOptional(json, "details", item.details);
  } else if (kind == "emails") {
    json["emails"] = item.emails;
  } else if (kind == "count") {
    json["count"] = item.count;
  } else if (kind == "summary") {
    json_members::putOptional(json, "result", item.result);
    json["dataDestination"] = item.dataDestination;
  } else if (kind == "result") {
    json_members::putOptional(json, "report", item.report);
  } else if (kind == "confirmation") {
    // The round is always written, but the card is left out when it is absent.
    Json request = {{"round", item.round}};
    if (item.card) request["card"] = *item.card;
    json["request"] = std::move(request);
    json["status"] = item.status;
    json_members::putOptional(json, "selectedCount", item.selectedCount);
  } else if (kind == "drafts") {
    json["drafts"] = item.drafts;
    json["warnings"] = item.warnings;
    json["dataDestination"] = item.dataDestination;
    json["status"] = item.status;
    json_members::putOptional(json, "savedCount", item.savedCount);
  } else if (kind == "undo") {
    json["description"] = item.description;
    json["status"] = item.status;
  }
}

void to_json(Json& json, const ChatItems& items) {
  json = Json::array();
  for (const ChatItem& item : items) json.push_back(item);
}

void to_json(Json& json, const ControllerState& state) {
  json = {{"items", state.items},
          {"busy", state.busy},
          {"documents", state.documents},
          {"connection", {{"state", state.connection.state}, {"detail", state.connection.detail}}},
          {"dataDestination", state.dataDestination}};
}

}  // namespace velmora

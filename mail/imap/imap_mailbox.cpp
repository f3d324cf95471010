/*
 * Carries out the mailbox operations (search, count, read, labels, moves, read state, drafts,
 * sending) against one IMAP account. Every public operation first takes the mutex through
 * startOperation and keeps it to the end, then works over one connection that is made on demand
 * and replaced once broken. The selected folder is remembered in selected_ and the LIST result in
 * folders_; folders_ is dropped whenever a folder may have come or gone. An email id is
 * "uid@folder"; after a move movedTo_ maps the old id to the new one, and currentId follows those
 * links. Reads run through repeatable, and moves go in batches whose fate is looked up after a
 * lost connection.
 */
#include "mail/imap/imap_mailbox.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <set>

#include "base/collation.hpp"
#include "base/error.hpp"
#include "base/text.hpp"
#include "mail/imap/imap_body_reader.hpp"
#include "mail/imap/imap_fetch.hpp"
#include "mail/imap/imap_folder_name.hpp"
#include "mail/imap/imap_message.hpp"
#include "mail/imap/smtp_submission.hpp"
#include "mail/model/label_names.hpp"

namespace velmora {
namespace {

// summaries fetches the found messages fifty at a time and stops after the batch that fills the
// limit.
constexpr std::size_t kHeaderBatch = 50;
// The headers of a list row, with those that tell how the body is encoded.
constexpr const char* kSummaryHeaders =
    "BODY.PEEK[HEADER.FIELDS (FROM TO SUBJECT MIME-VERSION CONTENT-TYPE "
    "CONTENT-TRANSFER-ENCODING)]";
// How much of each body a list reads for its snippet: enough for the text of a message whose
// HTML starts with a modest style sheet, small enough that a page of 25 stays quick.
constexpr std::size_t kSnippetBytes = 4096;
// Messages moved per command: a connection lost in the middle leaves at most this many whose
// fate must be looked up.
constexpr std::size_t kMoveBatch = 50;

// A folder name as a command argument, spelled as the server stores names.
std::string folderArgument(const std::string& name) {
  // The encoded name holds only printable ASCII, so by imapString's rule it is sent quoted.
  return imapString(encodeFolderName(name));
}

std::string makeId(std::uint32_t uid, const std::string& folder) {
  // "42@INBOX". The UID has no '@', so placeOf splits at the first one and a folder whose name
  // contains '@' stays whole.
  return fmt::format("{}@{}", uid, folder);
}

struct MessagePlace {
  std::uint32_t uid = 0;
  std::string folder;
};

std::optional<MessagePlace> placeOf(const std::string& emailId) {
  const std::size_t at = emailId.find('@');
  // The UID is the digits before the first '@' and the folder is everything after it:
  // "7@Work@Home" gives UID 7 in "Work@Home". An empty or non-digit UID gives nothing.
  if (at == 0 || at == std::string::npos || at > 10) return std::nullopt;
  MessagePlace place;
  for (std::size_t i = 0; i < at; ++i) {
    if (emailId[i] < '0' || emailId[i] > '9') return std::nullopt;
    place.uid = place.uid * 10 + static_cast<std::uint32_t>(emailId[i] - '0');
  }
  place.folder = emailId.substr(at + 1);
  return place;
}

bool hasFlag(const std::vector<std::string>& flags, const char* flag) {
  // Flags are lower-cased before comparing, so callers pass the flag in lower case, such as
  // "\\seen".
  return std::any_of(flags.begin(), flags.end(),
                     [&](const std::string& each) { return text::toLower(each) == flag; });
}

// "<random@domain>" for a message Velmora writes, so it can be found again by its header.
std::string newMessageId(const std::string& address) {
  unsigned char bytes[16];
  // Sixteen random bytes become 32 hex digits; when no random bytes come, nothing is stored.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    throw Error("The system's random generator did not answer, so the draft was not saved.");
  }
  std::string id = "<";
  for (const unsigned char byte : bytes) id += fmt::format("{:02x}", byte);
  const std::size_t at = address.rfind('@');
  // The domain is whatever follows the address's last '@', or a fixed local name for an address
  // without one.
  return id + "@" + (at == std::string::npos ? "velmora.localhost" : address.substr(at + 1)) + ">";
}

Error folderGone(const std::string& folder) {
  return Error(fmt::format("The folder \"{}\" no longer exists on the mail server.", folder));
}

std::string plural(std::size_t count) {
  return count == 1 ? "" : "s";
}

}  // namespace

ImapMailbox::ImapMailbox(ImapAccount account, std::shared_ptr<AccessTokenSource> tokens)
    : account_(std::move(account)), tokens_(std::move(tokens)) {}

ImapMailbox::~ImapMailbox() = default;

std::unique_lock<std::mutex> ImapMailbox::startOperation() {
  // The returned lock is kept by the caller for the whole operation, so commands from two
  // operations never interleave on the one connection.
  std::unique_lock lock(mutex_);
  // A session the server ended while nobody asked is replaced before the first command, which
  // may be one that must not run twice (APPEND, CREATE, DELETE).
  if (connection_) connection_->noticeUnaskedEnd();
  return lock;
}

ImapConnection& ImapMailbox::connection() {
  // A new session has nothing selected, so selected_ is cleared with it; folders_ is kept, since
  // the folder list is the server's and not the session's.
  if (!connection_ || connection_->broken()) {
    connection_.reset();
    selected_.clear();
    connection_ = std::make_unique<ImapConnection>(account_.imap, tokens_);
  }
  return *connection_;
}

ImapReply ImapMailbox::run(const std::string& command) {
  return connection().command(command);
}

void ImapMailbox::select(const std::string& folder) {
  // The SELECT is skipped only when that folder is selected on a connection that is still alive;
  // connection_ is tested directly so no connection is made just to check.
  if (selected_ == folder && connection_ && !connection_->broken()) return;
  const ImapReply reply = run("SELECT " + folderArgument(folder));
  if (!reply.ok) {
    // Under RFC 3501 a failed SELECT leaves no folder selected, so nothing is remembered.
    selected_.clear();
    // Not every server says why (NONEXISTENT); asking for the folder by name tells.
    folders_.reset();
    const ImapReply listed = run("LIST \"\" " + folderArgument(folder));
    const bool exists =
        std::any_of(listed.untagged.begin(), listed.untagged.end(),
                    [](const std::string& line) { return line.starts_with("* LIST "); });
    // Only a LIST that succeeded and named nothing proves the folder gone; a failed LIST or a
    // folder that is still listed gives the general sentence.
    if (listed.ok && !exists) {
      throw folderGone(folder);
    }
    throw Error(fmt::format("The folder \"{}\" could not be opened on the mail server.", folder));
  }
  selected_ = folder;
}

template <typename Work>
auto ImapMailbox::repeatable(Work work) {
  // The work runs a second time only when the Error left the connection broken; run then opens a
  // new one through connection(). Any error from the second run is thrown as it is.
  try {
    return work();
  } catch (const Error&) {
    // A server may drop the connection on its own (Dovecot does when another client deletes
    // the selected folder); work that is safe to repeat runs once more on a new connection.
    if (!connection_ || !connection_->broken()) throw;
    return work();
  }
}

const std::vector<ImapFolder>& ImapMailbox::folders() {
  if (!folders_) {
    // SPECIAL-USE (RFC 6154) lets the LIST ask for role attributes; without it roles rest on the
    // attributes the server sends anyway and on common names.
    const bool specialUse = connection().hasCapability("SPECIAL-USE");
    const ImapReply reply =
        run(specialUse ? "LIST \"\" \"*\" RETURN (SPECIAL-USE)" : "LIST \"\" \"*\"");
    if (!reply.ok) throw Error("The mail server did not list its folders.");
    folders_ = parseFolderList(reply.untagged);
  }
  return *folders_;
}

std::optional<std::string> ImapMailbox::findFolder(const std::string& label) {
  // A role word in any case, with "Drafts" taken as DRAFT, finds the role's folder whatever it is
  // called; when no folder has that role, or the label is no role word, the label is matched
  // against the folder names.
  const std::string upper = text::toUpper(text::trim(label));
  static const std::map<std::string, std::string> kRoles{
      {"INBOX", "INBOX"},  {"TRASH", "TRASH"}, {"SENT", "SENT"},      {"DRAFT", "DRAFT"},
      {"DRAFTS", "DRAFT"}, {"SPAM", "SPAM"},   {"ARCHIVE", "ARCHIVE"}};
  if (const auto role = kRoles.find(upper); role != kRoles.end()) {
    if (auto folder = folderWithRole(folders(), role->second)) return folder;
  }
  std::vector<std::string> names;
  for (const ImapFolder& folder : folders()) names.push_back(folder.name);
  return matchExistingLabel(text::trim(label), names);
}

std::vector<std::string> ImapMailbox::foldersFor(const std::optional<std::string>& label) {
  if (label) {
    const std::string upper = text::toUpper(text::trim(*label));
    // Starred, important and unread are flags on the inbox's messages, not folders.
    if (upper == "STARRED" || upper == "IMPORTANT" || upper == "UNREAD") return {"INBOX"};
    if (auto folder = findFolder(*label)) return {*folder};
    // An unknown label gives no folders, so a search with it finds nothing.
    return {};
  }
  // Everything but Trash and Spam, as a search without a label means.
  std::vector<std::string> names;
  for (const ImapFolder& folder : folders()) {
    if (folder.role != "TRASH" && folder.role != "SPAM") names.push_back(folder.name);
  }
  return names;
}

std::string ImapMailbox::folderFor(const std::string& label) {
  if (auto existing = findFolder(label)) return *existing;
  const std::string name(text::trim(label));
  // CREATE is sent even when it may fail, and the folder cache is dropped either way so the next
  // lookup lists again.
  const ImapReply reply = run("CREATE " + folderArgument(name));
  folders_.reset();
  // A refused CREATE is not an error when the folder can be found by then, for example one created
  // meanwhile by another client.
  if (!reply.ok && !findFolder(name)) {
    throw Error(fmt::format("The folder \"{}\" could not be created on the mail server.", name));
  }
  // The found spelling is returned when there is one, since it may differ from the requested name
  // in case.
  return findFolder(name).value_or(name);
}

std::string ImapMailbox::roleFolder(const std::string& role, const std::string& fallbackName) {
  // When no folder has the role the fallback name is looked up and, if still missing, created:
  // archiving with no archive folder makes "Archive".
  if (auto folder = folderWithRole(folders(), role)) return *folder;
  return folderFor(fallbackName);
}

std::vector<ImapMailbox::Candidate> ImapMailbox::candidates(const MailQuery& query,
                                                            const ImapSearch& search,
                                                            std::optional<std::size_t> wanted) {
  std::string terms = search.terms();
  if (query.label) {
    const std::string upper = text::toUpper(text::trim(*query.label));
    // Starred and important both map to the one \Flagged flag, unread to the absence of \Seen.
    if (upper == "STARRED" || upper == "IMPORTANT") terms += " FLAGGED";
    if (upper == "UNREAD") terms += " UNSEEN";
  }
  // SORT by arrival (the internal date) puts the newest first, so a page needs only its own
  // messages' dates; SEARCH alone needs every match's.
  const bool sorts = connection().hasCapability("SORT");
  // SORT always names its charset; SEARCH names one only when the terms are not plain ASCII.
  const std::string command =
      sorts ? "UID SORT (REVERSE ARRIVAL) UTF-8 " + terms
            : "UID SEARCH " + std::string(search.unicode() ? "CHARSET UTF-8 " : "") + terms;
  std::vector<Candidate> found;
  for (const std::string& folder : foldersFor(query.label)) {
    select(folder);
    const ImapReply searched = run(command);
    if (!searched.ok) {
      throw Error(fmt::format("The mail server could not search the folder \"{}\".", folder));
    }
    std::vector<std::uint32_t> uids = parseSearch(searched.untagged);
    // Each folder's list is newest first, so the overall newest `wanted` are among each folder's
    // first `wanted`, and cutting keeps them. This holds only with SORT, a limit and no later
    // check that could drop records.
    if (sorts && wanted && !search.needsCheck() && uids.size() > *wanted) uids.resize(*wanted);
    if (uids.empty()) continue;
    const ImapReply fetched = run("UID FETCH " + uidSet(uids) + " " + search.fetchItems());
    for (const std::string& line : fetched.untagged) {
      const std::optional<ImapFetched> message = parseFetch(line);
      // The date window and structure test run here on the fetched items, and a line without a
      // readable date is dropped.
      if (!message || !message->internalDate || !search.matchesTime(*message->internalDate) ||
          !search.matchesStructure(line))
        continue;
      found.push_back({folder, message->uid, *message->internalDate, message->flags});
    }
  }
  // Newest first across all folders; the same arrival time orders by higher UID first, so the
  // order does not depend on folder order.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.receivedAt != b.receivedAt ? a.receivedAt > b.receivedAt : a.uid > b.uid;
  });
  return found;
}

std::vector<std::string> ImapMailbox::labelsOf(const Candidate& candidate) {
  std::vector<std::string> labels;
  std::string role;
  // The role of the candidate's folder comes from the cached list; a folder not in it counts as a
  // user folder.
  for (const ImapFolder& folder : folders()) {
    if (folder.name == candidate.folder) role = folder.role;
  }
  if (role.empty()) {
    labels.push_back(candidate.folder);
  } else if (role != "ARCHIVE" && role != "ALL") {
    labels.push_back(role);
  }
  if (!hasFlag(candidate.flags, "\\seen")) labels.push_back("UNREAD");
  // One \Flagged flag gives both labels. For example, "\Seen" and "\Flagged" in "Work" give
  // "Work", "STARRED", "IMPORTANT".
  if (hasFlag(candidate.flags, "\\flagged")) {
    labels.push_back("STARRED");
    labels.push_back("IMPORTANT");
  }
  return labels;
}

std::vector<EmailRecord> ImapMailbox::summaries(const std::vector<Candidate>& found,
                                                const ImapSearch& search, std::size_t limit,
                                                bool withSnippets) {
  // The headers a record and its body's MIME structure need, and with a snippet the start of
  // the body, all in the same command.
  const std::string items =
      withSnippets ? fmt::format("(UID {} BODY.PEEK[TEXT]<0.{}>)", kSummaryHeaders, kSnippetBytes)
                   : fmt::format("(UID {})", kSummaryHeaders);
  std::vector<EmailRecord> records;
  for (std::size_t start = 0; start < found.size() && records.size() < limit;
       start += kHeaderBatch) {
    const std::size_t end = std::min(found.size(), start + kHeaderBatch);
    std::map<std::pair<std::string, std::uint32_t>, ImapFetched> fetched;
    // UIDs count only within a folder, so each folder is selected and fetched apart.
    std::map<std::string, std::vector<std::uint32_t>> byFolder;
    for (std::size_t i = start; i < end; ++i) byFolder[found[i].folder].push_back(found[i].uid);
    for (const auto& [folder, uids] : byFolder) {
      select(folder);
      const ImapReply reply = run("UID FETCH " + uidSet(uids) + " " + items);
      for (const std::string& line : reply.untagged) {
        if (auto message = parseFetch(line)) fetched[{folder, message->uid}] = std::move(*message);
      }
    }
    // Records are built in the candidates' order, newest first, not the order the fetch replies
    // came in.
    for (std::size_t i = start; i < end && records.size() < limit; ++i) {
      const auto message = fetched.find({found[i].folder, found[i].uid});
      if (message == fetched.end()) continue;  // gone since the search
      BodyStart body{message->second.section("BODY[TEXT]"), false};
      // Exactly 4096 bytes means the body may go on, so the snippet is marked cut; 1200 bytes is
      // the whole text.
      body.cut = body.bytes.size() >= kSnippetBytes;
      // The prefix "BODY[HEADER" matches the "BODY[HEADER.FIELDS (...)]" section.
      EmailRecord record = imapSummary(message->second.section("BODY[HEADER"), body);
      // A record failing the sender test is dropped after its headers are read and does not count
      // toward the limit.
      if (!search.matchesSender(record)) continue;
      record.id = makeId(found[i].uid, found[i].folder);
      // Every message is its own thread, so the thread id repeats the email id.
      record.threadId = record.id;
      record.receivedAt = time::formatIso(found[i].receivedAt);
      record.labels = labelsOf(found[i]);
      record.isUnread = hasLabel(record, "UNREAD");
      records.push_back(std::move(record));
    }
  }
  return records;
}

std::vector<EmailRecord> ImapMailbox::searchEmails(const MailQuery& query) {
  return searchEmailsFrom(query, 0);
}

// Reading is safe to repeat: a session the server ended while idle (Outlook ends one once its
// access token has expired) costs the person nothing.
std::vector<EmailRecord> ImapMailbox::searchEmailsFrom(const MailQuery& query, std::size_t skip) {
  const std::unique_lock lock = startOperation();
  // A missing or negative limit counts as 0, which returns nothing; so does a skip at or past the
  // limit, e.g. limit 25, skip 25.
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(query.limit.value_or(0), 0));
  if (limit <= skip) return {};
  const ImapSearch search(query);
  return repeatable([&] {
    std::vector<Candidate> found = candidates(query, search, limit);
    if (!search.needsCheck()) {
      // Every candidate becomes a record, so the page starts past the first `skip` of them and
      // only its own messages are fetched.
      found.erase(found.begin(),
                  found.begin() + static_cast<std::ptrdiff_t>(std::min(skip, found.size())));
      // With limit 25 and skip 10, the first 10 candidates go and at most 15 records are built.
      return summaries(found, search, limit - skip, true);
    }
    // Here records may be dropped, so the first `limit` are built and then the first `skip`
    // removed: limit 25, skip 10 gives at most 15.
    std::vector<EmailRecord> records = summaries(found, search, limit, true);
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(std::min(skip, records.size())));
    return records;
  });
}

std::size_t ImapMailbox::countEmails(const MailQuery& query) {
  const std::unique_lock lock = startOperation();
  const ImapSearch search(query);
  return repeatable([&] {
    std::vector<Candidate> found = candidates(query, search, std::nullopt);
    // The count stops at kCountLimit; with a check pending, records are built without snippets to
    // see how many pass.
    if (found.size() > kCountLimit) found.resize(kCountLimit);
    if (!search.needsCheck()) return found.size();
    return summaries(found, search, kCountLimit, false).size();
  });
}

EmailContent ImapMailbox::readEmailContent(const std::string& emailId) {
  const std::unique_lock lock = startOperation();
  // The id is followed through earlier moves before it is split, but errors quote it as given.
  const std::optional<MessagePlace> place = placeOf(currentId(emailId));
  if (!place) throw Error(fmt::format("There is no email with the id \"{}\".", emailId));
  return repeatable([&] { return readText(emailId, place->folder, place->uid); });
}

void ImapMailbox::createLabel(const std::string& name) {
  const std::unique_lock lock = startOperation();
  folderFor(name);
}

std::vector<std::string> ImapMailbox::listLabelNames() {
  const std::unique_lock lock = startOperation();
  std::vector<std::string> names;
  for (const ImapFolder& folder : folders()) {
    if (folder.role.empty()) names.push_back(folder.name);
  }
  // Only folders without a role are labels; they come back sorted for the locale.
  text::sortLocaleAware(names);
  return names;
}

std::map<std::string, std::size_t> ImapMailbox::listLabelSizes() {
  const std::unique_lock lock = startOperation();
  std::map<std::string, std::size_t> sizes;
  for (const ImapFolder& folder : folders()) {
    if (!folder.role.empty()) continue;
    // Each user folder is asked apart; one whose STATUS fails or cannot be read is left out of the
    // map rather than shown as empty.
    const ImapReply reply = run("STATUS " + folderArgument(folder.name) + " (MESSAGES)");
    for (const std::string& line : reply.untagged) {
      if (const std::optional<std::uint32_t> count = parseStatusMessages(line)) {
        sizes[folder.name] = *count;
      }
    }
  }
  return sizes;
}

void ImapMailbox::deleteEmptyLabel(const std::string& name) {
  const std::unique_lock lock = startOperation();
  const std::optional<std::string> folder = findFolder(name);
  // Only a folder without a role can be deleted, so a role word such as "Trash" is refused like an
  // unknown name.
  const bool userFolder =
      folder && std::any_of(folders().begin(), folders().end(), [&](const ImapFolder& each) {
        return each.name == *folder && each.role.empty();
      });
  if (!userFolder) throw Error(fmt::format("There is no label called \"{}\".", name));
  select(*folder);
  const ImapReply searched = run("UID SEARCH ALL");
  const std::size_t count = parseSearch(searched.untagged).size();
  if (!searched.ok) {
    throw Error(
        fmt::format("Could not tell whether \"{}\" is empty, so it was not deleted.", *folder));
  }
  // Deleting goes only when the search found no message at all.
  if (count > 0) {
    throw Error(fmt::format("The label \"{}\" still has {} email{}, so it was not deleted.",
                            *folder, count, plural(count)));
  }
  // The folder is closed before it is deleted; the UNSELECT reply is not checked, and selected_ is
  // cleared so a later operation selects again.
  run("UNSELECT");
  selected_.clear();
  if (!run("DELETE " + folderArgument(*folder)).ok) {
    throw Error(fmt::format("The label \"{}\" could not be deleted.", *folder));
  }
  // The folder list is dropped so the deleted folder no longer resolves.
  folders_.reset();
}

std::string ImapMailbox::currentId(const std::string& emailId) const {
  // Each move adds one link, so an id is followed to its latest place: "5@INBOX" to "12@Work" to
  // "3@Trash".
  std::string id = emailId;
  for (auto next = movedTo_.find(id); next != movedTo_.end(); next = movedTo_.find(id)) {
    id = next->second;
  }
  return id;
}

std::map<std::uint32_t, std::string> ImapMailbox::messageIdsOf(
    const std::vector<std::uint32_t>& uids) {
  std::map<std::uint32_t, std::string> ids;
  // Only the Message-ID header is fetched; messages without one are left out and cannot be found
  // again by it after a move.
  const ImapReply reply =
      run("UID FETCH " + uidSet(uids) + " (UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])");
  for (const std::string& line : reply.untagged) {
    if (const auto message = parseFetch(line)) {
      std::string id = imapOriginalHeaders(message->section("BODY[")).messageId;
      if (!id.empty()) ids[message->uid] = std::move(id);
    }
  }
  return ids;
}

std::map<std::uint32_t, std::uint32_t> ImapMailbox::findByMessageId(
    const std::string& folder, const std::map<std::uint32_t, std::string>& messageIds) {
  std::map<std::uint32_t, std::uint32_t> found;
  // Without Message-IDs nothing is searched and the folder is not even selected.
  if (messageIds.empty()) return found;
  select(folder);
  std::set<std::uint32_t> taken;
  for (const auto& [uid, messageId] : messageIds) {
    const std::vector<std::uint32_t> matches =
        parseSearch(run("UID SEARCH HEADER Message-ID " + imapString(messageId)).untagged);
    // The newest copy not yet claimed is the one just moved there.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
      // `taken` keeps two moved messages with the same Message-ID from claiming one copy: with
      // target UIDs 30, 41 and 42 matching, the first gets 42 and the second 41.
      if (taken.insert(*match).second) {
        found[uid] = *match;
        break;
      }
    }
  }
  return found;
}

void ImapMailbox::noteMoved(const std::string& target,
                            const std::map<std::uint32_t, std::uint32_t>& newUids,
                            const MoveBatch& batch) {
  for (const auto& [from, to] : newUids) {
    // The link starts from the id as it stood just before this move, so an id given before earlier
    // moves still reaches the new place.
    if (const auto id = batch.idOf.find(from); id != batch.idOf.end()) {
      movedTo_[currentId(id->second)] = makeId(to, target);
    }
  }
}

std::set<std::uint32_t> ImapMailbox::moveBatch(const std::string& folder, const std::string& target,
                                               const MoveBatch& batch) {
  select(folder);
  const std::string set = uidSet(batch.uids);
  ImapReply moved;
  // Without MOVE the messages are copied, marked \Deleted and expunged; a plain EXPUNGE, used
  // without UIDPLUS, removes every message marked \Deleted in the folder. The STORE and EXPUNGE
  // replies are not checked.
  if (connection().hasCapability("MOVE")) {
    moved = run("UID MOVE " + set + " " + folderArgument(target));
  } else {
    moved = run("UID COPY " + set + " " + folderArgument(target));
    if (moved.ok) {
      run("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)");
      run(connection().hasCapability("UIDPLUS") ? "UID EXPUNGE " + set : "EXPUNGE");
    }
  }
  if (!moved.ok) {
    // The target went away since the folders were listed (another client deleted it).
    if (text::toUpper(moved.text).find("[TRYCREATE]") != std::string::npos) {
      folders_.reset();
      throw folderGone(target);
    }
    return {};
  }
  // COPYUID may come in the tagged reply or, with MOVE, in an untagged OK line; the first line
  // that yields pairs wins.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs =
      parseCopyUid(moved.text, batch.uids.size());
  for (const std::string& line : moved.untagged) {
    if (pairs.empty()) pairs = parseCopyUid(line, batch.uids.size());
  }
  std::map<std::uint32_t, std::uint32_t> newUids(pairs.begin(), pairs.end());
  // Without a COPYUID the new UIDs are looked up by each message's Message-ID in the target.
  if (newUids.empty()) newUids = findByMessageId(target, batch.messageIds);
  noteMoved(target, newUids, batch);
  // Once the command succeeded the whole batch counts as moved, even where no new UID was found
  // and its id cannot be followed.
  return {batch.uids.begin(), batch.uids.end()};
}

std::set<std::uint32_t> ImapMailbox::settleLostBatch(const std::string& folder,
                                                     const std::string& target,
                                                     const MoveBatch& batch) {
  // The broken connection is dropped so that select opens a new session.
  connection_.reset();
  select(folder);
  const std::vector<std::uint32_t> left =
      parseSearchWithin(run("UID SEARCH UID " + uidSet(batch.uids)).untagged, batch.uids);
  std::set<std::uint32_t> moved(batch.uids.begin(), batch.uids.end());
  // A message no longer in the source counts as moved: with a batch of UIDs 1 to 50 and 31 to 50
  // still there, 1 to 30 moved.
  for (const std::uint32_t uid : left) moved.erase(uid);
  std::map<std::uint32_t, std::string> movedIds;
  for (const std::uint32_t uid : moved) {
    if (const auto id = batch.messageIds.find(uid); id != batch.messageIds.end()) {
      movedIds.insert(*id);
    }
  }
  // Only moved messages are searched for in the target, by Message-ID.
  noteMoved(target, findByMessageId(target, movedIds), batch);
  return moved;
}

std::optional<std::string> ImapMailbox::moveInBatches(
    const std::string& folder, const std::string& target, std::vector<std::uint32_t> waiting,
    const std::map<std::uint32_t, std::string>& idOf, const Settle& settle, int& reconnectsLeft) {
  const std::string refused = fmt::format("The mail server refused to move it to \"{}\".", target);
  std::size_t next = 0;
  // Messages go in batches of at most fifty. A batch whose command fails on a live connection is
  // reported failed and the next goes on. A lost connection first settles which messages of the
  // batch moved, then, if a reconnect is left, sends those that stayed again.
  while (next < waiting.size()) {
    MoveBatch batch;
    batch.uids.assign(
        waiting.begin() + static_cast<std::ptrdiff_t>(next),
        waiting.begin() + static_cast<std::ptrdiff_t>(std::min(waiting.size(), next + kMoveBatch)));
    next += batch.uids.size();
    // Every UID in `waiting` has an entry in idOf, since moveTo builds both from the same list and
    // stayed UIDs come from earlier batches.
    for (const std::uint32_t uid : batch.uids) batch.idOf[uid] = idOf.at(uid);
    try {
      select(folder);
      batch.messageIds = messageIdsOf(batch.uids);
      // Messages not in the returned set are reported with `refused`.
      settle(batch.uids, moveBatch(folder, target, batch), refused);
      continue;
    } catch (const Error& error) {
      // An error on a connection that is still alive fails only this batch.
      if (connection_ && !connection_->broken()) {
        settle(batch.uids, {}, error.what());
        continue;
      }
    }
    const std::string lost = fmt::format(
        "The connection to the mail server {} was lost in the middle of the change, so this "
        "email was not moved.",
        account_.imap.host);
    const std::vector<std::uint32_t> unsent(waiting.begin() + static_cast<std::ptrdiff_t>(next),
                                            waiting.end());
    std::set<std::uint32_t> moved;
    try {
      // The batch's fate is unknown: a new connection tells which messages left the folder.
      moved = settleLostBatch(folder, target, batch);
    } catch (const Error&) {
      settle(batch.uids, {},
             fmt::format("The connection to the mail server {} was lost in the middle of the "
                         "change and could not be made again, so it is not known whether this "
                         "email moved.",
                         account_.imap.host));
      // When the new connection cannot be made either, the batch's fate stays unknown and the
      // messages not yet sent are reported lost.
      settle(unsent, {}, lost);
      return lost;
    }
    settle(batch.uids, moved, lost);
    // With no reconnect left, the batch is settled from what the new connection showed and nothing
    // more is sent.
    if (reconnectsLeft == 0) {
      settle(unsent, {}, lost);
      return lost;
    }
    // A server that ends a session (Outlook does once the access token has expired) costs the
    // person nothing: on the new connection what stayed goes again with the rest.
    --reconnectsLeft;
    std::vector<std::uint32_t> stayed;
    for (const std::uint32_t uid : batch.uids) {
      if (moved.count(uid) == 0) stayed.push_back(uid);
    }
    // What stayed goes back in at `next`, ahead of the rest: with 120 waiting and the batch 50 to
    // 99 lost after 30 moved, the 20 that stayed lead the next batch, joined by the last 20.
    waiting.insert(waiting.begin() + static_cast<std::ptrdiff_t>(next), stayed.begin(),
                   stayed.end());
  }
  return std::nullopt;
}

std::vector<ChangeResult> ImapMailbox::moveTo(const std::vector<std::string>& emailIds,
                                              const std::string& target) {
  std::vector<ChangeResult> results;
  std::map<std::string, std::vector<std::size_t>> byFolder;  // positions by source folder
  for (const std::string& id : emailIds) {
    // Every result starts as "no email" and stays so unless its message is found and settled.
    results.push_back({id, false, fmt::format("There is no email with the id \"{}\".", id)});
    if (const auto place = placeOf(currentId(id))) {
      byFolder[place->folder].push_back(results.size() - 1);
    }
  }
  // A connection lost once is made again and the change goes on; lost twice, the rest is left
  // alone.
  int reconnectsLeft = 1;
  std::optional<std::string> lost;
  for (const auto& entry : byFolder) {
    // Named apart: clang 14 cannot capture a structured binding in a lambda.
    const std::string& folder = entry.first;
    const auto& positions = entry.second;
    std::map<std::uint32_t, std::size_t> positionOf;
    for (const std::size_t i : positions) {
      positionOf[placeOf(currentId(emailIds[i]))->uid] = i;
    }
    const Settle settle = [&](const std::vector<std::uint32_t>& uids,
                              const std::set<std::uint32_t>& moved, const std::string& failure) {
      for (const std::uint32_t uid : uids) {
        const std::size_t i = positionOf[uid];
        // A UID in `moved` succeeds; any other gets the failure sentence passed in.
        results[i] = moved.count(uid) > 0 ? ChangeResult{emailIds[i], true, std::nullopt}
                                          : ChangeResult{emailIds[i], false, failure};
      }
    };
    if (lost) {
      // Once the connection is lost for good, every later folder's messages get that sentence and
      // are not tried.
      for (const std::size_t i : positions) results[i].errorMessage = *lost;
      continue;
    }
    if (folder == target) {
      // Messages already in the target are reported moved without any command.
      for (const std::size_t i : positions) results[i] = {emailIds[i], true, std::nullopt};
      continue;
    }
    std::vector<std::uint32_t> present;
    try {
      std::vector<std::uint32_t> uids;
      for (const auto& [uid, position] : positionOf) uids.push_back(uid);
      // Only messages still there can move; the rest are reported missing.
      present = repeatable([&] {
        select(folder);
        return parseSearchWithin(run("UID SEARCH UID " + uidSet(uids)).untagged, uids);
      });
    } catch (const Error& error) {
      // A search that fails even after a reconnect fails every message of that folder with its
      // sentence.
      for (const std::size_t i : positions) results[i].errorMessage = error.what();
      continue;
    }
    std::map<std::uint32_t, std::string> idOf;
    for (const std::uint32_t uid : present) idOf[uid] = emailIds[positionOf[uid]];
    // A sentence returned here stops every later folder.
    lost = moveInBatches(folder, target, std::move(present), idOf, settle, reconnectsLeft);
  }
  return results;
}

std::vector<ChangeResult> ImapMailbox::moveEmailsToLabel(const std::vector<std::string>& emailIds,
                                                         const std::string& label) {
  const std::unique_lock lock = startOperation();
  // The target is found or created before any message moves.
  return moveTo(emailIds, folderFor(label));
}

std::vector<ChangeResult> ImapMailbox::putEmailsBack(
    const std::vector<std::string>& emailIds, const std::optional<std::string>&,
    const std::map<std::string, std::vector<std::string>>&) {
  const std::unique_lock lock = startOperation();
  return moveBack(emailIds);
}

std::vector<ChangeResult> ImapMailbox::moveBack(const std::vector<std::string>& emailIds) {
  // An id names the folder the message was in when it was listed; it goes back there, and one
  // that never left it stays.
  std::map<std::string, std::vector<std::string>> byFolder;
  for (const std::string& id : emailIds) {
    const std::optional<MessagePlace> place = placeOf(id);
    // The id as given, not its current form, names the folder to go back to; moveTo then finds
    // where the message is now. An unreadable id lands in the "" group and is reported as no
    // email.
    byFolder[place ? place->folder : ""].push_back(id);
  }
  std::map<std::string, ChangeResult> resultOf;
  for (const auto& [folder, ids] : byFolder) {
    // Results are kept by id and given back in the order asked; a message that never left its
    // folder is reported moved by moveTo.
    for (ChangeResult& result : moveTo(ids, folder)) resultOf[result.emailId] = result;
  }
  std::vector<ChangeResult> results;
  for (const std::string& id : emailIds) results.push_back(resultOf[id]);
  return results;
}

std::vector<ChangeResult> ImapMailbox::archiveEmails(const std::vector<std::string>& emailIds) {
  const std::unique_lock lock = startOperation();
  // With no archive folder one named "Archive" is found or created.
  return moveTo(emailIds, roleFolder("ARCHIVE", "Archive"));
}

std::vector<ChangeResult> ImapMailbox::setReadState(const std::vector<std::string>& emailIds,
                                                    bool read) {
  const std::unique_lock lock = startOperation();
  std::vector<ChangeResult> results;
  for (const std::string& id : emailIds) {
    ChangeResult result{id, false, fmt::format("There is no email with the id \"{}\".", id)};
    // Each message is handled alone and its error caught, so one failure does not stop the others.
    try {
      if (const auto place = placeOf(currentId(id))) {
        // Setting a flag twice changes nothing, so this may be repeated after a lost connection.
        result = repeatable([&] {
          select(place->folder);
          const std::string uid = std::to_string(place->uid);
          // The UID is looked up first so a message that is gone gets its own sentence rather than
          // a refused STORE.
          if (parseSearchWithin(run("UID SEARCH UID " + uid).untagged, {place->uid}).empty()) {
            return ChangeResult{id, false,
                                fmt::format("The email is no longer in \"{}\".", place->folder)};
          }
          // '+' sets \Seen to mark as read and '-' removes it.
          if (run(fmt::format("UID STORE {} {}FLAGS.SILENT (\\Seen)", uid, read ? '+' : '-')).ok) {
            return ChangeResult{id, true, std::nullopt};
          }
          return ChangeResult{id, false, "The mail server refused to change its read state."};
        });
      }
    } catch (const Error& error) {
      result.errorMessage = error.what();
    }
    results.push_back(std::move(result));
  }
  return results;
}

std::vector<ChangeResult> ImapMailbox::moveEmailsToTrash(const std::vector<std::string>& emailIds) {
  const std::unique_lock lock = startOperation();
  return moveTo(emailIds, roleFolder("TRASH", "Trash"));
}

std::vector<ChangeResult> ImapMailbox::restoreEmailsFromTrash(
    const std::vector<std::string>& emailIds,
    const std::map<std::string, std::vector<std::string>>&) {
  const std::unique_lock lock = startOperation();
  return moveBack(emailIds);
}

std::optional<std::uint32_t> ImapMailbox::append(const std::string& folder,
                                                 const std::string& flags,
                                                 const std::string& message) {
  // The message goes as a literal of its byte count, which the connection sends after the server's
  // go-ahead.
  const ImapReply reply = run(fmt::format("APPEND {} {} {{{}}}\r\n{}", folderArgument(folder),
                                          flags, message.size(), message));
  if (!reply.ok) {
    throw Error(fmt::format("The mail server refused to store the message in \"{}\".", folder));
  }
  // Without APPENDUID in the reply no UID is known and nothing is returned.
  return parseAppendUid(reply.text);
}

std::string ImapMailbox::saveDraft(MimeDraft draft) {
  const std::string messageId = newMessageId(account_.address);
  // The id is set on the draft before it is built, so the stored message carries it and can be
  // searched for by it.
  draft.messageId = messageId;
  const std::string folder = roleFolder("DRAFT", "Drafts");
  std::optional<std::uint32_t> uid =
      append(folder, "(\\Draft \\Seen)", buildMimeMessage(draft, time::SystemClock().now()));
  if (!uid) {
    // Servers without UIDPLUS do not say the new UID; the message's own id finds it.
    selected_.clear();
    select(folder);
    const std::vector<std::uint32_t> found =
        parseSearch(run("UID SEARCH HEADER Message-ID " + imapString(messageId)).untagged);
    if (found.empty()) {
      throw Error(
          fmt::format("The draft was stored in \"{}\" but could not be found there.", folder));
    }
    // Of several matches the highest UID is taken as the message just stored.
    uid = *std::max_element(found.begin(), found.end());
  }
  return makeId(*uid, folder);
}

ImapFetched ImapMailbox::fetchOne(const std::string& folder, std::uint32_t uid,
                                  const std::string& items) {
  select(folder);
  // UID is always fetched because parseFetch refuses a line without it.
  const ImapReply reply = run(fmt::format("UID FETCH {} (UID {})", uid, items));
  for (const std::string& line : reply.untagged) {
    // Only the line for this UID counts; a missing one means the message has left the folder.
    if (auto message = parseFetch(line); message && message->uid == uid) return *message;
  }
  throw Error(fmt::format("The email is no longer in \"{}\".", folder));
}

std::string ImapMailbox::fetchWhole(const std::string& folder, std::uint32_t uid) {
  // BODY.PEEK[] reads the whole message without setting \Seen; the reply names it "BODY[]".
  return fetchOne(folder, uid, "BODY.PEEK[]").section("BODY[");
}

EmailContent ImapMailbox::readText(const std::string& emailId, const std::string& folder,
                                   std::uint32_t uid) {
  // The structure first, then only the text parts: a large attachment is never read.
  const ImapBodyReader reader(fetchOne(folder, uid, "BODYSTRUCTURE").bodyStructure);
  const std::string items = reader.textItems();
  // With no text parts to read, the content is built from the structure alone without a second
  // fetch.
  if (items.empty()) return reader.content(emailId, {});
  return reader.content(emailId, fetchOne(folder, uid, items));
}

void ImapMailbox::expunge(const std::string& folder, std::uint32_t uid) {
  select(folder);
  const std::string set = std::to_string(uid);
  // The message is only removed once it is marked \Deleted; the EXPUNGE reply is not checked.
  if (!run("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)").ok) {
    throw Error(fmt::format("The mail server refused to remove it from \"{}\".", folder));
  }
  run(connection().hasCapability("UIDPLUS") ? "UID EXPUNGE " + set : "EXPUNGE");
}

std::string ImapMailbox::createDraft(const NewDraftRequest& request) {
  const std::unique_lock lock = startOperation();
  MimeDraft draft;
  draft.from = account_.address;
  // The recipients are joined into one header value, separated by ", ".
  draft.to = text::join(request.to, ", ");
  draft.subject = request.subject;
  draft.bodyText = request.bodyText;
  return saveDraft(std::move(draft));
}

std::string ImapMailbox::createDraftReply(const ReplyDraftRequest& request) {
  const std::unique_lock lock = startOperation();
  const std::optional<MessagePlace> place = placeOf(currentId(request.inReplyToMessageId));
  if (!place) {
    throw Error(fmt::format("There is no email with the id \"{}\".", request.inReplyToMessageId));
  }
  select(place->folder);
  // Only the headers needed to address and thread the reply are fetched.
  const ImapReply reply = run(fmt::format(
      "UID FETCH {} (UID BODY.PEEK[HEADER.FIELDS (FROM REPLY-TO SUBJECT MESSAGE-ID REFERENCES)])",
      place->uid));
  for (const std::string& line : reply.untagged) {
    if (const auto message = parseFetch(line); message && message->uid == place->uid) {
      return saveDraft(replyDraft(account_.address, imapOriginalHeaders(message->section("BODY[")),
                                  request.bodyText));
    }
  }
  throw Error(fmt::format("The email \"{}\" is no longer in \"{}\", so no reply was drafted.",
                          request.inReplyToMessageId, place->folder));
}

std::map<std::string, std::string> ImapMailbox::findDraftIds(
    const std::vector<std::string>& emailIds) {
  const std::unique_lock lock = startOperation();
  const std::optional<std::string> drafts = folderWithRole(folders(), "DRAFT");
  if (!drafts) return {};
  std::map<std::uint32_t, std::string> idOf;
  for (const std::string& id : emailIds) {
    const std::optional<MessagePlace> place = placeOf(currentId(id));
    // Only ids whose current place is in the drafts folder are considered; others are left out of
    // the result.
    if (place && place->folder == *drafts) idOf[place->uid] = id;
  }
  std::map<std::string, std::string> found;
  if (idOf.empty()) return found;
  std::vector<std::uint32_t> uids;
  for (const auto& [uid, id] : idOf) uids.push_back(uid);
  select(*drafts);
  for (const std::uint32_t uid :
       parseSearchWithin(run("UID SEARCH UID " + uidSet(uids)).untagged, uids)) {
    // Each draft still present maps the id as given to its current id.
    if (const auto id = idOf.find(uid); id != idOf.end()) found[id->second] = makeId(uid, *drafts);
  }
  return found;
}

void ImapMailbox::sendApprovedDraft(const std::string& draftId) {
  const std::unique_lock lock = startOperation();
  const std::optional<MessagePlace> place = placeOf(currentId(draftId));
  if (!place) throw Error(fmt::format("There is no draft with the id \"{}\".", draftId));
  const std::string message = fetchWhole(place->folder, place->uid);
  // The recipients and the bytes to submit both come from the stored draft.
  const Submission submission = imapSubmission(message);
  // A failed submission throws as it is, and nothing is filed or removed.
  submitMessage(account_.smtp, {account_.address, submission.recipients}, submission.message,
                tokens_.get());
  // The submission server does not file sent mail; a copy goes to Sent, then the draft goes.
  try {
    // The sent copy is stored before the draft is removed, so a failure between the two leaves the
    // draft in place rather than losing the message.
    append(roleFolder("SENT", "Sent"), "(\\Seen)", message);
    expunge(place->folder, place->uid);
  } catch (const Error& error) {
    // The error tells the person the email was already sent, so it is not sent again.
    throw Error(
        fmt::format("The email was sent, but filing it afterwards failed: {}", error.what()));
  }
}

}  // namespace velmora

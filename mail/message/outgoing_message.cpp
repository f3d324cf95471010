#include "mail/message/outgoing_message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/text.hpp"
#include "mail/message/base64.hpp"
#include "mail/message/header_text.hpp"

namespace velmora {
namespace {

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 bytes per encoded word: 39 encode to 52 characters, so "Subject: " and one word stay
// within the 76 characters a line with encoded words may have (RFC 2047).
constexpr std::size_t kEncodedWordBytes = 39;

// A non-ASCII subject as encoded words of at most 75 characters, each on a line of its own;
// words end between characters, never inside one.
std::string encodedSubject(const std::string& subject) {
  if (isAscii(subject)) return subject;
  std::vector<std::string> words;
  for (std::size_t at = 0; at < subject.size();) {
    std::size_t end = std::min(subject.size(), at + kEncodedWordBytes);
    while (end < subject.size() && end > at + 1 &&
           (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) {
      --end;
    }
    words.push_back("=?UTF-8?B?" + base64::encode(subject.substr(at, end - at)) + "?=");
    at = end;
  }
  return text::join(words, "\r\n ");
}

// Long header values (the References of a long thread) are folded at spaces, so no line
// passes 78 characters where a space allows it and none comes near the 998 limit.
std::string folded(std::string_view name, const std::string& value) {
  std::string out;
  std::size_t lineLength = name.size() + 2;
  for (const std::string& word : text::split(value, " ")) {
    if (word.empty()) continue;
    if (!out.empty() && lineLength + 1 + word.size() > 78) {
      out += "\r\n";
      lineLength = 0;
    }
    if (!out.empty()) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
  }
  return out;
}

// Text goes out in its canonical form, CRLF line ends (RFC 2046), whatever the editor wrote.
std::string withCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string brokenBody(const std::string& encoded) {
  std::string out;
  for (std::size_t at = 0; at < encoded.size(); at += 76) {
    const std::string_view line = std::string_view(encoded).substr(at, 76);
    out += line;
    if (line.size() == 76) out += "\r\n";
  }
  return out;
}

}  // namespace

std::string httpDate(time::Instant instant) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(std::chrono::floor<std::chrono::seconds>(instant - day));
  const std::chrono::weekday weekday(day);
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", days[weekday.c_encoding()],
                     static_cast<unsigned>(date.day()),
                     months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string buildMimeMessage(const MimeDraft& draft, time::Instant now) {
  std::string message;
  const auto header = [&](std::string_view name, const std::string& value) {
    message += fmt::format("{}: {}\r\n", name, value);
  };
  header("From", headerLineText(draft.from));
  header("To", headerLineText(draft.to));
  header("Subject", encodedSubject(headerLineText(draft.subject)));
  header("Date", httpDate(now));
  if (draft.inReplyTo) header("In-Reply-To", headerLineText(*draft.inReplyTo));
  if (draft.references)
    header("References", folded("References", headerLineText(*draft.references)));
  if (draft.messageId) header("Message-ID", headerLineText(*draft.messageId));
  header("MIME-Version", "1.0");
  header("Content-Type", "text/plain; charset=UTF-8");
  header("Content-Transfer-Encoding", "base64");
  message += "\r\n";
  message += brokenBody(base64::encode(withCrlf(draft.bodyText)));
  return message;
}

MimeDraft replyDraft(const std::string& from, const OriginalHeaders& original,
                     const std::string& bodyText) {
  MimeDraft draft;
  draft.from = from;
  draft.to = !original.replyTo.empty() ? original.replyTo : original.from;
  draft.subject = text::toLower(original.subject).rfind("re:", 0) == 0 ? original.subject
                                                                       : "Re: " + original.subject;
  draft.bodyText = bodyText;
  if (!original.messageId.empty()) draft.inReplyTo = original.messageId;
  std::vector<std::string> references;
  for (const std::string& part : {original.references, original.messageId}) {
    if (!part.empty()) references.push_back(part);
  }
  if (!references.empty()) draft.references = text::join(references, " ");
  return draft;
}

}  // namespace velmora

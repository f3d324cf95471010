/*
 * Rewrites the model's raw draft_replies steps after planning, using the wording of the user's
 * request and the conversation context. Separate passes carry tone sentences into instructions,
 * put a default instruction on bare reply requests, and fold a discarded draft's wording and
 * positions back into the draft step that targets its list. Every pass takes the steps by value
 * and returns them, unchanged whenever its conditions fail. Members are read through the lenient
 * raw_steps accessors, so steps of an unexpected shape are skipped rather than throwing.
 */
#include "core/planning/reply_guards.hpp"

#include <set>
#include <string>
#include <vector>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/planning/raw_steps.hpp"
#include "core/planning/wording_terms.hpp"

namespace velmora {
namespace {

using raw_steps::member;
using raw_steps::stepType;
using raw_steps::textMember;

// Used both to find tone words in the request and to skip draft instructions that already name a
// tone.
const Regex& tonePattern() {
  static const Regex pattern(
      R"(\b(professional(ly)?|formal(ly)?|polite(ly)?|courteous(ly)?|friendly|casual(ly)?|warm|concise|brief(ly)?|short(er)?|detailed|apologetic|firm(ly)?|enthusiastic)\b)");
  return pattern;
}

// Splits after sentence-ending punctuation followed by whitespace, or at line breaks, keeping the
// punctuation with its sentence. "Reply. Be brief!\nThanks" gives "Reply.", "Be brief!" and
// "Thanks".
std::vector<std::string> sentencesOf(std::string_view request) {
  static const Regex boundary(R"((?<=[.!?;])\s+|[\r\n]+)");
  std::vector<std::string> sentences;
  std::size_t start = 0;
  for (const RegexMatch& match : boundary.searchAll(request)) {
    sentences.emplace_back(text::trim(request.substr(start, match.begin() - start)));
    start = match.end();
  }
  sentences.emplace_back(text::trim(request.substr(start)));
  return sentences;
}

// Keeps a sentence only when it has both a tone word and a style word, so "make it more formal" is
// kept and "the formal meeting" is not.
std::vector<std::string> toneSentences(std::string_view request) {
  static const Regex style(
      R"(\b(make|keep|sound|sounds|write|word|reword|tone|more|less|bit|should|must|needs?)\b)");
  std::vector<std::string> kept;
  for (std::string& sentence : sentencesOf(request)) {
    if (tonePattern().test(sentence) && style.test(sentence)) kept.push_back(std::move(sentence));
  }
  return kept;
}

std::string_view withoutTrailingPunctuation(std::string_view sentence) {
  while (!sentence.empty() && std::string_view(".!?;").find(sentence.back()) != std::string::npos) {
    sentence.remove_suffix(1);
  }
  return sentence;
}

// A sentence already ending in ".", "!" or "?" is kept as is; anything else, including an empty
// sentence, gets "." appended.
std::string asFinishedSentence(const std::string& sentence) {
  const char last = sentence.empty() ? ' ' : sentence.back();
  return last == '.' || last == '!' || last == '?' ? sentence : sentence + ".";
}

// True when the request opens with reply, respond or write back after optional filler words, and
// every later word is in kAllowed. "ok, reply to the first two" qualifies, but "reply to them
// saying yes" does not.
bool isBareReply(std::string_view request) {
  static const Regex reply(
      R"(^\s*(?:(?:ok|okay|now|and|then|please|can you|could you|let'?s)[,.]?\s+)*(?:respond|reply|write back)\b)");
  static const Regex letters(R"(\p{L}+)");
  static const std::set<std::string, std::less<>> kAllowed = {
      "and",   "to",     "through", "the",    "of",      "all",   "those",   "them",   "these",
      "it",    "emails", "email",   "number", "numbers", "no",    "please",  "thanks", "thank",
      "you",   "can",    "could",   "let",    "s",       "ok",    "okay",    "now",    "then",
      "first", "second", "third",   "fourth", "fifth",   "sixth", "seventh", "eighth", "ninth",
      "tenth", "last",   "next",    "one",    "two",     "three", "four",    "five",   "six",
      "seven", "eight",  "nine",    "ten"};
  const auto match = reply.search(request);
  if (!match) return false;
  const std::string rest = text::toLower(request.substr(match->end()));
  for (const RegexMatch& word : letters.searchAll(rest)) {
    if (!kAllowed.contains(word.group(rest))) return false;
  }
  return true;
}

// Lower-case runs of three or more letters or digits.
std::set<std::string> wordsOf(std::string_view text) {
  static const Regex word(R"([a-z0-9]{3,})", Regex::kCaseSensitive);
  const std::string lowered = text::toLower(text);
  std::set<std::string> words;
  for (const RegexMatch& match : word.searchAll(lowered)) words.emplace(match.group(lowered));
  return words;
}

// The instruction carries the pending wording if it contains it outright, or shares at least 40%
// of its words of three or more characters; with five such pending words, two shared words are
// enough. Pending wording with no such words always counts as carried.
bool carriesWording(std::string_view instruction, std::string_view pending) {
  if (text::containsIgnoreCase(instruction, pending)) return true;
  const auto pendingWords = wordsOf(pending);
  if (pendingWords.empty()) return true;
  const auto instructionWords = wordsOf(instruction);
  std::size_t carried = 0;
  for (const std::string& word : pendingWords) carried += instructionWords.contains(word);
  return static_cast<double>(carried) >= 0.4 * static_cast<double>(pendingWords.size());
}

std::string lettersAndDigits(std::string_view text) {
  static const Regex other(R"([^\p{L}\p{N}]+)");
  return other.replaceAll(text::toLower(text), "");
}

std::string mergedWording(std::string_view instruction, std::string_view pending,
                          std::string_view request) {
  static const Regex shorter(
      R"(\b(shorter|shorten|more concise|more brief|briefer|less wordy|too long|tighter|trim)\b)");
  static const Regex aboutThe(
      R"(^\s*(?:(?:ok|okay|and|also|now)[,.]?\s+)*(?:for|regarding|about|re)\s+(?:the|that|this)\s+\p{L}+)");
  std::string merged =
      carriesWording(instruction, pending)
          ? std::string(instruction)
          : std::string(text::trim(std::string(pending) + " " + std::string(instruction)));
  if (shorter.test(request) && merged.find(wording::kShorterInstruction) == std::string::npos) {
    merged += " " + std::string(wording::kShorterInstruction);
  }
  if (aboutThe.test(request) &&
      lettersAndDigits(merged).find(lettersAndDigits(request)) == std::string::npos) {
    merged = std::string(pending) + " " + std::string(text::trim(request));
  }
  return merged;
}

// True only when pick is an object whose sole member, positions, equals the expected list element
// by element; any extra member makes it false.
bool pickIsExactly(const Json* pick, const std::vector<std::int64_t>& positions) {
  if (pick == nullptr || !pick->is_object() || pick->size() != 1) return false;
  const Json* given = member(*pick, "positions");
  if (given == nullptr || !given->is_array() || given->size() != positions.size()) return false;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (!(*given)[i].is_number() || (*given)[i] != positions[i]) return false;
  }
  return true;
}

}  // namespace

// For each draft_replies step whose text instruction names no tone, appends the tone sentences it
// does not already contain. With the instruction "Accept the invite" and the request "Reply yes.
// Make it more formal!", the result is "Accept the invite Make it more formal!".
Json carryToneIntoReplies(Json steps, std::string_view request) {
  const auto sentences = toneSentences(request);
  if (sentences.empty() || !steps.is_array()) return steps;
  for (Json& step : steps) {
    if (stepType(step) != "draft_replies") continue;
    const auto instruction = textMember(step, "instruction");
    if (!instruction || tonePattern().test(*instruction)) continue;
    std::vector<std::string> missing;
    for (const std::string& sentence : sentences) {
      if (!text::containsIgnoreCase(*instruction, withoutTrailingPunctuation(sentence))) {
        missing.push_back(asFinishedSentence(sentence));
      }
    }
    if (missing.empty()) continue;
    step["instruction"] = std::string(text::trim(*instruction)) + " " + text::join(missing, " ");
  }
  return steps;
}

Json applyDefaultReplyInstruction(Json steps, std::string_view request) {
  // Every draft_replies step gets the default instruction, replacing the model's, but only when
  // the request is a bare reply.
  if (!steps.is_array() || !isBareReply(request)) return steps;
  for (Json& step : steps) {
    if (stepType(step) == "draft_replies") step["instruction"] = wording::kDefaultReplyInstruction;
  }
  return steps;
}

Json mergePendingDraftInstruction(Json steps, std::string_view request,
                                  const PlannerContext& context) {
  // Requests that name a selection (digits, ordinals, only, except, all and similar) are left as
  // planned.
  static const Regex selection(
      R"(\b(only|just|instead|except|skip|without|don'?t|do not|not the|leave out|forget|first|second|third|fourth|fifth|sixth|last|other|others|rest|remaining|all|every|everything)\b|\d)");
  const auto& respondingTo = context.respondingTo;
  if (!respondingTo || respondingTo->positions.empty() || !steps.is_array()) return steps;
  const PreviousResult* list = nullptr;
  // If several lists share the stepId, the last one wins.
  for (const PreviousResult& candidate : context.previousResults) {
    if (candidate.stepId == respondingTo->stepId) list = &candidate;
  }
  if (list == nullptr || !list->pendingDraftInstruction || selection.test(request)) return steps;

  Json* draft = nullptr;
  int drafts = 0;
  for (Json& step : steps) {
    const Json* target = member(step, "target");
    if (stepType(step) == "draft_replies" && target != nullptr &&
        raw_steps::resultOfStepKey(*target) == respondingTo->stepId) {
      draft = &step;
      ++drafts;
    }
  }
  // Only a single matching draft step is rewritten; zero or several leave the steps unchanged.
  if (drafts != 1) return steps;

  const std::string instruction(textMember(*draft, "instruction").value_or(""));
  const std::string merged = mergedWording(instruction, *list->pendingDraftInstruction, request);
  Json& target = (*draft)["target"];
  // Nothing is written when the pick already equals the responded-to positions and the wording is
  // unchanged.
  if (pickIsExactly(member(target, "pick"), respondingTo->positions) && merged == instruction) {
    return steps;
  }
  // Otherwise the pick is replaced by exactly the responded-to positions, whatever the model
  // picked.
  target["pick"] = Json{{"positions", respondingTo->positions}};
  (*draft)["instruction"] = merged;
  return steps;
}

}  // namespace velmora

/*
 * Tests the steps that turn reference documents into passages. chunkDocument cuts text at blank
 * lines and list items, splits long pieces at 1,400 characters, and packs small pieces together.
 * passageTokens turns text into lowercase search words. selectPassages picks chunks for a query
 * within a character budget.
 */
#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "intelligence/chunk_document.hpp"
#include "intelligence/passage_tokens.hpp"
#include "intelligence/select_passages.hpp"

namespace velmora {
namespace {

// Words of the form "<word> " repeated up to exactly `length` characters.
std::string filled(std::string_view word, std::size_t length) {
  // length must be at least one, since the last character is overwritten. For example,
  // filled("aaaa", 400) is 80 copies of "aaaa " with the final space turned into x.
  std::string text;
  while (text.size() < length) {
    text += word;
    text += ' ';
  }
  text.resize(length);
  text.back() = 'x';  // no trailing space, which chunking would trim
  return text;
}

std::vector<std::size_t> chunkLengths(std::string_view text) {
  std::vector<std::size_t> lengths;
  for (const std::string& chunk : chunkDocument(text)) {
    lengths.push_back(utf8::countCodePoints(chunk));
  }
  return lengths;
}

TEST(ChunkDocumentTest, CutsAtBlankLinesAndListItemsThenPacks) {
  const std::string a = filled("aaaa", 400);
  const std::string b = filled("bbbb", 400);
  // A 3,000-character run without breaks is cut at 1,400 and 2,800. A list marker opens the next
  // chunk and stays in it, so "- " makes 402 and "12. " makes 404. Lines of only spaces and tabs
  // count as blank. Two 200-character pieces are packed into one chunk of 401, while the
  // 400-character piece stays apart. Text of only blank lines gives no chunks.
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> cases = {
      {filled("word", 3000), {1400, 1400, 200}},
      {a + "\n\n" + b, {400, 400}},
      {a + "\n \t \n\n" + b, {400, 400}},
      {a + "\n- " + b, {400, 402}},
      {a + "\n* " + b, {400, 402}},
      {a + "\n\xE2\x80\xA2 " + b, {400, 402}},
      {a + "\n12. " + b, {400, 404}},
      {a + "\n3) " + b, {400, 403}},
      {a + "\n" + b, {801}},      // a plain line feed does not cut
      {a + "\n3.5 " + b, {805}},  // nor does a number that is not a list item
      {filled("c", 200) + "\n\n" + filled("d", 200) + "\n\n" + a, {401, 400}},
      {"\n\n  \n\n", {}},
  };
  for (const auto& [text, lengths] : cases) {
    EXPECT_EQ(chunkLengths(text), lengths) << text.substr(400, 8);
  }
}

TEST(ChunkDocumentTest, CutsLongPiecesOnCharacterBoundaries) {
  std::string text;
  for (int i = 0; i < 1800; ++i) text += "\xC3\xA9";  // "é", two bytes each
  // Each copy is 1,800 two-byte characters and is cut into 1,400 and 400. The checks show the cut
  // falls between characters and loses nothing.
  const std::vector<std::string> chunks = chunkDocument(text + "\n\n" + text);
  ASSERT_EQ(chunks.size(), 4u);
  for (const std::string& chunk : chunks) EXPECT_TRUE(utf8::isValid(chunk));
  EXPECT_EQ(utf8::countCodePoints(chunks[0]), 1400u);
  EXPECT_EQ(chunks[0] + chunks[1], text);
}

TEST(PassageTokensTest, KeepsNumbersPricesAndLettersOfAnyScript) {
  // Stop words such as the, is and which are dropped while whose is kept. Single characters such
  // as the 5 of $5 are dropped. A leading $ and trailing dots are stripped, and letters outside
  // ASCII are kept and lowered.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Coffee costs $12.50", {"coffee", "costs", "12.50"}},
      {"a 3.5% rise, e.g. now", {"3.5%", "rise", "e.g", "now"}},
      {"The price is $5 and it's free for you", {"price", "free"}},
      {"Z\xC3\x9CRICH Caf\xC3\xA9 ...$%x.. ...abc...", {"z\xC3\xBCrich", "caf\xC3\xA9", "abc"}},
      {"Whose WHICH which", {"whose"}},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(passageTokens(text), tokens) << text;
}

std::vector<std::string> passageTexts(const std::vector<DocumentPassage>& passages) {
  std::vector<std::string> texts;
  for (const DocumentPassage& passage : passages) texts.push_back(passage.text);
  return texts;
}

TEST(SelectPassagesTest, DocumentsThatFitTheBudgetGoWholeWithoutRanking) {
  const std::vector<ReferenceDocument> documents = {{"a.txt", filled("menu", 2000)},
                                                    {"b.txt", filled("prices", 2500)}};
  const std::vector<DocumentPassage> expected = {{"a.txt", documents[0].text},
                                                 {"b.txt", documents[1].text}};
  // The two documents total 4,500 characters, under either budget, so each comes back whole and in
  // order although the query matches nothing.
  EXPECT_EQ(selectPassages(documents, "nothing in common", 5000), expected);
  EXPECT_EQ(selectPassages(documents, "nothing in common"), expected);  // default budget 6000
}

TEST(SelectPassagesTest, TheWalkPassesOverAChunkThatWouldBreakTheBudget) {
  // Three strong chunks of 1,400, one of 900 that would bring the total to 5,100, then a weak
  // one that still fits and one that does not match at all.
  const std::string strong1 = filled("refund", 1400);
  const std::string strong2 = filled("refund", 1400);
  const std::string strong3 = filled("refund", 1400);
  const std::string medium = filled("refund policy policy", 900);
  const std::string weak = "refund " + filled("warranty", 300);
  const std::string unrelated = filled("opening hours", 600);
  const std::vector<ReferenceDocument> documents = {
      {"policy.txt", strong1 + "\n\n" + medium + "\n\n" + strong2},
      {"faq.txt", unrelated + "\n\n" + weak + "\n\n" + strong3}};
  // The documents exceed the budget, so chunks are ranked. The three strong ones take 4,200. The
  // medium one would make 5,100 and is passed over. The weak one of 307 brings the total to 4,507,
  // and the unrelated one matches nothing. The chosen chunks come back in document order, not
  // score order.
  const std::vector<DocumentPassage> chosen =
      selectPassages(documents, "What is the refund?", 5000);
  EXPECT_EQ(passageTexts(chosen), (std::vector<std::string>{strong1, strong2, weak, strong3}));
  EXPECT_EQ(chosen[2].documentName, "faq.txt");
}

TEST(SelectPassagesTest, WithoutAnyMatchOnlyTheFirstChunkIsChosen) {
  const std::string first = filled("alpha", 1400);
  const std::vector<ReferenceDocument> documents = {
      {"one.txt", first + "\n\n" + filled("beta", 1400)}, {"two.txt", filled("gamma", 3000)}};
  EXPECT_EQ(selectPassages(documents, "zeta", 5000),
            (std::vector<DocumentPassage>{{"one.txt", first}}));
  // With a budget of 100, the first chunk of 1,400 is still returned alone.
  EXPECT_EQ(selectPassages(documents, "zeta", 100),
            (std::vector<DocumentPassage>{{"one.txt", first}}));  // even above the budget
}

TEST(SelectPassagesTest, EqualScoresKeepDocumentOrder) {
  const std::string text = filled("shipping", 800);
  const std::vector<ReferenceDocument> documents = {{"b.txt", text}, {"a.txt", text}};
  // The two copies would need 1,600 of the 1,000 budget, so only one is kept, and the tie goes to
  // the document listed first.
  EXPECT_EQ(selectPassages(documents, "shipping", 1000),
            (std::vector<DocumentPassage>{{"b.txt", text}}));
}

}  // namespace
}  // namespace velmora

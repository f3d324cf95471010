/*
 * Checks three rewrites applied to a model's step list before it runs: removing needsReply filters
 * set to false, dropping query filters the user's wording never asked for, and lowering the limit
 * of searches when the request names no number. Each test builds steps from JSON text with the
 * shared json helper and compares whole arrays, so a stray member also fails. Items in the array
 * that are not objects are expected to pass through untouched.
 */
#include "core/planning/filter_guards.hpp"

#include <gtest/gtest.h>

#include "tests/core/planning/guard_test_support.hpp"

namespace velmora {
namespace {

using testing_support::json;

// The false filter goes both from a search query and from an object nested inside a pick's anyOf
// list, while the true one in s3 and the string and number items stay as they are.
TEST(FilterGuardsTest, FalseNeedsReplyGoesAtAnyDepthTrueStays) {
  const Json steps = json(R"([
    {"type":"search_emails","stepId":"s1","query":{"needsReply":false,"limit":5}},
    {"type":"show_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1",
      "pick":{"anyOf":[{"needsReply":false,"topic":"x"}]}}},
    {"type":"search_emails","stepId":"s3","query":{"needsReply":true,"limit":5}},
    "not a step", 7])");
  EXPECT_EQ(dropFalseNeedsReply(steps), json(R"([
    {"type":"search_emails","stepId":"s1","query":{"limit":5}},
    {"type":"show_emails","stepId":"s2","target":{"kind":"resultOfStep","stepId":"s1",
      "pick":{"anyOf":[{"topic":"x"}]}}},
    {"type":"search_emails","stepId":"s3","query":{"needsReply":true,"limit":5}},
    "not a step", 7])"));
}

TEST(FilterGuardsTest, FiltersTheWordingNeverAskedForAreDropped) {
  struct Case {
    const char* query;
    const char* wording;
    const char* expected;
  };
  // Each case pairs a query with the user's wording: isUnread false survives only when the wording
  // says read, hasAttachment only with attachments, and a label only when its name appears case
  // aside, as work for Work or receipts on the second line of a two-line request.
  const Case cases[] = {
      {R"({"isUnread":false,"limit":5})", "show me the last 5 emails", R"({"limit":5})"},
      {R"({"isUnread":false,"limit":5})", "show me the last 5 read emails",
       R"({"isUnread":false,"limit":5})"},
      {R"({"hasAttachment":true,"limit":5})", "emails with attachments",
       R"({"hasAttachment":true,"limit":5})"},
      {R"({"hasAttachment":true,"limit":5})", "emails from John", R"({"limit":5})"},
      {R"({"label":"Receipts","limit":5})", "show those \n show me my receipts",
       R"({"label":"Receipts","limit":5})"},
      {R"({"label":"Receipts","limit":5})", "show me the last 5", R"({"limit":5})"},
      {R"({"label":"Work","limit":5})", "emails in my work folder",
       R"({"label":"Work","limit":5})"},
      // Not query-like: no limit, receivedAfter, fromContains, isUnread or label.
      {R"({"hasAttachment":true,"topic":"x"})", "anything",
       R"({"hasAttachment":true,"topic":"x"})"},
  };
  for (const Case& c : cases) {
    // Each query is wrapped in a one-step search array, the shape the guard walks.
    const Json steps = Json::array({{{"type", "search_emails"}, {"query", json(c.query)}}});
    const Json expected = Json::array({{{"type", "search_emails"}, {"query", json(c.expected)}}});
    EXPECT_EQ(pruneUnrequestedFilters(steps, c.wording), expected) << c.query << " / " << c.wording;
  }
}

TEST(FilterGuardsTest, UnnumberedSearchesShowAFirstPageOf25) {
  const Json searches = json(R"([{"type":"search_emails","stepId":"s1","query":{"limit":500}},
                                 {"type":"search_emails","stepId":"s2","query":{"limit":10}}])");
  // With no count in the request, s1 drops from 500 to 25 and the cap is reported; s2 at 10 is
  // already under the cap and stays.
  const auto capped = capUnnumberedSearches(searches, "show me all emails");
  EXPECT_EQ(capped.cap, 25);
  EXPECT_EQ(capped.steps[0]["query"]["limit"], 25);
  EXPECT_EQ(capped.steps[1]["query"]["limit"], 10);

  // Digits and number words both count as a number, so the searches are returned exactly as given.
  for (const char* numbered : {"show me 100 emails", "show me ten emails", "twenty please"}) {
    const auto kept = capUnnumberedSearches(searches, numbered);
    // The cap is expected to be empty when no limit was lowered.
    EXPECT_FALSE(kept.cap) << numbered;
    EXPECT_EQ(kept.steps, searches) << numbered;
  }
  const Json mixed = json(R"([{"type":"search_emails","stepId":"s1","query":{"limit":500}},
                              {"type":"archive_emails","stepId":"s2"}])");
  // Once a step other than a search is present, the 500 limit stays even though the request names
  // no number.
  EXPECT_EQ(capUnnumberedSearches(mixed, "archive all emails").steps, mixed);
}

}  // namespace
}  // namespace velmora

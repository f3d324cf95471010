/*
 * Builds repeatable fake mail for the benchmarks from fixed word tables. generateMailSamples draws
 * each sample's sender, subject, age, body, read flag and labels from a Mersenne Twister with a
 * fixed seed, so the same count always yields the same samples. generateNewsletterHtml uses no
 * randomness and appends one numbered HTML section until a size is reached. The two functions
 * share no state, and each call to generateMailSamples starts its own generator.
 */
#include "mail_generator.hpp"

#include <array>
#include <random>
#include <string_view>

namespace velmora::bench {
namespace {

// Sixteen first names and sixteen last names give 256 sender names; with six domains, the address
// built from the same pair gives 1,536 possible addresses.
constexpr std::array<std::string_view, 16> kFirstNames{
    "Ava",  "Liam", "Noor", "Mateo", "Chloe",  "Ravi",  "Ingrid", "Kofi",
    "Lena", "Hugo", "Mei",  "Tariq", "Sienna", "Pavel", "Amara",  "Diego"};
constexpr std::array<std::string_view, 16> kLastNames{
    "Okafor", "Lindqvist", "Moreau",  "Tanaka",  "Schulz", "Haddad", "Novak", "Reyes",
    "Byrne",  "Kowalczyk", "Adeyemi", "Fischer", "Costa",  "Larsen", "Patel", "Quinn"};
constexpr std::array<std::string_view, 6> kDomains{"example.com",  "example.org",
                                                   "example.net",  "clients.example",
                                                   "shop.example", "agency.example"};
// Some subjects contain a {n} placeholder that fillNumber replaces; the others pass through
// unchanged.
constexpr std::array<std::string_view, 12> kSubjects{
    "Invoice {n} for last month",   "Meeting notes from Tuesday",
    "Re: Quarterly review",         "Your order {n} has shipped",
    "Question about the contract",  "Interview times for next week",
    "Reminder: payment due Friday", "Weekly newsletter: {n} ideas to try",
    "Receipts for the tax return",  "Lunch on Thursday?",
    "URGENT: please call me back",  "Project update and next steps"};
constexpr std::array<std::string_view, 8> kParagraphs{
    "Thanks for getting back to me so quickly. I have looked through the figures and "
    "everything matches what we discussed on the phone last week.",
    "Could you send me the updated schedule when you have a moment? The team would like to "
    "plan the next two weeks around it.",
    "I have attached nothing this time, but the documents are in the shared folder under "
    "this month's name.",
    "Please let me know if Thursday at 10 still works for you, otherwise any morning next "
    "week is fine on our side.",
    "The payment should arrive within three business days. If it does not, reply to this "
    "message and we will look into it.",
    "We are trying a new format for these updates: shorter, with the numbers first and the "
    "details underneath.",
    "Just a quick reminder that the office will be closed on Monday for maintenance work on "
    "the heating system.",
    "Happy to help with the question about the deduction; it depends on how many days you "
    "work from home each week."};
constexpr std::array<std::string_view, 5> kUserLabels{"Clients", "Receipts", "Travel", "Family",
                                                      "Projects"};

// Replaces only the first {n}, and a pattern without one is returned as is; for example, "Invoice
// {n} for last month" with 4821 becomes "Invoice 4821 for last month".
std::string fillNumber(std::string_view pattern, unsigned number) {
  std::string text(pattern);
  if (const auto at = text.find("{n}"); at != std::string::npos) {
    text.replace(at, 3, std::to_string(number));
  }
  return text;
}

}  // namespace

std::vector<DemoSample> generateMailSamples(std::size_t count) {
  // The fixed seed fixes the whole sequence of draws, and the order of the pick calls below is
  // part of it, so reordering, adding or removing a draw changes every later sample.
  std::mt19937 random(20261215);
  // Draws a uniform index in [0, size - 1]; size must be at least 1, because size - 1 wraps around
  // when size is zero.
  const auto pick = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  std::vector<DemoSample> samples;
  samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view first = kFirstNames[pick(kFirstNames.size())];
    const std::string_view last = kLastNames[pick(kLastNames.size())];
    DemoSample sample;
    sample.senderName = std::string(first) + " " + std::string(last);
    sample.senderAddress = std::string(first) + "." + std::string(last) + "@" +
                           std::string(kDomains[pick(kDomains.size())]);
    // 1000 + pick(9000) ranges from 1000 to 9999, so a filled-in subject always gets a four-digit
    // number.
    sample.subject = fillNumber(kSubjects[pick(kSubjects.size())], 1000 + pick(9000));
    // Ages run from 1 to 365 days.
    sample.daysAgo = 1 + static_cast<int>(pick(365));
    // Two to four paragraphs, each drawn independently, so one body may repeat a paragraph.
    const std::size_t paragraphs = 2 + pick(3);
    sample.body = "Hi Alex,\n\n";
    for (std::size_t p = 0; p < paragraphs; ++p) {
      sample.body += std::string(kParagraphs[pick(kParagraphs.size())]) + "\n\n";
    }
    sample.body += "Best regards,\n" + std::string(first);
    // pick(10) < 7 is true for seven of ten outcomes, marking about 70% of messages read.
    sample.isRead = pick(10) < 7;
    // About one sample in four gets a user label, one in twelve gets IMPORTANT and one in forty
    // gets STARRED. These draws are independent, so one sample can carry several labels. The label
    // index is drawn only when the first test passes, which shifts the later draws.
    if (pick(4) == 0) sample.extraLabels.emplace_back(kUserLabels[pick(kUserLabels.size())]);
    if (pick(12) == 0) sample.extraLabels.emplace_back("IMPORTANT");
    if (pick(40) == 0) sample.extraLabels.emplace_back("STARRED");
    samples.push_back(std::move(sample));
  }
  return samples;
}

// The fixed head is always emitted, then whole sections are appended while the text is shorter
// than bytes, then the footer. The result therefore exceeds bytes by up to one section plus the
// footer, and a bytes of zero yields only head and footer.
std::string generateNewsletterHtml(std::size_t bytes) {
  std::string html =
      "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Weekly Brief</title>\r\n"
      "<style type=\"text/css\">body{font-family:Arial} .cta{color:#fff;background:#0a7}"
      " td{padding:4px}</style>\r\n<script>window.dataLayer=[];</script></head>\r\n"
      "<body><!--[if mso]><table><tr><td><![endif]-->\r\n";
  // The section number goes into both the heading and the link, so consecutive sections differ
  // instead of repeating one identical block.
  for (unsigned section = 1; html.size() < bytes; ++section) {
    html += "<div class=\"section\"><h2>Story " + std::to_string(section) +
            ": what&rsquo;s new this week</h2>\r\n"
            "<p>Our editors picked the tools, tips &amp; news worth your time&nbsp;&mdash; "
            "from caf&#233; owners to freelancers &#x2014; in under five minutes.<br>\r\n"
            "Read on, or <a href=\"https://brief.example/s/" +
            std::to_string(section) +
            "?utm_source=mail\" class=\"cta\">open it in your browser</a>.</p>\r\n"
            "<ul><li>Plan the week in one page</li><li class=\"tip\">Batch your replies</li>"
            "<li>Keep receipts in one folder</li></ul>\r\n"
            "<table role=\"presentation\" width=\"100%\"><tr><th>Item</th><th>Price</th></tr>"
            "<tr><td>Notebook</td><td>&#36;12</td></tr><tr><td>Planner</td><td>&#36;18</td>"
            "</tr></table>\r\n<!-- tracking pixel --><img src=\"https://brief.example/p.gif\" "
            "width=\"1\" height=\"1\" alt=\"\"><br/>\r\n</div>\r\n";
  }
  html +=
      "<p>You are receiving this because you subscribed. <a href=\"https://brief.example/u\">"
      "Unsubscribe</a></p></body></html>\r\n";
  return html;
}

}  // namespace velmora::bench

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mail/demo/demo_data.hpp"

// Generated mail for the benchmarks: deterministic, so runs compare.
namespace velmora::bench {

// `count` varied messages from a few hundred senders over a year, with user labels,
// IMPORTANT and STARRED marks and read flags spread through them.
std::vector<DemoSample> generateMailSamples(std::size_t count);

// An HTML newsletter of about `bytes` bytes: head, style, script, comments, tables, lists,
// links, line breaks and character references, as mail clients receive them.
std::string generateNewsletterHtml(std::size_t bytes);

}  // namespace velmora::bench

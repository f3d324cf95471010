/*
 * Sorts strings with an ICU root-locale collator, falling back to plain byte order when the
 * collator cannot be created.
 */
#include "base/collation.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

namespace velmora::text {

void sortLocaleAware(std::vector<std::string>& texts) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !collator) {
    std::sort(texts.begin(), texts.end());
    return;
  }
  // stable_sort keeps the input order of texts the collator ranks as equal.
  std::stable_sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
    UErrorCode compareStatus = U_ZERO_ERROR;
    return collator->compareUTF8(a, b, compareStatus) == UCOL_LESS;
  });
}

}  // namespace velmora::text

#pragma once

#include <string>
#include <vector>

namespace velmora::text {

// Sorts texts the way a person expects to read them (ICU collation of the root locale:
// case and accents are secondary, so "apple" < "Banana" < "cherry").
void sortLocaleAware(std::vector<std::string>& texts);

}  // namespace velmora::text

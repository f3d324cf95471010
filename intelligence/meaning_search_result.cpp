/*
 * Writes a MeaningSearchResult as a JSON object with the keys emails, examinedCount and truncated;
 * the e-mails are converted by their own to_json.
 */
#include "intelligence/meaning_search_result.hpp"

namespace velmora {

void to_json(Json& json, const MeaningSearchResult& result) {
  json = Json::object();
  json["emails"] = result.emails;
  json["examinedCount"] = result.examinedCount;
  json["truncated"] = result.truncated;
}

}  // namespace velmora

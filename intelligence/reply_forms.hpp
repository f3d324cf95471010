#pragma once

#include "base/schema.hpp"

// The JSON forms the model answers in, one per kind of exchange.
namespace velmora::reply_forms {

const schema::Schema& summaryBatch();
const schema::Schema& classificationBatch();
const schema::Schema& reply();
const schema::Schema& newEmail();  // a reply plus its subject
const schema::Schema& instructionSplit();

}  // namespace velmora::reply_forms

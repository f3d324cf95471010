#pragma once

#include "base/schema.hpp"

// The shapes plans are checked against, built once. Their messages and JSON Schema are part
// of the contract with users and the model.
namespace velmora {

const schema::Schema& mailQueryForm();
const schema::Schema& stepTargetForm();
const schema::Schema& planStepForm();  // one of the thirteen step types, by "type"
const schema::Schema& planForm();

}  // namespace velmora

#pragma once

#include <string>

// The system messages of the drafting exchanges.
namespace velmora::draft_prompts {

// withPositions: the owner's list numbers its e-mails, and each reply is told its number.
std::string reply(bool withPositions);
const std::string& newEmail();
const std::string& instructionSplit();

}  // namespace velmora::draft_prompts

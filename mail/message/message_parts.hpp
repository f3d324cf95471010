#pragma once

#include <string>
#include <vector>

#include "mail/model/email_content.hpp"

namespace velmora {

// The decoded texts and attachment names of one message's MIME parts, in tree order.
struct MessagePartTexts {
  std::vector<std::string> plain;
  std::vector<std::string> html;
  std::vector<std::string> attachments;
};

// The body as the core reads it: the plain parts, else the HTML parts as text, line feeds only.
EmailContent contentFromParts(const std::string& emailId, MessagePartTexts parts);

}  // namespace velmora

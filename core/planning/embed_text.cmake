# Writes OUTPUT: a source file whose function FUNCTION (declared in HEADER) returns the text of
# INPUT without its final line break, so a long fixed text can live in the tree as a text file.
file(READ "${INPUT}" text)
string(REGEX REPLACE "\r?\n$" "" text "${text}")
string(FIND "${text}" ")velmora_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; edit that file instead.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace velmora {\n\n"
  "std::string_view ${FUNCTION}() {\n"
  "  static constexpr std::string_view text = R\"velmora_text(${text})velmora_text\";\n"
  "  return text;\n"
  "}\n\n"
  "}  // namespace velmora\n")

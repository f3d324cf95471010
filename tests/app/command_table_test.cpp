/*
 * Drives the shell through the command table, where a command name and JSON arguments come in and
 * an ok flag, error text and data go out. Every bad command or argument gives ok false and an
 * exact one-sentence error and leaves state untouched. Documents arrive base64-encoded with their
 * names. The decoder keeps raw bytes and refuses badly padded or foreign text. get_state,
 * start_over and get_settings answer in the expected JSON shape.
 */
#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include "app/app_commands.hpp"
#include "app/document_upload.hpp"
#include "tests/app/shell_fixture.hpp"

namespace velmora::testing {
namespace {

TEST_F(ShellTest, BadArgumentsGetOneSentenceAndChangeNothing) {
  start();
  const app::CommandTable commands = app::appCommands(*shell);
  // Each case pairs a command and its arguments with the exact error text.
  const struct {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"no_such_command", Json::object(), "unknown command \"no_such_command\""},
      {"send", Json::object(), "text is missing"},
      {"send", {{"text", 5}}, "text must be a string"},
      {"send", {{"text", "   "}}, "the request is empty"},
      {"answer_confirmation",
       {{"itemId", 7}, {"approved", true}},
       "no confirmation with id 7 is waiting for an answer"},
      {"answer_confirmation",
       {{"itemId", 1.5}, {"approved", true}},
       "itemId must be a whole number"},
      {"remove_document", {{"name", "prices.txt"}}, "no document is named \"prices.txt\""},
      {"add_documents", {{"files", "prices.txt"}}, "files must be a list of files"},
      {"add_documents",
       {{"files", {{{"name", "a.txt"}, {"dataBase64", "@@@@"}}}}},
       "could not read a.txt: it is not base64"},
      {"set_theme", {{"theme", "purple"}}, "Expected \"light\" or \"dark\", not \"purple\"."},
      {"set_sidebar", Json::object(), "sidebar is missing"},
      {"save_settings", {{"settings", "ollama"}}, "settings must be an object"},
      {"remove_credential",
       {{"credential", "password"}},
       "credential must be \"apiKey\" or \"accessCode\""},
  };
  for (const auto& [name, args, error] : cases) {
    SCOPED_TRACE(name);
    const app::CommandResult result = commands.dispatch(name, args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, error);
  }
  // With no item, no theme and generation still 1, none of the failed commands changed anything.
  const app::ShellSnapshot after = shell->snapshot();
  EXPECT_TRUE(after.controller->items.empty());
  EXPECT_EQ(after.app->theme, std::nullopt);
  EXPECT_EQ(after.generation, 1u);
}

TEST_F(ShellTest, DocumentsArriveAsBytesWithTheirNames) {
  start();
  const app::CommandTable commands = app::appCommands(*shell);
  // The file's content travels as base64, and the reply lists the names of the documents now held.
  const app::CommandResult added = commands.dispatch(
      "add_documents",
      {{"files", {{{"name", "prices.txt"}, {"dataBase64", "UHJpY2U6IDEwIEVVUg=="}}}}});
  ASSERT_TRUE(added.ok) << added.error;
  EXPECT_EQ(added.data["documents"], Json::array({"prices.txt"}));
  const app::CommandResult removed = commands.dispatch("remove_document", {{"name", "prices.txt"}});
  EXPECT_EQ(removed.data["documents"], Json::array());
}

TEST(DecodeBase64, KeepsExactlyTheBytesAndRefusesOtherText) {
  EXPECT_EQ(app::decodeBase64(""), "");
  EXPECT_EQ(app::decodeBase64("YQ=="), "a");
  EXPECT_EQ(app::decodeBase64("YWI="), "ab");
  // Zero and 0xFF bytes come through, so the result is raw bytes, not text.
  EXPECT_EQ(app::decodeBase64("AP8A"), std::string("\0\xff\0", 3));
  // Three characters are not a multiple of four and are refused, as is a character outside the
  // alphabet.
  EXPECT_EQ(app::decodeBase64("YQ="), std::nullopt);
  EXPECT_EQ(app::decodeBase64("Y!=="), std::nullopt);
}

TEST_F(ShellTest, GetStateAndStartOverSpeakTheFormat) {
  start();
  const app::CommandTable commands = app::appCommands(*shell);
  ASSERT_TRUE(commands.dispatch("set_theme", {{"theme", "dark"}}).ok);
  const app::CommandResult state = commands.dispatch("get_state", Json::object());
  ASSERT_TRUE(state.ok);
  EXPECT_EQ(state.data["app"]["theme"], "dark");
  EXPECT_EQ(state.data["app"]["mailbox"]["kind"], "demo");
  EXPECT_EQ(state.data["controller"]["items"], Json::array());
  ASSERT_TRUE(commands.dispatch("start_over", Json::object()).ok);
  // start_over raises restartCount from 0 to 1 in the next state.
  EXPECT_EQ(commands.dispatch("get_state", Json::object()).data["app"]["restartCount"], 1);
  const app::CommandResult settings = commands.dispatch("get_settings", Json::object());
  // settings carry the fixture's model address, while defaults keep the built-in local one.
  EXPECT_EQ(settings.data["settings"]["ollamaBaseUrl"], model.baseUrl());
  EXPECT_EQ(settings.data["defaults"]["ollamaBaseUrl"], "http://localhost:11434");
}

}  // namespace
}  // namespace velmora::testing

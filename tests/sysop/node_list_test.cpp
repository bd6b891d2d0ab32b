// The node listing (Alt-M): header lines, one line per node with its status
// text, blank slots left out, and a "no" at the More prompt stopping it.
#include <string>

#include "chat_fixture.h"
#include "sysop/keys.h"

namespace {

class NodeList : public ChatFixture {};

TEST_F(NodeList, StatusTextsAndBlankSlots) {
  write_nodes(node_record("A", "1", "ALICE ADAMS", "Oslo") + node_record(" ", "  ", "GHOST") +
              node_record("03", "3", "CARL COX", " Nowhere") + node_record("E", "4", "DORA DEE") +
              node_record("Z", "5") + node_record(" ", "6") + node_record("@", "7") +
              node_record(" ", " 8") + std::string(53, '\0') + node_record("T", "11") +
              "X 9");   // a slot marked by a leading blank, a zero-filled one, a cut record
  sysop::sysop_key(sysop::scan::AltM);
  EXPECT_EQ(sent(),
            "\r\n"
            "Node          Status                     Caller\r\n"
            "----   ---------------------   -------------------------\r\n"
            " 1     Available for Chat      ALICE ADAMS - Oslo\r\n"
            " 3     Chatting with node      CARL COX\r\n"
            " 4     Entering a Message      DORA DEE\r\n"
            " 5     Chatting with node      \r\n"
            " 6     No caller online        \r\n"
            " 7     Node going down         \r\n"
            " 11    Transfering a File      \r\n");
  EXPECT_EQ(terminal::more_state().line_count, 2000);   // the prompt is drawn again
}

TEST_F(NodeList, NoAtTheMorePromptStopsTheListing) {
  std::string nodes;
  for (int n = 1; n <= 40; ++n) nodes += node_record("A", std::to_string(n), "CALLER " + std::to_string(n));
  write_nodes(nodes);
  hostfiles::current_user().record.set_u8(hostfiles::user::page_length, 10);
  caller->incoming = "N\r";
  terminal::more_state().line_count = 1;
  sysop::list_nodes();
  EXPECT_NE(sent().find("More:"), std::string::npos);
  EXPECT_NE(sent().find("CALLER 7\r\n"), std::string::npos);
  EXPECT_EQ(sent().find("CALLER 12\r\n"), std::string::npos);
  EXPECT_EQ(count(sent(), "More:"), 1);
  EXPECT_TRUE(caller->incoming.empty());
}

// A node file left over on a system that is not multi-node is not shown.
TEST_F(NodeList, SingleNodeSystemListsNothing) {
  write_nodes(node_record("A", "1", "ALICE ADAMS", "Oslo"));
  hostfiles::system_config().multi_node = false;
  sysop::sysop_key(sysop::scan::AltM);
  EXPECT_EQ(sent(), "");
}

TEST_F(NodeList, MissingOrEmptyFileListsNothing) {
  sysop::list_nodes();
  EXPECT_EQ(sent(), "");
  write_nodes("");
  sysop::list_nodes();
  EXPECT_EQ(count(sent(), "\r\n"), 3);   // the header alone
}

}  // namespace

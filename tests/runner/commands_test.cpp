// The console's command table is the one list of commands: --help, the README's table,
// an unknown command's message and the console fuzzer's dictionary all follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/orvenet-sim/console.h"
#include "run_process.h"
#include "sim/simulator.h"

namespace {

// Reads a whole file as text. A missing file gives an empty string, which then fails the
// comparisons instead of throwing.
std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strips backticks from a README help cell so it can be compared with the plain help text.
std::string without_backticks(std::string text) {
    std::erase(text, '`');
    return text;
}

}  // namespace

TEST(Commands, TheReadmeHelpAndFuzzerFollowTheTable) {
    // The README's table: "| `USAGE` | HELP |" rows between its header and the first
    // line that is not a row.
    std::istringstream readme(read(std::filesystem::path(ORV_SOURCE_DIR) / "README.md"));
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    bool in_table = false;
    while (std::getline(readme, line)) {
        if (line == "| Command | Does |") in_table = true;
        else if (in_table && line.starts_with("|---")) continue;
        else if (in_table && line.starts_with("| `")) {
            // A row opens with "| `", so the usage starts at index 3 and ends at the first "` | ".
            // Tracing "| `a` | b |" (11 characters): usage_end is 4, the usage is substr(3, 1) =
            // "a", and the help is substr(8, 11-4-6 = 1) = "b", which drops the closing " |".
            const std::size_t usage_end = line.find("` | ");
            ASSERT_NE(usage_end, std::string::npos) << line;
            rows.emplace_back(line.substr(3, usage_end - 3),
                              without_backticks(line.substr(usage_end + 4, line.size() - usage_end - 6)));
        } else if (in_table) break;
    }
    const auto table = runner::commands();
    // Equal counts let the index-wise loop below check order as well as content.
    ASSERT_EQ(rows.size(), table.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, table[i].usage());
        EXPECT_EQ(rows[i].second, table[i].help) << rows[i].first;
    }

    const runner_test::Result help = runner_test::shell(runner_test::kRunner + " --help");
    const std::string dict = read(std::filesystem::path(ORV_SOURCE_DIR) / "fuzz" / "console.dict");
    for (const runner::CommandHelp& c : table) {
        // Two spaces on each side of the usage match its place in the --help column layout.
        EXPECT_NE(help.output.find("  " + c.usage() + "  "), std::string::npos) << c.name << " is not in --help";
        EXPECT_NE(help.output.find(std::string(c.help)), std::string::npos) << c.name << "'s help is not in --help";
        // A command without arguments appears in the dictionary as its quoted name. One with
        // arguments appears as the name followed by a space, with the quote left open.
        std::string word = "\"";
        word += c.name;
        word += c.arguments.empty() ? "\"" : " \"";
        EXPECT_NE(dict.find(word), std::string::npos) << c.name << " is not in fuzz/console.dict";
    }
}

TEST(Commands, EachIsKnownAndItsArgumentsCounted) {
    sim::Simulator s(ORV_DATA_DIR);
    std::ostringstream out, err;
    runner::Console console(s, 1.0, out, err);
    // The message for the unknown line, written to err, must list every command's name.
    EXPECT_EQ(console.execute("fly to the moon"), runner::CommandResult::Unknown);
    for (const runner::CommandHelp& c : runner::commands())
        EXPECT_NE(err.str().find(std::string(c.name)), std::string::npos) << "the unknown command's list lacks " << c.name;
    // Too many words for each command: refused with its usage, before anything is done.
    for (const runner::CommandHelp& c : runner::commands()) {
        // Cleared so that each check sees only this command's message.
        err.str("");
        // Three extra words are more than any command takes, so every command refuses the line
        // with its usage.
        const std::string line = std::string(c.name) + " a b c";
        EXPECT_EQ(console.execute(line), runner::CommandResult::Failed) << line;
        EXPECT_EQ(err.str(), "error: usage: " + c.usage() + "\n");
    }
}

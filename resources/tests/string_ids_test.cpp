// Every string the program's code names is in the German set: a missing one shows as an empty
// prompt or title, or as "# <id>".
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "resources/res_set.h"

namespace {

namespace fs = std::filesystem;

// Where the code names a string id: a named id (RES_STR_SAVE = 2104, PLOT_STR_GO_ON = 2118,
// STR_ROUND_MENU = 3120), or a number given straight to one of the lookups. A name ending in
// _BASE is the first of a range that the code counts on from.
const std::regex kNamedId(R"(\b((?:[A-Z][A-Z0-9]*_)?STR_[A-Z0-9_]*)\s*=\s*([0-9]+)\b)");
const char* const kLookups[] = {"res_getString",      "xvt_res_get_str",   "resText",
                                "loadText",           "ui_messageId",      "dev_messageId",
                                "docsvc_showMessage", "docsvc_stringWith", "ui_openWaitBox"};

// The number a lookup is called with at pos (just behind its name), or -1.
int literalArgument(const std::string& line, size_t pos) {
    static const std::regex kArgument(R"(^(?:With)?\(\s*([0-9]+)\s*[,)])");
    std::smatch m;
    const std::string rest = line.substr(pos);
    return std::regex_search(rest, m, kArgument) ? std::stoi(m[1]) : -1;
}

bool isSource(const fs::path& p) {
    return p.extension() == ".cpp" || p.extension() == ".h";
}

// The program's sources: every folder but tests, build trees, hidden ones and the plug-ins (the
// colour RIP among them), whose strings are in sets of their own.
std::map<int, std::string> namedIds() {
    std::map<int, std::string> ids;  // id -> where it is named
    const fs::path root(KAL_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (name == "tests" || name.rfind("build", 0) == 0 || name[0] == '.' ||
                it->path() == root / "plugins" || it->path() == root / "rip")
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !isSource(it->path())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string where = fs::relative(it->path(), root).string();
        for (std::string line; std::getline(in, line);) {
            // The expression is slow: it only runs on lines that can hold a named id.
            if (line.find("STR_") != std::string::npos)
                for (auto m = std::sregex_iterator(line.begin(), line.end(), kNamedId);
                     m != std::sregex_iterator(); ++m) {
                    const std::string id = (*m)[1];
                    if (id.size() < 5 || id.compare(id.size() - 5, 5, "_BASE") != 0)
                        ids.emplace(std::stoi((*m)[2]), where + " " + id);
                }
            for (const char* lookup : kLookups)
                for (size_t at = line.find(lookup); at != std::string::npos;
                     at = line.find(lookup, at + 1))
                    if (const int id = literalArgument(line, at + std::strlen(lookup)); id >= 0)
                        ids.emplace(id, where + " " + lookup);
        }
    }
    return ids;
}

TEST(GermanSet, HoldsEveryStringTheCodeNames) {
    const std::map<int, std::string> ids = namedIds();
    // The scan sees both ways of naming an id.
    ASSERT_TRUE(ids.count(2306)) << "TEXT_STR_LINE_SPACING_PROMPT";
    ASSERT_TRUE(ids.count(2001)) << "ui_messageId(2001)";
    res_useBuiltinSet();
    char buf[1024];
    for (const auto& [id, where] : ids)
        EXPECT_NE(res_getString(id, buf, sizeof buf), nullptr) << id << " named in " << where;
    res_useSet(nullptr);
}

}  // namespace

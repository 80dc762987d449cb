// The app's floors only look down: models, utils and files under the store, the store under the
// rules, the rules under sync, network, auth, backup and update, those under the providers (with the
// design system beside them), the providers under the pages and the pages under the root. Every
// quoted include of an app header is read from the sources and held against that order, so a new
// include that reaches up a floor fails here with its file and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Floor { ground = 0, store = 1, rules = 2, services = 3, engine = 4, screens = 5, root = 6 };

struct Place
{
    Floor floor;
    bool designSystem = false;
};

// Where an app path (relative to app/) stands.
Place placeOf(const std::string &path)
{
    auto under = [&](const char *prefix) { return path.rfind(prefix, 0) == 0; };
    if (under("core/models/") || under("core/utils/") || under("core/files/"))
        return {Floor::ground};
    if (under("core/db/"))
        return {Floor::store};
    if (under("core/logic/"))
        return {Floor::rules};
    if (under("core/"))
        return {Floor::services};
    if (under("design_system/"))
        return {Floor::engine, true};
    if (under("providers/"))
        return {Floor::engine};
    if (under("pages/"))
        return {Floor::screens};
    return {Floor::root};
}

// Whether a file at from may include the app header at to.
bool mayInclude(const std::string &from, const std::string &to)
{
    const Place a = placeOf(from);
    const Place b = placeOf(to);
    if (b.floor > a.floor)
        return false;
    // The design system stands beside the providers and takes plain data: it reads no app state.
    if (a.designSystem && b.floor == Floor::engine && !b.designSystem)
        return false;
    return true;
}

struct Include
{
    std::string file;
    int line;
    std::string target;
};

// The header a line includes in quotes, if it does ("#  include  \"a/b.h\"" gives a/b.h).
std::optional<std::string> quotedInclude(const std::string &text)
{
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] != '#')
        return std::nullopt;
    i = text.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || text.compare(i, 7, "include") != 0)
        return std::nullopt;
    const std::size_t open = text.find_first_not_of(" \t", i + 7);
    if (open == std::string::npos || text[open] != '"')
        return std::nullopt;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

std::vector<Include> appIncludes(const fs::path &appDir)
{
    std::vector<Include> out;
    for (const auto &entry : fs::recursive_directory_iterator(appDir)) {
        const fs::path &p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp"))
            continue;
        std::ifstream in(p);
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            ++line;
            const std::optional<std::string> target = quotedInclude(text);
            if (!target || !fs::exists(appDir / *target))
                continue; // a platform header, a generated one or one beside the file
            out.push_back({fs::relative(p, appDir).generic_string(), line, *target});
        }
    }
    return out;
}

} // namespace

TEST(IncludeFloors, TheRuleRefusesEveryStepUp)
{
    struct Case
    {
        const char *from;
        const char *to;
        bool allowed;
    };
    const Case cases[] = {
        {"core/db/task_dao.cpp", "core/models/task_status.h", true},
        {"core/db/task_dao.cpp", "core/logic/tasks/postponing.h", false},
        {"core/db/task_dao_records.cpp", "core/sync/sync_api.h", false},
        {"core/logic/tasks/timeline.cpp", "core/db/tasks.h", true},
        {"core/logic/cabinet/cabinet_files.cpp", "pages/desktop/desktop_mid_column.h", false},
        {"core/sync/sync_codecs.cpp", "providers/sync_providers.h", false},
        {"core/sync/sync_codecs.cpp", "core/network/http_client.h", true},
        {"design_system/components/app_text.cpp", "providers/core_providers.h", false},
        {"design_system/components/app_text.cpp", "core/logic/tasks/timeline_records.h", true},
        {"providers/theme_controllers.cpp", "design_system/app_theme.h", true},
        {"providers/task_providers.h", "pages/tasks/tasks_page.h", false},
        {"pages/tasks/tasks_page.cpp", "app_root/app_routes.h", false},
        {"pages/tasks/tasks_page.cpp", "providers/task_providers.h", true},
        {"app_root/app_routes.cpp", "pages/tasks/tasks_page.h", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mayInclude(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeFloors, OnlyQuotedIncludesAreRead)
{
    EXPECT_EQ(quotedInclude("#include \"core/db/tasks.h\""), std::optional<std::string>("core/db/tasks.h"));
    EXPECT_EQ(quotedInclude("  #  include  \"pages/route_names.h\" // names"),
        std::optional<std::string>("pages/route_names.h"));
    EXPECT_EQ(quotedInclude("#include <QString>"), std::nullopt);
    EXPECT_EQ(quotedInclude("// #include \"pages/tasks/tasks_page.h\""), std::nullopt);
}

TEST(IncludeFloors, NoAppIncludeReachesUpAFloor)
{
    const fs::path appDir = fs::path(TOLVANE_SOURCE_DIR) / "app";
    ASSERT_TRUE(fs::is_directory(appDir)) << appDir;
    const std::vector<Include> includes = appIncludes(appDir);
    ASSERT_GT(includes.size(), 1000u) << "the sources were not found where the build says";
    std::string failures;
    for (const Include &inc : includes) {
        if (!mayInclude(inc.file, inc.target))
            failures += "  " + inc.file + ":" + std::to_string(inc.line) + " includes " + inc.target + "\n";
    }
    EXPECT_TRUE(failures.empty()) << "includes that reach up a floor:\n" << failures;
}

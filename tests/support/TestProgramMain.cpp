// The main() of a program of several QtTest classes (TestProgram.h): runs the registered main of
// the class its first argument names, as if it were that class's own program.
#include "TestProgram.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace sorvane::testing {

namespace {

std::map<std::string, TestMain> &Registry()
{
    // Filled during static initialisation, from every test file of the program.
    static std::map<std::string, TestMain> registry;
    return registry;
}

// Set when two test files registered the same name: the program then runs neither.
bool &NameTakenTwice()
{
    static bool taken = false;
    return taken;
}

} // namespace

bool RegisterTestMain(const char *name, TestMain main)
{
    const bool added = Registry().emplace(name, main).second;
    if (!added) {
        std::fprintf(stderr, "test program: two test classes are named %s\n", name);
        NameTakenTwice() = true;
    }
    return added;
}

} // namespace sorvane::testing

int main(int argc, char **argv)
{
    const auto &registry = sorvane::testing::Registry();
    if (sorvane::testing::NameTakenTwice())
        return 2;
    const auto found = argc > 1 ? registry.find(argv[1]) : registry.end();
    if (found == registry.end()) {
        std::fprintf(
            stderr, "usage: %s <test class> [QtTest arguments]\ntest classes:", argc > 0 ? argv[0] : "tests");
        for (const auto &entry : registry)
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The class's main sees the program's name and the arguments after the class's name.
    std::vector<char *> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    int count = argc - 1;
    return found->second(count, arguments.data());
}

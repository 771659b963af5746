#pragma once

// Paths of the build tree that test and benchmark programs run or read: the practice forum, the
// program, a helper, a folder of test data. Each program's own are compiled into a file generated
// for it (sorvane_build_paths() in the top CMakeLists.txt); a program that names one it was not
// given does not link.

namespace sorvane::testing::build {

extern const char *const PracticeForum;      // the practice forum's executable
extern const char *const PracticeForumWords; // its banned words, practice-forum/banned-words.txt
extern const char *const Program;            // the program, sorvane
extern const char *const AppendHelper;       // tests/history's history_append_helper
extern const char *const KeywordsTestData;   // tests/keywords/data

} // namespace sorvane::testing::build

#pragma once

// bench_history_window's memory measure: what a week's history holds in the program
// (bench_history_window_memory.cpp).

#include <QString>

namespace sorvane::bench {

// The characters the benchmark's titles are drawn from, in its 100,000 lines and in the week.
extern const QString kTitleCharacters;

// Writes a week of a busy forum under folder and prints the program's memory with it and with no
// history, each side measured in a child process (this program with --memory-of).
void ReportMemory(const QString &folder);
// The child's side: opens path as the program would (the review queue read, the window shown, the
// events tab's first filter) and prints the memory at each step on one line.
int PrintOpening(const QString &path);

} // namespace sorvane::bench

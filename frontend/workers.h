// Models built in processes of their own: each model runs in a child
// process forked from the prepared job, so that the library's one-threaded
// state is never shared and every model starts from the same state,
// however many run at once.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace workers {

// Builds one model in a child process: its part of the run log goes to log;
// it returns the text handed back to the parent. On an error it ends the
// child with its message (status 1).
using task = std::function<std::string(int k, FILE* log)>;
// Takes model k's log part and text in the parent, in the order of k.
using collect = std::function<void(int k, FILE* log, const std::string& result)>;

// Runs task for k = 1..n, at most jobs at a time. False when a child failed
// (no new model is started then; the running ones finish).
bool run(int n, int jobs, const task& build, const collect& take);

}  // namespace workers

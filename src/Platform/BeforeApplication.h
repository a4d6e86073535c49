#pragma once

namespace corvane::BeforeApplication {

// Work that must happen before the QApplication exists (custom URL schemes, environment
// that a library reads when the application starts). A library adds its step when it is
// loaded; the program's entry and the test harness run them all just before they create
// the application object.
using Step = void (*)();

// Returns true, so a step can be added from a namespace-scope initializer.
bool add(Step step);
// Runs every added step once; later calls do nothing.
void run();

} // namespace corvane::BeforeApplication

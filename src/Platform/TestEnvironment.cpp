/*
 * Checks once, on first call, whether any of three test-harness environment variables is set, and
 * caches the answer.
 */
#include "Platform/TestEnvironment.h"

#include <QtGlobal>

namespace corvane::TestEnvironment {

bool isRunningXCTest()
{
    static const bool running = qEnvironmentVariableIsSet("XCTestConfigurationFilePath")
        || qEnvironmentVariableIsSet("XCTestBundlePath") || qEnvironmentVariableIsSet("XCTestSessionIdentifier");
    return running;
}

} // namespace corvane::TestEnvironment

#include "Platform/BeforeApplication.h"

#include <vector>

namespace corvane::BeforeApplication {

namespace {
// A function-local static: steps are added during other libraries' static initialization.
std::vector<Step> &steps()
{
    static std::vector<Step> list;
    return list;
}
bool g_ran = false;
} // namespace

bool add(Step step)
{
    steps().push_back(step);
    return true;
}

void run()
{
    if (g_ran)
        return;
    g_ran = true;
    for (Step step : steps())
        step();
}

} // namespace corvane::BeforeApplication

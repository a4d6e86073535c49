#include "app/CorvaneLiteApp.h"

#include <QVariantMap>

#include "Platform/UserDefaults.h"

namespace corvane::CorvaneLiteApp {

void registerDefaults(UserDefaults &defaults)
{
    defaults.registerDefaults({
        {QStringLiteral("NSInitialToolTipDelay"), 100},
        {QStringLiteral("autoLearn"), true},
        {QStringLiteral("analyticsEnabled"), true},
    });
}

} // namespace corvane::CorvaneLiteApp

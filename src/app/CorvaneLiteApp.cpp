#include "app/CorvaneLiteApp.h"

#include <QVariantMap>

#include "Platform/UserDefaults.h"
#include "Views/Components/ThemeStyle.h"

namespace corvane::CorvaneLiteApp {

void registerDefaults(UserDefaults &defaults)
{
    defaults.registerDefaults({
        {ThemeStyle::kToolTipDelayKey, 100},
        {QStringLiteral("autoLearn"), true},
        {QStringLiteral("analyticsEnabled"), true},
    });
}

} // namespace corvane::CorvaneLiteApp

#pragma once

#include <functional>

#include <QDialog>
#include <QList>

#include "Models/ReleaseNotes.h"

namespace corvane {

struct AppTheme;

// The release-notes sheet: one section per version in the given order, "Got it" closes it.
class ReleaseNotesView : public QDialog
{
    Q_OBJECT
public:
    ReleaseNotesView(const QList<ReleaseNote> &notes, const AppTheme &theme, QWidget *parent = nullptr);

    // The "Full release notes" address of a version, when a release-page prefix is set.
    static std::optional<QUrl> releasePage(const QString &version);
};

} // namespace corvane

#pragma once

#include <QPushButton>

class QLabel;

namespace corvane {

class UpdaterService;

// The sidebar's "Update" capsule beside the version badge: shown while an update is found;
// clicking checks again, which shows what is new.
class UpdateBadge : public QPushButton
{
    Q_OBJECT
public:
    UpdateBadge(UpdaterService &updater, QWidget *parent = nullptr);

    // Puts a badge on the version label's row of its layout.
    static UpdateBadge *attachBeside(QLabel *versionLabel, UpdaterService &updater);

private:
    void refresh();
    UpdaterService &m_updater;
};

} // namespace corvane

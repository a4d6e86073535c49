#pragma once

#include <QWidget>

namespace corvane {

// The Notifications tab: which desktop notifications the application posts and which sounds
// it plays; nine Bool settings, each stored the moment its toggle changes.
class NotificationsSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationsSettingsView(QWidget *parent = nullptr);
};

} // namespace corvane

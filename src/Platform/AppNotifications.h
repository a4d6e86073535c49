/*
 * Declares a QObject singleton as an app-wide broadcast channel. A sender calls post with one of
 * the name constants, plus an optional object and user-info map. Every observer connected to
 * posted receives every post and has to pick out the names it cares about.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace corvane {

// The app-wide notification hub for windows and views that are not in a
// parent-child relation. Names are the constants below.
class AppNotifications : public QObject
{
    Q_OBJECT
public:
    // Built on its first call as a function-local static, so every caller shares one hub.
    static AppNotifications &instance();

    // Delivered synchronously to every connected observer (main thread).
    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

    // Names are plain strings compared by the observers. A post with any other string still
    // reaches every observer, but matches none of these constants.
    static inline const QString toggleTerminal = QStringLiteral("toggleTerminal");
    static inline const QString newChatPane = QStringLiteral("newChatPane");
    static inline const QString restartChatPane = QStringLiteral("restartChatPane");
    static inline const QString saveFile = QStringLiteral("saveFile");
    static inline const QString openMarkdownFile = QStringLiteral("openMarkdownFile");
    static inline const QString themeChanged = QStringLiteral("themeChanged");
    static inline const QString showFeedback = QStringLiteral("showFeedback");
    static inline const QString showReleaseNotes = QStringLiteral("showReleaseNotes");
    static inline const QString gitHubAuthChanged = QStringLiteral("gitHubAuthChanged");
    static inline const QString pullRequestsChanged = QStringLiteral("pullRequestsChanged");
    static inline const QString navigateToNote = QStringLiteral("navigateToNote");
    static inline const QString navigateToFile = QStringLiteral("navigateToFile");
    static inline const QString showCommandPalette = QStringLiteral("showCommandPalette");
    static inline const QString showCheatSheet = QStringLiteral("showCheatSheet");
    static inline const QString avatarLoaded = QStringLiteral("avatarLoaded");

Q_SIGNALS:
    void posted(const QString &name, const QVariant &object, const QVariantMap &userInfo);
};

} // namespace corvane

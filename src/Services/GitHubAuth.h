#pragma once

#include <optional>

#include <QObject>
#include <QString>

namespace corvane {

// The one answer to "is the app signed in to GitHub, and with which token": the token the
// device sign-in stored in the Secret Service, else the gh tool's token (looked up once per
// process, off the GUI thread, with a deadline). The Git screens, the account card, the
// sidebar badges, the pollers and the REST calls all ask here.
//
// The object lives on the main thread and follows "gitHubAuthChanged"; the static calls are
// synchronous and belong on worker threads.
class GitHubAuth : public QObject
{
    Q_OBJECT
public:
    enum class Source
    {
        none,
        app,    // the token the device sign-in stored
        ghTool, // the gh tool's token
    };
    struct Credential
    {
        Source source = Source::none;
        QString token; // goes only to the API host: never logged or shown
        bool isSignedIn() const { return source != Source::none; }
        bool operator==(const Credential &) const = default;
    };

    // The gh tool's answer is awaited this long at most (30 s); tests shorten it.
    static void setGhDeadlineMs(int milliseconds);

    static GitHubAuth &shared();

    // Whether a look-up has answered; until then the app is taken as signed out.
    bool isKnown() const { return m_known; }
    bool isSignedIn() const { return m_known && m_source != Source::none; }
    Source source() const { return m_source; }
    // Whether a look-up is still on its way.
    bool isRefreshing() const { return m_refreshing; }
    // Looks again: at once when the keychain's cache and the gh look-up already know, else on a
    // worker; only the newest look-up counts.
    void refresh();

    // The token to send: the stored one, else the gh tool's. Blocks: worker threads only.
    static Credential credential();
    // The token the device sign-in stored, if any. Blocks on the Secret Service.
    static std::optional<QString> storedToken();
    // The gh tool's token for the web host: looked up once per process (concurrent callers wait
    // for that one look-up), never refreshed. Runs the tool: worker threads only.
    static std::optional<QString> ghToken();
    // What is known without blocking; none while the keychain or the gh tool would be asked.
    static std::optional<Credential> knownCredential();

    // Tests: the next ghToken() runs the tool again.
    static void forgetGhTokenForTesting();

Q_SIGNALS:
    // Signed in or out, or the token's source changed.
    void changed();
    // A look-up answered (whether or not anything changed).
    void settled();

private:
    GitHubAuth();
    void settle(const Credential &credential);

    bool m_known = false;
    bool m_refreshing = false;
    Source m_source = Source::none;
    quint64 m_generation = 0;
};

} // namespace corvane

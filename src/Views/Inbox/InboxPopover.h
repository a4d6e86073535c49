#pragma once

#include <functional>

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include "Models/GitHubModels.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class AppState;
class InboxRow;

// The inbox popover under the toolbar button: "Mark all read", the unread release-note
// announcements, then the hosted-Git notification threads grouped by repository. It keeps no
// data of its own and follows the stores while it is open.
class InboxPopover : public QFrame
{
    Q_OBJECT
public:
    static constexpr QSize kSize{360, 460};

    struct RepoGroup
    {
        QString id; // the repository's full name
        QList<GitHubNotification> notes;
    };
    // The threads by repository, in the order of each repository's first thread.
    static QList<RepoGroup> groups(const QList<GitHubNotification> &items);

    // `anchor` is the control it opens from: a press there closes the popover and goes no further.
    InboxPopover(AppState &appState, QWidget *anchor, QWidget *parent = nullptr);

    // The rows now shown, in order.
    QList<InboxRow *> rows() const;

Q_SIGNALS:
    void closed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void addHeader(const QString &text);
    void addNote(const QString &text);
    void addRow(InboxRow *row);
    void markAllRead();

    AppState &m_appState;
    QPointer<QWidget> m_anchor;
    QPushButton *m_markAllRead = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_list = nullptr;
    bool m_rebuildPending = false;
};

} // namespace corvane

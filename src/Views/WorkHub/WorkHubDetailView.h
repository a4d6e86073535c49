#pragma once

#include <functional>
#include <optional>

#include <QScrollArea>
#include <QUrl>

#include "Models/AppTheme.h"
#include "Models/WorkHubModels.h"

class QPushButton;

namespace corvane {

// The selected work item: its identity and status, its signals, branch, pull request and last
// update, with buttons to open the ticket or the pull request in the browser and to check out
// its local branch in the open repository.
class WorkHubDetailView : public QScrollArea
{
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl &)>;
    // Runs the checkout of a branch in a repository (through that repository's Git model).
    using Checkout = std::function<void(const QString &branch, const QString &repoPath)>;

    WorkHubDetailView(const WorkItem &item, const std::optional<QString> &repoPath, const AppTheme &theme,
                      QWidget *parent = nullptr);

    const WorkItem &item() const { return m_item; }
    // Only http(s) addresses with a host reach the opener.
    void setUrlOpener(Opener opener) { m_open = std::move(opener); }
    void setCheckout(Checkout checkout) { m_checkout = std::move(checkout); }

    // " (↑3 ↓1)", " (↓2)" or "" for a branch level with its upstream.
    static QString branchSuffix(const LocalBranchRef &branch);

private:
    QWidget *headerBlock();
    QWidget *signalsBlock();
    QWidget *metadataBlock();
    QWidget *actionsBlock();
    QWidget *row(const QString &label, const QString &value, const QString &name);
    QPushButton *actionButton(const QString &text, const QString &icon, const QString &name);
    void open(const QUrl &url);

    WorkItem m_item;
    std::optional<QString> m_repoPath;
    AppTheme m_theme;
    Opener m_open;
    Checkout m_checkout;
};

} // namespace corvane

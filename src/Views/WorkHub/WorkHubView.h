#pragma once

#include <functional>
#include <optional>

#include <QUrl>
#include <QWidget>

#include "Models/AppTheme.h"

class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTableView;

namespace corvane {

class AnimationLoaderView;
class AppState;
class AtlassianAuthService;
class FlatButton;
class WorkHubDetailView;
class WorkHubStore;
class WorkItemTableModel;

// The Tickets Hub section: the user's open tracker issues beside their branches and pull
// requests. A connect prompt while no tracker is set up; else a table of the work items with the
// selected one's details, or a message when there are none. It owns its store: a new, empty one
// each time the section is shown, polled while shown.
class WorkHubView : public QWidget
{
    Q_OBJECT
public:
    enum class Face
    {
        connectPrompt,
        noResults,
        table,
    };

    explicit WorkHubView(AppState &appState, QWidget *parent = nullptr);
    // For tests: another sign-in service than the shared one.
    WorkHubView(AppState &appState, AtlassianAuthService &atlassian, QWidget *parent = nullptr);
    ~WorkHubView() override;

    WorkHubStore *store() const { return m_store; }
    Face face() const;
    std::optional<QString> selection() const { return m_selection; }
    QTableView *table() const { return m_table; }
    WorkItemTableModel *model() const { return m_model; }
    // The pane of the selected item; none while the placeholder shows.
    WorkHubDetailView *detailView() const { return m_detail; }
    // Only http(s) addresses with a host reach the opener (also the sign-in's and the detail's).
    void setUrlOpener(std::function<void(const QUrl &)> opener);

    void selectItem(const QString &id);
    void openTokensSheet();

Q_SIGNALS:
    // Every change of what the screen shows.
    void contentChanged();
    void tokensSheetOpened(QDialog *sheet);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *header();
    QWidget *connectPrompt();
    QWidget *noResults();
    QWidget *splitView();
    QPushButton *connectButton(const QString &name);
    QLabel *errorLine(const QString &name);
    void connectJira();
    void update();
    void updateItems();
    void updateDetail();
    void checkout(const QString &branch, const QString &repoPath);
    std::optional<QString> repoPath() const;

    AppState &m_appState;
    AtlassianAuthService &m_atlassian;
    AppTheme m_theme;
    WorkHubStore *m_store = nullptr;
    std::optional<QString> m_selection;
    std::function<void(const QUrl &)> m_openUrl;
    bool m_shown = false;
    bool m_applyingItems = false;

    AnimationLoaderView *m_loader = nullptr;
    QLabel *m_updated = nullptr;
    FlatButton *m_refresh = nullptr;
    QStackedWidget *m_faces = nullptr;
    QWidget *m_promptFace = nullptr;
    QWidget *m_emptyFace = nullptr;
    QWidget *m_tableFace = nullptr;
    QList<QPushButton *> m_connectButtons;
    QLabel *m_signInError = nullptr;
    QLabel *m_emptyError = nullptr;
    QLabel *m_tableError = nullptr;
    QPushButton *m_emptyReconnect = nullptr;
    QPushButton *m_tableReconnect = nullptr;
    QTableView *m_table = nullptr;
    WorkItemTableModel *m_model = nullptr;
    QStackedWidget *m_detailArea = nullptr;
    QWidget *m_placeholder = nullptr;
    WorkHubDetailView *m_detail = nullptr;
};

} // namespace corvane

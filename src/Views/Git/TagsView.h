#pragma once

#include <memory>
#include <optional>

#include <QFrame>
#include <QList>
#include <QPointer>

#include "Models/AppTheme.h"
#include "Models/GitModels.h"
#include "Views/Git/ListRow.h"

class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace corvane {

class AppState;
class GitViewModel;
class LazyRowList;
class TagsCreateSheet;

class ElidedLabel;

// One tag: pushed (green, check mark) or not (orange, "Push" button), name, short hash, subject, age.
// A row shows another tag through setTag: the list reuses rows that scroll out.
class TagRow : public ListRow
{
    Q_OBJECT
public:
    TagRow(const GitTag &tag, const AppTheme &theme, QWidget *parent = nullptr);

    const GitTag &tag() const { return m_tag; }
    void setTag(const GitTag &tag, const AppTheme &theme);
    // The "Push" button of a tag that is not pushed; none for a pushed one.
    QToolButton *pushButton() const { return m_tag.isPushed ? nullptr : m_push; }
    QLabel *pushedMark() const { return m_tag.isPushed ? m_pushed : nullptr; }
    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GitTag m_tag;
    // The pushed state and theme the icons were drawn for.
    std::optional<bool> m_iconsPushed;
    std::optional<AppTheme> m_iconsTheme;
    bool m_hovered = false;
    QLabel *m_icon = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_hash = nullptr;
    ElidedLabel *m_message = nullptr;
    QLabel *m_age = nullptr;
    QToolButton *m_push = nullptr;
    QLabel *m_pushed = nullptr;
};

// The Git section's tag screen: the repository's tags newest first, a filter, the create-tag
// sheet, and per tag push, checkout, copy and delete. Every action is the view model's.
class TagsView : public QWidget
{
    Q_OBJECT
public:
    TagsView(AppState &appState, std::shared_ptr<GitViewModel> gitVM, QWidget *parent = nullptr);
    ~TagsView() override;

    // The tags whose name or subject holds the query, case-insensitively (the query untrimmed).
    static QList<GitTag> filteredTags(const QList<GitTag> &tags, const QString &query);

    GitViewModel &gitVM() const { return *m_gitVM; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    std::optional<QString> hoveredTagID() const { return m_hoveredTagID; }
    // The rows built now: those in and near the view.
    QList<TagRow *> rows() const;
    TagRow *row(const QString &name) const;
    // The tags the list shows, in order.
    const QList<GitTag> &shownTags() const { return m_shown; }
    LazyRowList *list() const { return m_list; }
    QLabel *countBadge() const { return m_count; }
    QToolButton *newTagButton() const { return m_newTag; }
    QToolButton *refreshButton() const { return m_refresh; }
    QLineEdit *filterField() const { return m_filter; }
    QToolButton *clearFilterButton() const { return m_clearFilter; }
    QWidget *emptyState() const { return m_emptyState; }
    QToolButton *emptyCreateButton() const { return m_emptyCreate; }
    // The create-tag sheet while it is open.
    TagsCreateSheet *createSheet() const;

    void openCreateSheet();
    // The row's context menu (the caller owns it).
    QMenu *rowMenu(const GitTag &tag, QWidget *parent = nullptr);
    void deleteLocalAndRemote(const GitTag &tag);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeFilterRow();
    QWidget *makeEmptyState();
    void rebuildRows();
    TagRow *makeRow(const GitTag &tag, QWidget *parent);
    void reuseRow(TagRow *row, const GitTag &tag);
    int rowHeight(const GitTag &tag);

    AppState &m_appState;
    std::shared_ptr<GitViewModel> m_gitVM;
    AppTheme m_theme;
    QString m_searchQuery;
    std::optional<QString> m_hoveredTagID;

    QLabel *m_count = nullptr;
    QToolButton *m_newTag = nullptr;
    QToolButton *m_refresh = nullptr;
    QLineEdit *m_filter = nullptr;
    QToolButton *m_clearFilter = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_emptyState = nullptr;
    QToolButton *m_emptyCreate = nullptr;
    LazyRowList *m_list = nullptr;
    QList<GitTag> m_shown;
    // Row heights with and without a message line, measured once.
    std::optional<int> m_heights[2];
    QPointer<TagsCreateSheet> m_sheet;
};

} // namespace corvane

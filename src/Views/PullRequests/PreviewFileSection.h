#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Models/AppTheme.h"
#include "Models/DiffViewMode.h"
#include "Models/GitModels.h"
#include "Services/GitService.h"
#include "Views/Git/DiffContentView.h"

class QLabel;
class QVBoxLayout;

namespace corvane {

class FlatButton;

// One changed file of the branch preview: a header (fold, path, counts) and its diff, loaded
// for this file alone when the card first comes near view. The comparison owns the collapsed
// set and the cache of loaded diffs; the card only keeps the diff it loaded itself.
class PreviewFileSection : public QWidget
{
    Q_OBJECT
public:
    // More changed lines than this fold a file on the first load.
    static constexpr int kLargeDiffLines = 500;

    PreviewFileSection(const AppTheme &theme, const GitFileStatus &file, QWidget *parent = nullptr);

    const GitFileStatus &file() const { return m_file; }
    QString path() const { return m_file.path; }
    void setStat(const std::optional<GitLineCounts> &stat);
    void setCachedDiff(const std::optional<QString> &diff);
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    // What a load is for: "<revision>|<base>…<head>:<path>".
    void setLoadKey(const QString &key);
    QString loadKey() const { return m_loadKey; }
    // The loaded text of the key it was started for; a stale key's text is dropped.
    void applyLoaded(const QString &key, const QString &text);
    // Wants a load: no cached text and no load done or running for the current key.
    bool needsLoad() const;
    void markLoadStarted() { m_startedKey = m_loadKey; }
    // Builds the renderer when it is due (expanded, text present).
    void realize();
    void setMode(DiffViewMode mode);

    // The diff shown: the cached one, else the card's own.
    std::optional<QString> diff() const { return m_cachedDiff ? m_cachedDiff : m_localDiff; }
    bool isLarge() const;
    // "Loading…", "No diff", "" (the renderer) or "large" for the fold row.
    QString bodyState() const;
    DiffContentView *diffView() const { return m_diffView; }
    FlatButton *header() const { return m_header; }
    FlatButton *largeRow() const { return m_large; }

    static QString statusLetter(const GitFileStatus &file);
    static QColor statusColor(const GitFileStatus &file);
    static QString fileExtension(const QString &path);
    static QString loadKey(const QString &revision, const QString &base, const QString &head, const QString &path);

Q_SIGNALS:
    void toggled();
    // A load finished for the current key (for the comparison's cache).
    void loaded(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    AppTheme m_theme;
    GitFileStatus m_file;
    std::optional<GitLineCounts> m_stat;
    std::optional<QString> m_cachedDiff;
    std::optional<QString> m_localDiff;
    QString m_loadKey;
    QString m_startedKey;
    bool m_collapsed = false;
    FlatButton *m_header = nullptr;
    QLabel *m_counts = nullptr;
    FlatButton *m_large = nullptr;
    QLabel *m_message = nullptr;
    QPointer<DiffContentView> m_diffView;
    QString m_shownPatch;
};

} // namespace corvane
